#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The dpmaster program as a user runs it: its help, its strict numbers, and, on the pseudo-
# terminal of the demo slave's board, the message when it looks for the wrong station.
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
exit $failed
