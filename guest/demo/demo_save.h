/* The demo's save on the memory card in slot 1: one block holding the
 * cube's state, found through the card's directory under the demo's file
 * name, written and read through guest/lib/card_polled.h.
 *
 * Block n (sectors 64n..64n+63) belongs to directory entry n (sector n):
 * the save writes its block's title frame ("SC", the icon's CLUT), icon
 * frame and state frame, then the entry (0x51: in use, first block; 8,192
 * bytes; no next block; the name; the XOR of bytes 0-126 in byte 127).
 * Nothing else on the card changes: a save that finds its entry writes it
 * again, else it takes the first free entry. */
#ifndef GUEST_DEMO_SAVE_H
#define GUEST_DEMO_SAVE_H

#include <stdint.h>

/* The directory's name of the save: region, the game's id, the file. */
#define DEMO_SAVE_NAME "BATOLV-00001CUBE"

typedef struct {
    uint32_t ax, ay, az;      /* the cube's angles, 1/4096 turn */
    int32_t speed_x, speed_y; /* its spin a frame about x and y */
    uint32_t look;            /* how its faces are drawn */
} DemoState;

/* What a load or a save came to; demo_save_text has the screen's words. */
enum {
    DEMO_CARD_LOADED,
    DEMO_CARD_SAVED,
    DEMO_CARD_NO_SAVE,     /* a formatted card without the demo's save */
    DEMO_CARD_UNFORMATTED, /* no "MC" header */
    DEMO_CARD_NONE,        /* no card in slot 1 */
    DEMO_CARD_FULL,        /* no free directory entry */
    DEMO_CARD_FAILED,      /* the card answered wrongly, or the save is damaged */
};

/* The save read into *state (left alone unless LOADED). */
int demo_save_load(DemoState *state);
/* *state written as the save. */
int demo_save_write(const DemoState *state);
/* "LOADED FROM CARD", "SAVED TO CARD", "NO SAVE ON CARD", ... */
const char *demo_save_text(int outcome);

#endif
