/* Guest TTY: the text that guest code prints, kept in a 64 KiB ring and
 * printed line by line ("tty: <line>" on standard error). */
#ifndef PSX_CORE_GUEST_TTY_H
#define PSX_CORE_GUEST_TTY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_GUEST_TTY_RING_BYTES 65536u
#define PSX_GUEST_TTY_LINE_MAX 256u

/* Appends one character to the ring; a line feed prints the line, a
 * carriage return does not enter the line, and a full line (256 characters) is printed before the next
 * character starts a new one. */
void psx_guest_tty_putchar(int c);
/* Copies the last min(size, 65,536, total) characters in order into buffer
 * (only counts them for a null buffer) and reports the total printed. */
uint32_t psx_guest_tty_snapshot(char *buffer, uint32_t size, uint64_t *total);
/* Empties the total and the line. */
void psx_guest_tty_reset(void);

#ifdef __cplusplus
}
#endif

#endif
