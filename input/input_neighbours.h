/* What the host pad code uses of the machine-state and netplay modules
 * besides the serial port (devices/sio.h): whether a netplay session owns
 * the pad, the determinism self-check's pad hooks and the start-of-game
 * input diagnostics. Each module implements its part (a stand-in until it
 * exists). All C linkage; main thread only. */
#ifndef PSX_INPUT_INPUT_NEIGHBOURS_H
#define PSX_INPUT_INPUT_NEIGHBOURS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Non-zero while a netplay session runs (never in this build). */
int psx_netplay_active(void);

/* ---- the determinism self-check ---------------------------------------------------- */

/* Non-zero when the self-check supplies this frame's button word, stored
 * in *word. */
int psx_selfcheck_mash_override(uint16_t *word);
/* The pad sample of one slot (0..7) for the frame's state digest, while
 * the self-check records. */
void psx_selfcheck_note_pad(int slot, uint16_t buttons, uint8_t left_x, uint8_t left_y, uint8_t right_x,
                            uint8_t right_y, int analog);

/* ---- start-of-game input diagnostics (PSX_START_CONSUMER, PSX_START_BISECT) ---------- */

int psx_start_consumer_enabled(void);
/* While on: the next offline frame number, from 1; else 0. */
uint32_t psx_start_consumer_offline_frame(void);
/* The button word the pad of slot 0..1 got in a frame. */
void psx_start_consumer_note(int slot, uint32_t frame, uint16_t buttons);
int psx_start_bisect_enabled(void);
/* One frame's view of Start (1 = pressed): as the host saw it, as captured,
 * as debounced, as the serial port presents it; then the latch, the tip
 * hold and whether the frame is re-simulated. */
void psx_start_bisect_log(const char *path, uint32_t frame, int host_start, int captured_start,
                          int debounced_start, int sio_start, int latch, int tip_hold, int resim);

#ifdef __cplusplus
}
#endif

#endif
