#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# dpsim with a plant on a pseudo-terminal and the dpmaster program on it with a configuration
# for the plant's slaves; prints both sides' lines as they come. Exit 0 only when the master
# says every slave completed the scenario and dpsim closed them all.
#   run_plant.sh DPSIM DPMASTER PLANT MASTER_CONFIG
set -uo pipefail
dpsim=$1 dpmaster=$2 plant=$3 config=$4
log=$(mktemp) link=$(mktemp -u /tmp/dpsim-plant-line.XXXXXX)
trap 'rm -f "$log"' EXIT
"$dpsim" --line "pty,$link,19200" "$plant" > >(tee -a "$log") 2>&1 &
sim=$!
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
"$dpmaster" --config "$config" "$link" 19200 2>&1 | tee -a "$log"
master_status=${PIPESTATUS[0]}
kill -TERM "$sim"
wait "$sim"
sim_status=$?
sleep 0.2 # tee's last lines
grep -q '^master  summary: scenario completed by all ' "$log" &&
  [ "$master_status" -eq 0 ] && [ "$sim_status" -eq 0 ]
