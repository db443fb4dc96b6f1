#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Windows programs under Wine on a serial port, COM33, mapped in the Wine prefix to one end of a
# pair of pseudo-terminals that socat connects; the Linux dpmaster on the other end takes their
# slaves through start-up, data exchange, global controls and DP-V1. One CASE a run:
#   demo    the demo slave
#   dpsim   dpsim with the example plant, all eight slaves, ended with Ctrl-C (SIGINT)
#   names   two boards of one program naming the port two ways (COM33, \\.\com33): one line
#   gsd     dpsim with the plant of GSD files (examples/gsd), the master configured from them
#   master  dpsim's example plant as in dpsim, driven by the Windows dpmaster.exe on COM32, the
#           other end of the pair
#   com_line_test.sh WINE_RUN PREFIX DPMASTER BIN SOURCE WORK CASE
set -uo pipefail
wine_run=$1 prefix=$2 dpmaster=$3 bin=$4 source=$5 work=$6 case=$7
source "$(dirname "$0")/../support/expect_lines.sh"
if [ "$case" != master ] && [ ! -x "$dpmaster" ]; then
  echo "SKIPPED: no Linux dpmaster at $dpmaster: build the host preset first (scripts/test does)"
  exit 77
fi
if ! command -v socat >/dev/null; then
  echo "SKIPPED: socat is missing (apt-get install socat)"
  exit 77
fi
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
port=$prefix/dosdevices/com33
master_port=$prefix/dosdevices/com32
failed=0
socat_pid=""
cleanup() {
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null
  [ -L "$port" ] && rm -f "$port"
  [ -L "$master_port" ] && rm -f "$master_port"
}
trap cleanup EXIT

socat -d -d pty,raw,echo=0,link="$work/com33" pty,raw,echo=0,link="$work/master" 2>socat.txt &
socat_pid=$!
for _ in $(seq 50); do [ -e "$work/com33" ] && [ -e "$work/master" ] && break; sleep 0.1; done
if [ ! -e "$work/com33" ] || [ ! -e "$work/master" ]; then
  echo "FAILED: socat made no pseudo-terminals"
  cat socat.txt
  exit 1
fi
ln -sfn "$(readlink -f "$work/com33")" "$port"
master_command=("$dpmaster" --config master.cfg "$work/master" 19200)

# A wine server the program would start writes to the program's output (and dumps its objects
# there at Ctrl-C): one of its own, if none runs yet, keeps that out.
WINEPREFIX=$prefix /usr/lib/wine/wineserver -p5 >/dev/null 2>&1

# Wine may take a while to start: each master waits up to 60 s for its first slave to answer.
case $case in
  demo)
    printf 'start_timeout_ms = 60000\n' >master.cfg
    BXLINK_LINE_SIM1=COM33,19200 "$wine_run" "$prefix" "$bin/demo_slave.exe" >slave.txt 2>&1 &
    ;;
  dpsim | master)
    { printf 'start_timeout_ms = 60000\n'; cat "$source/examples/plant_master.ini"; } >master.cfg
    if [ "$case" = master ]; then
      ln -sfn "$(readlink -f "$work/master")" "$master_port"
      master_command=("$wine_run" "$prefix" "$bin/dpmaster.exe" --config master.cfg COM32 19200)
    fi
    "$wine_run" "$prefix" "$bin/dpsim.exe" --line COM33,19200 "$source/examples/plant.ini" \
      >slave.txt 2>&1 &
    ;;
  gsd)
    { printf 'start_timeout_ms = 60000\n'
      sed "s|^gsd = |gsd = $source/examples/gsd/|" "$source/examples/gsd/master.ini"; } >master.cfg
    "$wine_run" "$prefix" "$bin/dpsim.exe" --line COM33,19200 "$source/examples/gsd/plant.ini" \
      >slave.txt 2>&1 &
    ;;
  names)
    printf 'start_timeout_ms = 60000\ncycles = 3\n[slave left]\nstation = 5\n' >master.cfg
    printf '[slave right]\nstation = 6\n' >>master.cfg
    BXLINK_BOARDS=P1,P2 BXLINK_LINE_P1=COM33,19200 BXLINK_LINE_P2='\\.\com33,19200' \
      "$wine_run" "$prefix" "$bin/plant_slaves.exe" P1:5 P2:6 >slave.txt 2>&1 &
    ;;
  *)
    echo "no case $case" >&2
    exit 2
    ;;
esac
slave=$!
"${master_command[@]}" >master.txt 2>&1
master_status=$?
case $case in dpsim | gsd | master) kill -INT "$slave" ;; esac
wait "$slave"
slave_status=$?
echo "--- dpmaster"
tr -d '\r' <master.txt
echo "--- $case on COM33"
tr -d '\r' <slave.txt
[ "$master_status" -eq 0 ] || { echo "FAILED: dpmaster exited with $master_status"; failed=1; }
if [ "$slave_status" -ne 0 ]; then
  echo "FAILED: the slaves' program exited with $slave_status"
  failed=1
fi

case $case in
  demo)
    expect master.txt "master  summary: scenario completed" \
      "master  summary: Data_Exch reached: yes, 8 of 8 cycles echoed" \
      "master  summary: Sync held: yes, Freeze held: yes, Clear echoed: yes" \
      "master  summary: DP-V1 read slot 1 index 1: answered 44 45 4D 4F 00 01" \
      "master  summary: DP-V1 write slot 1 index 2: refused 80 B6 00" \
      "master  summary: watchdog stop seen: yes"
    expect slave.txt "slave   state Wait_Cfg -> Data_Exch" "slave   summary: scenario completed"
    ;;
  dpsim | master)
    expect master.txt "master  summary: scenario completed by all 8 slaves" \
      "master  summary: conveyor: Sync held: yes, Freeze held: yes, Clear echoed: yes" \
      "master  summary: lamp: watchdog stop seen: yes"
    expect slave.txt "dpsim: 8 slaves on line COM33,19200" "conveyor: state Wait_Cfg -> Data_Exch" \
      "lamp: state Wait_Cfg -> Data_Exch" "lamp: closed"
    ;;
  gsd)
    expect master.txt "master  summary: scenario completed by all 2 slaves" \
      "master  summary: io: Data_Exch reached: yes, 8 of 8 cycles echoed"
    expect slave.txt "press: Chk_Cfg 17 21: accepted" "io: Chk_Cfg 10 20 51 61: accepted" \
      "io: state Wait_Cfg -> Data_Exch"
    ;;
  names)
    expect master.txt "master  summary: scenario completed by all 2 slaves"
    ;;
esac
exit $failed
