#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The dpmaster program as a user runs it: its help, its strict numbers and rates, and, on the
# pseudo-terminal of the demo slave's board, the message when it looks for the wrong station and
# the whole scenario at the fast DP rates, the wire's times kept by the board's medium.
#   program_test.sh DPMASTER DEMO_SLAVE WORK
set -uo pipefail
dpmaster=$1 demo=$2 work=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failed=0

# expect NAME STATUS TEXT COMMAND...: the command exits with STATUS and prints TEXT.
expect() {
  local name=$1 status=$2 text=$3
  shift 3
  "$@" >out.txt 2>&1
  local got=$?
  if [ "$got" -ne "$status" ] || ! grep -qF -- "$text" out.txt; then
    echo "FAILED $name: exit $got (wanted $status), wanted \"$text\" in:"
    cat out.txt
    failed=1
  fi
}

expect "help" 0 "usage: dpmaster [--config FILE] [--class2] DEVICE [BAUD]" "$dpmaster" --help
expect "no device" 2 "dpmaster: no DEVICE given" "$dpmaster"
expect "unknown option" 2 "dpmaster: unknown option --verbose" "$dpmaster" --verbose /dev/null
expect "baud not a number" 2 'dpmaster: BAUD: "abc" is not a number' "$dpmaster" /dev/null abc
expect "baud half a number" 2 'dpmaster: BAUD: "19200x" is not a number' \
  "$dpmaster" /dev/null 19200x
expect "baud no rate" 2 "1234 is no rate of the line" "$dpmaster" /dev/null 1234
# 250 kBd lies between two DP rates; the text names them all.
expect "baud between rates" 2 \
  "250000 is no rate of the line (9600, 19200, 45450, 93750, 187500, 500000, 1500000, 3000000, 6000000 or 12000000)" \
  "$dpmaster" /dev/null 250000
printf 'station = abc\n' >abc.cfg
expect "config not a number" 2 \
  'abc.cfg: line 1: station: "abc" is not a number (station wants an address 0 to 126)' \
  "$dpmaster" --config abc.cfg /dev/null

# The demo slave is station 5; a master told to look for 7 finds it and says what to set.
printf 'station = 7\n' >seven.cfg
link=$work/line
BXLINK_LINE_SIM1="pty,$link,19200" "$demo" >slave.txt 2>&1 &
slave=$!
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
expect "wrong station" 1 \
  "FDL status: FAILED: station 7 never answered, station 5 does: set \`station = 5\` in the master's configuration file" \
  "$dpmaster" --config seven.cfg "$link" 19200
kill "$slave" 2>/dev/null
wait "$slave" 2>/dev/null

for rate in 500000 12000000; do
  rm -f "$link"
  BXLINK_LINE_SIM1="pty,$link,$rate" "$demo" >slave.txt 2>&1 &
  slave=$!
  for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
  expect "scenario at $rate Bd" 0 "master  summary: scenario completed" "$dpmaster" "$link" "$rate"
  wait "$slave" || { echo "FAILED: the demo slave at $rate Bd exited with $?"; cat slave.txt; failed=1; }
  grep -qF "at $rate Bd" slave.txt || { echo "FAILED: the board named no line at $rate Bd"; failed=1; }
done
exit $failed
