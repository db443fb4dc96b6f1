#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# dpsim's capture into files that cannot take it all: a file of limited size (the disk is full
# after 1 KiB) reports its first failed write once, and dpsim's summary counts what was lost;
# a FIFO that nobody reads is refused at once instead of holding the board, and dpsim ends with
# 2; a FIFO with a reader gets every record. POSIX only: a size limit and FIFOs are POSIX's.
#   capture_file_test.sh DPSIM FDLDUMP PLANT WORK
set -uo pipefail
dpsim=$1 fdldump=$2 plant=$3 work=$4
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}
# The summary's counts of FILE in OUTPUT: "RECORDED LOST".
counts() {
  sed -n "s/^dpsim: capture $1: \([0-9]*\) telegrams recorded, \([0-9]*\) lost$/\1 \2/p" "$2"
}

# A file that stops growing at 1 KiB. The limit holds in the subshell only (the output goes
# through a pipe, not into a file of its own), and SIGXFSZ is ignored so the write fails.
(
  trap '' XFSZ
  ulimit -f 1
  exec "$dpsim" --line memory --seconds 3 --capture small.pcap "$plant"
) 2>&1 | cat >small.txt
read -r recorded lost <<<"$(counts small.pcap small.txt)"
told=$(grep -c "^bxlink: capture small.pcap: a write failed (File too large" small.txt)
[ "$told" = 1 ] || fail "the failed write was told $told times, not once"
[ "${lost:-0}" -gt 0 ] && [ "${recorded:-0}" -gt 0 ] || fail "summary counts \"$recorded $lost\""
# The file holds the records counted, the last perhaps cut short.
whole=$("$fdldump" small.pcap | grep -c " [MS]>[MS] ")
[ "$whole" = "$recorded" ] || fail "fdldump reads $whole records of the $recorded recorded"
[ "$failed" = 0 ] || cat small.txt

# A FIFO with no reader: refused at once, and dpsim, told so by the board, runs nothing (exit 2).
mkfifo unread.pcap
timeout -k 5 30 "$dpsim" --line memory --seconds 1 --capture unread.pcap "$plant" >unread.txt 2>&1
status=$?
[ "$status" = 2 ] || fail "dpsim with an unread FIFO exited with $status, not 2"
grep -q "^dpsim: --line memory --capture unread.pcap: " unread.txt ||
  fail "dpsim gave no word of the capture it refused"
grep -q "slaves on line" unread.txt && fail "dpsim claimed a line though it refused its capture"
grep -qxF "bxlink: BXLINK_CAPTURE_PLANT1: unread.pcap: a FIFO that no program reads (the board waits for none)" \
  unread.txt || { fail "no word of the unread FIFO"; cat unread.txt; }

# A FIFO with a reader: every telegram reaches it.
mkfifo read.pcap
cat read.pcap >copy.pcap &
reader=$!
"$dpsim" --line memory --seconds 1 --capture read.pcap "$plant" >read.txt 2>&1
wait "$reader"
read -r recorded lost <<<"$(counts read.pcap read.txt)"
whole=$("$fdldump" copy.pcap | grep -c " [MS]>[MS] ")
[ "${lost:-x}" = 0 ] && [ "$whole" = "${recorded:-x}" ] && [ "$whole" -gt 0 ] ||
  { fail "the FIFO's reader got $whole records, the summary says \"$recorded $lost\""; cat read.txt; }
exit $failed
