#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The dpmaster program on the line of two boards, with a configuration of two slaves: both
# complete, and the program says so, writes it to its JSON summary and exits 0. The line is P1's pseudo-terminal, which P2
# shares; or, with "device", one end of a socat pair of pseudo-terminals that P1 names through
# a symlink and P2 by its real path: two names of one device are one line.
#   plant_pty_test.sh DPMASTER PLANT_SLAVES CONFIG WORK [device]
set -uo pipefail
source "$(dirname "$0")/../support/expect_lines.sh"
dpmaster=$1 plant=$2 config=$3 work=$4 mode=${5:-pty}
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
link=$work/line
if [ "$mode" = device ]; then
  if ! command -v socat >/dev/null; then
    echo "SKIPPED: socat is missing (apt-get install socat)"
    exit 77
  fi
  socat pty,raw,echo=0,link="$work/device" pty,raw,echo=0,link="$link" 2>socat.txt &
  socat_pid=$!
  trap 'kill $socat_pid 2>/dev/null' EXIT
  for _ in $(seq 50); do [ -e "$work/device" ] && [ -e "$link" ] && break; sleep 0.1; done
  line_p1="$work/device,19200" line_p2="$(readlink -f "$work/device"),19200"
else
  line_p1="pty,$link,19200" line_p2=shared:P1
fi
BXLINK_BOARDS=P1,P2 BXLINK_LINE_P1=$line_p1 BXLINK_LINE_P2=$line_p2 \
  "$plant" P1:5 P2:6 >slaves.txt 2>&1 &
slaves=$!
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
"$dpmaster" --config "$config" --summary summary.json "$link" 19200 >master.txt 2>&1
status=$?
wait "$slaves"
slaves_status=$?
failed=0
expect master.txt "master  on $link at 19200 Bd as master 1, stations 5, 6" \
  "master  summary: left: scenario completed" \
  "master  summary: right: Data_Exch reached: yes, 3 of 3 cycles echoed" \
  "master  summary: right: watchdog stop seen: yes" \
  "master  summary: scenario completed by all 2 slaves"
for pair in '"run": "scenario"' '"name": "right"' '"cycles_echoed": 3' '"exit_status": 0'; do
  grep -qF -- "$pair" summary.json || { echo "no $pair in summary.json"; failed=1; }
done
[ "$status" -eq 0 ] || { echo "dpmaster exited with $status"; failed=1; }
[ "$slaves_status" -eq 0 ] || { echo "plant_slaves exited with $slaves_status"; failed=1; }
[ "$failed" -eq 0 ] || cat master.txt slaves.txt
exit $failed
