#!/usr/bin/env bash
# The main job: bootstrap, build if needed, run the program on our demo
# (guest/demo) booted from its disc by our own BIOS, in a window when a
# display exists, headless otherwise (tools/run_launch.sh). Further
# arguments go to the program (for example --fullscreen).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# The build's progress stays quiet; its errors are shown when it fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! "$here/tools/build.sh" release psx-runtime >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
rm -f "$log"
trap - EXIT
exec "$here/tools/run_launch.sh" "$here/build-release" "$@"
