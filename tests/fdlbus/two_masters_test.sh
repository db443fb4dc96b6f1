#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Two dpmaster processes (masters 1 and 2, `ttr` set) with two slaves each, in two dpsim
# processes, on one fdlbus segment: both complete their scenarios, the segment's capture shows
# the token passing from each master to the other and both masters' Sync to group 1, and nothing
# was garbled (only the holder of the token sends).
#   two_masters_test.sh FDLBUS DPSIM DPMASTER FDLDUMP WORK
set -uo pipefail
fdlbus=$1 dpsim=$2 dpmaster=$3 fdldump=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/bus_plant.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
trap 'kill $(jobs -p) 2>/dev/null' EXIT
baud=187500
"$fdlbus" --baud $baud --capture bus.pcap m1 m2 s1 s2 >bus.txt 2>&1 &
bus=$!
wait_for m1 || exit 1
plant_file 5 6 >plant1.ini
plant_file 7 8 >plant2.ini
"$dpsim" --line s1,$baud plant1.ini >sim1.txt 2>&1 &
sim1=$!
"$dpsim" --line s2,$baud plant2.ini >sim2.txt 2>&1 &
sim2=$!
wait_line sim1.txt "slaves on line" && wait_line sim2.txt "slaves on line" || exit 1
# Both masters as one would set them up on this segment: HSA its highest station, each master's
# slaves in the default group. The GAP holds every slave, which the masters ask for their FDL
# status while the scenario's watchdog stop waits for the slaves to let their owner go; each
# master's Sync, Freeze and Clear broadcasts reach its own slaves only. A GAP round of eight
# addresses finds the other master within about a second.
{ printf 'ttr = 20000\nhsa = 8\n' && master_file 2 5 6; } >one.cfg
{ printf 'master = 2\nttr = 20000\nhsa = 8\n' && master_file 2 7 8; } >two.cfg
"$dpmaster" --config one.cfg m1 $baud >one.txt 2>&1 &
one=$!
"$dpmaster" --config two.cfg m2 $baud >two.txt 2>&1 &
two=$!
failed=0
for name in one two; do
  pid=$([ $name = one ] && echo $one || echo $two)
  wait $pid && grep -q "summary: scenario completed by all 2 slaves" $name.txt ||
    { echo "FAILED: master $name:"; grep -E "FAILED|summary" $name.txt; failed=1; }
done
kill -TERM $sim1 $sim2
wait $sim1 $sim2
kill -TERM $bus
wait $bus
"$fdldump" bus.pcap >bus.dump
for pass in "DA=2 SA=1" "DA=1 SA=2"; do
  grep -q "SD4 $pass token" bus.dump || { echo "FAILED: no token $pass"; failed=1; }
done
for sa in 1 2; do
  grep -q "DA=127 SA=$sa .*Global_Control  20 01" bus.dump || { echo "FAILED: no Sync of $sa"; failed=1; }
done
grep -q "stopped; 0 characters garbled" bus.txt || { echo "FAILED: garbled:"; cat bus.txt; failed=1; }
echo "tokens passed: $(grep -c 'SD4 DA=2 SA=1\|SD4 DA=1 SA=2' bus.dump) between the masters," \
  "$(grep -c 'SD4 DA=1 SA=1\|SD4 DA=2 SA=2' bus.dump) to themselves"
exit $failed
