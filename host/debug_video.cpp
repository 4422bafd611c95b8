// The video settings the debug server reads and changes
// (host/host_services.h).
#include <SDL3/SDL.h>

#include "host/host_neighbours.h"
#include "host/host_services.h"
#include "host/startup_globals.h"

namespace {

// A null out pointer is skipped, so a caller of the getters below can ask for just the figures it
// wants.
template <typename T>
void put(T *out, T value) {
    if (out) *out = value;
}

}  // namespace

extern "C" {

// An out-of-range strength is ignored, not clamped, while the switch still takes effect: (1, 1.5f)
// turns scanlines on at the strength already stored.
void psx_video_set_scanlines(int on, float strength) {
    g_video_scanlines = on ? 1 : 0;
    // NaN fails both tests and keeps the stored strength too.
    if (strength >= 0.0f && strength <= 1.0f) g_video_scanline_strength = strength;
    gl_renderer_set_scanlines(g_video_scanlines, g_video_scanline_strength);
}

int psx_video_get_scanlines(float *out_strength) {
    put(out_strength, g_video_scanline_strength);
    return g_video_scanlines;
}

void psx_video_resolution_info(int *internal_res, int *ref_lines, int *requested_scale, int *hidpi_window,
                               int *window_w, int *window_h, int *pixel_w, int *pixel_h) {
    // A non-zero environment value wins over the configured resolution; 0 means no override.
    put(internal_res, g_video_internal_res_env != 0 ? g_video_internal_res_env : g_video_internal_res);
    put(ref_lines, g_video_ref_lines);
    put(requested_scale, g_video_requested_scale);
    put(hidpi_window, int(g_video_hidpi_window));
    int w = 0, h = 0, pw = 0, ph = 0;
    // Without a window, or when SDL's query fails, both figures of that pair read 0, so a caller
    // never sees half a size.
    if (sdl_window) {
        if (!SDL_GetWindowSize(sdl_window, &w, &h)) w = h = 0;
        if (!SDL_GetWindowSizeInPixels(sdl_window, &pw, &ph)) pw = ph = 0;
    }
    put(window_w, w);
    put(window_h, h);
    put(pixel_w, pw);
    put(pixel_h, ph);
}

void debug_get_fmv_config(uint32_t *auto_skip_fmv, uint32_t *total_table, uint32_t *movie_id, uint32_t *no_xa_hold,
                          const char **config_path) {
    put(auto_skip_fmv, uint32_t(g_auto_skip_fmv));
    put(total_table, uint32_t(g_fmv_skip_total_table));
    put(movie_id, uint32_t(g_fmv_skip_movie_id));
    put(no_xa_hold, uint32_t(g_fmv_skip_no_xa_hold));
    // The text is borrowed from the global's own storage: the caller must not free it or keep it
    // past a change of the path. With no path it is the literal "(null)", not a null pointer.
    put(config_path, g_active_config_path.empty() ? "(null)" : g_active_config_path.c_str());
}

}  // extern "C"
