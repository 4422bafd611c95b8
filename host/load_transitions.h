// The load-transition ring: one entry whenever the host frame sees the
// disc-read, loading or turbo state change (the first frame always writes
// one), the last 512 kept for the debug server, never cleared, so that it
// can show how a load unfolded and when turbo loads engaged.
//
// The emulation thread writes; any other thread may read: a reader never
// copies an entry half rewritten, and the writer never waits for it
// (host/seq_ring.h).
#ifndef PSX_HOST_LOAD_TRANSITIONS_H
#define PSX_HOST_LOAD_TRANSITIONS_H

#include <stdint.h>

#define LOAD_TRANSITION_ENTRIES 512u

typedef struct LoadTransitionEntry {
    uint32_t frame;     /* host frame number (s_frame_count) */
    uint32_t ticks_ms;  /* SDL tick time */
    uint16_t load_run;  /* consecutive loading frames so far, saturated at 65535 */
    uint8_t reading;    /* the CD-ROM reads data */
    uint8_t loading;    /* the game started and the drive loads, or a state load waits for it */
    uint8_t turbo;      /* turbo loads or the HLE boot's turbo */
    uint8_t reserved[3]; /* 0 */
} LoadTransitionEntry;

#ifdef __cplusplus
extern "C" {
#endif

/* The host frame's note of this frame's states (after the turbo decision):
 * an entry when any of reading, loading and turbo differs from the last
 * note's. Emulation thread. */
void load_transition_note(int reading, int loading, int turbo, int load_run);

/* Entries written so far. Any thread. */
uint64_t load_transition_total(void);
/* 1 and a copy of entry seq when seq < total and total - seq <= 512, else
 * 0 (also for a null out). Any thread. */
int load_transition_get(uint64_t seq, LoadTransitionEntry *out);

#ifdef __cplusplus
}
#endif

#endif
