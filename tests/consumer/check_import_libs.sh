#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# check_import_libs.sh NM DEF LIBRARY...: each import library defines, for every export of DEF,
# the call and its __imp_ pointer, nothing else, and imports from the DLL that DEF names.
set -eu
nm=$1
def=$2
shift 2
dll=$(awk '$1 == "LIBRARY" { print $2 }' "$def")
expected=$(awk '/@[0-9]+/ { print $1 }' "$def" | sort)
fail=0

# compare LIBRARY KIND NAMES: NAMES are the export names, one a line.
compare() {
  [ "$3" = "$expected" ] && return 0
  echo "$1: $2 differ from $def:"; echo "expected:"; echo "$expected"; echo "actual:"; echo "$3"
  fail=1
}

for lib in "$@"; do
  symbols=$("$nm" "$lib")
  compare "$lib" calls "$(printf '%s\n' "$symbols" |
    awk 'NF == 3 && $2 == "T" { print $3 }' | sort)"
  compare "$lib" pointers "$(printf '%s\n' "$symbols" |
    awk 'NF == 3 && $2 == "I" && $3 ~ /^__imp_/ { sub(/^__imp_/, "", $3); print $3 }' | sort)"
  LC_ALL=C grep -aqF "$dll" "$lib" || { echo "$lib: does not name $dll"; fail=1; }
done
[ $fail -eq 0 ] && echo "import libraries name every export of $def"
exit $fail
