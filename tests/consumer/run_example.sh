#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# run_example.sh WORK PROGRAM [RUNNER...] [-- ARG...]: runs an example slave (with its ARGs) in the
# fresh folder WORK against the board's simulated master (BXLINK_MASTER=default), through RUNNER
# (e.g. Wine) when given. Passes when the slave exits 0 and the master completed its scenario.
set -u
work=$1
program=$2
shift 2
runner=""
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  runner="$runner $1"
  shift
done
[ $# -gt 0 ] && shift
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
[ -e "$program.exe" ] && program=$program.exe
# shellcheck disable=SC2086
BXLINK_MASTER=default $runner "$program" "$@" >output.txt 2>&1
status=$?
tr -d '\r' <output.txt
fail=0
[ $status -eq 0 ] || { echo "the slave exited with $status"; fail=1; }
tr -d '\r' <output.txt | grep -q '^master  summary: scenario completed$' ||
  { echo "the master did not complete its scenario"; fail=1; }
exit $fail
