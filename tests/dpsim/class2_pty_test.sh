#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# dpmaster --class2 on the pseudo-terminal of a dpsim plant that no class-1 master drives: it
# reads and writes conveyor's records, transports data, idles, sees the send timeout close a
# second connection and aborts; dpsim tells each connection opened and closed and shows the
# open ones in its status line. press offers one connection, so its timeout is not checked.
# fdldump names the class-2 services in the capture. POSIX only, like dpmaster.
#   class2_pty_test.sh DPSIM DPMASTER FDLDUMP WORK
set -uo pipefail
dpsim=$1 dpmaster=$2 fdldump=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failed=0
link=$work/line

# missing FILE TEXT...: every TEXT a whole line of FILE, else the test fails and shows FILE.
missing() {
  local file=$1 text
  shift
  for text in "$@"; do
    grep -qxF -- "$text" "$file" || {
      echo "FAILED: no line \"$text\" in $file:"
      cat "$file"
      failed=1
    }
  done
}

mkfifo commands
"$dpsim" --line "pty,$link,19200" --capture bus.pcap "$here/class2.ini" <commands >dpsim.txt 2>&1 &
sim=$!
exec 3>commands
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done

# While a connection is open (the master idles on it for a while), dpsim's status shows it.
printf 'c2_idles = 40\nc2_timeout_check = no\n' >long.cfg
"$dpmaster" --config long.cfg --class2 "$link" 19200 >long.txt 2>&1 &
master=$!
for _ in $(seq 100); do grep -q "Initiate: connection open" long.txt && break; sleep 0.05; done
printf 'status\n' >&3
wait "$master" || { echo "FAILED: the long class-2 run"; cat long.txt; failed=1; }

"$dpmaster" --class2 "$link" 19200 >conveyor.txt 2>&1 ||
  { echo "FAILED: dpmaster --class2 exited with $?"; failed=1; }
missing conveyor.txt "master  summary: class-2 run completed" \
  "master  summary: connection on SAP 48, Send_Timeout 3000 ms, the slave takes 240 bytes" \
  "master  summary: read slot 1 index 1: answered 44 45 4D 4F 00 01" \
  "master  summary: write slot 1 index 2: answered 01 02 02" \
  "master  summary: read back slot 1 index 2: answered 01 02" \
  "master  summary: data transport slot 1 index 1: answered 01 02 03" \
  "master  summary: Idle answered: 3 of 3" "master  summary: send timeout seen: yes" \
  "master  summary: abort: connection closed"

printf 'class = 2\nstation = 6\nmaster = 2\n' >press.cfg
"$dpmaster" --config press.cfg "$link" 19200 >press.txt 2>&1 ||
  { echo "FAILED: dpmaster with class = 2 for press exited with $?"; failed=1; }
missing press.txt "master  summary: class-2 run completed" \
  "master  summary: read slot 1 index 1: answered 50 52 45 53 53 00" \
  "master  summary: send timeout seen: not checked"

exec 3>&-
kill -TERM "$sim"
wait "$sim"
missing dpsim.txt \
  "conveyor: class-2 connection 1 opened by master 1 (SAP 48, send timeout 3000 ms)" \
  "conveyor: class-2 read slot 1 index 1 on connection 1" "conveyor:   record now 01 02" \
  "conveyor: class-2 data transport slot 1 index 1 on connection 1" \
  "conveyor: class-2 connection 2 closed by the slave (reason 0x13: send timeout)" \
  "conveyor: class-2 connection 1 closed by the master (reason 0x20)" \
  "press: class-2 connection 1 opened by master 2 (SAP 48, send timeout 3000 ms)" \
  "conveyor: summary: class-2 connections 3 (open 0), data transports 2"
grep -qE "^status +5 +conveyor +Wait_Prm +- +0 .* +1 +-$" dpsim.txt ||
  { echo "FAILED: the status line shows no open connection"; cat dpsim.txt; failed=1; }

"$fdldump" bus.pcap >bus.txt 2>&1
for service in C2_Initiate C2_Resource C2_Read C2_Write C2_Data_Transport C2_Idle C2_Abort \
  C2_Poll; do
  grep -q "  $service  \|  $service\$" bus.txt || { echo "FAILED: fdldump names no $service"; failed=1; }
done
exit $failed
