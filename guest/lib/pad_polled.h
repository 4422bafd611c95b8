/* The digital pad in slot 1 read through serial port 0 by polling its
 * status (no acknowledge interrupt): 0x01 (address), 0x42 (read) answered
 * by the pad's id (0x41 digital, 0x73 analog: the high nibble is 4 or 7),
 * 0x5A, then two bytes of buttons. */
#ifndef GUEST_PAD_POLLED_H
#define GUEST_PAD_POLLED_H

#include <stdint.h>

/* Button bits, 1 = pressed (the pad sends them inverted). */
#define PAD_SELECT 0x0001u
#define PAD_START  0x0008u
#define PAD_UP     0x0010u
#define PAD_RIGHT  0x0020u
#define PAD_DOWN   0x0040u
#define PAD_LEFT   0x0080u
#define PAD_CROSS  0x4000u

/* The buttons pressed; 0 and *present = 0 without a valid answer (a byte
 * not exchanged within a bounded number of status polls counts as none). */
uint16_t pad_polled_read(int *present);

#endif
