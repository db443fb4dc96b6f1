#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# dpsim's JSON API over real HTTP: the example plant on the in-memory line with the board's
# master, a table of requests with the status and the answer each must get, bad ones changing
# nothing, good ones reaching the slave as a typed command does; the bus read from a capture of
# dpsim's own, removed at the end; and a second dpsim refused the first one's address.
#   web_api_test.sh WORK PLANT DPSIM [ARGS...]   (DPSIM may be a Wine runner and dpsim.exe)
work=$1 plant=$2
shift 2
dpsim=("$@")
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failed=0
fail() { echo "FAILED: $*"; failed=1; }

"${dpsim[@]}" --line memory --seconds 40 --http 0 "$plant" </dev/null >dpsim.txt 2>dpsim.err &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null' EXIT
url=""
for _ in $(seq 1 300); do
  url=$(grep -o 'http://127\.0\.0\.1:[0-9]*' dpsim.txt | head -1)
  [ -n "$url" ] && curl -s -o /dev/null "$url/api/plant" && break
  url=""
  sleep 0.1
done
[ -n "$url" ] || { echo "FAILED: dpsim printed no web address"; cat dpsim.txt dpsim.err; exit 1; }

# request METHOD PATH BODY: prints the status, then the body.
request() {
  curl -s -X "$1" -H 'Content-Type: application/json' ${3:+--data "$3"} -w '\n%{http_code}' \
    "$url$2"
}

# METHOD PATH BODY STATUS TEXT: the answer must carry TEXT.
cases=(
  "GET|/api/plant||200|\"name\":\"conveyor\""
  "GET|/api/plant||200|\"bus\":{\"capture\":"
  "GET|/||200|<title>dpsim</title>"
  "GET|/api/nothing||404|\"error\":\"no such page: /api/nothing\""
  "POST|/api/plant||405|\"error\":\"GET only\""
  "GET|/api/slave/conveyor/off||405|\"error\":\"POST only\""
  "POST|/api/slave/nobody/off||404|\"error\":\"no slave [nobody]\""
  "POST|/api/slave/conveyor/explode||404|\"error\":\"no command \\\"explode\\\"\""
  "POST|/api/slave/conveyor/late|{\"ms\": \"soon\"}|400|\"error\":\"\\\"ms\\\" must be a number 0 or more\""
  "POST|/api/slave/conveyor/late|{\"ms\": -5}|400|must be a number"
  "POST|/api/slave/conveyor/late|{}|400|\"error\":\"\\\"ms\\\" is missing\""
  "POST|/api/slave/conveyor/late|not json|400|\"error\":\"the body is no JSON object\""
  "POST|/api/slave/conveyor/corrupt|{\"count\": 12345678901}|400|one decimal number expected"
  "POST|/api/slave/conveyor/inputs|{\"hex\": \"AA B\"}|400|\"error\":\"inputs: \\\"B\\\" unexpected\""
  "POST|/api/slave/conveyor/inputs|{\"hex\": \"AA\\nstatus\"}|400|must be a string of hex bytes"
  "POST|/api/slave/conveyor/diag|{\"hex\": \"\"}|400|\"error\":\"diag: no bytes\""
  "POST|/api/slave/conveyor/alarm|{\"type\": \"loud\", \"slot\": 1}|400|alarm: TYPE is"
  "POST|/api/slave/conveyor/alarm|{\"type\": \"process\"}|400|\"error\":\"\\\"slot\\\" is missing\""
)
for entry in "${cases[@]}"; do
  IFS='|' read -r method path body status text <<<"$entry"
  answer=$(request "$method" "$path" "$body")
  got=${answer##*$'\n'}
  [ "$got" = "$status" ] && [[ $answer == *"$text"* ]] ||
    fail "$method $path $body: $got, wanted $status with $text: ${answer%$'\n'*}"
done
# Nothing of that reached a slave.
plant_json=$(request GET /api/plant)
grep -q '"late_ms":[1-9]\|"corrupt_asked":[1-9]\|"off":true' <<<"$plant_json" &&
  fail "a refused request changed the plant: $plant_json"
grep -q ': late: \|: corrupt: \|: inputs fixed\|: off: ' dpsim.txt && fail "a refused request reached a slave"

# The commands, each as its typed line, and what the slave then shows.
good=(
  "/api/slave/press/late|{\"ms\": 40}|late press 40|press: late: replies 40 ms late|\"late_ms\":40"
  "/api/slave/scale/corrupt|{\"count\": 2}|corrupt scale 2|scale: corrupt: next 2 replies|\"corrupt_asked\":2"
  "/api/slave/sensor_2/inputs|{\"hex\": \"AA bb\"}|inputs sensor_2 AA bb|sensor_2: inputs fixed at AA BB|\"inputs\":\"AA BB 00 00\""
  "/api/slave/door/diag|{\"hex\": \"42 07\"}|diag door 42 07|door: diagnosis 42 07 published|\"diag\":\"42 07\""
  "/api/slave/conveyor/off||off conveyor|conveyor: off: left the bus|\"off\":true"
)
for entry in "${good[@]}"; do
  IFS='|' read -r path body line printed shown <<<"$entry"
  answer=$(request POST "$path" "$body")
  [[ $answer == "{\"command\":\"$line\"}"$'\n'202 ]] || fail "POST $path $body: $answer"
  name=${path#/api/slave/}
  name=${name%%/*}
  seen=""
  for _ in $(seq 1 100); do
    slave=$(request GET /api/plant | sed 's/{"alarms_outstanding"/\n&/g' | grep "\"name\":\"$name\"")
    grep -qF "$printed" dpsim.txt && [[ $slave == *"$shown"* ]] && { seen=1; break; }
    sleep 0.1
  done
  [ -n "$seen" ] || fail "$line: dpsim printed no \"$printed\" or its view lacks $shown: $slave"
done

# The address is taken: a second dpsim says so and opens no slave.
address=${url#http://}
"${dpsim[@]}" --line memory --seconds 5 --http "$address" "$plant" </dev/null >second.txt 2>second.err
status=$?
[ "$status" != 0 ] || fail "a second dpsim on $address exited 0"
tr -d '\r' <second.err | grep -qxF "dpsim: --http $address: the address is taken: another program listens there" ||
  { fail "no clear word of the address taken"; cat second.err; }
grep -q "open on" second.txt && fail "the second dpsim opened slaves"
# Without --capture the bus panel reads a capture dpsim made for it, gone once dpsim ends (a
# POSIX path: under Wine the board holds its file open until it unloads).
own=$(request GET /api/plant | grep -o '"capture":"[^"]*"' | head -1 | cut -d'"' -f4)
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
if [[ $own == /* ]]; then
  [ -e "$own" ] && fail "dpsim left its capture $own"
fi
grep -q "dpsim: capture " dpsim.txt && fail "dpsim told of a capture the user never asked for"
[ "$failed" = 0 ] || { cat dpsim.err; tail -20 dpsim.txt; }
exit $failed
