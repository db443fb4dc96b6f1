#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A capture read with the package alone: its dpsim records the example plant's bus, its fdldump
# reads the file and makes a USER0 copy, and Debian's tshark with its dissector finds the
# Set_Prm telegrams in both, as many as fdldump names.
#   package_capture_test.sh PREFIX WORK
prefix=$1 work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
export HOME=$work
lua=$prefix/share/dpslave/wireshark/profibus_fdl.lua
"$prefix/bin/dpsim" --line memory --seconds 2 --quiet --capture bus.pcap \
  "$prefix/share/dpslave/examples/plant.ini" >dpsim.txt 2>&1 || { cat dpsim.txt; exit 1; }
"$prefix/bin/fdldump" bus.pcap >fdldump.txt || exit 1
"$prefix/bin/fdldump" --write-user0 bus.pcap user0.pcap || exit 1
want=$(grep -c "  Set_Prm" fdldump.txt)
failed=0
for read in "-X read_format:profibus_fdl -r bus.pcap" "-r user0.pcap"; do
  # shellcheck disable=SC2086
  got=$(tshark -X "lua_script:$lua" $read -Y 'dp.service == "Set_Prm"' 2>/dev/null | wc -l)
  [ "$want" -gt 0 ] && [ "$got" = "$want" ] ||
    { echo "FAILED: tshark $read finds $got Set_Prm telegrams, fdldump $want"; failed=1; }
done
exit $failed
