/* The overlay host's two overlay images and the rounds it runs over them
 * (overlay_phases.c), shared by the main executable, the images and the
 * host-side check that computes the same checksums.
 *
 * An image is linked at OVL_BASE and starts with its entry table: word 0
 * the entry count, then the entries' addresses in the order of the enums
 * below. The images call nothing but each other's own code and the
 * callback the main program passes. */
#ifndef GUEST_OVERLAY_HOST_H
#define GUEST_OVERLAY_HOST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OVL_BASE 0x80100000u
#define OVL_MAX_BYTES 0x4000u /* the room an image may take (eight sectors) */

/* Image A's entries (OVLA.BIN). */
enum {
    A_MIX,       /* leaf arithmetic */
    A_SUM,       /* a word-reading loop */
    A_FILL,      /* a word-storing loop */
    A_CALL_BACK, /* two calls into the main executable */
    A_DISPATCH,  /* a loop over a 16-case switch compiled to a jump table */
    A_PATCH,     /* rewrites A_VARIANT's second instruction */
    A_VARIANT,   /* jr ra; addiu v0, a0, IMM (IMM 3 as loaded) */
    A_COUNT
};
/* Image B's entries (OVLB.BIN). */
enum { B_SCALE, B_REVERSE, B_FOLD, B_COUNT };

typedef uint32_t (*OvlCallback)(uint32_t);

typedef struct {
    uint32_t (*mix)(uint32_t a, uint32_t b);
    uint32_t (*sum)(const uint32_t *p, uint32_t n);
    void (*fill)(uint32_t *p, uint32_t n, uint32_t seed);
    uint32_t (*call_back)(OvlCallback cb, uint32_t x);
    uint32_t (*dispatch)(uint32_t n, uint32_t seed);
    uint32_t (*patch)(uint32_t imm); /* answers the immediate it replaced */
    uint32_t (*variant)(uint32_t x);
} OvlA;

typedef struct {
    uint32_t (*scale)(uint32_t a, uint32_t b);
    void (*reverse)(uint32_t *p, uint32_t n);
    uint32_t (*fold)(const uint8_t *p, uint32_t n);
} OvlB;

/* Index of an entry's call count: A's entries first, then B's. */
#define OVL_CALLS_A 0
#define OVL_CALLS_B A_COUNT
#define OVL_CALLS ((int)A_COUNT + (int)B_COUNT)

/* A round's iterations (overlay_phases.c). */
#define OVL_PHASE1_STEPS 48u
#define OVL_PHASE2_B_STEPS 32u
#define OVL_PHASE2_A_STEPS 16u
#define OVL_PHASE3_STEPS 8u

/* What the round needs of its caller: an image placed at OVL_BASE (the
 * instruction cache flushed) and its entries, the instruction cache
 * flushed after a patch, the pause between phases (vertical blanks or
 * nothing). calls[] counts every overlay call the rounds made. */
typedef struct OvlHost {
    const OvlA *(*load_a)(struct OvlHost *h);
    const OvlB *(*load_b)(struct OvlHost *h);
    void (*after_patch)(struct OvlHost *h);
    void (*between_phases)(struct OvlHost *h);
    uint32_t calls[OVL_CALLS];
} OvlHost;

/* The main executable's function the images call back. */
uint32_t ovl_main_callback(uint32_t x);

/* One round: phase 1 (A loaded, its entries but A_PATCH and A_VARIANT
 * called OVL_PHASE1_STEPS times each), phase 2 (B loaded over A and its
 * entries called OVL_PHASE2_B_STEPS times each, then A loaded again and
 * A_MIX, A_SUM and A_DISPATCH called OVL_PHASE2_A_STEPS times each),
 * phase 3 (OVL_PHASE3_STEPS times: A_VARIANT, A_PATCH, the cache flushed,
 * A_VARIANT again). sums[i] gets phase i + 1's checksum. */
void ovl_round(OvlHost *h, uint32_t sums[3]);

#ifdef __cplusplus
}
#endif

#endif
