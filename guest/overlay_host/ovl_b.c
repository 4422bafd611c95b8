/* Overlay image B (OVLB.BIN), linked at OVL_BASE (overlay.ld) over the
 * same addresses as A: its entry table and three leaf functions. */
#include "overlay_host.h"

uint32_t b_scale(uint32_t a, uint32_t b)
{
    return (a + 1u) * (b | 3u) + (b >> 9);
}

void b_reverse(uint32_t *p, uint32_t n)
{
    for (uint32_t i = 0, j = n - 1u; i < j; i++, j--) {
        const uint32_t t = p[i];
        p[i] = p[j] + 1u;
        p[j] = t;
    }
}

uint32_t b_fold(const uint8_t *p, uint32_t n)
{
    uint32_t h = 5381u;
    for (uint32_t i = 0; i < n; i++)
        h = h * 33u + p[i];
    return h;
}

#ifdef __mips__
__attribute__((section(".ovl_table"), used)) const uint32_t ovl_b_table[1 + B_COUNT] = {
    B_COUNT,
    (uint32_t)(uintptr_t)b_scale,
    (uint32_t)(uintptr_t)b_reverse,
    (uint32_t)(uintptr_t)b_fold,
};
#endif
