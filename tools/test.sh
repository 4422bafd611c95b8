#!/usr/bin/env bash
# The tests: bootstrap, build, run CTest.
#   tools/test.sh            every test of the release build
#   tools/test.sh --asan     the sanitizer build, for the labels whose code
#                            crosses longjmp or fibers or parses outside input
#   tools/test.sh --tsan     the ThreadSanitizer build, for the labels whose
#                            code is shared between threads
#   tools/test.sh --fuzz     the fuzz build (clang, libFuzzer): every fuzz
#                            target runs from its seeds for FUZZ_SECONDS (15)
#   further arguments go to ctest (for example -L core-clock)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

# Labels run under AddressSanitizer and UndefinedBehaviorSanitizer, one a
# line in sorted order.
ASAN_LABELS="
  bios-choice
  bios-hle
  bios-module
  cdrom
  cdrom-audio
  cdrom-drive
  cdrom-state
  cdrom-stream
  chd
  codegen
  config
  config-tables
  core-clock
  core-exceptions
  core-memory
  datashard
  disc
  disc-identity
  dma
  foundation
  gpu-commands
  guestkit
  host-audio
  host-bringup
  host-frame
  host-freeze
  host-gameconfig
  host-launcher
  host-netplay
  host-present
  host-renderpass
  host-services
  host-settings
  host-startup
  input
  interp
  launcher-binds
  mdec
  memcard
  pad
  precise
  settings
  sio
  spu
  ws-cull
  ws-prepass
"

# Labels run under ThreadSanitizer: code that other threads call or read
# (lock-free rings and counters, the audio output's push and pull).
TSAN_LABELS="audio host-audio host-diag host-present"

kind=release
if [ "${1:-}" = "--asan" ]; then kind=asan; shift; fi
if [ "${1:-}" = "--tsan" ]; then kind=tsan; shift; fi
if [ "${1:-}" = "--fuzz" ]; then kind=fuzz; shift; fi

if [ "$kind" = fuzz ]; then
  # Only the fuzz targets, their seed sets and what they link.
  "$here/tools/build.sh" fuzz fuzz_all
  list="$here/build-fuzz/fuzz_targets.txt"
  seconds=${FUZZ_SECONDS:-15}
  # The targets run side by side, one a core, each for its whole time; their
  # results are read in the list's order once all have ended.
  jobs=$(nproc)
  names=() corpora=()
  while IFS=$'\t' read -r program seeds options; do
    [ -n "$program" ] || continue
    name=$(basename "$program")
    corpus=$(mktemp -d "${TMPDIR:-/tmp}/${name}_corpus_XXXXXX")
    names+=("$name") corpora+=("$corpus")
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    echo "fuzz: $name for ${seconds} s from $seeds"
    # New inputs go to the scratch corpus; the seeds stay as built. The
    # fuzzer's own output is kept so that a failure's report can be repeated
    # at the end, where a long log's tail shows it.
    # shellcheck disable=SC2086
    ( status=0
      ( cd "$corpus" && exec "$program" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
          -print_final_stats=1 $options "$corpus" "$seeds" </dev/null ) >"$corpus.log" 2>&1 || status=$?
      echo "$status" >"$corpus.status" ) &
  done <"$list"
  wait
  failed=0 ran=0 reports=""
  for i in "${!names[@]}"; do
    name=${names[$i]} corpus=${corpora[$i]}
    log="$corpus.log"
    if [ "$(cat "$corpus.status" 2>/dev/null || echo 1)" != 0 ]; then
      tail -n 40 "$log"
      echo "fuzz: $name FAILED (the crashing input is in $corpus)"
      reports+="$(grep -v -E '^#[0-9]+' "$log" | grep -A 40 -m 1 -E '^==[0-9]+==|ERROR: libFuzzer|Test unit written|SUMMARY:' | head -n 60)"$'\n'
      reports+="fuzz: $name FAILED (the crashing input is in $corpus)"$'\n'
      failed=$((failed + 1))
    else
      echo "fuzz: $name"
      tail -n 3 "$log"
      rm -rf "$corpus" "$log" "$corpus.status"
    fi
    ran=$((ran + 1))
  done
  [ -z "$reports" ] || printf '%s' "$reports"
  echo "fuzz: $((ran - failed)) passed, $failed failed"
  [ "$ran" -gt 0 ] && [ "$failed" -eq 0 ]
  exit
fi

case "$kind" in
  asan) sanitized=$ASAN_LABELS ;;
  tsan) sanitized=$TSAN_LABELS ;;
  *) sanitized= ;;
esac
if [ -n "$sanitized" ]; then
  # Only the tests of those labels and what they run.
  targets=()
  for l in $sanitized; do targets+=("tests_$l"); done
  "$here/tools/build.sh" "$kind" "${targets[@]}"
else
  "$here/tools/build.sh" "$kind"
fi
dir="$here/build-$kind"
jobs=$(nproc)
if [ -n "$sanitized" ]; then
  # shellcheck disable=SC2086
  labels=$(echo $sanitized | tr ' ' '|')
  ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS=halt_on_error=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" -L "^($labels)\$" "$@"
else
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"
fi
