#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# check_reference.sh HTML MAN3 MAN1 DEF: the built reference (HTML and MAN3) and the programs'
# man pages (MAN1) read as a user reads them, for every export of DEF and the board's and the
# texts' calls.
set -eu
html=$1
man3=$2
man1=$3
def=$4
fail=0
export MANWIDTH=100 LC_ALL=C.UTF-8

calls="$(sed -n 's/^ *\([A-Za-z_][A-Za-z_0-9]*\) *@[0-9]*.*/\1/p' "$def") bx_read_outputs
bx_write_inputs dpslave_text"
with_example="DPS_open DPS_get_ind DPS_set_resp DPS_calc_io_data_len DPS_set_diag X_Trc_init
bx_read_outputs bx_write_inputs dpslave_text"
for call in $calls; do
  page=$man3/$call.3
  [ -e "$page" ] || { echo "no man page $call.3"; fail=1; continue; }
  text=$(man -l "$page" 2>&1)
  for part in "NAME" "SYNOPSIS" "#include <" "Link with -l" "RETURN VALUE" "SEE ALSO"; do
    printf '%s\n' "$text" | grep -q -- "$part" || { echo "$call.3 lacks $part"; fail=1; }
  done
  # NAME says what the call does, not its name twice.
  printf '%s\n' "$text" | grep -A1 '^NAME' | grep -q "$call - [a-z]" ||
    { echo "$call.3: NAME is not '$call - purpose'"; fail=1; }
  case " $(echo $with_example) " in
    *" $call "*)
      printf '%s\n' "$text" | grep -q '^EXAMPLE' || { echo "$call.3 lacks EXAMPLE"; fail=1; } ;;
  esac
done
for page in "$man1"/*.1; do
  warnings=$(man -l --warnings "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$(basename "$page"): $warnings"; fail=1; }
  text=$(man -l "$page" 2>/dev/null)
  for part in SYNOPSIS DESCRIPTION EXAMPLE "SEE ALSO"; do
    printf '%s\n' "$text" | grep -q "^$part" || { echo "$(basename "$page") lacks $part"; fail=1; }
  done
done
for part in "First steps" "The calls, by job" "Error classes and codes" "searchBox" \
  "master_expectations.html" "bx_write_inputs" "dpslave_text"; do
  grep -q "$part" "$html/index.html" || { echo "index.html lacks $part"; fail=1; }
done
[ -e "$html/search/search.js" ] || { echo "no search index (search/search.js)"; fail=1; }
[ $fail -eq 0 ] && echo "reference complete"
exit $fail
