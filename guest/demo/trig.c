/* Fixed-point trigonometry (trig.h). */
#include "trig.h"

static int16_t sin_table[256];

/* The 256-entry table by the recurrence s[n+1] = 2 cos(d) s[n] - s[n-1]
 * with d = 1/256 turn, in 2.30 fixed point for the first quarter, then the
 * quarter mirrored; s[64] comes out as exactly 1.0. */
void trig_init(void)
{
    const int32_t sin_d = 0x0192155F;      /* sin(2 pi / 256) * 2^30 */
    const int32_t two_cos_d = 0x7FF62182;  /* 2 cos(2 pi / 256) * 2^30 */
    int32_t prev = 0, cur = sin_d;
    sin_table[0] = 0;
    for (int n = 1; n <= 64; n++) {
        sin_table[n] = (int16_t)((cur + (1 << 17)) >> 18);
        int32_t next = (int32_t)(((int64_t)two_cos_d * cur) >> 30) - prev;
        prev = cur;
        cur = next;
    }
    for (int n = 65; n < 128; n++)
        sin_table[n] = sin_table[128 - n];
    for (int n = 128; n < 256; n++)
        sin_table[n] = (int16_t)-sin_table[n - 128];
}

int32_t isin(uint32_t angle) { return sin_table[(angle >> 4) & 255]; }
int32_t icos(uint32_t angle) { return sin_table[((angle >> 4) + 64) & 255]; }
