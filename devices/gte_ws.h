/* The GTE's enhancements beside the console's arithmetic:
 *
 * - widescreen X scaling: in squash mode RTPS and RTPT narrow the projected
 *   screen X around the screen centre (before OFX is added), so that a 4:3
 *   frame stretched on a wide display keeps the world's proportions; dome
 *   call sites are exempt, and a far-depth rule can widen distant
 *   projections instead;
 * - precise NCLIP: the winding sign of the three screen vertices from their
 *   precise 16.16 positions, kept beside the guest's integer MAC0;
 * - the geometry-correction cache: for each integer screen position a
 *   projection produced (a 2048 x 2048 grid over -1024..1023), the precise
 *   16.16 position behind it, so that the GPU can draw sub-pixel vertices
 *   whatever code moved the coordinates in between;
 * - speculative regions, inside which no precise value is recorded, found
 *   or invalidated (invalidations wait for the outermost close).
 *
 * None of it changes what the guest computes except the scaled X. The hooks
 * the commands call are in devices/gte.h. All C linkage; main thread only. */
#ifndef PSX_DEVICES_GTE_WS_H
#define PSX_DEVICES_GTE_WS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- widescreen projection ---------------------------------------------- */

/* The display aspect num:den: the X scale becomes (4 den) : (3 num) in
 * lowest terms; num <= 0 or den <= 0 gives 1:1. */
void gte_set_display_aspect(int num, int den);
/* (The dome call sites, whose projections are never narrowed, are set with
 * gte_ws_configure_dome_sites of devices/gte.h.) */
/* Dome expansion of far projections: the ratio (3 num) : (4 den) when den is
 * in 1..0x1FFFFFFF and 4 den < 3 num, else 1:1. */
void gte_ws_set_dome_expand(int on, int num, int den);
/* SZ3 at and above which a projection counts as far (900 at start). */
void gte_ws_set_far_threshold(int threshold);
int gte_ws_get_far_threshold(void);
/* Far-depth mode: only near projections are narrowed. Returns the new
 * state (0 or 1). */
int gte_ws_set_suppress(int on);
/* Depth statistics of the projections that reached a far-depth decision;
 * each pointer optional, min reads 0 while the count is 0. The statistics
 * restart after every read. */
void gte_ws_get_sz_stats(uint32_t *min, uint32_t *max, uint32_t *count, uint32_t *far);
/* The dome probe: 48 records of caller, count and largest SZ3 for
 * projections at or beyond the threshold. On clears and arms it, off
 * disarms it; a positive threshold replaces the current one. */
void gte_dome_probe(int on, int threshold);
/* Copies the records in use, in record order, up to n; returns how many. */
int gte_dome_probe_dump(int32_t *callers, int32_t *counts, int32_t *max_sz, int n);

/* ---- precise NCLIP ---------------------------------------------------------- */

/* A BLTZ on MAC0: the precise sign of the last NCLIP when it is known and
 * value is that NCLIP's MAC0 (1 when negative), else value >> 31. */
int gte_nclip_precise_bltz(uint32_t value);
/* Counters; each pointer optional. */
void gte_nclip_precise_stats(uint64_t *hits, uint64_t *fallbacks, uint64_t *disagreements);

/* ---- geometry-correction cache and precision timeline --------------------- */

/* On allocates the 64 MiB cache on first use (an allocation failure leaves
 * the correction off); on and off clear the counters and start a new
 * generation, then re-derive the precise-tracking switch. */
void gte_geometry_correction_set(int on);
int gte_geometry_correction_enabled(void);
uint32_t gte_geometry_correction_hits(void);
/* Counters since the last set; each pointer optional. */
void gte_geometry_correction_stats(uint32_t *lookups, uint32_t *hits, uint32_t *miss_unrecorded,
                                   uint32_t *miss_ambiguous);
/* The precise 16.16 X and Y recorded for the packed screen word sxy (SX in
 * bits 0-15, SY in 16-31, both signed): 1 on a hit. */
int gte_geometry_correction_lookup(uint32_t sxy, int32_t *x, int32_t *y);
/* The precise value of a memory word the GPU reads a vertex from (0 inside
 * a speculative region, else the precise-geometry answer). */
int gte_precision_load_word(uint32_t address, uint32_t word, int32_t *x, int32_t *y, uint16_t *z);

/* Speculative regions nest; a region suppresses precise tracking. The end
 * of the outermost one carries out an invalidation asked for inside. */
void gte_precision_speculative_begin(void);
void gte_precision_speculative_end(void);
/* Precise tracking on or off. */
void gte_precision_tracking_set(int on);
/* Kept for callers that drop a single word's history: nothing to do, since
 * each word's precise value is checked against its current content. */
void gte_precision_invalidate_word(void);

/* ---- trace records kept for the debug server (none are recorded) -------- */

uint32_t gte_rtp_ring_total(void);
uint32_t gte_latch_total(void);
uint32_t gte_intpl_ring_total(void);
int gte_rtp_ring_dump_json(char *out, size_t size);
int gte_latch_dump_json(char *out, size_t size);
int gte_intpl_ring_dump_json(char *out, size_t size);
int gte_fstat_dump_json(char *out, size_t size);

#ifdef __cplusplus
}
#endif

#endif
