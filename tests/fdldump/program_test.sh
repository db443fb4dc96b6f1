#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The fdldump program as a user runs it, on a capture dpsim makes: --help and --version, a wrong
# argument told in one line, the exit status and stderr for a file cut short or no capture,
# --write-user0's copy, and --follow on a capture that appears, grows and starts over while it
# reads.
#   program_test.sh WORK VERSION PLANT DPSIM -- FDLDUMP [ARGS...]   (each may be a Wine runner)
work=$1 version=$2 plant=$3
shift 3
dpsim=()
while [ "$1" != "--" ]; do dpsim+=("$1"); shift; done
shift
fdldump=("$@")
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failed=0
fail() { echo "FAILED: $*"; failed=1; }
capture() { "${dpsim[@]}" --line memory --seconds "$2" --quiet --capture "$1" "$plant" </dev/null >/dev/null 2>&1; }
# run NAME ARGS...: the program's stdout, stderr and status in NAME.out, NAME.err, NAME.status.
run() {
  local name=$1
  shift
  "${fdldump[@]}" "$@" >"$name.out" 2>"$name.err"
  echo $? >"$name.status"
  tr -d '\r' <"$name.out" >"$name.tmp" && mv "$name.tmp" "$name.out"
  tr -d '\r' <"$name.err" >"$name.tmp" && mv "$name.tmp" "$name.err"
}

capture bus.pcap 1
run whole bus.pcap
lines=$(wc -l <whole.out)
[ "$lines" -gt 10 ] || fail "the capture holds $lines telegrams"
head -c $(($(wc -c <bus.pcap) - 3)) bus.pcap >cut.pcap
printf 'not a capture at all, only a line of text' >text.pcap

# NAME|ARGS|STATUS|STDOUT HAS|STDERR HAS (empty: stderr must be empty)
cases=(
  "help|--help|0|usage: fdldump [-v] FILE|"
  "version|--version|0|fdldump $version|"
  "nothing||2||fdldump: no FILE given (fdldump --help tells the arguments)"
  "unknown|--colour bus.pcap|2||fdldump: The following argument was not expected: --colour"
  "follow a copy|--follow --write-user0 bus.pcap x.pcap|2||fdldump: --follow excludes --write-user0"
  "copy and file|bus.pcap --write-user0 bus.pcap x.pcap|2||fdldump: --write-user0 IN OUT takes no FILE"
  "cut|cut.pcap|1|S>M|fdldump: cut.pcap: the file ends inside a record (cut short)"
  "text|text.pcap|1||fdldump: text.pcap: no pcap file"
  "missing|absent.pcap|1||fdldump: absent.pcap: "
  "copy|--write-user0 bus.pcap user0.pcap|0||"
  "user0|user0.pcap|0|M>S|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name args status out err <<<"$entry"
  # shellcheck disable=SC2086
  run "$name" $args
  [ "$(cat "$name.status")" = "$status" ] || fail "$name: status $(cat "$name.status"), not $status"
  [ -z "$out" ] || grep -qF -- "$out" "$name.out" || fail "$name: stdout lacks \"$out\": $(head -3 "$name.out")"
  if [ -z "$err" ]; then
    [ ! -s "$name.err" ] || fail "$name: stderr: $(cat "$name.err")"
  else
    grep -qF -- "$err" "$name.err" || fail "$name: stderr lacks \"$err\": $(cat "$name.err")"
  fi
  [ "$status" != 2 ] || [ "$(wc -l <"$name.err")" = 1 ] || fail "$name: not one line: $(cat "$name.err")"
done
[ "$(wc -l <cut.out)" = $((lines - 1)) ] || fail "cut: not every record before the cut printed"
cmp -s whole.out user0.out || fail "the USER0 copy reads otherwise than its original"
cmp -s <(tail -c +25 bus.pcap) <(tail -c +25 user0.pcap) || fail "the copy's records differ"

# --follow: started before the capture exists, it prints every telegram of the run; a second
# run that empties the file is told and read from its start.
"${fdldump[@]}" --follow live.pcap >follow.out 2>follow.err &
follower=$!
capture live.pcap 1
run first live.pcap
first=$(wc -l <first.out)
capture live.pcap 1
run second live.pcap
second=$(wc -l <second.out)
for _ in $(seq 100); do
  [ "$(tr -d '\r' <follow.out | wc -l)" -ge $((first + second)) ] && break
  sleep 0.1
done
kill -TERM $follower
wait $follower
status=$?
[ ${#fdldump[@]} -gt 1 ] || [ $status = 0 ] || fail "--follow ended with $status at SIGTERM"
tr -d '\r' <follow.out >follow.txt
cat first.out second.out | cut -c15- >want.txt
cut -c15- follow.txt | diff -u want.txt - >follow.diff || { fail "--follow printed otherwise"; head follow.diff; }
grep -qxF "fdldump: live.pcap: the file starts over" <(tr -d '\r' <follow.err) ||
  fail "--follow did not tell the file started over: $(cat follow.err)"
exit $failed
