"""Command line of the code generator: generate, rebuild, bios, check and
shard.

Exit status 0 on success, 3 when the disc is not the game game.toml
describes, 2 for a bad input file (named in the error event), 1 for any
other failure. shard prints one summary line, or one error line on stderr."""

import argparse
import os
import shutil
import sys

from . import check_tables, generate, rebuild, shard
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
    s = sub.add_parser("shard", help="translate a code image loaded into RAM into an overlay shard and its manifest")
    s.add_argument("--image", required=True, help="the code image: its raw bytes")
    s.add_argument("--load-address", required=True,
                   help="where the image is loaded, with its segment: 0x80100000 KSEG0, 0x00100000 KUSEG, "
                        "0xA0100000 KSEG1")
    s.add_argument("--entry", action="append", default=[], help="a seed entry in the image's segment (repeatable)")
    s.add_argument("--seeds", help="a seed file (one hex address a line) or a folder of .txt seed files")
    s.add_argument("--discovery", choices=["whole-image", "reachable"], default="whole-image")
    s.add_argument("--out-dir", required=True, help="the overlay cache root")
    s.add_argument("--game-id", required=True)
    s.add_argument("--config-hash", required=True, help="the overlay configuration hash (hex)")
    s.add_argument("--compiler", choices=["gcc", "tcc"], default="gcc")
    s.add_argument("--cc", help="the compiler binary (default: the compiler's name on PATH)")
    s.add_argument("--runtime-include", help="the folder holding core/ (default: the project root)")
    s.add_argument("--keep-c", help="also write the shard's C unit here")
    return ap


def _run_shard(args):
    try:
        print(shard.run_shard(args), flush=True)
    except shard.ShardError as e:
        print("tolvane shard: error: %s" % e, file=sys.stderr, flush=True)
        return e.status
    except OSError as e:
        print("tolvane shard: error: %s: %s" % (e.filename or args.image, e.strerror or e), file=sys.stderr,
              flush=True)
        return 1
    return 0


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
    if args.command == "shard":
        return _run_shard(args)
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
