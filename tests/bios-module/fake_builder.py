"""A stand-in for the module builder in the toolchain tree of the tests:
records its argument vector in argv.txt beside itself (one argument a line)
and follows plan.txt there, one command a line:

    print TEXT     writes TEXT (exactly, after the one space) as an output line
    module PATH    copies PATH to the --out argument, mode 0755
    signal N       ends with signal N
    exit N         exits with N (default 0)
"""

import os
import shutil
import signal
import sys

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "argv.txt"), "w", encoding="utf-8") as fh:
    fh.write("".join(a + "\n" for a in sys.argv))

status = 0
plan = os.path.join(here, "plan.txt")
lines = open(plan, encoding="utf-8").read().split("\n") if os.path.exists(plan) else []
for line in lines:
    word, _, rest = line.partition(" ")
    if word == "print":
        sys.stdout.write(rest + "\n")
        sys.stdout.flush()
    elif word == "module":
        out = sys.argv[sys.argv.index("--out") + 1]
        shutil.copyfile(rest, out)
        os.chmod(out, 0o755)
    elif word == "signal":
        os.kill(os.getpid(), int(rest))
    elif word == "exit":
        status = int(rest)
sys.exit(status)
