/* What the render pass uses of other modules that have no header of their
 * own for it: the OpenGL renderer's pass entry points, the session queries
 * of netplay, the self-check and rewind, the overlay loader's native
 * nesting pair and the CD-ROM controller's snapshot (each module
 * implements its part, a stand-in until the module exists). The rest comes
 * from the modules' headers. All C linkage; main thread only. */
#ifndef PSX_HOST_RENDER_PASS_NEIGHBOURS_H
#define PSX_HOST_RENDER_PASS_NEIGHBOURS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The OpenGL renderer's side of a pass. unavailable: 0 when a pass could
 * run, else its refusal code (1 not in a suitable mode, 2 refused, 6 no
 * frame captured yet). plan: the phases of the presents within
 * intervals_ahead guest frames starting interval_offset frames ahead, at
 * most max_phases; *candidates (optional) the present instants it saw.
 * begin: 1 when the pass started (fresh: a new generation; span: its
 * guest frames; reuse_backup: the previous pass's backup still holds).
 * end: the image of key when keep, then VRAM rolled back. leaks: writes
 * outside the pass rectangle that could not be journaled, so far.
 * verify_vram: 1 when the last pass left VRAM exactly as it was.
 * note_cost: one pass's ticks for the cost model. service_presents:
 * presents the generation images that came due. The performance counter
 * and its frequency time the passes. */
int gl_renderer_pass_unavailable(void);
int gl_renderer_pass_plan(int intervals_ahead, int interval_offset, uint32_t *phases, int max_phases,
                          int *candidates);
int gl_renderer_pass_begin(int x, int y, int w, int h, int fresh, int span, int reuse_backup);
void gl_renderer_pass_end(uint32_t key, int keep);
uint64_t gl_renderer_pass_leaks(void);
int gl_renderer_pass_verify_vram(void);
void gl_renderer_pass_note_cost(uint64_t ticks);
void gl_renderer_pass_service_presents(void);
uint64_t gl_renderer_perf_ticks(void);
uint64_t gl_renderer_perf_frequency(void);

/* Sessions that a pass must not disturb: netplay and its resimulation,
 * the determinism self-check's resimulation, the open rewind strip. */
int psx_netplay_active(void);
int psx_netplay_is_resimulating(void);
int psx_selfcheck_resim_active(void);
int psx_rewind_is_open(void);

/* The native overlay nesting pair (either pointer optional), and its
 * restore (a depth above 64 is not stored). */
void overlay_loader_native_nesting(int *active_depth, int *native_in_progress);
void overlay_loader_set_native_nesting(uint32_t active_depth, int native_in_progress);

/* The CD-ROM controller's snapshot: its size, and the record written into
 * a buffer of that size. */
uint32_t cdrom_snapshot_bytes(void);
void cdrom_snapshot_write(uint8_t *buffer);

#ifdef __cplusplus
}
#endif

#endif
