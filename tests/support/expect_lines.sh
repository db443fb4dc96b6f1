# SPDX-License-Identifier: Apache-2.0
# For the tests' shell scripts (sourced): expect FILE TEXT... fails the test (failed=1) for each
# TEXT that is not a whole line of FILE, carriage returns aside, and says which.
expect() {
  local file=$1 text
  shift
  for text in "$@"; do
    tr -d '\r' <"$file" | grep -qxF -- "$text" || {
      echo "FAILED: missing in $file: $text"
      failed=1
    }
  done
}
