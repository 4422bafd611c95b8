#!/usr/bin/env bash
# Configures and builds one build tree. Usage: tools/build.sh [release|asan|tsan|fuzz] [targets...]
# release -> build-release (the program's build directory), asan -> build-asan,
# tsan -> build-tsan (ThreadSanitizer), fuzz -> build-fuzz (clang with
# libFuzzer; only the fuzz targets are built).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
shift || true

prefix=$("$here/tools/bootstrap.sh" | sed -n 's/^prefix: //p')
[ -n "$prefix" ] || { echo "build: bootstrap failed" >&2; exit 1; }

export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}
# Paths under the checkout hash relative, so clones and worktrees share hits.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$here}
case "$kind" in
  release) dir="$here/build-release"; opts=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan)    dir="$here/build-asan";    opts=(-DCMAKE_BUILD_TYPE=Debug -DPSX_SANITIZE=ON) ;;
  tsan)    dir="$here/build-tsan";    opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPSX_TSAN=ON) ;;
  fuzz)    dir="$here/build-fuzz";    opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPSX_FUZZ=ON
                                            -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14) ;;
  *) echo "build: unknown kind '$kind' (release, asan, tsan or fuzz)" >&2; exit 2 ;;
esac

# Configure at the first build, and again when the dependency prefix moved
# (new library versions).
cached_prefix=$(sed -n 's/^PSX_DEPS_PREFIX:[A-Z]*=//p' "$dir/CMakeCache.txt" 2>/dev/null || true)
if [ ! -f "$dir/build.ninja" ] || [ "$cached_prefix" != "$prefix" ]; then
  cmake -S "$here" -B "$dir" -G Ninja "${opts[@]}" -DPSX_DEPS_PREFIX="$prefix" >/dev/null
fi
cmake --build "$dir" -j "$(nproc)" ${1:+--target "$@"}
