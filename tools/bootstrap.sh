#!/usr/bin/env bash
# Installs everything the build needs on Debian 12 and builds the libraries
# that Debian 12 lacks from Debian's own newer source packages into a cached
# prefix outside the clone. Idempotent: a second run only checks.
#
# Prints the prefix on its last line as "prefix: <dir>".
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)

SDL3_VERSION=3.2.10
TOML11_VERSION=4.4.0
LIBCHDR_VERSION=0.3.0
IMGUI_VERSION=1.92.2b

cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/brimwald-deps
key="sdl3-${SDL3_VERSION}_toml11-${TOML11_VERSION}_chdr-${LIBCHDR_VERSION}_imgui-${IMGUI_VERSION}"
prefix="$cache_root/$key"

log() { printf 'bootstrap: %s\n' "$*" >&2; }

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

APT_PACKAGES=(
  build-essential g++ gcc cmake ninja-build ccache pkgconf python3 dpkg-dev
  libgtest-dev libgmock-dev libfmt-dev libstb-dev zlib1g-dev libzstd-dev
  # SDL3's video, audio, input and system back ends
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxfixes-dev libxi-dev
  libxss-dev libxtst-dev libxkbcommon-dev libwayland-dev wayland-protocols
  libdecor-0-dev libegl-dev libgl-dev libgles-dev libglx-dev libdrm-dev libgbm-dev
  libasound2-dev libpulse-dev libpipewire-0.3-dev libudev-dev libdbus-1-dev
  libvulkan-dev libibus-1.0-dev
  # renderer tests; the Vulkan renderer's shaders (glslangValidator, spirv-val)
  # and its tests' validation layer
  glslang-tools spirv-tools xvfb xauth libgl1-mesa-dri mesa-vulkan-drivers libglx-mesa0
  vulkan-validationlayers
  # window properties of the bring-up tests (xprop, xwininfo)
  x11-utils
  # screenshots of the tests' X server, taken outside the program (xwd), and
  # its windows kept apart (the Composite extension's client library)
  x11-apps libxcomposite-dev
  # guest programs and test discs
  gcc-mipsel-linux-gnu binutils-mipsel-linux-gnu genisoimage xorriso
  xdelta3 tcc
  # toolchain pack archives the launcher installs (unzip; tar is in the base)
  unzip
  # package archives of the mod installation tests, made by Info-ZIP zip
  zip
  # CHD images of the tests and benchmarks (chdman)
  mame-tools
  # the fuzz build (libFuzzer)
  clang-14 libclang-rt-14-dev
  # the sanitizer builds' linker
  lld
  # the launcher's fonts, the Japanese face cut by fontTools (munkres meets
  # its solver dependency without SciPy)
  fonts-lato fonts-noto-core fonts-noto-cjk python3-fonttools python3-munkres
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  case "$p" in \#*) continue ;; esac
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

src_list=/etc/apt/sources.list.d/brimwald-newer-src.sources
need_src=0
[ -f "$prefix/.complete" ] || need_src=1

apt_opts=(-o Acquire::Check-Valid-Until=false -o Dpkg::Use-Pty=0)
libc_before=$(dpkg-query -W -f='${Version}' libc6)

# The source indexes are needed whenever the prefix is to be built, also when
# the deb-src file is already there (a failed earlier build, cleaned lists).
if [ ${#missing[@]} -gt 0 ] || [ $need_src = 1 ]; then
  if [ $need_src = 1 ] && [ ! -f "$src_list" ]; then
    # Source lines only: binaries of newer suites would upgrade libc6.
    log "adding deb-src lines for trixie and sid"
    "${sudo_cmd[@]}" tee "$src_list" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: trixie sid
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  fi
  log "apt-get update"
  "${sudo_cmd[@]}" apt-get "${apt_opts[@]}" update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  log "installing ${#missing[@]} packages: ${missing[*]}"
  # sudo resets the environment, so the front end is set behind it.
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${apt_opts[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ $need_src = 1 ]; then
  jobs=$(nproc)
  work="$cache_root/src-$key"
  rm -rf "$work" "$prefix"
  mkdir -p "$work" "$prefix"
  cd "$work"
  log "fetching source packages"
  # The pinned versions first; when a suite has moved on (sid keeps only its
  # newest sources), the newest one of the same series.
  fetch() {  # package pinned-version series-prefix
    apt-get "${apt_opts[@]}" source --download-only -qq "$1=$2" >/dev/null 2>&1 && return 0
    local newest
    newest=$(apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | grep "^$3" | sort -V | tail -n 1 || true)
    [ -n "$newest" ] || { log "$1: no source package of the $3 series"; return 1; }
    log "$1 $2 is gone from the archive; taking $newest"
    apt-get "${apt_opts[@]}" source --download-only -qq "$1=$newest" >/dev/null
  }
  fetch libsdl3 "${SDL3_VERSION}+ds-1" "${SDL3_VERSION%.*}."
  fetch toml11 "${TOML11_VERSION}-1" "${TOML11_VERSION%%.*}."
  fetch libchdr "${LIBCHDR_VERSION}+dfsg-1" "${LIBCHDR_VERSION%.*}."
  fetch imgui "${IMGUI_VERSION}+ds-1" "${IMGUI_VERSION%.*}."
  # Each upstream tarball has its own top folder name; unpack into ours.
  for pkg in libsdl3 toml11 libchdr imgui; do
    mkdir -p "src-$pkg"
    tar xf "$(ls ${pkg}_*.orig.tar.*)" -C "src-$pkg" --strip-components=1
  done

  sdl_src=src-libsdl3
  log "building SDL3 ${SDL3_VERSION} (a few minutes)"
  cmake -S "$sdl_src" -B build-sdl3 -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF \
    -DSDL_STATIC=OFF -DSDL_SHARED=ON >build-sdl3.log 2>&1 || { cat build-sdl3.log; exit 1; }
  cmake --build build-sdl3 -j "$jobs" >>build-sdl3.log 2>&1 || { tail -50 build-sdl3.log; exit 1; }
  cmake --install build-sdl3 >>build-sdl3.log 2>&1

  toml_src=src-toml11
  log "installing toml11 ${TOML11_VERSION} (headers)"
  mkdir -p "$prefix/include"
  cp -r "$toml_src/include/." "$prefix/include/"

  chdr_src=src-libchdr
  log "building libchdr ${LIBCHDR_VERSION}"
  cmake -S "$chdr_src" -B build-chdr -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_MODULE_PATH="$here/cmake" \
    -DWITH_SYSTEM_ZLIB=ON -DWITH_SYSTEM_ZSTD=ON -DBUILD_SHARED_LIBS=ON \
    -DINSTALL_STATIC_LIBS=OFF >build-chdr.log 2>&1 || { cat build-chdr.log; exit 1; }
  cmake --build build-chdr -j "$jobs" >>build-chdr.log 2>&1 || { tail -50 build-chdr.log; exit 1; }
  cmake --install build-chdr >>build-chdr.log 2>&1

  imgui_src=src-imgui
  log "installing Dear ImGui ${IMGUI_VERSION} sources (compiled by the project)"
  mkdir -p "$prefix/imgui/backends"
  cp "$imgui_src"/*.cpp "$imgui_src"/*.h "$prefix/imgui/"
  cp "$imgui_src"/backends/imgui_impl_sdl3.* "$imgui_src"/backends/imgui_impl_opengl3*.h \
     "$imgui_src"/backends/imgui_impl_opengl3.cpp "$prefix/imgui/backends/"
  for d in misc; do [ -d "$imgui_src/$d" ] && cp -r "$imgui_src/$d" "$prefix/imgui/"; done

  cd "$cache_root"
  rm -rf "$work"
  touch "$prefix/.complete"
fi

# mend_header FILE COUNT OLD NEW WHAT: replaces the text OLD, found exactly
# COUNT times, by NEW in an installed header, once (NEW's presence says the
# header is mended; also in a prefix built before the mend).
mend_header() {
  local file="$1" status=0
  [ -f "$file" ] || return 0
  python3 - "$@" <<'PY' || status=$?
import sys
path, count, old, new = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
text = open(path).read()
if new in text:
    sys.exit(3)  # mended already
if text.count(old) != count:
    sys.exit(1)
open(path + ".tmp", "w").write(text.replace(old, new))
PY
  case $status in
    0) mv "$file.tmp" "$file"; log "$5 in $file" ;;
    3) ;;
    *) log "$5: the mend no longer applies to $file"; exit 1 ;;
  esac
}

# toml11 4.4's error recovery loops forever on some malformed arrays: an
# unclosed array followed by a line that starts with "[" and holds "=". The
# inner skip backs up to the start of that line, and the enclosing skip walks
# into the same "[" again. The mend makes the enclosing skip stop there as
# well.
mend_header "$prefix/include/toml11/skip.hpp" 2 \
'            // if it is not a table-definition, then it is an array.
            skip_array_like(loc, ctx);
        }' \
'            // if it is not a table-definition, then it is an array.
            skip_array_like(loc, ctx);
            if(loc.get_location() <= checkpoint.get_location())
            {
                break; // the inner array backed up to a key-value line
            }
        }' "toml11: mended the array recovery"

# The same back-up through an inline table: "[{[=" skips the "{" into an
# array that backs up to the start of the line, the inline table stops there,
# and the enclosing skip walks into the "[" before the "{" again, one level
# deeper each time round, until the stack runs out. The mend makes the skips
# stop when an inline table they walked into backed up.
mend_header "$prefix/include/toml11/skip.hpp" 2 \
'        else if(loc.current() == '"'{'"')
        {
            skip_inline_table_like(loc, ctx);
        }' \
'        else if(loc.current() == '"'{'"')
        {
            const auto checkpoint = loc;
            skip_inline_table_like(loc, ctx);
            if(loc.get_location() <= checkpoint.get_location())
            {
                break; // the inner table backed up to a key-value line
            }
        }' "toml11: mended the inline table recovery"

# The same back-up reaches the array parser's own recovery: a value that fails
# to parse, skipped from a "[" that backs up to the start of its line, leaves
# the parser before the point where it started, so it parses the same failing
# value again without end (and collects an error each time). It only stopped
# when the skip made no progress; the mend stops it when the skip goes back.
mend_header "$prefix/include/toml11/parser.hpp" 1 \
  'if(before_skip == loc.get_location()) // cannot skip! break...' \
  'if(loc.get_location() <= before_skip) // cannot skip or backed up: break' \
  "toml11: mended the array parser's recovery"

libc_after=$(dpkg-query -W -f='${Version}' libc6)
if [ "$libc_before" != "$libc_after" ]; then
  log "libc6 changed from $libc_before to $libc_after: refusing to continue" >&2
  exit 1
fi

# The launcher's fonts beside the prefix's sources, made once (Debian's
# Python: the fontTools package is Debian's).
if [ ! -f "$prefix/fonts/.complete" ]; then
  log "making the launcher's fonts"
  /usr/bin/python3 "$here/tools/launcher_fonts.py" "$prefix/fonts" "$prefix/imgui/imgui_draw.cpp"
fi

echo "prefix: $prefix"
