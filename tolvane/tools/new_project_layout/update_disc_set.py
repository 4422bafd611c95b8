#!/usr/bin/env python3
"""Records a multi-disc set in game.toml: `update_disc_set.py --game-toml
FILE DISC1 [DISC2 ...]` rewrites the [game] table's "discs" array (one
path per disc, in disc order) and leaves every other line as it is. The
file is written under a temporary name and renamed into place."""

import argparse
import os
import re
import sys


def _quote(path):
    return '"' + path.replace("\\", "\\\\").replace('"', '\\"') + '"'


def update(text, discs):
    lines = text.splitlines(keepends=True)
    out, in_game, done, k = [], False, False, 0
    array = "discs = [" + ", ".join(_quote(d) for d in discs) + "]\n"
    while k < len(lines):
        line = lines[k]
        stripped = line.lstrip()
        if stripped.startswith("["):
            if in_game and not done:
                out.append(array)
                done = True
            in_game = stripped.startswith("[game]")
        elif in_game and re.match(r"discs?\s*=", stripped):
            # Drop the old value, a multi-line array included.
            if re.match(r"discs\s*=\s*\[", stripped) and "]" not in stripped.split("#", 1)[0]:
                while k + 1 < len(lines) and "]" not in lines[k].split("#", 1)[0]:
                    k += 1
            if not done:
                out.append(array)
                done = True
            k += 1
            continue
        out.append(line)
        k += 1
    if in_game and not done:
        if out and not out[-1].endswith("\n"):
            out[-1] += "\n"
        out.append(array)
        done = True
    if not done:
        raise ValueError("no [game] table")
    return "".join(out)


def main(argv=None):
    ap = argparse.ArgumentParser(description="Record the disc set in game.toml.")
    ap.add_argument("--game-toml", required=True)
    ap.add_argument("discs", nargs="+")
    a = ap.parse_args(argv)
    try:
        with open(a.game_toml, encoding="utf-8") as fh:
            text = fh.read()
        new = update(text, a.discs)
    except (OSError, ValueError) as e:
        print("tolvane: %s: %s" % (a.game_toml, e), file=sys.stderr)
        return 2
    tmp = a.game_toml + ".tmp"
    with open(tmp, "w", encoding="utf-8") as fh:
        fh.write(new)
    os.replace(tmp, a.game_toml)
    print("tolvane: recorded %d discs in %s" % (len(a.discs), a.game_toml))
    return 0


if __name__ == "__main__":
    sys.exit(main())
