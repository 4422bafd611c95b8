// Stand-in for the parts of the OpenGL renderer that do not exist yet: no
// mod texture banks, no render pass; each entry point
// answers as a renderer without them.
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

// Mod texture banks need the OpenGL raster path, which is not up here.
extern "C" int gl_renderer_texture_banks_supported(void) { return 0; }
// Deselecting (bank 0) always succeeds; no bank can be bound.
extern "C" int gl_renderer_select_texture_bank(uint32_t bank) { return bank & 0xFFFF ? 0 : 1; }
extern "C" int gl_renderer_select_texture_bank_live_clut(uint32_t bank) {
    return bank & 0xFFFF ? 0 : 1;
}

extern "C" {
// No upload counters are kept.
void gl_renderer_runtime_diag(GlUploadDiag *out) {
    if (out) *out = GlUploadDiag{};
}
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

