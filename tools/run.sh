#!/usr/bin/env bash
# The main job: bootstrap, build if needed, run the program.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/tools/build.sh" release psx-runtime >/dev/null
exe_name=$(head -n 1 "$here/build-release/tolvane_exe_name-psx-runtime.txt")
exec "$here/build-release/$exe_name" "$@"
