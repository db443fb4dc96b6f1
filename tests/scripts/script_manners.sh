#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# script_manners.sh ROOT: runs each script of ROOT/scripts with --help, --version and wrong
# arguments, and checks the status and where the words went.
set -u
root=$1
version=$(sed -n 's/^#define DPS_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
  "$root/include/dpslave.h" | paste -sd.)
failures=0
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect STATUS STDOUT_PATTERN STDERR_LINES COMMAND...: an empty STDOUT_PATTERN wants nothing on
# standard output; STDERR_LINES is the number of lines standard error must have.
expect() {
  local status=$1 pattern=$2 lines=$3
  shift 3
  "$@" >"$out" 2>"$err" </dev/null
  local got=$?
  [ "$got" -eq "$status" ] || fail "$* exited $got, not $status"
  if [ -z "$pattern" ]; then
    [ ! -s "$out" ] || fail "$*: nothing wanted on standard output: $(head -c 200 "$out")"
  else
    grep -Eq "$pattern" "$out" || fail "$*: standard output has no '$pattern': $(head -c 200 "$out")"
  fi
  [ "$(wc -l <"$err")" -eq "$lines" ] || fail "$*: $lines lines on standard error wanted: $(cat "$err")"
}

for script in demo test bench fuzz docs package clean-install; do
  expect 0 "scripts/$script" 0 "$root/scripts/$script" --help
  expect 0 "^scripts/$script $version\$" 0 "$root/scripts/$script" --version
done

expect 2 '' 1 "$root/scripts/demo" --bogus
expect 2 '' 1 "$root/scripts/demo" --master /nonexistent/master.ini
expect 2 '' 1 "$root/scripts/demo" --line serial
expect 2 '' 1 "$root/scripts/test" extra
expect 2 '' 1 "$root/scripts/fuzz"
expect 2 '' 1 "$root/scripts/fuzz" soon
expect 2 '' 1 "$root/scripts/demo" -j many
expect 2 '' 1 "$root/scripts/clean-install" extra

[ "$failures" -eq 0 ] && echo "script manners: all kept" || exit 1
