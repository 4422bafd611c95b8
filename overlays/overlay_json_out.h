/* A bounded JSON text builder over a caller's buffer for the loader's
 * dumps: every piece is appended whole or not at all, the text always
 * stays terminated, and once a piece did not fit nothing more is added.
 * An element of an array is begun at a mark and dropped whole (rollback)
 * when it did not fit; `reserve` keeps room for the text that must still
 * follow it (the closing brackets). */
#ifndef PSX_OVERLAYS_OVERLAY_JSON_OUT_H
#define PSX_OVERLAYS_OVERLAY_JSON_OUT_H

#include <stddef.h>

struct OverlayJsonOut {
    char *buf;
    size_t size;
    size_t len;
    size_t reserve; /* bytes a piece must leave free beyond itself */
    bool full;      /* a piece did not fit */

    OverlayJsonOut(char *b, size_t n);
    /* Appends the formatted piece: false (nothing added, full set) when it
     * and the reserve do not fit or an earlier piece did not. */
    bool add(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    /* Appends the text as a JSON string, quoted and escaped. */
    bool add_string(const char *text);
    /* Bytes of the buffer not yet written (the terminator's byte counts). */
    size_t room() const { return size > len ? size - len : 0; }
    size_t mark() const { return len; }
    /* Drops everything after the mark; pieces may be added again. */
    void rollback(size_t at);
};

#endif
