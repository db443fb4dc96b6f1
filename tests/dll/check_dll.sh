#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# check_dll.sh DLL DEF: the DLL exports exactly the DEF's names at its ordinals, and imports only
# Windows system DLLs and the three board-side libraries (the channel library by ordinal only,
# at the ordinals of its five operations).
set -eu
dll=$1
def=$2
dump=$(x86_64-w64-mingw32-objdump -p "$dll")
fail=0

expected=$(awk '/@[0-9]+/ { sub("@", "", $2); print $2, $1 }' "$def" | sort -n)
# Name table rows read "[index] name"; the ordinal is the index plus the table's ordinal base.
base=$(printf '%s\n' "$dump" | sed -n 's/.*Ordinal Base \([0-9]*\).*/\1/p')
actual=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[ ]*\([0-9]*\)\] \(.*\)$/\1 \2/p' |
  awk -v base="$base" '{ print $1 + base, $2 }' | sort -n)
if [ "$expected" != "$actual" ]; then
  echo "exports differ from $def:"; echo "expected:"; echo "$expected"; echo "actual:"; echo "$actual"
  fail=1
fi

allowed='^(KERNEL32|msvcrt|ADVAPI32|ntdll|bxlink|quillog|hollin)\.dll$'
for name in $(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
  if ! printf '%s\n' "$name" | grep -Eiq "$allowed"; then
    echo "unexpected import: $name"; fail=1
  fi
done

# Imports of bxlink.dll: ordinals only, no names, and only the ordinals of the five operations.
# Its rows read "<tab>vma<tab>hint-or-ordinal name"; one by ordinal "8000000000000009  000000009
# <none>": the flag bit, then the ordinal in hex.
bxlink=$(printf '%s\n' "$dump" | awk '/DLL Name: bxlink.dll/ {on=1; next} /^[[:space:]]*$/ {on=0}
  on && /^\t[0-9a-f]+\t/ {print}')
named=$(printf '%s\n' "$bxlink" | awk '$3 != "<none>"')
if [ -n "$named" ]; then
  echo "bxlink.dll imported by name:"; echo "$named"; fail=1
fi
ordinals=$(printf '%s\n' "$bxlink" | awk '$3 == "<none>" {print $2}' | while read -r hex; do
  printf '%d\n' "0x$hex"; done | sort -n | tr '\n' ' ')
if [ -z "$ordinals" ]; then
  echo "bxlink.dll not imported"; fail=1
fi
for ordinal in $ordinals; do
  case " 9 10 11 13 29 " in
    *" $ordinal "*) ;;
    *) echo "bxlink.dll imported at ordinal $ordinal, not one of 9, 10, 11, 13, 29"; fail=1 ;;
  esac
done
[ $fail -eq 0 ] && echo "dpslave.dll: exports and imports as expected"
exit $fail
