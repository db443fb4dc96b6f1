#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Two dpsim processes naming one pseudo-terminal link: the second is refused with a word of the
# first, which keeps its link and its line (dpmaster still completes its scenario there); when
# the first ends, the link and its lock go, and a new dpsim takes the link. POSIX only, like the
# pseudo-terminal and dpmaster.
#   link_owner_test.sh DPSIM DPMASTER WORK
set -uo pipefail
dpsim=$1 dpmaster=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}
link=$work/line
wait_for_link() {
  for _ in $(seq 100); do [ -e "$link" ] && return; sleep 0.1; done
}

"$dpsim" --line "pty,$link,19200" "$here/three_slaves.ini" >first.txt 2>&1 &
first=$!
wait_for_link
target=$(readlink "$link")
"$dpsim" --line "pty,$link,19200" --seconds 1 "$here/three_slaves.ini" >second.txt 2>&1
grep -qF "bxlink: board PLANT1 keeps its in-memory link: $link is the line of another running board (process $first, $link.lock)" \
  second.txt || { fail "the second dpsim was not refused:"; cat second.txt; }
[ "$(readlink "$link")" = "$target" ] || fail "the link is \"$(readlink "$link")\", not $target"
printf 'station = 5\n' >master.cfg
"$dpmaster" --config master.cfg "$link" 19200 >master.txt 2>&1
grep -qF "summary: scenario completed" master.txt || { fail "dpmaster:"; cat master.txt; }
kill -TERM "$first"
wait "$first"
[ ! -e "$link" ] && [ ! -e "$link.lock" ] || fail "the link or its lock outlived the first dpsim"

"$dpsim" --line "pty,$link,19200" --seconds 1 "$here/three_slaves.ini" >third.txt 2>&1 &
third=$!
wait_for_link
[ -e "$link" ] || fail "a dpsim after the first did not take the link"
wait "$third"
exit $failed
