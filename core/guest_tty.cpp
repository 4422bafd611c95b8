// Guest TTY: a ring of every character printed and the line being built.
#include "core/guest_tty.h"

#include <cstdio>

namespace {

uint8_t s_guest_tty_ring[PSX_GUEST_TTY_RING_BYTES];
// Grows without wrapping until a reset; its low 16 bits pick the next ring slot.
uint64_t s_guest_tty_total = 0;
// The extra byte leaves room for the terminator after 256 characters.
uint8_t s_guest_tty_line[PSX_GUEST_TTY_LINE_MAX + 1];
uint32_t s_guest_tty_line_len = 0;

void print_line() {
    s_guest_tty_line[s_guest_tty_line_len] = 0;
    std::fprintf(stderr, "tty: %s\n", (const char *)s_guest_tty_line);
    std::fflush(stderr);
    s_guest_tty_line_len = 0;
}

}  // namespace

extern "C" {

void psx_guest_tty_putchar(int c) {
    uint8_t ch = (uint8_t)c;
    s_guest_tty_ring[s_guest_tty_total & (PSX_GUEST_TTY_RING_BYTES - 1)] = ch;
    ++s_guest_tty_total;
    if (ch == '\r') return;  // kept in the ring, not in the line
    if (ch == '\n') {
        print_line();
        return;
    }
    // Testing before the store means a line feed right after 256 characters prints one line,
    // without an empty one following.
    if (s_guest_tty_line_len >= PSX_GUEST_TTY_LINE_MAX) print_line();
    s_guest_tty_line[s_guest_tty_line_len++] = ch;
}

uint32_t psx_guest_tty_snapshot(char *buffer, uint32_t size, uint64_t *total) {
    if (total) *total = s_guest_tty_total;
    uint64_t n = s_guest_tty_total;
    if (n > PSX_GUEST_TTY_RING_BYTES) n = PSX_GUEST_TTY_RING_BYTES;
    if (n > size) n = size;
    if (buffer) {
        // With a total of 70,000 and n = 100, first is 69,900, so slots 4,364 to 4,463 are copied,
        // oldest first.
        uint64_t first = s_guest_tty_total - n;
        for (uint64_t i = 0; i < n; ++i)
            buffer[i] = (char)s_guest_tty_ring[(first + i) & (PSX_GUEST_TTY_RING_BYTES - 1)];
    }
    return (uint32_t)n;
}

// The ring's bytes stay, but a snapshot cannot reach them because its count is capped by the
// total.
void psx_guest_tty_reset(void) {
    s_guest_tty_total = 0;
    s_guest_tty_line_len = 0;
}

}  // extern "C"
