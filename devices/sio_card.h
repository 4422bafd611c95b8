/* The memory-card side of serial port 0, as the port and the memory-card
 * module share it: the card protocol's state (kept with the port, whose
 * snapshot holds it, and stepped by the memory-card module one byte at a
 * time) and the memory-card module's entry points the port calls.
 *
 * A pad address byte that interrupts a card transaction parks the
 * transaction in its slot's record; addressing that slot again reloads it.
 * Each card keeps its FLAG byte in its record across exchanges.
 *
 * Emulation thread only. All C linkage. */
#ifndef PSX_DEVICES_SIO_CARD_H
#define PSX_DEVICES_SIO_CARD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MC_SECTOR_BYTES 128
#define MC_FLAG_POWER_ON 0x08u /* no write command has completed yet */

/* One card transaction (the active one, or one parked in a slot). */
typedef struct McTransaction {
    int32_t state;       /* protocol step 0-22, 0 = idle */
    uint8_t cmd;         /* 'R', 'W' or 'S' */
    uint16_t sector;     /* high byte first on the wire */
    uint8_t sector_msb;  /* the two sector bytes as received */
    uint8_t sector_lsb;
    uint8_t data[MC_SECTOR_BYTES];
    int32_t data_idx;    /* next byte of data, 0-128 */
    uint8_t checksum;    /* read: the checksum to send; write: the end byte */
    uint8_t flag;        /* the card's FLAG byte */
} McTransaction;

/* The active transaction, the slot it talks to (0 or 1) and the parked
 * records of both slots. */
extern McTransaction g_mc;
extern int32_t g_mc_slot;
extern McTransaction g_mc_slots[2];

/* ---- the memory-card module --------------------------------------------------------- */

/* One byte the card protocol receives while the card is the active device:
 * the reply the guest reads after it in *reply, and 1 when the card
 * acknowledges it. */
int mc_process_byte(uint8_t byte, uint8_t *reply);
/* 1 when the slot's card image is loaded and the card answers. */
int memcard_is_present(int slot);

#ifdef __cplusplus
}
#endif

#endif
