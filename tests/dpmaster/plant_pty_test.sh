#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The dpmaster program on the pseudo-terminal of two boards sharing one line, with a
# configuration of two slaves: both complete, and the program says so and exits 0.
#   plant_pty_test.sh DPMASTER PLANT_SLAVES CONFIG WORK
set -uo pipefail
dpmaster=$1 plant=$2 config=$3 work=$4
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
link=$work/line
BXLINK_BOARDS=P1,P2 BXLINK_LINE_P1="pty,$link,19200" BXLINK_LINE_P2=shared:P1 \
  "$plant" P1:5 P2:6 >slaves.txt 2>&1 &
slaves=$!
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
"$dpmaster" --config "$config" "$link" 19200 >master.txt 2>&1
status=$?
wait "$slaves"
slaves_status=$?
failed=0
for line in "master  on $link at 19200 Bd, stations 5, 6" \
  "master  summary: left: scenario completed" \
  "master  summary: right: Data_Exch reached: yes, 3 of 3 cycles echoed" \
  "master  summary: right: watchdog stop seen: yes" \
  "master  summary: scenario completed by all 2 slaves"; do
  grep -qxF -- "$line" master.txt || { echo "missing: $line"; failed=1; }
done
[ "$status" -eq 0 ] || { echo "dpmaster exited with $status"; failed=1; }
[ "$slaves_status" -eq 0 ] || { echo "plant_slaves exited with $slaves_status"; failed=1; }
[ "$failed" -eq 0 ] || cat master.txt slaves.txt
exit $failed
