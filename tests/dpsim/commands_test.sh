#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# dpsim's commands on standard input, judged by what the dpmaster program sees on the pseudo-
# terminal: a slave taken off the bus never answers; one taken off and back on, with a new
# diagnosis, goes through the scenario showing it; fixed inputs break the master's echo check;
# a slave whose replies come late is heard as none, while its neighbour on the line answers on
# time; an alarm raised before the master comes waits for Data_Exch and is acknowledged; status
# prints a line per slave. POSIX only, like dpmaster.
#   commands_test.sh DPSIM DPMASTER WORK
set -uo pipefail
dpsim=$1 dpmaster=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failed=0
link=$work/line
printf 'start_timeout_ms = 1500\n' >master.cfg
printf 'start_timeout_ms = 1500\n[slave conveyor]\nstation = 5\n[slave press]\nstation = 6\n' \
  >pair.cfg
printf 'start_timeout_ms = 1500\nalarms = process\nalarm_mode = 1\n' >alarms.cfg

# run CASE COMMANDS MASTER_TEXT...: dpsim with COMMANDS on its stdin, then dpmaster once (with
# the configuration $config, dpsim with the plant $plant); its output must hold every
# MASTER_TEXT.
config=master.cfg
plant=$here/three_slaves.ini
run() {
  local case=$1 commands=$2
  shift 2
  rm -f "$link" fifo && mkfifo fifo
  "$dpsim" --line "pty,$link,19200" "$plant" <fifo >$case.dpsim.txt 2>&1 &
  local sim=$!
  exec 3>fifo
  for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
  printf '%b' "$commands" >&3
  sleep 0.3
  "$dpmaster" --config $config "$link" 19200 >$case.master.txt 2>&1
  printf 'status\n' >&3
  sleep 0.3
  exec 3>&-
  kill -TERM "$sim"
  wait "$sim"
  for text in "$@"; do
    grep -qF -- "$text" $case.master.txt || {
      echo "FAILED $case: the master did not print \"$text\":"
      cat $case.master.txt $case.dpsim.txt
      failed=1
    }
  done
  grep -qE "^status +station +name +state +owner +Data_Exch +inputs +outputs +diagnosis +alarms +class-2 +faults$" $case.dpsim.txt ||
    { echo "FAILED $case: no status lines"; cat $case.dpsim.txt; failed=1; }
}

run off 'off conveyor\n' "FDL status: FAILED: station 5 never answered"
run off_on 'off conveyor\non conveyor\ndiag conveyor 42 07\n' \
  "summary: scenario completed" "summary: diagnosis blocks: 42 07"
run inputs 'inputs conveyor 01 02 03 04\n' "Data_Exchange: FAILED" "they are 01 02 03 04"
config=pair.cfg run late 'late conveyor 150\n' \
  "conveyor: FDL status: FAILED: station 5 never answered" "summary: press: scenario completed"
config=alarms.cfg plant=$here/alarm_slave.ini run alarm \
  'alarm valve process 3 AA BB\nalarm valve update 1\n' \
  "alarm: process, slot 3, seq 0: acknowledged" "summary: scenario completed" \
  "summary: alarms acknowledged: process, slot 3, seq 0"
for line in "valve: alarm: waits for Data_Exch" "valve: alarm: process, slot 3, seq 0: raised" \
  "valve: alarm: process, slot 3, seq 0: acknowledged" \
  "valve: alarm: update, slot 1, seq 1: not raised, the plant file lists no such alarm type"; do
  grep -qxF -- "$line" alarm.dpsim.txt || { echo "FAILED alarm: missing \"$line\""; failed=1; }
done
# The table in station order; conveyor off the bus, the others untouched.
grep -E "^status +[0-9]" off.dpsim.txt | tail -3 | awk '{ print $2, $3, $4 }' >off.rows.txt
printf '5 conveyor Offline\n6 press Wait_Prm\n7 scale Wait_Prm\n' | diff - off.rows.txt &&
  grep -qE "^status +5 +conveyor +Offline .* off$" off.dpsim.txt ||
  { echo "FAILED: no status lines of the three slaves"; failed=1; }
grep -qxF "conveyor: off: left the bus" off.dpsim.txt &&
  grep -qxF "conveyor: on: back on the bus" off_on.dpsim.txt ||
  { echo "FAILED: off and on not reported"; failed=1; }
exit $failed
