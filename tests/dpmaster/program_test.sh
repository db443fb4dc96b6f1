#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The dpmaster program as a user runs it: its help, its strict numbers, rates and options, and,
# on the pseudo-terminal of the demo slave's board, the message when it looks for the wrong
# station, the cycle until stopped, with its summary as JSON, and the whole scenario from
# 19.2 kBd to 12 MBd (the wire's times kept by the board's medium).
#   program_test.sh DPMASTER DEMO_SLAVE WORK
set -uo pipefail
source "$(dirname "$0")/../support/expect_lines.sh"
dpmaster=$1 demo=$2 work=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failed=0

# expect_run NAME STATUS TEXT COMMAND...: the command exits with STATUS and prints TEXT.
expect_run() {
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

expect_run "help" 0 "usage: dpmaster [--config FILE] [--class2 | --cycle] [--summary FILE] DEVICE [BAUD]" \
  "$dpmaster" --help
version=$(sed -n 's/^#define DPS_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
  "$(dirname "$0")/../../include/dpslave.h" | paste -sd.)
expect_run "version" 0 "dpmaster $version" "$dpmaster" --version
expect_run "no device" 2 "dpmaster: no DEVICE given" "$dpmaster"
expect_run "unknown option" 2 "dpmaster: The following argument was not expected: --verbose" \
  "$dpmaster" --verbose /dev/null
expect_run "summary without a file" 2 "dpmaster: --summary: 1 required FILE missing" \
  "$dpmaster" /dev/null --summary
expect_run "cycle of a class-2 master" 2 "dpmaster: --class2 excludes --cycle" \
  "$dpmaster" --cycle --class2 /dev/null
expect_run "too many arguments" 2 "dpmaster: The following argument was not expected: 3" \
  "$dpmaster" /dev/null 19200 3
expect_run "baud not a number" 2 'dpmaster: BAUD: "abc" is not a number' "$dpmaster" /dev/null abc
expect_run "baud half a number" 2 'dpmaster: BAUD: "19200x" is not a number' \
  "$dpmaster" /dev/null 19200x
expect_run "baud no rate" 2 "1234 is no rate of the line" "$dpmaster" /dev/null 1234
# 250 kBd lies between two DP rates; the text names them all.
expect_run "baud between rates" 2 \
  "250000 is no rate of the line (9600, 19200, 45450, 93750, 187500, 500000, 1500000, 3000000, 6000000 or 12000000)" \
  "$dpmaster" /dev/null 250000
# A master file's errors read FILE:LINE: as a compiler's do; --check reads the file alone.
printf 'station = abc\n' >abc.cfg
expect_run "config not a number" 2 \
  'abc.cfg:1: station: "abc" is not a number (station wants an address 0 to 126)' \
  "$dpmaster" --config abc.cfg /dev/null
expect_run "check not a number" 2 'abc.cfg:1: station: "abc" is not a number' \
  "$dpmaster" --check abc.cfg
printf '[slave a]\nstation = 6\n[slave b]\nstation = 6\n' >twice.cfg
expect_run "check two slaves at one address" 2 "twice.cfg:3: slave b has station 6, as slave a has" \
  "$dpmaster" --check twice.cfg
printf 'modules = "8 DI"\n' >nogsd.cfg
expect_run "check no line" 2 'nogsd.cfg: modules and prm.NAME need a gsd = FILE' \
  "$dpmaster" --check nogsd.cfg
expect_run "check unreadable" 2 'absent.cfg: cannot be read' "$dpmaster" --check absent.cfg
printf 'station = 7\n' >fine.cfg
"$dpmaster" --check fine.cfg >check.txt 2>&1
status=$?
[ "$status" -eq 0 ] && [ ! -s check.txt ] ||
  { echo "FAILED check of a good file: exit $status, $(cat check.txt)"; failed=1; }

# The demo slave is station 5; a master told to look for 7 finds it and says what to set.
printf 'station = 7\n' >seven.cfg
link=$work/line
BXLINK_LINE_SIM1="pty,$link,19200" "$demo" >slave.txt 2>&1 &
slave=$!
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
expect_run "wrong station" 1 \
  "FDL status: FAILED: station 7 never answered, station 5 does: set \`station = 5\` in the master's configuration file" \
  "$dpmaster" --config seven.cfg "$link" 19200

# The cycle until stopped: once the slave is in Data_Exch, Ctrl-C ends it with the summary, the
# JSON file and exit status 0.
"$dpmaster" --cycle --summary summary.json "$link" 19200 >cycle.txt 2>&1 &
master=$!
for _ in $(seq 100); do grep -q ": Data_Exch$" cycle.txt && break; sleep 0.1; done
kill -INT "$master"
wait "$master"
status=$?
expect cycle.txt "master  on $link at 19200 Bd as master 1, station 5, cycling until stopped" \
  "master  summary: cycle stopped, the slave in Data_Exch" \
  "master  summary: states Wait_Prm > Data_Exch"
for pair in '"run": "cycle"' '"completed": true' '"exit_status": 0' '"station": 5'; do
  grep -qF -- "$pair" summary.json || { echo "FAILED cycle: no $pair in summary.json"; failed=1; }
done
grep -qE '"exchanges": [1-9]' summary.json || { echo "FAILED cycle: no exchanges"; failed=1; }
[ "$status" -eq 0 ] || { echo "FAILED cycle: exit $status"; failed=1; }
[ "$failed" -eq 0 ] || cat cycle.txt summary.json

# SIGTERM in the middle of the scenario: the step running fails with "stopped", the summary
# follows, exit status 1. The scenario wants the slave back in Wait_Prm, where the cycle's
# master left it once the slave's watchdog ran out.
for _ in $(seq 50); do grep -q "Data_Exch -> Wait_Prm" slave.txt && break; sleep 0.1; done
"$dpmaster" "$link" 19200 >stopped.txt 2>&1 &
master=$!
for _ in $(seq 100); do grep -q ": Data_Exch$" stopped.txt && break; sleep 0.1; done
kill -TERM "$master"
wait "$master"
status=$?
grep -qE "^master  summary: scenario FAILED at [^:]+: stopped" stopped.txt ||
  { echo "FAILED stop: no failed step that says stopped"; failed=1; }
[ "$status" -eq 1 ] || { echo "FAILED stop: exit $status"; failed=1; }
[ "$failed" -eq 0 ] || cat stopped.txt

kill "$slave" 2>/dev/null
wait "$slave" 2>/dev/null

for rate in 19200 187500 500000 12000000; do
  rm -f "$link"
  BXLINK_LINE_SIM1="pty,$link,$rate" "$demo" >slave.txt 2>&1 &
  slave=$!
  for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
  expect_run "scenario at $rate Bd" 0 "master  summary: scenario completed" "$dpmaster" "$link" "$rate"
  wait "$slave" || { echo "FAILED: the demo slave at $rate Bd exited with $?"; cat slave.txt; failed=1; }
  grep -qF "at $rate Bd" slave.txt || { echo "FAILED: the board named no line at $rate Bd"; failed=1; }
done
exit $failed
