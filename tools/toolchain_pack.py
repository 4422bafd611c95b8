#!/usr/bin/env python3
"""Makes a portable toolchain pack from the programs this system has
installed (Debian's cmake, clang-14, clang++-14 and lld), for the
code-generation host of the setup: nothing is downloaded.

    tools/toolchain_pack.py OUT_DIR [--version 1.0.14] [--python] [--zip]
                            [--cmake PROG] [--clang PROG] [--clangxx PROG]
                            [--lld PROG]

OUT_DIR becomes the pack root:

    bin/cmake, bin/clang, bin/clang++, small executable wrappers that run the
    bin/ld.lld                         installed programs (clang and clang++
                                       link with the pack's own ld.lld)
    python/bin/python3                 with --python: runs this interpreter
    quensel-toolchain.json             {"version": ..., "programs": {...}}

With --zip the pack is also written as cmake-clang-v1-linux-x64.zip beside
OUT_DIR, holding the pack under one top-level folder (OUT_DIR's name).

A player points QUENSEL_TOOLCHAIN_DIR at OUT_DIR, or installs the archive
from the setup's toolchain step.
"""

import argparse
import json
import os
import shutil
import sys
import tempfile
import zipfile

DEFAULT_VERSION = "1.0.14"
ARCHIVE_NAME = "cmake-clang-v1-linux-x64.zip"


def fail(message):
    sys.stderr.write("toolchain_pack: %s\n" % message)
    sys.exit(1)


def locate(name):
    """The installed program's absolute path (links kept: lld answers to the
    name it is started by), or an error naming it."""
    found = name if os.sep in name else shutil.which(name)
    if not found or not os.path.isfile(found) or not os.access(found, os.X_OK):
        fail("%s not found (install it, or name it with its option)" % name)
    return os.path.abspath(found)


def shell_word(text):
    return "'" + text.replace("'", "'\\''") + "'"


def write_executable(path, text):
    """Writes under a temporary name, then renames into place."""
    folder = os.path.dirname(path)
    fd, temp = tempfile.mkstemp(dir=folder, prefix=".pack-")
    with os.fdopen(fd, "w") as f:
        f.write(text)
    os.chmod(temp, 0o755)
    os.replace(temp, path)


def wrapper(program, extra=""):
    return '#!/bin/sh\nexec %s%s "$@"\n' % (shell_word(program), extra)


def make_pack(out, version, programs, with_python):
    bin_dir = os.path.join(out, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    write_executable(os.path.join(bin_dir, "cmake"), wrapper(programs["cmake"]))
    # -B makes clang look for its linker (ld.lld) in the pack's bin first.
    for name in ("clang", "clang++"):
        write_executable(os.path.join(bin_dir, name),
                         '#!/bin/sh\nhere=$(dirname "$0")\nexec %s -B "$here" "$@"\n' % shell_word(programs[name]))
    write_executable(os.path.join(bin_dir, "ld.lld"), wrapper(programs["ld.lld"]))
    if with_python:
        py_dir = os.path.join(out, "python", "bin")
        os.makedirs(py_dir, exist_ok=True)
        write_executable(os.path.join(py_dir, "python3"), wrapper(programs["python3"]))
    manifest = {"version": version, "programs": programs}
    fd, temp = tempfile.mkstemp(dir=out, prefix=".pack-")
    with os.fdopen(fd, "w") as f:
        json.dump(manifest, f, indent=2)
        f.write("\n")
    os.chmod(temp, 0o644)
    os.replace(temp, os.path.join(out, "quensel-toolchain.json"))


def write_zip(out):
    top = os.path.basename(os.path.normpath(out))
    archive = os.path.join(os.path.dirname(os.path.abspath(out)), ARCHIVE_NAME)
    fd, temp = tempfile.mkstemp(dir=os.path.dirname(archive), prefix=".pack-", suffix=".zip")
    os.close(fd)
    with zipfile.ZipFile(temp, "w", zipfile.ZIP_DEFLATED) as z:
        for folder, dirs, files in os.walk(out):
            dirs.sort()
            for name in sorted(files):
                if name.startswith(".pack-"):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, out)
                info = zipfile.ZipInfo.from_file(path, top + "/" + rel.replace(os.sep, "/"))
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as f:
                    z.writestr(info, f.read())
    os.replace(temp, archive)
    return archive


def main(argv=None):
    parser = argparse.ArgumentParser(description="Makes a portable toolchain pack from the installed programs.")
    parser.add_argument("out", help="the pack root to make")
    parser.add_argument("--version", default=DEFAULT_VERSION, help="version text of the pack (default %(default)s)")
    parser.add_argument("--python", action="store_true", help="add python/bin/python3 running this interpreter")
    parser.add_argument("--zip", action="store_true", help="also write %s beside the pack" % ARCHIVE_NAME)
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--clang", default="clang-14")
    parser.add_argument("--clangxx", default="clang++-14", help="the C++ driver (default %(default)s)")
    parser.add_argument("--lld", default="ld.lld")
    args = parser.parse_args(argv)
    if not args.version.strip():
        fail("the version must not be empty")
    programs = {"cmake": locate(args.cmake), "clang": locate(args.clang),
                "clang++": locate(args.clangxx), "ld.lld": locate(args.lld)}
    if args.python:
        programs["python3"] = os.path.realpath(sys.executable)
    try:
        os.makedirs(args.out, exist_ok=True)
        make_pack(args.out, args.version, programs, args.python)
        if args.zip:
            print(write_zip(args.out))
    except OSError as e:
        fail(str(e))
    return 0


if __name__ == "__main__":
    sys.exit(main())
