"""Progress output: one JSON object a line (with --json-progress) or plain
"tolvane: " lines.

The code-generation host finds keys by plain text search and unescapes a
string by dropping each backslash, so every object is written compactly
("key":value, no blanks), strings escape only '"' and '\\', and control
characters become spaces. Text is UTF-8, written as it is."""

import sys


def _quote(text):
    out = []
    for ch in str(text):
        if ch in ('"', "\\"):
            out.append("\\" + ch)
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append(" ")
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def json_line(fields):
    parts = []
    for k, v in fields:
        if isinstance(v, bool):
            val = "true" if v else "false"
        elif isinstance(v, float):
            val = ("%.3f" % v).rstrip("0").rstrip(".") if v not in (0.0, 1.0) else ("%.1f" % v)
        elif isinstance(v, int):
            val = "%d" % v
        else:
            val = _quote(v)
        parts.append("%s:%s" % (_quote(k), val))
    return "{" + ",".join(parts) + "}"


class Progress:
    def __init__(self, json_mode, stream=None):
        self.json = json_mode
        self.stream = stream or sys.stdout

    def _emit(self, line):
        data = (line + "\n").encode("utf-8")
        out = getattr(self.stream, "buffer", None)
        if out is not None:
            self.stream.flush()
            out.write(data)
            out.flush()
        else:
            self.stream.write(line + "\n")
            self.stream.flush()

    def phase(self, phase, pct, message=""):
        pct = min(1.0, max(0.0, float(pct)))
        if self.json:
            self._emit(json_line([("event", "phase"), ("phase", phase), ("message", message), ("pct", pct)]))
        else:
            self._emit("tolvane: [%3d%%] %s" % (round(pct * 100), message or phase))

    def log(self, message):
        if self.json:
            self._emit(json_line([("event", "log"), ("message", message)]))
        else:
            self._emit("tolvane: " + message)

    def error(self, message):
        if self.json:
            self._emit(json_line([("event", "error"), ("message", message)]))
        else:
            self._emit("tolvane: error: " + message)

    def result(self, status, toolchain_bin, **extra):
        fields = [("event", "result"), ("status", status), ("toolchain_bin", toolchain_bin)]
        fields += [(k, v) for k, v in extra.items()]
        if self.json:
            self._emit(json_line(fields))
        else:
            self._emit("tolvane: done (%s)" % status)
