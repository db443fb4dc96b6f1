#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The board's device line opened on a serial line (the pseudo-terminal of a first dpsim) after
# a dpmaster run left its arbitrary-rate speed there, and then again after a run of its own:
# each sets it raw 8E1 again. POSIX only, like the pseudo-terminal and dpmaster.
#   device_line_test.sh DPSIM DPMASTER WORK
set -uo pipefail
dpsim=$1 dpmaster=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
link=$work/line
"$dpsim" --line "pty,$link,19200" --seconds 6 "$here/three_slaves.ini" >pty.txt 2>&1 &
sim=$!
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
failed=0
# No slave answers at station 20: dpmaster only sets the line up and gives up.
printf 'station = 20\nstart_timeout_ms = 300\n' >master.cfg
"$dpmaster" --config master.cfg "$link" 19200 >master.txt 2>&1
grep -q "never answered" master.txt || { echo "FAILED: dpmaster:"; cat master.txt; failed=1; }
for run in 1 2; do
  "$dpsim" --line "$link,19200" --seconds 1 "$here/three_slaves.ini" >device$run.txt 2>&1 ||
    { echo "FAILED: run $run on the device line:"; cat device$run.txt; failed=1; }
done
wait "$sim"
exit $failed
