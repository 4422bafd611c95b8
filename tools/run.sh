#!/usr/bin/env bash
# The main job: bootstrap, build if needed, run the program.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# The build's progress stays quiet; its errors are shown when it fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! "$here/tools/build.sh" release psx-runtime >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
exe_name=$(head -n 1 "$here/build-release/tolvane_exe_name-psx-runtime.txt")
rm -f "$log"
trap - EXIT
exec "$here/build-release/$exe_name" "$@"
