#!/usr/bin/env bash
# The run command's launch step, on a built tree: the program started on
# the demo's disc through our BIOS (the demo's game.toml lies beside the
# program), past the launcher (a further --launcher opens it), windowed
# when a display exists (DISPLAY or WAYLAND_DISPLAY set), else headless.
# Usage: tools/run_launch.sh <build folder> [program arguments...]
set -euo pipefail
build=${1:?usage: run_launch.sh <build folder> [program arguments...]}
shift
# The program's name as the build chose it.
program="$build/$(cat "$build/tolvane_exe_name-psx-runtime.txt")"
args=(--no-launcher --bios "$build/guest/kit_bios.bin" --disc "$build/guest/disc/demo.cue")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; running the demo headless, without a window (Ctrl+C ends it)"
  args+=(--headless)
fi
exec "$program" "${args[@]}" "$@"
