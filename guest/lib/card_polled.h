/* The memory card in slot 1 read and written a sector (frame) at a time
 * through serial port 0 itself, with no BIOS card calls.
 *
 * The bytes go through guest/lib/sio_polled.h with interrupts held off;
 * every byte but a command's last is acknowledged by the card. A card that
 * does not acknowledge its address byte is no card. */
#ifndef GUEST_CARD_POLLED_H
#define GUEST_CARD_POLLED_H

#include <stdint.h>

#define CARD_SECTOR_BYTES 128
#define CARD_SECTORS 1024
#define CARD_END_GOOD 'G' /* a write's end byte when the card took it */

/* What a call answers. */
enum {
    CARD_OK = 0,
    CARD_NONE = 1,    /* nothing answered the address byte */
    CARD_FAILED = 2,  /* an answer that is not the protocol's, a bad checksum or end byte */
};

/* 81 52 00 00 MSB LSB 00 00 00 00 [128 x 00] 00 00; the card answers
 * FF FLAG 5A 5D 00 00 5C 5D MSB LSB [data] CHK END. */
int card_polled_read(uint32_t sector, uint8_t data[CARD_SECTOR_BYTES]);

/* 81 57 00 00 MSB LSB [128 data] CHK 00 00 00; the card's last answer is
 * the end byte, left in *end (0 when the card did not answer). */
int card_polled_write(uint32_t sector, const uint8_t data[CARD_SECTOR_BYTES], uint8_t *end);

#endif
