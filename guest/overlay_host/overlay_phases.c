/* The overlay host's round (overlay_host.h): plain C without a device or
 * a guest address, so that the host computes the same checksums from the
 * same source. The arguments depend on the step alone; each phase's
 * checksum folds every answer and the words the images wrote. */
#include "overlay_host.h"

static uint32_t s_words[64];

static uint32_t fold(uint32_t ck, uint32_t v)
{
    return (ck ^ v) * 0x01000193u;
}

uint32_t ovl_main_callback(uint32_t x)
{
    return (x * 2654435761u) ^ (x >> 7);
}

static uint32_t phase1(OvlHost *h, const OvlA *a)
{
    uint32_t ck = 0x811C9DC5u;
    for (uint32_t i = 0; i < OVL_PHASE1_STEPS; i++) {
        const uint32_t n = 16u + (i & 15u);
        ck = fold(ck, a->mix(i, ck));
        a->fill(s_words, n, i * 7u + 1u);
        ck = fold(ck, a->sum(s_words, n));
        ck = fold(ck, a->call_back(ovl_main_callback, i));
        ck = fold(ck, a->dispatch(8u + (i & 7u), i * 3u));
        h->calls[OVL_CALLS_A + A_MIX]++;
        h->calls[OVL_CALLS_A + A_FILL]++;
        h->calls[OVL_CALLS_A + A_SUM]++;
        h->calls[OVL_CALLS_A + A_CALL_BACK]++;
        h->calls[OVL_CALLS_A + A_DISPATCH]++;
    }
    return ck;
}

/* A loaded again into *a. */
static uint32_t phase2(OvlHost *h, const OvlA **a_again)
{
    uint32_t ck = 0x811C9DC5u;
    const OvlB *b = h->load_b(h);
    for (uint32_t i = 0; i < OVL_PHASE2_B_STEPS; i++) {
        ck = fold(ck, b->scale(i, ck));
        b->reverse(s_words, 8u + (i & 7u));
        ck = fold(ck, b->fold((const uint8_t *)s_words, 32u + i));
        h->calls[OVL_CALLS_B + B_SCALE]++;
        h->calls[OVL_CALLS_B + B_REVERSE]++;
        h->calls[OVL_CALLS_B + B_FOLD]++;
    }
    const OvlA *a = *a_again = h->load_a(h);
    for (uint32_t i = 0; i < OVL_PHASE2_A_STEPS; i++) {
        ck = fold(ck, a->mix(ck, i));
        ck = fold(ck, a->sum(s_words, 64u - i));
        ck = fold(ck, a->dispatch(4u + i, ck));
        h->calls[OVL_CALLS_A + A_MIX]++;
        h->calls[OVL_CALLS_A + A_SUM]++;
        h->calls[OVL_CALLS_A + A_DISPATCH]++;
    }
    return ck;
}

/* A as phase 2 loaded it again. */
static uint32_t phase3(OvlHost *h, const OvlA *a)
{
    uint32_t ck = 0x811C9DC5u;
    for (uint32_t k = 0; k < OVL_PHASE3_STEPS; k++) {
        ck = fold(ck, a->variant(k));
        ck = fold(ck, a->patch(5u + 3u * k));
        h->after_patch(h);
        ck = fold(ck, a->variant(100u + k));
        h->calls[OVL_CALLS_A + A_VARIANT] += 2;
        h->calls[OVL_CALLS_A + A_PATCH]++;
    }
    return ck;
}

void ovl_round(OvlHost *h, uint32_t sums[3])
{
    const OvlA *a = h->load_a(h);
    sums[0] = phase1(h, a);
    h->between_phases(h);
    sums[1] = phase2(h, &a);
    h->between_phases(h);
    sums[2] = phase3(h, a);
}
