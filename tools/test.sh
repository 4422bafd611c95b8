#!/usr/bin/env bash
# The tests: bootstrap, build, run CTest.
#   tools/test.sh            every test of the release build
#   tools/test.sh --asan     the sanitizer build, for the labels whose code
#                            crosses longjmp or fibers or parses outside input
#   further arguments go to ctest (for example -L core-clock)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

# Labels run under AddressSanitizer and UndefinedBehaviorSanitizer.
ASAN_LABELS="foundation guestkit core-clock core-memory core-exceptions gpu-commands dma interp sio memcard"

kind=release
if [ "${1:-}" = "--asan" ]; then kind=asan; shift; fi
if [ "$kind" = asan ]; then
  # Only the tests of those labels and what they run.
  targets=()
  for l in $ASAN_LABELS; do targets+=("tests_$l"); done
  "$here/tools/build.sh" "$kind" "${targets[@]}"
else
  "$here/tools/build.sh" "$kind"
fi
dir="$here/build-$kind"
jobs=$(nproc)
if [ "$kind" = asan ]; then
  labels=$(echo "$ASAN_LABELS" | tr ' ' '|')
  ASAN_OPTIONS=detect_leaks=0 ctest --test-dir "$dir" --output-on-failure -j "$jobs" -L "^($labels)\$" "$@"
else
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"
fi
