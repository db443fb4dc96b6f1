#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# dpsim's three-slave plant on a pseudo-terminal, and the dpmaster program on it once per
# station, one run after another: each completes its scenario with that slave while the others
# wait, and dpsim, ended with SIGTERM, closes every slave and prints their summaries. scale
# closes at its watchdog stop, conveyor stays.
#   pty_line_test.sh DPSIM DPMASTER WORK
set -uo pipefail
dpsim=$1 dpmaster=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failed=0
link=$work/line

# One dpsim for all three runs: each dpmaster sets the pseudo-terminal raw 8E1 again, from the
# speed the run before it left there.
names=(conveyor press scale)
rm -f "$link"
"$dpsim" --line "pty,$link,19200" --capture bus.pcap "$here/three_slaves.ini" >dpsim.txt 2>&1 &
sim=$!
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
for i in 0 1 2; do
  station=$((5 + i)) name=${names[$i]}
  printf 'station = %s\n' "$station" >master$station.cfg
  # scale leaves the bus at its watchdog stop: the master's last look finds no one there.
  ending="summary: scenario completed"
  [ "$name" = scale ] && ending="Watchdog stop: FAILED: no reply from station 7"
  "$dpmaster" --config master$station.cfg "$link" 19200 >master$station.txt 2>&1
  if ! grep -qF "$ending" master$station.txt ||
    ! grep -qF "summary: Data_Exch reached: yes, 8 of 8 cycles echoed" master$station.txt; then
    echo "FAILED: dpmaster with station $station:"
    cat master$station.txt
    failed=1
  fi
done
kill -TERM "$sim"
wait "$sim"
status=$?
[ "$status" -eq 0 ] || { echo "FAILED: dpsim exited with $status"; failed=1; }
for name in "${names[@]}"; do
  for line in "$name: Chk_Cfg 13 23: accepted" "$name: state Wait_Cfg -> Data_Exch" \
    "$name:   record now 01 02" "$name: closed" \
    "$name: summary: Set_Prm 1 (0 refused), Chk_Cfg 1 (0 refused), Data_Exch 1, global controls 5, DP-V1 reads 1 writes 1 refused 0, watchdog stops 1, errors 0"; do
    grep -qxF -- "$line" dpsim.txt || { echo "FAILED: missing \"$line\""; failed=1; }
  done
done
[ -s bus.pcap ] || { echo "FAILED: no capture of the line"; failed=1; }
[ "$failed" -eq 0 ] || cat dpsim.txt
grep -qxF "conveyor: watchdog stop: the master fell silent" dpsim.txt ||
  { echo "FAILED: conveyor did not stay at its watchdog stop"; failed=1; }
grep -qxF "scale: watchdog stop: the master fell silent, closing" dpsim.txt ||
  { echo "FAILED: scale did not close at its watchdog stop"; failed=1; }
grep -qF "answered 50 52 45 53 53 00" master6.txt ||
  { echo "FAILED: press's record not read by the master"; failed=1; }
grep -qF "diagnosis blocks: 42 03" master7.txt ||
  { echo "FAILED: scale's diagnosis not seen by the master"; failed=1; }
exit $failed
