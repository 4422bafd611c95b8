#!/usr/bin/env python3
"""Records a multi-disc set in game.toml: `update_disc_set.py --game-toml
FILE DISC1 [DISC2 ...]` rewrites the [game] table's "discs" array (one
path per disc, in disc order; a single "disc" key is replaced by it) and
leaves every other line as it is. The file is written under a temporary
name, read back and checked (the discs are the new ones, everything else is
as it was), then renamed into place; a file that is not valid TOML, or a
rewrite that would change more than the disc set, leaves the file untouched
with exit status 2."""

import argparse
import os
import sys
import tomllib


def _quote(path):
    """A TOML basic string."""
    out = []
    for ch in path:
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch in "\b\t\n\f\r":
            out.append({"\b": "\\b", "\t": "\\t", "\n": "\\n", "\f": "\\f", "\r": "\\r"}[ch])
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append("\\u%04X" % ord(ch))
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def _line_of(text, k):
    return text.count("\n", 0, k) + 1


def _string_end(text, k):
    """The index just past the string that starts at text[k] (a basic or a
    literal string, single- or multi-line)."""
    q = text[k]
    if text.startswith(q * 3, k):
        end = text.find(q * 3, k + 3)
        while end != -1 and q == '"' and _escaped(text, end):
            end = text.find(q * 3, end + 1)
        if end == -1:
            raise ValueError("line %d: a multi-line string is not closed" % _line_of(text, k))
        # Up to two quotes may end the string's own text ('a""""' closes
        # after its last three).
        end += 3
        extra = 0
        while end < len(text) and text[end] == q and extra < 2:
            end += 1
            extra += 1
        return end
    j = k + 1
    while j < len(text) and text[j] != "\n":
        if q == '"' and text[j] == "\\":
            j += 2
            continue
        if text[j] == q:
            return j + 1
        j += 1
    raise ValueError("line %d: a string is not closed on its line" % _line_of(text, k))


def _escaped(text, k):
    """Whether text[k] is preceded by an odd number of backslashes."""
    n = 0
    while k - 1 - n >= 0 and text[k - 1 - n] == "\\":
        n += 1
    return n % 2 == 1


def _value_end(text, k):
    """The index just past the value that starts at text[k]: a string, an
    array or inline table (which may span lines and hold comments, and whose
    strings may hold brackets), or a bare value up to the end of its line."""
    if k >= len(text):
        raise ValueError("line %d: a key has no value" % _line_of(text, k))
    c = text[k]
    if c in "\"'":
        return _string_end(text, k)
    if c in "[{":
        closers = []
        j = k
        while j < len(text):
            ch = text[j]
            if ch in "\"'":
                j = _string_end(text, j)
                continue
            if ch == "#":
                nl = text.find("\n", j)
                j = len(text) if nl == -1 else nl
                continue
            if ch in "[{":
                closers.append("]" if ch == "[" else "}")
            elif ch in "]}":
                if not closers or ch != closers[-1]:
                    raise ValueError("line %d: unbalanced '%s'" % (_line_of(text, j), ch))
                closers.pop()
                if not closers:
                    return j + 1
            j += 1
        raise ValueError("line %d: the %s opened here is not closed"
                         % (_line_of(text, k), "array" if c == "[" else "inline table"))
    j = k
    while j < len(text) and text[j] not in "#\r\n":
        j += 1
    while j > k and text[j - 1] in " \t":
        j -= 1
    if j == k:
        raise ValueError("line %d: a key has no value" % _line_of(text, k))
    return j


def _key_end(text, k):
    """The index of the '=' after the (possibly dotted or quoted) key that
    starts at text[k]."""
    j = k
    while j < len(text) and text[j] not in "=\n":
        if text[j] in "\"'":
            j = _string_end(text, j)
            continue
        j += 1
    if j >= len(text) or text[j] != "=":
        raise ValueError("line %d: expected 'key = value'" % _line_of(text, k))
    return j


def _table_name(header):
    """'game' for a line '[game]  # comment'; None for an array of tables."""
    h = header.split("#", 1)[0].strip()
    if h.startswith("[["):
        return None
    name = h[1:-1].strip() if h.endswith("]") else h[1:].strip()
    if len(name) >= 2 and name[0] == name[-1] and name[0] in "\"'":
        name = name[1:-1]
    return name


def update(text, discs):
    """text with [game]'s disc set replaced by discs. The file is walked one
    statement at a time (a value may span lines), so brackets and '#' inside
    strings, multi-line arrays and comments inside them are taken as TOML
    takes them."""
    array = "discs = [" + ", ".join(_quote(d) for d in discs) + "]\n"
    out, in_game, seen_game, done, k = [], False, False, False, 0
    n = len(text)
    while k < n:
        nl = text.find("\n", k)
        eol = n if nl == -1 else nl + 1
        s = k
        while s < eol and text[s] in " \t":
            s += 1
        if s >= eol or text[s] in "#\r\n":
            out.append(text[k:eol])
            k = eol
            continue
        if text[s] == "[":
            if in_game and not done:
                out.append(array)
                done = True
            in_game = _table_name(text[s:eol]) == "game"
            seen_game = seen_game or in_game
            out.append(text[k:eol])
            k = eol
            continue
        eq = _key_end(text, s)
        key = text[s:eq].strip()
        if len(key) >= 2 and key[0] == key[-1] and key[0] in "\"'" and key[1:-1] in ("disc", "discs"):
            key = key[1:-1]
        v = eq + 1
        while v < n and text[v] in " \t":
            v += 1
        vend = _value_end(text, v)
        nl = text.find("\n", vend)
        end = n if nl == -1 else nl + 1
        tail = text[vend:end].strip()
        if tail and not tail.startswith("#"):
            raise ValueError("line %d: unexpected text after the value of '%s'" % (_line_of(text, vend), key))
        if in_game and key in ("disc", "discs"):
            # The old value goes, a multi-line array included.
            if not done:
                out.append(array)
                done = True
        else:
            out.append(text[k:end])
        k = end
    if in_game and not done:
        if out and not out[-1].endswith("\n"):
            out[-1] += "\n"
        out.append(array)
        done = True
    if not seen_game:
        raise ValueError("no [game] table")
    return "".join(out)


def _without_discs(doc):
    game = dict(doc.get("game", {}))
    game.pop("disc", None)
    game.pop("discs", None)
    return dict(doc, game=game)


def check(old_doc, new_text, discs):
    """None when new_text is old_doc with [game]'s disc set made discs, else
    what is wrong."""
    try:
        new_doc = tomllib.loads(new_text)
    except tomllib.TOMLDecodeError as e:
        return "the rewritten file would not be valid TOML (%s)" % e
    if not isinstance(new_doc.get("game"), dict) or new_doc["game"].get("discs") != list(discs):
        return "the rewritten [game].discs would not be the given discs"
    if _without_discs(new_doc) != _without_discs(old_doc):
        return "the rewrite would change more than [game].discs"
    return None


def main(argv=None):
    ap = argparse.ArgumentParser(description="Record the disc set in game.toml.")
    ap.add_argument("--game-toml", required=True)
    ap.add_argument("discs", nargs="+")
    a = ap.parse_args(argv)
    path = a.game_toml

    def fail(msg):
        print("tolvane: %s: %s; the file is left as it was" % (path, msg), file=sys.stderr)
        return 2

    try:
        with open(path, encoding="utf-8") as fh:
            text = fh.read()
    except OSError as e:
        return fail(e.strerror or str(e))
    except UnicodeDecodeError as e:
        return fail("not UTF-8 text (%s)" % e.reason)
    try:
        old_doc = tomllib.loads(text)
    except tomllib.TOMLDecodeError as e:
        return fail("not valid TOML (%s)" % e)
    if not isinstance(old_doc.get("game"), dict):
        return fail("no [game] table")
    try:
        new = update(text, a.discs)
    except ValueError as e:
        return fail(str(e))
    tmp = path + ".tmp"
    try:
        with open(tmp, "w", encoding="utf-8") as fh:
            fh.write(new)
        with open(tmp, encoding="utf-8") as fh:
            problem = check(old_doc, fh.read(), a.discs)
        if problem:
            os.unlink(tmp)
            return fail(problem)
        os.replace(tmp, path)
    except OSError as e:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        return fail("cannot write %s: %s" % (e.filename or tmp, e.strerror or e))
    print("tolvane: recorded %d discs in %s" % (len(a.discs), path))
    return 0


if __name__ == "__main__":
    sys.exit(main())
