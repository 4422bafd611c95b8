// The bounded JSON text builder of the loader's dumps (overlays/overlay_json_out.h).
#include "overlays/overlay_json_out.h"

#include <cstdarg>
#include <cstdio>
#include <string>

// A null buffer or a size of zero starts out full, so add refuses pieces and rollback returns at
// once.
OverlayJsonOut::OverlayJsonOut(char *b, size_t n) : buf(b), size(b ? n : 0), len(0), reserve(0), full(size == 0) {
    if (size) buf[0] = '\0';
}

bool OverlayJsonOut::add(const char *fmt, ...) {
    if (full) return false;
    const size_t free_bytes = size - len; // at least 1: the terminator
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf + len, free_bytes, fmt, ap);
    va_end(ap);
    // With 6 bytes free and a reserve of 2, a piece of 3 characters fits (5 < 6) and one of 4 does
    // not. The terminator at len cuts off whatever vsnprintf had already written.
    if (n < 0 || size_t(n) + reserve >= free_bytes) {
        buf[len] = '\0';
        full = true;
        return false;
    }
    len += size_t(n);
    return true;
}

bool OverlayJsonOut::add_string(const char *text) {
    std::string q = "\"";
    for (const char *p = text ? text : ""; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            q += '\\';
            q += char(c);
        } else if (c < 0x20) {
            char e[8];
            std::snprintf(e, sizeof e, "\\u%04x", c);
            q += e;
        } else {
            q += char(c);
        }
    }
    q += '"';
    // Goes in as one piece, so a quote is not left open, and as an argument, so percent signs stay
    // plain text.
    return add("%s", q.c_str());
}

void OverlayJsonOut::rollback(size_t at) {
    if (!size || at > len) return;
    len = at;
    buf[len] = '\0';
    full = false;
}
