# SPDX-License-Identifier: Apache-2.0
# Plant files for dpsim and the dpmaster configuration for slaves at stations in a row, as a
# plant on one fdlbus segment takes them, and waiting for the programs to be up. Sourced by
# run_bus.sh and the fdlbus tests.

# plant_file FIRST LAST: dpsim's slaves at stations FIRST..LAST, inputs the inverted outputs
# (what dpmaster expects by default), each with a diagnosis block of its own.
plant_file() {
  for ((s = $1; s <= $2; s++)); do
    printf '[s%d]\nstation = %d\nident = 0x1234\nconfig = 13 23\ninputs = invert\n' "$s" "$s"
    printf 'diag = 42 %02X\n\n' $((s % 256))
  done
}

# master_file CYCLES STATION...: dpmaster's configuration for the slaves at those stations.
master_file() {
  printf 'cycles = %d\n' "$1"
  shift
  for s in "$@"; do printf '[slave s%d]\nstation = %d\n' "$s" "$s"; done
}

# wait_for PATH: until the path exists (a link fdlbus or dpsim made), 10 s at most.
wait_for() {
  for _ in $(seq 100); do [ -e "$1" ] && return 0; sleep 0.1; done
  echo "FAILED: $1 never came"
  return 1
}

# wait_line FILE TEXT: until the file has a line with the text, 30 s at most.
wait_line() {
  for _ in $(seq 300); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  echo "FAILED: no \"$2\" in $1:"
  cat "$1"
  return 1
}
