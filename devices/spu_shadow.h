/* The SPU's float shadow mix: an optional enhancement of the SPU's output.
 * While it is on, spu_render records for each frame what every voice
 * played (the block's samples around the voice's position, the pitch
 * fraction, the envelope level, the volumes), and a second mix is computed
 * from those records in floating point, with Catmull-Rom interpolation in
 * place of the Gaussian filter (no reverb, CD audio or noise generator). A
 * verifier (devices/audio_shadow.h) compares the two; only while it trusts
 * the shadow does the shadow replace the canonical output, which otherwise
 * stands bit for bit. Off unless the spu_hq setting or PSX_AUDIO_SHADOW
 * turns it on. Emulation thread only. */
#ifndef PSX_DEVICES_SPU_SHADOW_H
#define PSX_DEVICES_SPU_SHADOW_H

#include <stdint.h>

#include "devices/spu.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SPU_SHADOW_TAP_FRAMES 2048 /* frames recorded a render call */

/* What one voice played in one frame. */
typedef struct SpuShadowTap {
    int16_t s[4];         /* s[i-1], s[i], s[i+1], s[i+2] of the block, indexes clamped to 0-27 */
    float pitch;          /* the pitch counter's fraction, 0 to 4095/4096 */
    uint16_t envelope;    /* the level the canonical mix used */
    int16_t vol_l, vol_r; /* volumes in effect, halved */
    uint8_t present;      /* the voice was active */
} SpuShadowTap;

/* One frame: every voice, then the frame's trailer. */
typedef struct SpuShadowFrame {
    SpuShadowTap voices[SPU_VOICES];
    int16_t main_l, main_r; /* main volumes in effect, halved */
    int32_t spu_enabled;    /* SPUCNT bit 15 */
} SpuShadowFrame;

typedef struct SpuShadowInfo {
    uint32_t enabled;
    uint32_t trusted;
    int64_t degradations;
    float last_correlation;
    float last_ratio;
    float gain;
    char reason[160]; /* the last degradation's */
} SpuShadowInfo;

/* Stores the configured value (the spu_hq setting) and forgets the cached
 * decision, so the next query decides again. */
void spu_shadow_set_enabled(int flag);
/* The decision, made once and cached: with PSX_AUDIO_SHADOW set, on when
 * its first character is one of 1 O T Y o t y (but "off" in any case is
 * off), off otherwise (an empty value too); unset, the configured value. */
int spu_shadow_enabled(void);
/* Verifier and info back to their start, the decision made if not yet;
 * answers it (spu_init calls it). */
int spu_shadow_reset(void);

/* A render call begins recording: the tap buffer zeroed for frames frames
 * (at most SPU_SHADOW_TAP_FRAMES), which is also the count recorded;
 * answers the buffer, or null when frames is 0 or less. */
SpuShadowFrame *spu_shadow_tap_begin(int frames);
/* The finished output of the render call that recorded: the shadow mix is
 * computed and judged against it, and replaces it while trusted. */
void spu_shadow_process(int16_t *frames, int count);
/* The tap buffer and the frames recorded by the last render call. */
const SpuShadowFrame *spu_shadow_tap_buffer(void);
int spu_shadow_tap_count(void);
/* Nothing for a null pointer. */
void spu_shadow_get_info(SpuShadowInfo *out);

/* The mix itself: a voice's value from its four samples at its pitch
 * fraction t (the Catmull-Rom cubic through s[i] and s[i+1]), before its
 * envelope; and count frames mixed into left, right pairs at full scale 1.0
 * under a gain (a frame with the SPU disabled is 0, 0). */
float spu_shadow_cubic(float p0, float p1, float p2, float p3, float t);
void spu_shadow_mix(const SpuShadowFrame *frames, int count, float gain, float *out);

#ifdef __cplusplus
}
#endif

#endif
