#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# scripts/demo --master FILE reads FILE with dpmaster --check before the demo's build: a wrong
# line stops it with FILE:LINE: and 2, and the demo's targets are never built; a good file goes
# on to them. The script runs from a copy of scripts/ whose cmake records the builds asked for
# (the real dpmaster stands in for the one built), so that no build runs.
#   demo_master_test.sh ROOT DPMASTER WORK
root=$1 dpmaster=$2 work=$3
rm -rf "$work" && mkdir -p "$work/copy/build/host/bin" "$work/tools" && cd "$work" || exit 1
cp -r "$root/scripts" copy/
ln -s "$dpmaster" copy/build/host/bin/dpmaster
cat >tools/cmake <<'STUB'
#!/usr/bin/env bash
# Records each build's targets; the demo's own build fails, as if it had been stopped there.
[ "$1" = --build ] || exit 0
echo "build ${*: -1}" >>"$BUILDS"
[ "${*: -1}" = dpmaster_program ]
STUB
chmod +x tools/cmake
export PATH=$work/tools:$PATH BUILDS=$work/builds.txt
failed=0

printf 'cycles = 2\nstation = abc\n' >bad.ini
rm -f builds.txt
copy/scripts/demo --native --master bad.ini >bad.out 2>bad.err
status=$?
[ "$status" = 2 ] || { echo "FAILED: a wrong master file: exit $status"; failed=1; }
grep -qxF "$work/bad.ini:2: station: \"abc\" is not a number (station wants an address 0 to 126)" bad.err ||
  { echo "FAILED: no FILE:LINE: error: $(cat bad.err)"; failed=1; }
[ "$(cat builds.txt)" = "build dpmaster_program" ] ||
  { echo "FAILED: a wrong master file, yet builds: $(cat builds.txt)"; failed=1; }

printf 'station = 5\n' >good.ini
rm -f builds.txt
copy/scripts/demo --native --master good.ini >good.out 2>good.err
[ "$(paste -sd' ' builds.txt)" = "build dpmaster_program build demo_slave" ] ||
  { echo "FAILED: a good master file, yet builds: $(cat builds.txt)"; failed=1; }
[ "$failed" = 0 ] || cat bad.out bad.err good.out good.err
exit $failed
