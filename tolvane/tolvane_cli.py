#!/usr/bin/env python3
"""Tolvane's code generator: `generate` translates the BIOS image and the
game's boot executable into C units, `rebuild` runs the project's CMake
build, `check` checks emitted units, `shard` translates a code image loaded
into RAM into an overlay shard. See tolvane/README.md."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from tolvane import cli  # noqa: E402

if __name__ == "__main__":
    sys.exit(cli.main())
