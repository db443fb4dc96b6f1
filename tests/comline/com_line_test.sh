#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The demo slave under Wine on a serial port, COM33, mapped in the Wine prefix to one end of a
# pair of pseudo-terminals that socat connects; the Linux dpmaster on the other end takes it
# through start-up, data exchange, global controls and DP-V1.
#   com_line_test.sh WINE_RUN PREFIX DEMO_SLAVE_EXE DPMASTER WORK
set -uo pipefail
wine_run=$1 prefix=$2 demo=$3 dpmaster=$4 work=$5
if [ ! -x "$dpmaster" ]; then
  echo "SKIPPED: no Linux dpmaster at $dpmaster: build the host preset first (scripts/test does)"
  exit 77
fi
if ! command -v socat >/dev/null; then
  echo "SKIPPED: socat is missing (apt-get install socat)"
  exit 77
fi
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
port=$prefix/dosdevices/com33
failed=0
socat_pid=""
cleanup() {
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null
  [ -L "$port" ] && rm -f "$port"
}
trap cleanup EXIT

# expect FILE TEXT...: each TEXT is a line of FILE (carriage returns aside).
expect() {
  local file=$1 text
  shift
  for text in "$@"; do
    tr -d '\r' <"$file" | grep -qxF -- "$text" || {
      echo "FAILED: missing in $file: $text"
      failed=1
    }
  done
}

socat -d -d pty,raw,echo=0,link="$work/com33" pty,raw,echo=0,link="$work/master" 2>socat.txt &
socat_pid=$!
for _ in $(seq 50); do [ -e "$work/com33" ] && [ -e "$work/master" ] && break; sleep 0.1; done
if [ ! -e "$work/com33" ] || [ ! -e "$work/master" ]; then
  echo "FAILED: socat made no pseudo-terminals"
  cat socat.txt
  exit 1
fi
ln -sfn "$(readlink -f "$work/com33")" "$port"

BXLINK_LINE_SIM1=COM33,19200 "$wine_run" "$prefix" "$demo" >slave.txt 2>&1 &
slave=$!
# Wine may take a while to start; the master looks for the slave once it listens.
for _ in $(seq 600); do grep -q "slave   started" slave.txt && break; sleep 0.1; done
"$dpmaster" "$work/master" 19200 >master.txt 2>&1
master_status=$?
wait "$slave"
slave_status=$?
echo "--- dpmaster"
cat master.txt
echo "--- demo_slave.exe on COM33"
tr -d '\r' <slave.txt
[ "$master_status" -eq 0 ] || { echo "FAILED: dpmaster exited with $master_status"; failed=1; }
[ "$slave_status" -eq 0 ] || { echo "FAILED: demo_slave.exe exited with $slave_status"; failed=1; }
expect master.txt "master  summary: scenario completed" \
  "master  summary: Data_Exch reached: yes, 8 of 8 cycles echoed" \
  "master  summary: Sync held: yes, Freeze held: yes, Clear echoed: yes" \
  "master  summary: DP-V1 read slot 1 index 1: answered 44 45 4D 4F 00 01" \
  "master  summary: DP-V1 write slot 1 index 2: refused 80 B6 00" \
  "master  summary: watchdog stop seen: yes"
expect slave.txt "slave   state Wait_Cfg -> Data_Exch" "slave   summary: scenario completed"

exit $failed
