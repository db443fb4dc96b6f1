#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# fdlbus with real programs on its endpoints, one case a run:
#   reopen  an endpoint whose dpsim goes away and comes back: the others go on meanwhile, and
#           its slave answers again on the endpoint opened anew (dpmaster's too, each run)
#   flood   random bytes from one endpoint while dpmaster starts: the flood garbles its
#           requests, dpsim goes on, and the master's scenario completes once it stops
#   flood_pty  the same with dpsim on a pseudo-terminal of its own, whose board keeps the wire's
#           times, and fdlbus joining it as a serial device in place of endpoint a
#   twice   two dpsim processes with a slave at the same station: their replies garble each
#           other, the master has no reply however often it asks (the segment's capture holds
#           its requests and no reply); one gone, it completes
#   gap     dpmaster alone in the token ring (`ttr` set), its GAP holding its two slaves: it asks
#           them for their FDL status in every GAP round, a few times a second, and still the
#           scenario's watchdog stop sees them let it go, as only the owner's DP requests keep a
#           slave's watchdog going
# The segment's capture, decoded by fdldump, holds the telegrams of every endpoint.
#   endpoints_test.sh FDLBUS DPSIM DPMASTER FDLDUMP WORK CASE
set -uo pipefail
fdlbus=$1 dpsim=$2 dpmaster=$3 fdldump=$4 work=$5/$6 case=$6
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
source "$here/../../scripts/lib/bus_plant.sh"
trap 'kill $(jobs -p) 2>/dev/null' EXIT
baud=187500
[ "$case" = twice ] && baud=9600 # a reply takes milliseconds: the two always overlap
failed=0

# sim NAME LINE FIRST LAST: a dpsim process on the line (an endpoint's name, or a pseudo-terminal
# setting of its own); its pid in $sim.
sim() {
  plant_file "$3" "$4" >"$1.ini"
  local line="$work/$2,$baud"
  [[ $2 == pty,* ]] && line=$2
  "$dpsim" --line "$line" "$1.ini" >"$1.txt" 2>&1 &
  sim=$!
  wait_line "$1.txt" "slaves on line"
}

endpoint_a="$work/a"
if [ "$case" = flood_pty ]; then
  sim plant "pty,$work/own,$baud" 5 6 || exit 1
  endpoint_a="$work/own,$baud"
fi
"$fdlbus" --baud $baud --capture bus.pcap "$work/m" "$endpoint_a" "$work/b" >bus.txt 2>&1 &
bus=$!
wait_for "$work/m" || exit 1

# master NAME STATION...: a dpmaster run for those stations, one cycle; its status in $status.
master() {
  local name=$1
  shift
  master_file 1 "$@" >"$name.cfg"
  [ -n "${extra:-}" ] && printf '%s\n' "$extra" | cat - "$name.cfg" >"$name.tmp" && mv "$name.tmp" "$name.cfg"
  "$dpmaster" --config "$name.cfg" "$work/m" $baud >"$name.txt" 2>&1
  status=$?
}

completes() {
  grep -q "summary: scenario completed" "$1.txt" && return 0
  echo "FAILED: $1 did not complete:"
  grep -E "FAILED|summary: scenario" "$1.txt"
  failed=1
}

case $case in
reopen)
  sim first a 5 5 || exit 1
  first=$sim
  sim other b 6 6 || exit 1
  master both 5 6 && completes both
  "$fdldump" bus.pcap >both.dump
  grep -q "S>M  SD1 DA=1 SA=5 .*FDL_Status" both.dump && grep -q "S>M  SD1 DA=1 SA=6 .*FDL_Status" both.dump ||
    { echo "FAILED: the capture lacks a slave's reply:"; cat both.dump; failed=1; }
  kill -TERM $first && wait $first
  master alone 6 && completes alone
  sim again a 5 5 || exit 1
  master back 5 6 && completes back
  ;;
flood | flood_pty)
  [ "$case" = flood ] && { sim plant a 5 6 || exit 1; }
  # About 0.6 s of the wire at 187500 Bd (fdlbus holds the writer to the wire's pace): less
  # than the second after which the master asks every other address, which a flood's short
  # acknowledgements (E5) would answer.
  head -c 10000 /dev/urandom >"$work/b" &
  flood=$!
  sleep 0.05
  master flooded 5 6 && completes flooded
  wait $flood
  ;;
twice)
  sim one a 5 5 || exit 1
  sim two b 5 5 || exit 1
  two=$sim
  extra="start_timeout_ms = 1500"
  master clash 5
  grep -q "station 5 never answered" clash.txt || { echo "FAILED: clash:"; cat clash.txt; failed=1; }
  # Requests all the time the master asked, and not one reply got through whole.
  "$fdldump" bus.pcap >clash.dump
  requests=$(grep -c "M>S  SD1 DA=5 SA=1 .*FDL_Status" clash.dump)
  ((requests >= 5)) && ! grep -q "S>M" clash.dump ||
    { echo "FAILED: $requests requests, or a reply got through:"; cat clash.dump; failed=1; }
  kill -TERM $two && wait $two
  extra=""
  master single 5 && completes single
  ;;
gap)
  sim plant a 2 3 || exit 1
  # The GAP is 2, 3 and 0; a round starts every 10 x TTR, 50000 bit times (267 ms).
  extra=$'ttr = 5000\nhsa = 3'
  master alone 2 3 && completes alone
  "$fdldump" bus.pcap >alone.dump
  asked=$(grep -c "M>S  SD1 DA=2 SA=1 .*FDL_Status" alone.dump)
  ((asked >= 10)) || { echo "FAILED: the GAP asked station 2 only $asked times"; failed=1; }
  ;;
*)
  echo "no case $case"
  exit 2
  ;;
esac
kill -TERM $bus
wait $bus
# Senders at once garble each other only where the case makes them.
if [ "$case" = reopen ] || [ "$case" = gap ]; then
  grep -q "stopped; 0 characters garbled" bus.txt || { echo "FAILED: garbled:"; cat bus.txt; failed=1; }
else
  grep -q "stopped; [1-9][0-9]* characters garbled" bus.txt || { echo "FAILED: nothing garbled:"; cat bus.txt; failed=1; }
fi
for log in *.txt; do grep -q "^dpsim.*rror\|Segmentation\|Aborted" "$log" && { echo "FAILED: $log"; failed=1; }; done
exit $failed
