"""The rebuild subcommand: the project's own CMake build of the program."""

import os
import shutil
import subprocess


class BuildError(Exception):
    pass


def _stream(cmd, progress, pct_lo, pct_hi):
    """Runs a command and passes its output on as log events; a line of
    Ninja's "[n/m]" form moves the phase fraction."""
    progress.log("running " + " ".join(cmd))
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    last = ""
    for raw in proc.stdout:
        line = raw.decode("utf-8", "replace").rstrip("\r\n")
        if not line:
            continue
        last = line
        if line.startswith("[") and "/" in line.split("]", 1)[0]:
            try:
                done, total = line[1:].split("]", 1)[0].split("/")
                frac = int(done) / max(1, int(total))
                progress.phase("build", pct_lo + (pct_hi - pct_lo) * frac, line[:200])
                continue
            except ValueError:
                pass
        progress.log(line)
    rc = proc.wait()
    if rc != 0:
        raise BuildError("%s exited %d: %s" % (os.path.basename(cmd[0]), rc, last))


def _pack_bin():
    """The active toolchain pack's bin folder: QUENSEL_TOOLCHAIN_DIR's, or
    the folder of the cmake on PATH when a pack manifest lies beside it
    (the code-generation host puts the pack's bin first on PATH)."""
    root = os.environ.get("QUENSEL_TOOLCHAIN_DIR", "")
    if root and os.path.isdir(os.path.join(root, "bin")):
        return os.path.join(root, "bin")
    cmake = shutil.which("cmake")
    if cmake:
        bin_dir = os.path.dirname(os.path.abspath(cmake))
        if os.path.isfile(os.path.join(os.path.dirname(bin_dir), "quensel-toolchain.json")):
            return bin_dir
    return ""


def _pack_compilers():
    """Configure options naming the pack's clang and clang++, linking with
    its ld.lld, when the pack holds both drivers; none otherwise."""
    bin_dir = _pack_bin()
    if not bin_dir:
        return []
    cc, cxx = os.path.join(bin_dir, "clang"), os.path.join(bin_dir, "clang++")
    if not all(os.path.isfile(p) and os.access(p, os.X_OK) for p in (cc, cxx)):
        return []
    opts = ["-DCMAKE_C_COMPILER=" + cc, "-DCMAKE_CXX_COMPILER=" + cxx]
    if os.path.isfile(os.path.join(bin_dir, "ld.lld")):
        # CMake 3.25 has no linker-type setting: the driver is told.
        opts += ["-DCMAKE_%s_LINKER_FLAGS=-fuse-ld=lld" % kind for kind in ("EXE", "SHARED", "MODULE")]
    return opts


def run_rebuild(args, progress):
    root = os.path.abspath(args.project_root or ".")
    if args.force_pgo or args.pgo_video:
        raise BuildError("the FMV profile-guided optimisation trains on the game's videos, which needs the "
                         "game's disc and the program's window; this build can do neither yet")
    cmake = shutil.which("cmake")
    if cmake is None:
        raise BuildError("cmake not found on PATH")
    build = args.build_dir if os.path.isabs(args.build_dir) else os.path.join(root, args.build_dir)
    progress.phase("configure", 0.05, "Configuring %s" % build)
    if not os.path.isfile(os.path.join(build, "CMakeCache.txt")):
        cmd = [cmake, "-S", root, "-B", build, "-DCMAKE_BUILD_TYPE=Release"] + _pack_compilers()
        if shutil.which("ninja"):
            cmd += ["-G", "Ninja"]
        _stream(cmd, progress, 0.05, 0.1)
    progress.phase("build", 0.1, "Building %s" % args.target)
    _stream([cmake, "--build", build, "--target", args.target, "-j", str(os.cpu_count() or 2)], progress, 0.1, 0.95)
    exe = os.path.join(build, args.exe_basename)
    if not os.path.isfile(exe):
        raise BuildError("the build produced no %s" % exe)
    if args.prune_after == "build-intermediates":
        removed = 0
        for d, _dirs, files in os.walk(os.path.join(build, "CMakeFiles")):
            for fn in files:
                if fn.endswith((".o", ".obj")):
                    os.remove(os.path.join(d, fn))
                    removed += 1
        progress.log("pruned %d object files" % removed)
    progress.phase("done", 1.0, "Build complete")
    return os.path.dirname(cmake)
