#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The Wireshark dissector against fdldump on real captures: Debian's tshark with
# profibus_fdl.lua reads each capture (as the board writes it, and as a USER0 copy), names every
# telegram as fdldump's line does, decodes the same fields as fdldump -v, and filters by field.
#   tshark_test.sh FDLDUMP LUA WORK CAPTURE...
fdldump=$1 lua=$2 work=$3
shift 3
mkdir -p "$work" && cd "$work" || exit 1
export HOME=$work  # tshark writes its settings under HOME
failed=0
fail() { echo "FAILED: $*"; failed=1; }
shark() { tshark -X "lua_script:$lua" "$@" 2>tshark.err; }

# The DP subtree's own lines, without their indentation and the service line.
dp_lines() {
  awk '/^[^ ]/ { dp = /^PROFIBUS DP, / } dp && /^    [^ ]/ && !/^    Service: / { print substr($0, 5) }'
}

for capture in "$@"; do
  name=$(basename "$capture" .pcap)
  "$fdldump" "$capture" | cut -c16- >"$name.fdldump.txt"
  "$fdldump" -v "$capture" | grep '^    [^ ]' | cut -c5- >"$name.fields.txt"
  count=$(wc -l <"$name.fdldump.txt")
  [ "$count" -gt 20 ] || fail "$name: fdldump reads only $count telegrams"

  # As the board writes it, through the dissector's file reader; and a USER0 copy, as such.
  "$fdldump" --write-user0 "$capture" "$name.user0.pcap" || fail "$name: --write-user0 failed"
  for way in board user0; do
    if [ $way = board ]; then read=(-X read_format:profibus_fdl -r "$capture"); else read=(-r "$name.user0.pcap"); fi
    shark "${read[@]}" -T fields -e _ws.col.Info >"$name.$way.info.txt"
    diff -u "$name.fdldump.txt" "$name.$way.info.txt" >"$name.$way.diff" ||
      { fail "$name ($way): tshark's lines differ from fdldump's"; head -20 "$name.$way.diff"; cat tshark.err; }
  done
  shark -r "$name.user0.pcap" -V | dp_lines >"$name.tshark.fields.txt"
  diff -u "$name.fields.txt" "$name.tshark.fields.txt" >"$name.fields.diff" ||
    { fail "$name: tshark's DP fields differ from fdldump -v's"; head -20 "$name.fields.diff"; }
  [ -s "$name.fields.txt" ] || fail "$name: no fields at all"

  # Filters by field: the telegrams fdldump names so, and only those.
  for filter in 'dp.service == "Set_Prm"|  Set_Prm' 'fdl.sa == 5| SA=5 ' \
                'dp.service == "Slave_Diag" && fdl.fc.request == 0|S>M .*  Slave_Diag' \
                'fdl.dsap == 62|DSAP=62 '; do
    expression=${filter%%|*} pattern=${filter#*|}
    want=$(grep -c -e "$pattern" "$name.fdldump.txt")
    got=$(shark -r "$name.user0.pcap" -Y "$expression" | wc -l)
    [ "$want" -gt 0 ] && [ "$got" = "$want" ] ||
      fail "$name: '$expression' finds $got telegrams, fdldump names $want"
  done
done
exit $failed
