#!/usr/bin/env python3
"""Converts a raw disc dump into an image the runtime mounts.

    prepare_disc.py DUMP --out-dir FOLDER

DUMP holds 2,448-byte sectors: the 2,352 bytes of each raw sector, then the
96 bytes of its subchannel data. The sectors are written, without their
subchannel data, to a MODE2/2352 track file, and a cue sheet naming it is
written beside it:

    FOLDER/Brimwald - Gate of Ostermere.bin
    FOLDER/Brimwald - Gate of Ostermere.cue

(the runtime's launcher looks for these names). Each file is written under a
temporary name and renamed into place, so an earlier conversion stays whole
until the new one is complete. Exit status 0 on success; otherwise 1, with
one line on standard error naming the file and what is wrong with it.
Python 3 standard library only.
"""

import argparse
import os
import sys
import tempfile

BASE_NAME = "Brimwald - Gate of Ostermere"
RAW_SECTOR = 2352
SUBCHANNEL = 96
DUMP_SECTOR = RAW_SECTOR + SUBCHANNEL
CHUNK_SECTORS = 1024


class ConversionError(Exception):
    """A problem with one file, worded for the player."""


def cue_sheet(bin_name):
    return ('FILE "%s" BINARY\n'
            "  TRACK 01 MODE2/2352\n"
            "    INDEX 01 00:00:00\n") % bin_name


def write_replacing(path, fill):
    """Writes path through a temporary file in its folder: fill(stream)
    writes the contents, then the file is flushed to disk and renamed into
    place. On failure the temporary file is removed and path is untouched."""
    folder = os.path.dirname(path)
    fd, temp = tempfile.mkstemp(dir=folder, prefix="." + os.path.basename(path) + ".", suffix=".tmp")
    try:
        with os.fdopen(fd, "wb") as out:
            fill(out)
            out.flush()
            os.fsync(out.fileno())
        os.chmod(temp, 0o644)
        os.replace(temp, path)
    except BaseException:
        try:
            os.unlink(temp)
        except OSError:
            pass
        raise


def copy_sectors(dump, size, out):
    """Copies the 2,352 raw bytes of every sector of the dump to out."""
    sectors = size // DUMP_SECTOR
    with open(dump, "rb") as src:
        done = 0
        while done < sectors:
            count = min(CHUNK_SECTORS, sectors - done)
            want = count * DUMP_SECTOR
            chunk = src.read(want)
            if len(chunk) != want:
                raise ConversionError("%s: the dump became shorter while it was read" % dump)
            view = memoryview(chunk)
            for i in range(count):
                start = i * DUMP_SECTOR
                out.write(view[start:start + RAW_SECTOR])
            done += count


def convert(dump, out_dir):
    try:
        size = os.stat(dump).st_size
    except FileNotFoundError:
        raise ConversionError("%s: no such file" % dump)
    except OSError as e:
        raise ConversionError("%s: %s" % (dump, e.strerror))
    if not os.path.isfile(dump):
        raise ConversionError("%s: not a regular file" % dump)
    if size == 0:
        raise ConversionError("%s: the dump is empty" % dump)
    if size % DUMP_SECTOR != 0:
        raise ConversionError("%s: %d bytes is not a whole number of %d-byte sectors (%d sectors and %d bytes)"
                              % (dump, size, DUMP_SECTOR, size // DUMP_SECTOR, size % DUMP_SECTOR))
    try:
        os.makedirs(out_dir, exist_ok=True)
    except OSError as e:
        raise ConversionError("%s: cannot create the output folder (%s)" % (out_dir, e.strerror))

    bin_name = BASE_NAME + ".bin"
    bin_path = os.path.join(out_dir, bin_name)
    cue_path = os.path.join(out_dir, BASE_NAME + ".cue")
    for path, fill in ((bin_path, lambda out: copy_sectors(dump, size, out)),
                       (cue_path, lambda out: out.write(cue_sheet(bin_name).encode("utf-8")))):
        try:
            write_replacing(path, fill)
        except OSError as e:
            name = e.filename if e.filename else path
            raise ConversionError("%s: %s" % (name, e.strerror or e))
    return size // DUMP_SECTOR


def main(argv=None):
    parser = argparse.ArgumentParser(
        description="Converts a dump of 2,448-byte sectors into a MODE2/2352 .bin and its .cue.")
    parser.add_argument("dump", help="the dump (2,352 bytes of sector, then 96 of subchannel, per sector)")
    parser.add_argument("--out-dir", required=True, help="the folder that receives the .bin and the .cue")
    args = parser.parse_args(argv)
    try:
        sectors = convert(args.dump, args.out_dir)
    except ConversionError as e:
        sys.stderr.write("prepare_disc: %s\n" % e)
        return 1
    sys.stdout.write("prepare_disc: %d sectors written to %s\n"
                     % (sectors, os.path.join(args.out_dir, BASE_NAME + ".cue")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
