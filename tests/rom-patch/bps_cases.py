#!/usr/bin/env python3
"""The BPS patches of the rom-patch tests, written from the published BPS
format (version 1) without the engine: a reference applier here builds each
target from its actions, and zlib gives the three CRC-32s of the footer.

Usage: bps_cases.py <folder>. For every case <name> it writes <name>.src
(the source), <name>.bps (the patch) and, for a patch that applies,
<name>.tgt (the target it must produce)."""
import os
import struct
import sys
import zlib


def number(value):
    """A BPS number: seven bits a byte, low first, bit 7 on the last; each
    continuation takes one off what is left."""
    out = bytearray()
    while True:
        x = value & 0x7F
        value >>= 7
        if value == 0:
            out.append(0x80 | x)
            return bytes(out)
        out.append(x)
        value -= 1


def signed(step):
    return number((abs(step) << 1) | (1 if step < 0 else 0))


SOURCE_READ, TARGET_READ, SOURCE_COPY, TARGET_COPY = range(4)


def encode_actions(source, actions):
    """The action bytes and the target a decoder makes of them. Actions are
    (SOURCE_READ, length), (TARGET_READ, data), (SOURCE_COPY, length, step)
    and (TARGET_COPY, length, step)."""
    body = bytearray()
    target = bytearray()
    source_cursor = target_cursor = 0
    for action in actions:
        kind = action[0]
        if kind == TARGET_READ:
            length = len(action[1])
        else:
            length = action[1]
        body += number(((length - 1) << 2) | kind)
        if kind == SOURCE_READ:
            assert len(target) + length <= len(source)
            target += source[len(target):len(target) + length]
        elif kind == TARGET_READ:
            body += action[1]
            target += action[1]
        elif kind == SOURCE_COPY:
            body += signed(action[2])
            source_cursor += action[2]
            assert 0 <= source_cursor and source_cursor + length <= len(source)
            target += source[source_cursor:source_cursor + length]
            source_cursor += length
        else:
            body += signed(action[2])
            target_cursor += action[2]
            assert 0 <= target_cursor < len(target)
            for _ in range(length):  # one at a time: an overlap repeats
                target.append(target[target_cursor])
                target_cursor += 1
    return bytes(body), bytes(target)


def with_footer(head, source_crc, target_crc):
    patch = head + struct.pack("<II", source_crc, target_crc)
    return patch + struct.pack("<I", zlib.crc32(patch) & 0xFFFFFFFF)


def patch_of(source, actions, metadata=b""):
    body, target = encode_actions(source, actions)
    head = b"BPS1" + number(len(source)) + number(len(target)) + number(len(metadata)) + metadata + body
    return with_footer(head, zlib.crc32(source), zlib.crc32(target)), target


def source_bytes(n, seed):
    x = seed
    out = bytearray()
    for _ in range(n):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        out.append((x >> 16) & 0xFF)
    return bytes(out)


def cases():
    src = source_bytes(64, 7)
    applies = {
        "source_read": (src, [(SOURCE_READ, 64)], b""),
        "target_read": (src, [(TARGET_READ, b"a new target of its own bytes")], b""),
        # The cursor goes forward to 40, then back to 4 (a negative step).
        "source_copy_back": (src, [(SOURCE_COPY, 8, 32), (SOURCE_COPY, 6, -36), (SOURCE_COPY, 2, 0)], b""),
        # Step 0 right after one written byte: the byte repeated.
        "target_copy_repeat": (src, [(TARGET_READ, b"Z"), (TARGET_COPY, 31, 0)], b""),
        "mixed": (src, [(SOURCE_READ, 10), (TARGET_READ, b"xyz"), (SOURCE_COPY, 5, 50), (TARGET_COPY, 9, 2),
                        (SOURCE_COPY, 7, -40), (SOURCE_READ, 4), (TARGET_COPY, 12, -8)], b"{\"note\":1}"),
        "empty_target": (src, [], b""),
        "empty_source": (b"", [(TARGET_READ, b"made from nothing")], b""),
    }
    for name, (source, actions, metadata) in applies.items():
        patch, target = patch_of(source, actions, metadata)
        yield name, source, patch, target

    # Refused although every CRC is right.
    crc_src = zlib.crc32(src)
    # Ten continuation bytes and an end byte: eleven bytes for one number.
    head = b"BPS1" + bytes(10) + b"\x80" + number(1) + number(0) + number(0)
    yield "number_11_bytes", src, with_footer(head, crc_src, 0), None
    # The metadata size's only byte continues into the footer.
    head = b"BPS1" + number(len(src)) + number(4) + b"\x00"
    yield "number_into_footer", src, with_footer(head, crc_src, 0), None
    # A target read of 5 bytes with 4 bytes of room.
    body, _ = encode_actions(src, [(TARGET_READ, b"12345")])
    head = b"BPS1" + number(len(src)) + number(4) + number(0) + body
    yield "action_too_long", src, with_footer(head, crc_src, zlib.crc32(b"1234")), None
    # A source copy whose cursor steps from 0 to -1.
    body = number(((4 - 1) << 2) | SOURCE_COPY) + signed(-1)
    head = b"BPS1" + number(len(src)) + number(4) + number(0) + body
    yield "source_cursor_negative", src, with_footer(head, crc_src, zlib.crc32(src[:4])), None
    # A target copy before anything is written.
    body = number(((4 - 1) << 2) | TARGET_COPY) + signed(0)
    head = b"BPS1" + number(len(src)) + number(4) + number(0) + body
    yield "target_copy_first", src, with_footer(head, crc_src, zlib.crc32(src[:4])), None
    # One byte between the last action and the footer.
    body, target = encode_actions(src, [(SOURCE_READ, 8)])
    head = b"BPS1" + number(len(src)) + number(8) + number(0) + body + b"\x00"
    yield "bytes_after_actions", src, with_footer(head, crc_src, zlib.crc32(target)), None
    # A target CRC that is not the target's.
    body, target = encode_actions(src, [(SOURCE_READ, 8)])
    head = b"BPS1" + number(len(src)) + number(8) + number(0) + body
    yield "wrong_target_crc", src, with_footer(head, crc_src, zlib.crc32(target) ^ 1), None


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, source, patch, target in cases():
        with open(os.path.join(folder, name + ".src"), "wb") as f:
            f.write(source)
        with open(os.path.join(folder, name + ".bps"), "wb") as f:
            f.write(patch)
        if target is not None:
            with open(os.path.join(folder, name + ".tgt"), "wb") as f:
                f.write(target)
    open(os.path.join(folder, ".stamp"), "w").close()


if __name__ == "__main__":
    main()
