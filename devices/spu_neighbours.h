/* What the SPU uses of other modules besides the interrupt controller and
 * the clock (each module implements its part, a stand-in until it exists):
 * the audio trace's taps and events, and the float shadow mix that may
 * replace the SPU's output. All C linkage; emulation thread only. */
#ifndef PSX_DEVICES_SPU_NEIGHBOURS_H
#define PSX_DEVICES_SPU_NEIGHBOURS_H

#include <stdint.h>

#include "devices/spu.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- audio trace ------------------------------------------------------------------ */

/* Counts count stereo frames on a tap: 0 the SPU's final output, 1 CD-audio
 * frames entering the SPU, 3 the voice mix before reverb and main volume. */
void audio_trace_pcm(int tap, const int16_t *frames, int count);
/* One event: kind 1 a register write (address, value), kind 7 a CD-audio
 * push (guest cycle, frames in the ring). */
void audio_trace_event(int kind, int32_t value, uint32_t extra);

/* ---- float shadow mix ----------------------------------------------------------- */

/* What one voice played in one frame, recorded for the shadow mix. */
typedef struct SpuShadowTap {
    int16_t s[4];        /* s[i-1], s[i], s[i+1], s[i+2] of the block, indexes clamped to 0-27 */
    float pitch;         /* pitch counter / 4096 */
    uint16_t envelope;   /* the level the canonical mix used */
    int16_t vol_l, vol_r; /* volumes in effect, halved */
    uint8_t present;     /* the voice was active */
} SpuShadowTap;

typedef struct SpuShadowFrame {
    SpuShadowTap voices[SPU_VOICES];
    int16_t main_l, main_r; /* main volumes in effect, halved */
    int32_t spu_enabled;    /* SPUCNT bit 15 */
} SpuShadowFrame;

#define SPU_SHADOW_TAP_FRAMES 2048

/* The decision (made once and cached), and its reset (spu_init calls it). */
int spu_shadow_enabled(void);
int spu_shadow_reset(void);
void spu_shadow_set_enabled(int flag);
/* A render call begins recording: the tap buffer zeroed for frames frames
 * (at most SPU_SHADOW_TAP_FRAMES), which is also the count recorded;
 * answers the buffer, or null when there is nothing to record into. */
SpuShadowFrame *spu_shadow_tap_begin(int frames);
const SpuShadowFrame *spu_shadow_tap_buffer(void);
int spu_shadow_tap_count(void);
/* The finished output of a render call, which the shadow mix may replace. */
void spu_shadow_process(int16_t *frames, int count);

#ifdef __cplusplus
}
#endif

#endif
