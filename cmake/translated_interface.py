"""The translated-code interface as linker inputs: every function and global
that core/psx_runtime.h and the headers of its own that it includes declare
(their static inline helpers excepted).

    translated_interface.py HEADER [HEADER ...] DYNLIST EXTERN_SCRIPT

DYNLIST is a dynamic list (ld --dynamic-list) that exports the names from
an executable, so that shared objects loaded at run time (BIOS backend
modules) bind to the program's own runtime; EXTERN_SCRIPT is an implicit
linker script whose EXTERN entry pulls every name's definition out of the
runtime's archives even where the executable itself does not call it.
Each file is rewritten only when its text changes."""

import os
import re
import sys

IDENT = r"[A-Za-z_][A-Za-z0-9_]*"


def declarations(text):
    """The names the header declares with external linkage."""
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    text = "\n".join(l for l in text.split("\n") if not l.lstrip().startswith("#"))
    # Attributes (a weak reference's, say) are no part of the name.
    text = re.sub(r"__attribute__\s*\(\((?:[^()]|\([^()]*\))*\)\)", " ", text)
    # Drop every brace body (struct layouts, inline function bodies); the
    # extern "C" block's own braces go with the linkage text below.
    text = text.replace('extern "C" {', " ")
    out = []
    depth = 0
    for ch in text:
        if ch == "{":
            depth += 1
            out.append(";" if depth == 1 else "")
        elif ch == "}":
            depth -= 1
        elif depth == 0:
            out.append(ch)
    names = []
    for stmt in "".join(out).split(";"):
        stmt = " ".join(stmt.split())
        if not stmt or re.match(r"(static|typedef|struct \w+$|PSX_STATIC_ASSERT|PSX_HOT|PSX_COLD)\b", stmt):
            continue
        m = re.match(r".*\(\s*\*\s*(%s)\s*\)\s*\(" % IDENT, stmt)  # a function-pointer variable
        if m and stmt.startswith("extern "):
            names.append(m.group(1))
            continue
        m = re.match(r"[^(]*?(%s)\s*\(" % IDENT, stmt)  # a function
        if m and not stmt.startswith("extern "):
            names.append(m.group(1))
            continue
        m = re.match(r"extern .*?(%s)\s*(\[[^\]]*\])?$" % IDENT, stmt)  # a variable
        if m:
            names.append(m.group(1))
    seen = set()
    return [n for n in names if not (n in seen or seen.add(n))]


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as fh:
            if fh.read() == text:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as fh:
        fh.write(text)
    os.replace(tmp, path)


def main(argv):
    if len(argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    headers, dynlist, script = argv[1:-2], argv[-2], argv[-1]
    names = []
    for header in headers:
        with open(header, encoding="utf-8") as fh:
            found = declarations(fh.read())
        if not found:
            sys.stderr.write("%s: no declarations found\n" % header)
            return 1
        names += [n for n in found if n not in names]
    write_if_changed(dynlist, "{\n" + "".join("  %s;\n" % n for n in names) + "};\n")
    write_if_changed(script, "EXTERN(%s)\n" % " ".join(names))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
