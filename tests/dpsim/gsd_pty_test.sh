#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A plant made from GSD files (examples/gsd/plant.ini) on a pseudo-terminal, and the dpmaster
# program configured from the same files: both slaves reach Data_Exch; the modular station with
# a second module list that the Set_Prm's length gives away only at Chk_Cfg; then a wrong
# parameter value (Prm_Fault at Set_Prm), a wrong one in a module's part (Cfg_Fault at
# Chk_Cfg) and a module the GSD does not have, each refused with the message that names it.
# Last, --write-gsd: a plain plant's GSD file configures the master that takes its slave.
#   gsd_pty_test.sh DPSIM DPMASTER SOURCE WORK
set -uo pipefail
dpsim=$1 dpmaster=$2 source=$3 work=$4
source "$(dirname "$0")/../support/expect_lines.sh"
gsd=$source/examples/gsd
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failed=0
link=$work/line

# master NAME LINES...: dpmaster with a configuration of these lines, its output in NAME.txt.
master() {
  local name=$1
  shift
  printf '%s\n' "answer_timeout_ms = 1500" "$@" >"$name.cfg"
  "$dpmaster" --config "$name.cfg" "$link" 19200 >"$name.txt" 2>&1
}

"$dpsim" --line "pty,$link,19200" "$gsd/plant.ini" >dpsim.txt 2>&1 &
sim=$!
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done

"$dpmaster" --config "$gsd/master.ini" "$link" 19200 >plant.txt 2>&1 ||
  echo "FAILED: dpmaster with examples/gsd/master.ini exited with $?"
expect plant.txt "master  summary: scenario completed by all 2 slaves" \
  "master  summary: io: Data_Exch reached: yes, 8 of 8 cycles echoed"
# Another row of the station's modules: a special format, an empty slot.
master other "station = 6" "gsd = $gsd/io_station.gsd" \
  'modules = "8 DI", "Counter", "Empty slot", "2 AI"' "prm.Filter time (ms) = 1000"
expect other.txt "master  summary: scenario completed" \
  "master  summary: Data_Exch reached: yes, 8 of 8 cycles echoed"
kill -TERM "$sim"
wait "$sim" || { echo "FAILED: dpsim exited with $?"; failed=1; }
expect dpsim.txt "press: Chk_Cfg 17 21: accepted" "io: Chk_Cfg 10 20 51 61: accepted" \
  "io: Set_Prm user parameters 80 00 00 01 03 02 03 E8: accepted" \
  "io: Chk_Cfg 10 C0 41 43 00 51: accepted"

# Bytes beside gsd override what the file gives: here values the GSD does not allow.
rm -f "$link"
"$dpsim" --line "pty,$link,19200" "$source/tests/dpsim/gsd_faults.ini" >faults.txt 2>&1 &
sim=$!
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
master ram "station = 5" "gsd = $gsd/press.gsd" "user_prm = 80 00 00 0A 1D 13 88 00"
master range "station = 6" "gsd = $gsd/io_station.gsd" 'modules = "8 DI", "2 AI"' \
  "user_prm = 80 00 00 01 03 03 00 14"
master module "station = 7" "gsd = $gsd/io_station.gsd" 'modules = "8 DI", "2 AI"' "cfg = 10 52"
grep -qF "the slave reports Prm_Fault" ram.txt || { echo "FAILED: no Prm_Fault in ram.txt"; failed=1; }
grep -qF "the slave reports Cfg_Fault" range.txt || { echo "FAILED: no Cfg_Fault in range.txt"; failed=1; }
grep -qF "the slave reports Cfg_Fault" module.txt || { echo "FAILED: no Cfg_Fault in module.txt"; failed=1; }
kill -TERM "$sim"
wait "$sim" || { echo "FAILED: dpsim exited with $?"; failed=1; }
expect faults.txt "press: Set_Prm user parameters 80 00 00 0A 1D 13 88 00: refused" \
  "press: Set_Prm byte 4 bits 2-3 = 3, allowed 0-2 (\"Ram speed\")" \
  "io: Set_Prm user parameters 80 00 00 01 03 03 00 14: accepted" "io: Chk_Cfg 10 51: refused" \
  "io: Set_Prm byte 5 = 3, allowed 0, 1, 2, 4 (\"Measuring range\", module 2 \"2 AI\") (Cfg_Fault at Chk_Cfg)" \
  "rack: Chk_Cfg 10 52: refused" "rack: Chk_Cfg from byte 1 on (52), no module of the GSD fits"

# A plain plant written out as GSD files; the master takes its slave from that file alone.
mkdir written
"$dpsim" --write-gsd written "$source/tests/dpsim/three_slaves.ini" >write.txt 2>&1 ||
  { echo "FAILED: dpsim --write-gsd exited with $?"; failed=1; }
expect write.txt "dpsim: [conveyor] written to written/conveyor.gsd"
rm -f "$link"
"$dpsim" --line "pty,$link,19200" "$source/tests/dpsim/three_slaves.ini" >plain.txt 2>&1 &
sim=$!
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
master written "station = 5" "gsd = $work/written/conveyor.gsd"
expect written.txt "master  summary: scenario completed" \
  "master  summary: Data_Exch reached: yes, 8 of 8 cycles echoed"
kill -TERM "$sim"
wait "$sim" || { echo "FAILED: the plain dpsim exited with $?"; failed=1; }
expect plain.txt "conveyor: Set_Prm user parameters 80 00 00 AB CD: accepted"
if [ "$failed" -ne 0 ]; then
  for file in dpsim.txt plant.txt other.txt faults.txt ram.txt range.txt module.txt write.txt written.txt; do
    echo "--- $file"
    cat "$file"
  done
fi
exit $failed
