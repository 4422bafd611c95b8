"""Command line of the code generator: generate, rebuild, bios and check.

Exit status 0 on success, 3 when the disc is not the game game.toml
describes, 2 for a bad input file (named in the error event), 1 for any
other failure."""

import argparse
import os
import shutil
import sys

from . import check_tables, generate, rebuild
from .config import ConfigError
from .disc import DiscError
from .progress import Progress


def _parser():
    ap = argparse.ArgumentParser(prog="tolvane_cli.py", description="Tolvane MIPS-to-C code generator")
    sub = ap.add_subparsers(dest="command", required=True)
    g = sub.add_parser("generate", help="translate the BIOS and the game's boot executable")
    g.add_argument("--project-root", required=True)
    g.add_argument("--config", required=True)
    g.add_argument("--disc")
    g.add_argument("--bios")
    g.add_argument("--gen-marker")
    g.add_argument("--json-progress", action="store_true")
    r = sub.add_parser("rebuild", help="build the program with the project's CMake build")
    r.add_argument("--project-root", required=True)
    r.add_argument("--config", required=True)
    r.add_argument("--build-dir", required=True)
    r.add_argument("--target", required=True)
    r.add_argument("--exe-basename", required=True)
    r.add_argument("--disc")
    r.add_argument("--no-pgo", action="store_true")
    r.add_argument("--prune-after", choices=["build-intermediates"])
    r.add_argument("--force-pgo", action="store_true")
    r.add_argument("--pgo-video", action="store_true")
    r.add_argument("--json-progress", action="store_true")
    b = sub.add_parser("bios", help="translate a BIOS image alone (the build's own BIOS)")
    b.add_argument("--bios", required=True)
    b.add_argument("--out", required=True)
    b.add_argument("--json-progress", action="store_true")
    c = sub.add_parser("check", help="check emitted units")
    c.add_argument("--bios-dir")
    c.add_argument("--bios-image")
    c.add_argument("--game-dispatch", action="append", default=[])
    return ap


def main(argv=None):
    args = _parser().parse_args(argv)
    if args.command == "check":
        rest = []
        for k in ("bios_dir", "bios_image"):
            if getattr(args, k):
                rest += ["--" + k.replace("_", "-"), getattr(args, k)]
        for unit in args.game_dispatch:
            rest += ["--game-dispatch", unit]
        return check_tables.main(rest)
    progress = Progress(args.json_progress)
    cmake = shutil.which("cmake")
    tool_bin = os.path.dirname(cmake) if cmake else ""
    try:
        if args.command == "generate":
            generate.run_generate(args, progress)
        elif args.command == "bios":
            generate.run_bios(args, progress)
        else:
            tool_bin = rebuild.run_rebuild(args, progress)
    except generate.WrongDisc as e:
        progress.error("Wrong disc: %s" % e)
        return 3
    except (ConfigError, DiscError, generate.InputError) as e:
        progress.error(str(e))
        return 2
    except rebuild.BuildError as e:
        progress.error(str(e))
        return 1
    except (OSError, RuntimeError, ValueError) as e:
        progress.error("%s failed: %s" % (args.command, e))
        return 1
    except Exception as e:  # anything else still ends with an error event
        progress.error("%s failed: %s: %s" % (args.command, type(e).__name__, e))
        return 1
    progress.result("ok", tool_bin)
    return 0


if __name__ == "__main__":
    sys.exit(main())
