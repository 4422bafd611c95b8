// Stand-in for the parts of the OpenGL renderer that do not exist yet: no
// OpenGL table (so selecting OpenGL falls back to software and no context
// is made), no present paths; each entry point answers as a renderer
// without a context.
#include <SDL3/SDL_timer.h>

#include "gpu/gpu_render.h"
#include "host/bringup_neighbours.h"
#include "host/diagnostics_neighbours.h"
#include "host/host_frame_neighbours.h"
#include "host/host_neighbours.h"
#include "host/host_services_neighbours.h"
#include "host/netplay_frame_neighbours.h"
#include "host/present_neighbours.h"
#include "host/render_pass_neighbours.h"

extern "C" const GpuRenderBackend *gl_backend_get(void) { return nullptr; }

// Mod texture banks need the OpenGL raster path, which is not up here.
extern "C" int gl_renderer_texture_banks_supported(void) { return 0; }
// Deselecting (bank 0) always succeeds; no bank can be bound.
extern "C" int gl_renderer_select_texture_bank(uint32_t bank) { return bank & 0xFFFF ? 0 : 1; }
extern "C" int gl_renderer_select_texture_bank_live_clut(uint32_t bank) {
    return bank & 0xFFFF ? 0 : 1;
}

// The present paths: nothing to show without a context.
extern "C" {
void gl_renderer_present_blank(void) {}
int gl_renderer_present_hold_last(void) { return 0; }
void gl_renderer_present_vram(int, int, int, int, int, int) {}
int gl_renderer_present_wide_fbo(int, int, int, int) { return 0; }
void gl_renderer_present(const uint32_t *, int, int, int, int, int) {}
void gl_renderer_set_fmv_filter(unsigned) {}
void gl_renderer_set_interpolation_suspended(int) {}
void gl_renderer_set_interpolation(int, int, double, double, double) {}
// No interpolation runs, so it never paces presents.
int gl_renderer_interpolation_owns_cadence(void) { return 0; }
// The native-wide fast path has no target to skip drawing into.
void gl_renderer_set_wide_fast(int) {}
// No present to draw scanlines on or fit to an aspect.
void gl_renderer_set_scanlines(int, float) {}
void gl_renderer_set_display_aspect(int, int) {}
// No bezel can be set without the present path, and the interpolation
// source reaches nothing.
int gl_renderer_set_bezel(const uint8_t *, int, int) { return 0; }
void gl_renderer_set_interpolation_source(int) {}
// No uploads and no presents to count; no present-dirty map to meet.
void gl_renderer_runtime_diag(GlUploadDiag *out) {
    if (out) *out = GlUploadDiag{};
}
void gl_renderer_present_probe_reset(void) {}
void gl_renderer_present_probe_take(uint64_t *skips, uint64_t *swaps, uint64_t *dirty_marks,
                                    uint32_t *force_remaining) {
    if (skips) *skips = 0;
    if (swaps) *swaps = 0;
    if (dirty_marks) *dirty_marks = 0;
    if (force_remaining) *force_remaining = 0;
}
int gl_renderer_present_rect_dirty(int, int, int, int) { return 0; }
}

// The render pass's entry points: with no OpenGL renderer no pass can run
// (not in a suitable mode), no plan is made and no pass begins, so nothing
// ever leaks, ends, costs or becomes due.
extern "C" {
int gl_renderer_pass_unavailable(void) { return 1; }
int gl_renderer_pass_plan(int, int, uint32_t *, int, int *candidates) {
    if (candidates) *candidates = 0;
    return 0;
}
int gl_renderer_pass_begin(int, int, int, int, int, int, int) { return 0; }
void gl_renderer_pass_end(uint32_t, int) {}
uint64_t gl_renderer_pass_leaks(void) { return 0; }
int gl_renderer_pass_verify_vram(void) { return 1; }
void gl_renderer_pass_note_cost(uint64_t) {}
void gl_renderer_pass_service_presents(void) {}
// The host's performance counter, which the renderer times with.
uint64_t gl_renderer_perf_ticks(void) { return SDL_GetPerformanceCounter(); }
uint64_t gl_renderer_perf_frequency(void) { return SDL_GetPerformanceFrequency(); }
}

// State loads: no present cache to drop; no interpolation to blend; no
// native-wide surface to fit the adaptive aspect to, so it stays as it is.
extern "C" {
void gl_renderer_invalidate_present(void) {}
void gl_renderer_set_interpolation_blend(int) {}
int gl_renderer_fit_wide_aspect(int, int *, int *) { return 0; }
}
