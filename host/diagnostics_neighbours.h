/* What the runtime diagnostics and the post-load probe use of other
 * modules that have no header of their own for it (each module implements
 * its part, a stand-in until the module exists): the overlay loader's and
 * overlay capture's counters, the OpenGL renderer's upload and present
 * counters, the netplay core's and the netplay frame barrier's timing, and
 * the on-screen display. All C linkage; emulation thread only. */
#ifndef PSX_HOST_DIAGNOSTICS_NEIGHBOURS_H
#define PSX_HOST_DIAGNOSTICS_NEIGHBOURS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- runtime-compiled overlays ----------------------------------------------------- */

/* The hottest native owner and its activations since the last take (the
 * counts restart); 0, 0 when hot counting is off. */
void overlay_loader_take_hot_native(uint32_t *owner, uint64_t *activations);
/* Shadow comparisons, divergences, the first divergence's address (0 none). */
void overlay_loader_get_shadow_summary(uint64_t *shadow, uint64_t *divergences, uint32_t *first_div);
/* Total, largest and last shard load time in microseconds. */
void overlay_loader_get_load_timing(uint64_t *total_us, uint64_t *max_us, uint64_t *last_us);
/* The interrupt-check outcomes of native code: skipped inside a unit call,
 * suppressed, none pending, masked by the status register, not needed,
 * delivered. */
void overlay_loader_get_ci_skip_diag(uint64_t *unit, uint64_t *suppressed, uint64_t *none, uint64_t *sr,
                                     uint64_t *not_needed, uint64_t *delivered);
/* Native calls entered from the interpreter as one unit, in progress. */
int overlay_loader_call_unit_depth(void);
/* Auto-capture on, its accepted triggers, the dispatch delta of its last
 * sample (each optional). */
void overlay_autocapture_get_status(int *enabled, uint32_t *triggers, uint64_t *last_dispatch_delta);
/* Captured DMA blocks. */
int overlay_capture_count(void);

/* ---- OpenGL renderer ------------------------------------------------------------------ */

/* The upload flush's counters (kept while PSX_RUNTIME_PERF_DIAG is on):
 * calls, rectangles, pixels, and conversion, texture-upload and draw ticks
 * of the performance counter. */
typedef struct GlUploadDiag {
    uint64_t calls, rects, pixels;
    uint64_t cpu_ticks, tex_ticks, draw_ticks;
} GlUploadDiag;
void gl_renderer_runtime_diag(GlUploadDiag *out);
/* The present probe: skipped presents, swaps and dirty marks since the
 * last take (each handed out restarts), and the forced presents still due
 * (each optional); reset zeroes the three. */
void gl_renderer_present_probe_reset(void);
void gl_renderer_present_probe_take(uint64_t *skips, uint64_t *swaps, uint64_t *dirty_marks,
                                    uint32_t *force_remaining);
/* 1 when the VRAM rectangle meets the present-dirty map. */
int gl_renderer_present_rect_dirty(int x, int y, int w, int h);

/* ---- netplay --------------------------------------------------------------------------- */

/* Non-zero while the netplay core holds a state load at its barrier. */
int psx_netplay_in_load_barrier(void);
/* Simulation ticks (frames) that rollback replayed since the last take. */
uint64_t psx_netplay_rb_take_replay_ticks(void);

/* The netplay frame barrier's timing (PSX_NETPLAY_TIMING): frames timed,
 * ticks in the guest between barriers and inside the barrier, and the
 * gaps between presents in ms (at most 128). */
#define NETPLAY_TIMING_GAPS 128
typedef struct NetplayFrameTiming {
    uint64_t frames;
    uint64_t guest_ticks, admit_ticks;
    uint32_t gap_count;
    uint32_t gaps_ms[NETPLAY_TIMING_GAPS];
} NetplayFrameTiming;
/* 1 with the figures when timing is on and frames were timed, which then
 * start again from zero; else 0 and nothing changes. */
int netplay_timing_take(NetplayFrameTiming *out);

/* ---- on-screen display ----------------------------------------------------------------- */

/* A message for ms milliseconds (0 or less: 2000); at most 63 characters. */
void host_osd_push(const char *text, int ms);
/* The status line; null or empty clears it. */
int host_osd_set_status(const char *text);

#ifdef __cplusplus
}
#endif

#endif
