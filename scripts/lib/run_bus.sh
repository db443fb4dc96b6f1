#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A plant of SLAVES slaves (stations 2 and up) in PROCESSES dpsim processes and dpmaster on one
# fdlbus segment at BAUD. Exit 0 only when every slave completed the master's scenario, every
# dpsim process closed its slaves, and the segment garbled nothing (the slaves answer only their
# own stations). With "device", the last dpsim process runs on a pseudo-terminal of its own,
# which fdlbus joins as a serial device. Prints the master's summary and the time it took.
#   run_bus.sh FDLBUS DPSIM DPMASTER WORK SLAVES PROCESSES BAUD [device]
set -uo pipefail
fdlbus=$1 dpsim=$2 dpmaster=$3 work=$4 slaves=$5 processes=$6 baud=$7 device=${8:-} cycles=2
source "$(cd "$(dirname "$0")" && pwd)/bus_plant.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
trap 'kill $(jobs -p) 2>/dev/null' EXIT
stations=()
sims=()
per=$(((slaves + processes - 1) / processes))
# sim P LINE: dpsim process P on the line, with its share of the stations.
sim() {
  local first=$((2 + ($1 - 1) * per)) last=$((1 + $1 * per))
  ((last > slaves + 1)) && last=$((slaves + 1))
  plant_file $first $last >plant$1.ini
  for ((s = first; s <= last; s++)); do stations+=("$s"); done
  "$dpsim" --line "$2" plant$1.ini >sim$1.txt 2>&1 &
  sims+=($!)
}
endpoints=()
for ((p = 1; p <= processes; p++)); do
  if [ "$device" = device ] && [ $p -eq $processes ]; then
    sim $p "pty,$work/own,$baud"
    wait_for "$work/own" || exit 1
    endpoints+=("$work/own,$baud")
  else
    endpoints+=("$work/sim$p")
  fi
done
"$fdlbus" --baud "$baud" "$work/master" "${endpoints[@]}" >bus.txt 2>&1 &
bus=$!
wait_for "$work/master" || exit 1
for ((p = 1; p <= processes; p++)); do
  [ "$device" = device ] && [ $p -eq $processes ] || sim $p "$work/sim$p,$baud"
done
master_file "$cycles" "${stations[@]}" >master.ini
for ((p = 1; p <= processes; p++)); do wait_line sim$p.txt "slaves on line" || exit 1; done
echo "=== $slaves slaves in $processes dpsim processes on one fdlbus segment at $baud Bd" \
  "($work); dpmaster's lines in master.txt"
start=$(date +%s.%N)
"$dpmaster" --config master.ini "$work/master" "$baud" >master.txt 2>&1
master_status=$?
end=$(date +%s.%N)
grep -E "FAILED|summary: scenario" master.txt
failed=0
grep -q "^master  summary: scenario completed by all $slaves slaves" master.txt &&
  [ $master_status -eq 0 ] || { echo "FAILED: dpmaster exit status $master_status"; failed=1; }
for ((p = 1; p <= processes; p++)); do
  kill -TERM "${sims[p - 1]}"
  wait "${sims[p - 1]}" || { echo "FAILED: dpsim $p:"; tail -5 sim$p.txt; failed=1; }
done
kill -TERM $bus
wait $bus
grep -q "stopped; 0 characters garbled" bus.txt || { echo "FAILED: the segment:"; cat bus.txt; failed=1; }
awk -v s="$slaves" -v t0="$start" -v t1="$end" \
  'BEGIN { printf "=== %d slaves: the scenario took %.1f s\n", s, t1 - t0 }'
exit $failed
