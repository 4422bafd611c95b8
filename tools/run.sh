#!/usr/bin/env bash
# The main job: bootstrap, build if needed, run the demo. Until the program
# can open its window, that is our own demo (guest/demo) booted from its
# test disc (cue/bin) by our own BIOS in the headless runner, translated;
# the display is written as a PNG. Further arguments go to the runner (for
# example --frames 600).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# The build's progress stays quiet; its errors are shown when it fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! "$here/tools/build.sh" release psx-headless-demo disc_demo >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
build="$here/build-release"
picture="$build/demo-display.png"
"$build/tools/headless/psx-headless-demo" --disc "$build/guest/disc/demo.cue" --frames 300 \
  --display-png "$picture" "$@"
echo "demo: the display picture is in $picture"
