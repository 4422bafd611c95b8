/* The verifier that decides whether an alternative audio mix (a shadow) may
 * stand in for the canonical one: it follows the loudness envelopes of
 * both, and every 65,536 stereo samples judges a window by the level ratio
 * of the two and the correlation of their envelopes, trusting the shadow
 * after enough good windows in a row and degrading it after three bad
 * ones while trusted. The SPU's float shadow mix (devices/spu_shadow.h)
 * runs one. Emulation thread only. */
#ifndef PSX_DEVICES_AUDIO_SHADOW_H
#define PSX_DEVICES_AUDIO_SHADOW_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SHADOW_VERIFIER_POINTS 1024   /* envelope points a window */
#define SHADOW_VERIFIER_DECIMATION 64 /* samples a point */
#define SHADOW_VERIFIER_REASON 160

enum {
    SHADOW_VERDICT_NONE = 0,
    SHADOW_VERDICT_GOOD = 1,
    SHADOW_VERDICT_BAD = 2
};

typedef struct ShadowVerifier {
    /* Smoothed absolute levels: canonical left, right, shadow left, right. */
    float level[4];
    /* Envelope histories, left and right. */
    float canon_history[2][SHADOW_VERIFIER_POINTS];
    float shadow_history[2][SHADOW_VERIFIER_POINTS];
    uint32_t points;     /* filled in this window */
    uint32_t decimation; /* samples since the last point */
    uint32_t strikes;    /* bad windows while trusted, less the good ones */
    float gain;          /* applied to the shadow mix; 1.0 until calibrated */
    uint8_t calibrated;
    float calibration[3]; /* the most recent level ratios taken for calibration */
    uint32_t calibration_count;
    uint8_t trusted;
    uint32_t good_required; /* good windows in a row that earn trust: 1, then doubling up to 16 */
    uint32_t good_count;
    uint64_t degradations;
    char reason[SHADOW_VERIFIER_REASON]; /* why it degraded, until taken */
    float last_correlation;
    float last_ratio;
} ShadowVerifier;

/* Zeroes the verifier: gain 1.0, one good window required. */
void shadow_verifier_init(ShadowVerifier *verifier);
/* One stereo sample pair of each mix (full scale 1.0): SHADOW_VERDICT_NONE,
 * or the verdict of the window this sample completes. */
int shadow_verifier_judge(ShadowVerifier *verifier, float canon_left, float canon_right, float shadow_left,
                          float shadow_right);

#ifdef __cplusplus
}
#endif

#endif
