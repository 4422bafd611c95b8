#!/usr/bin/env bash
# The tests: bootstrap, build, run CTest.
#   tools/test.sh            every test of the release build
#   tools/test.sh --asan     the sanitizer build, for the labels whose code
#                            crosses longjmp or fibers or parses outside input
#   tools/test.sh --tsan     the ThreadSanitizer build, for the labels whose
#                            code is shared between threads
#   tools/test.sh --fuzz     the fuzz build (clang, libFuzzer): every fuzz
#                            target runs from its seeds for FUZZ_SECONDS (15)
#   tools/test.sh --fuzz --merge
#                            the same, then what each clean run found that
#                            adds coverage joins the target's seed folder
#                            (the long mode: FUZZ_SECONDS=900 or more)
#   tools/test.sh --fuzz [--merge] NAME...
#                            only those targets (fuzz_NAME)
#   further arguments go to ctest (for example -L core-clock)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

# Labels run under AddressSanitizer and UndefinedBehaviorSanitizer, one a
# line in sorted order.
ASAN_LABELS="
  binds-model
  binds-other
  bios-choice
  bios-hle
  bios-module
  bxsp
  cdrom
  cdrom-audio
  cdrom-drive
  cdrom-state
  cdrom-stream
  chd
  codegen
  codegen-host
  codegen-runs
  config
  config-tables
  core-clock
  core-exceptions
  core-memory
  datashard
  debug-code
  debug-devices
  debug-frames
  debug-gpu
  debug-kernel
  debug-memory
  debug-overlay-audio
  debug-picture
  debug-rings
  debug-server
  disc
  disc-identity
  dma
  foundation
  gl-diag
  gl-draw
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
  launcher-controller
  launcher-jobs
  launcher-lobby
  launcher-model
  launcher-moderation-emoji
  launcher-netplay
  launcher-ops
  launcher-picker
  launcher-players
  launcher-shader-solar
  launcher-tools
  mdec
  memcard
  mod-catalog
  mod-commit
  mod-install
  mod-manifest
  mod-model
  mod-plan
  mod-plugins
  mod-provider
  mod-resolve
  mod-state
  netplay
  osd
  overlay-capture
  overlay-compile
  overlay-dispatch
  overlay-loader
  overlay-shadow
  overlay-shards
  pad
  precise
  rewind
  rom-patch
  runtime-ui
  savestate
  selfcheck
  settings
  sio
  spu
  vk-present
  vk-vram
  ws-cull
  ws-prepass
  xlate
"

# Labels run under ThreadSanitizer: code that other threads call or read
# (lock-free rings and counters, the audio output's push and pull, the
# launcher's job thread, the code-generation host's environment and spawns).
TSAN_LABELS="audio codegen-host debug-server host-audio host-diag host-present launcher-jobs launcher-setup overlay-capture overlay-compile"

# One line of a fuzz run's figures: its time, the inputs it ran, its
# coverage (libFuzzer's cov:) once the seeds were read and at the end, and
# the size of the folder of its committed seeds and finds.
fuzz_figures() {
  local name=$1 log=$2 time=$3 finds=$4 execs start end size=0 files=0
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  start=$(grep -m 1 -E '^#[0-9]+[[:space:]]+INITED' "$log" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
  end=$(grep -E '^#[0-9]+[[:space:]].* cov: ' "$log" | tail -n 1 | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
  if [ -d "$finds" ]; then
    size=$(find "$finds" -maxdepth 1 -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
    files=$(find "$finds" -maxdepth 1 -type f | wc -l)
  fi
  echo "fuzz: $name: ${time} s, ${execs:-?} inputs, cov ${start:-?} -> ${end:-?}, committed seeds $size bytes in $files files"
}

# The long mode's merge: libFuzzer's -merge=1 over a copy of the seed
# folders, fed the run's corpus, names the inputs that add coverage to them
# (by their SHA-1, as libFuzzer names them); those new ones join the finds
# folder, smallest first, while it stays below max_bytes and max_files.
fuzz_merge() {
  local program=$1 finds=$2 corpus=$3 options=$4 work added=0 bytes files f size
  shift 4
  work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz_merge_XXXXXX")
  for d in "$@"; do
    [ ! -d "$d" ] || find "$d" -maxdepth 1 -type f ! -name '.*' -exec cp -t "$work" {} +
  done
  find "$work" -maxdepth 1 -type f -printf '%f\n' | sort >"$work.before"
  # shellcheck disable=SC2086
  ( cd "$work" && "$program" -merge=1 -rss_limit_mb=2048 -timeout=10 $options "$work" "$corpus" </dev/null ) \
    || { echo "merge: $program -merge=1 failed"; rm -rf "$work" "$work.before"; return 1; }
  mkdir -p "$finds"
  bytes=$(find "$finds" -maxdepth 1 -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
  files=$(find "$finds" -maxdepth 1 -type f | wc -l)
  while read -r size f; do
    grep -qxF "$f" "$work.before" && continue
    if [ $((bytes + size)) -ge "$max_bytes" ] || [ $((files + 1)) -gt "$max_files" ]; then break; fi
    cp "$work/$f" "$finds/$f"
    bytes=$((bytes + size)) files=$((files + 1)) added=$((added + 1))
  done < <(find "$work" -maxdepth 1 -type f -printf '%s %f\n' | sort -n)
  rm -rf "$work" "$work.before"
  echo "merge: $added inputs added to $finds ($bytes bytes in $files files)"
}

kind=release
if [ "${1:-}" = "--asan" ]; then kind=asan; shift; fi
if [ "${1:-}" = "--tsan" ]; then kind=tsan; shift; fi
if [ "${1:-}" = "--fuzz" ]; then kind=fuzz; shift; fi

if [ "$kind" = fuzz ]; then
  merge=0
  if [ "${1:-}" = "--merge" ]; then merge=1; shift; fi
  # Only the fuzz targets, their seed sets and what they link.
  "$here/tools/build.sh" fuzz fuzz_all
  list="$here/build-fuzz/fuzz_targets.txt"
  seconds=${FUZZ_SECONDS:-15}
  # A seed folder the merge fills stays below these.
  max_bytes=${FUZZ_SEED_BYTES:-2000000}
  max_files=${FUZZ_SEED_FILES:-1999}
  # The targets run side by side, one a core (FUZZ_JOBS at most), each for
  # its whole time; their results are read in the list's order once all
  # have ended. Names after the options choose targets (fuzz_ left out).
  jobs=${FUZZ_JOBS:-$(nproc)}
  names=() corpora=() finds_of=()
  while IFS=$'\t' read -r program seeds finds options; do
    [ -n "$program" ] || continue
    name=$(basename "$program")
    if [ $# -gt 0 ]; then
      chosen=0
      for n in "$@"; do [ "fuzz_$n" = "$name" ] && chosen=1; done
      [ "$chosen" = 1 ] || continue
    fi
    corpus=$(mktemp -d "${TMPDIR:-/tmp}/${name}_corpus_XXXXXX")
    names+=("$name") corpora+=("$corpus") finds_of+=("$finds")
    # The finds of earlier long runs, when they are not the seeds already.
    dirs=("$seeds")
    [ "$finds" = "$seeds" ] || [ ! -d "$finds" ] || dirs+=("$finds")
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    echo "fuzz: $name for ${seconds} s from ${dirs[*]}"
    # New inputs go to the scratch corpus; the seeds stay as built. The
    # fuzzer's own output is kept so that a failure's report can be repeated
    # at the end, where a long log's tail shows it. A clean run of the long
    # mode then merges into the finds folder what adds coverage to the seeds
    # and the finds there.
    # shellcheck disable=SC2086
    ( status=0 start=$(date +%s)
      ( cd "$corpus" && exec "$program" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
          -print_final_stats=1 $options "$corpus" "${dirs[@]}" </dev/null ) >"$corpus.log" 2>&1 || status=$?
      echo "$(( $(date +%s) - start ))" >"$corpus.time"
      if [ "$status" = 0 ] && [ "$merge" = 1 ]; then
        fuzz_merge "$program" "$finds" "$corpus" "$options" "${dirs[@]}" >"$corpus.merge" 2>&1 || status=$?
      fi
      echo "$status" >"$corpus.status" ) &
  done <"$list"
  wait
  failed=0 ran=0 reports=""
  for i in "${!names[@]}"; do
    name=${names[$i]} corpus=${corpora[$i]} finds=${finds_of[$i]}
    log="$corpus.log"
    if [ "$(cat "$corpus.status" 2>/dev/null || echo 1)" != 0 ]; then
      tail -n 40 "$log"
      [ ! -s "$corpus.merge" ] || tail -n 20 "$corpus.merge"
      echo "fuzz: $name FAILED (the crashing input is in $corpus)"
      reports+="$(grep -v -E '^#[0-9]+' "$log" | grep -A 40 -m 1 -E '^==[0-9]+==|ERROR: libFuzzer|Test unit written|SUMMARY:' | head -n 60)"$'\n'
      reports+="fuzz: $name FAILED (the crashing input is in $corpus)"$'\n'
      failed=$((failed + 1))
    else
      echo "fuzz: $name"
      tail -n 3 "$log"
      fuzz_figures "$name" "$log" "$(cat "$corpus.time")" "$finds"
      [ ! -s "$corpus.merge" ] || tail -n 1 "$corpus.merge"
      rm -rf "$corpus" "$log" "$corpus.status" "$corpus.time" "$corpus.merge"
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
