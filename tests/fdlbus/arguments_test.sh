#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# fdlbus's manners with its arguments: --help and --version on standard output with 0; every
# wrong argument one line on standard error that names it, with 2, before any endpoint is made.
#   arguments_test.sh FDLBUS VERSION WORK
fdlbus=$1 version=$2 work=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failed=0
# ARGS|STATUS|THE LINE (on stdout with 0, else the only line on stderr)
cases=(
  "--help|0|usage: fdlbus [--baud BAUD] [--capture FILE] ENDPOINT ENDPOINT..."
  "--version|0|fdlbus $version"
  "--baud 1234 a b|2|fdlbus: --baud: 1234 is no DP rate (9600, 19200, 45450, 93750, 187500, 500000, 1500000, 3000000, 6000000 or 12000000) (fdlbus --help tells the arguments)"
  "a b --baud|2|fdlbus: --baud: 1 required BAUD missing (fdlbus --help tells the arguments)"
  "--loud a b|2|fdlbus: The following argument was not expected: --loud (fdlbus --help tells the arguments)"
  "a|2|fdlbus: a segment needs at least two endpoints (fdlbus --help tells the arguments)"
  "a x,y|2|fdlbus: x,y is neither a LINK nor DEVICE,BAUD (fdlbus --help tells the arguments)"
  "a /dev/null,9600|2|fdlbus: /dev/null at 9600 Bd on a segment at 19200 Bd (fdlbus --help tells the arguments)"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r args status line <<<"$entry"
  # shellcheck disable=SC2086
  "$fdlbus" $args >out.txt 2>err.txt
  got=$?
  told=out.txt other=err.txt
  [ "$status" = 0 ] || told=err.txt other=out.txt
  if [ "$got" != "$status" ] || [ "$(head -1 "$told")" != "$line" ] || [ -s "$other" ] ||
    { [ "$status" = 2 ] && [ "$(wc -l <"$told")" != 1 ]; } || [ -e a ]; then
    echo "FAILED: fdlbus $args: exit $got (wanted $status), stdout [$(cat out.txt)] stderr [$(cat err.txt)]"
    failed=1
  fi
done
exit $failed
