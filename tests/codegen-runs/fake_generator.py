#!/usr/bin/env python3
"""A stand-in for the code generator in the runner tests: records its
arguments and TOLVANE_TOOLCHAIN_DIR, writes the bytes of a scripted output
file to standard output (or standard error), then exits with the scripted
status or is killed by SIGKILL.

Everything lives in the folder FAKE_GENERATOR_DIR names, by the script's
own file name N (tolvane_cli.py, update_disc_set.py):
  N.calls   one line a call: the arguments after the script, joined by 0x1F
  N.env     one line a call: TOLVANE_TOOLCHAIN_DIR, or "(unset)"
  N.out     bytes written to standard output as they are (absent: none)
  N.err     bytes written to standard error after them (absent: none)
  N.status  the exit status, or "kill" (absent: 0)
  N.touch   a file made when present (names the file to create)
  N.gate    names a pipe: the output is then written a line at a time, one
            byte read from the pipe before each line and one more before
            the exit, so a test releases each line (absent: no waiting)
A file N.SUB.EXT (SUB the call's first argument, e.g. tolvane_cli.py.
generate.out) comes before N.EXT for out, err, status and gate.
"""
import os
import signal
import sys

here = os.environ["FAKE_GENERATOR_DIR"]
name = os.path.basename(sys.argv[0])


def path(ext):
    return os.path.join(here, name + "." + ext)


def pick(ext):
    if len(sys.argv) > 1:
        own = os.path.join(here, name + "." + sys.argv[1] + "." + ext)
        if os.path.isfile(own):
            return own
    return path(ext)


def wait_gate(fd):
    if fd is not None:
        os.read(fd, 1)


with open(path("calls"), "a", encoding="utf-8", errors="surrogateescape") as fh:
    fh.write("\x1f".join(sys.argv[1:]) + "\n")
with open(path("env"), "a", encoding="utf-8") as fh:
    fh.write(os.environ.get("TOLVANE_TOOLCHAIN_DIR", "(unset)") + "\n")
if os.path.isfile(path("touch")):
    with open(path("touch"), encoding="utf-8") as fh:
        target = fh.read().strip()
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "w", encoding="utf-8") as fh:
        fh.write("built\n")
gate = None
if os.path.isfile(pick("gate")):
    with open(pick("gate"), encoding="utf-8") as fh:
        gate = os.open(fh.read().strip(), os.O_RDONLY)
for ext, stream in (("out", sys.stdout), ("err", sys.stderr)):
    if os.path.isfile(pick(ext)):
        with open(pick(ext), "rb") as fh:
            data = fh.read()
        if gate is None:
            stream.buffer.write(data)
            stream.flush()
            continue
        for line in data.splitlines(keepends=True):
            wait_gate(gate)
            stream.buffer.write(line)
            stream.flush()
wait_gate(gate)
status = "0"
if os.path.isfile(pick("status")):
    with open(pick("status"), encoding="utf-8") as fh:
        status = fh.read().strip()
if status == "kill":
    os.kill(os.getpid(), signal.SIGKILL)
sys.exit(int(status))
