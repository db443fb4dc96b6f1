#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The web view in headless Chromium (browser/web_view.mjs), which starts the dpmaster program on
# the example plant's pseudo-terminal once the page shows; the screenshot stays in WORK as the
# run's artifact.
#   browser_test.sh DPSIM DPMASTER PLANT MASTER_CONFIG WORK
# Exit 77 (skipped) when playwright-core is not installed: scripts/test installs it.
dpsim=$1 dpmaster=$2 plant=$3 config=$4 work=$5
here=$(cd "$(dirname "$0")/browser" && pwd)
[ -d "$here/node_modules/playwright-core" ] ||
  { echo "playwright-core is missing: npm ci --prefix tests/dpsim/browser"; exit 77; }
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
# The master polls all eight slaves long enough for the page to be looked at.
sed 's/^cycles = .*/cycles = 1000/' "$config" >master.ini
link=$work/line
"$dpsim" --line "pty,$link,19200" --http 0 --capture bus.pcap "$plant" </dev/null >dpsim.txt 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null; wait 2>/dev/null' EXIT
url=""
for _ in $(seq 100); do
  url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/' dpsim.txt | head -1)
  [ -n "$url" ] && [ -e "$link" ] && break
  sleep 0.1
done
[ -n "$url" ] || { echo "FAILED: no web address"; cat dpsim.txt; exit 1; }
node "$here/web_view.mjs" "$url" dpsim.txt press "$work/dpsim-web.png" master.txt \
  "$dpmaster" --config master.ini "$link" 19200
status=$?
[ $status = 0 ] || { tail -30 dpsim.txt; tail -10 master.txt; }
exit $status
