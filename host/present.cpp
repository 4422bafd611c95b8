// The present of one host frame: the display read and classified, the path
// chosen, the SDL renderer's letterboxed present with its filter, overlays,
// screenshot and slow-present guard.
#include "host/present.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <SDL3/SDL.h>

#include "core/psx_neighbours.h"
#include "devices/mdec.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/gpu_ws.h"
#include "host/cpu_frame.h"
#include "host/netplay_frame.h"
#include "host/present_cadence.h"
#include "host/present_neighbours.h"
#include "host/present_ring.h"
#include "host/present_seams.h"
#include "host/present_shot.h"
#include "host/startup_globals.h"

namespace {

// A buffer swap this slow means the driver's vsync is broken.
constexpr double kSlowPresentMs = 250.0;
constexpr int kSlowPresentsToDisable = 3;
// The CPU frame buffer holds a 640 x 576 picture at the start.
constexpr uint64_t kBasePixels = 640 * 576;

// Any one flag is enough. During the switch to software s_netplay_sim_native_scale is set before
// the SDL path is created, while the lock flag follows only once that has worked.
bool netplay_locked() {
    return s_netplay_sw_gpu_locked || s_netplay_gl_present || s_netplay_sim_native_scale;
}

// The logical area's scale: 1 under a netplay lock.
int present_scale() { return netplay_locked() ? 1 : std::max(1, g_video_scale); }

// Every condition must hold. Netplay, frame interpolation, or a cadence that vsync does not own
// each rule it out, as does a frame period that is not positive.
bool request_vsync_at_creation() {
    return !g_netplay_vsync_forced_off && !psx_netplay_active() && !g_frame_interpolation &&
           g_frame_period_ms > 0 && present_vsync_owns_cadence() && g_video_vsync;
}

// The renderer on the game window with SDL's default driver; vsync
// requested when asked and the driver takes it.
SDL_Renderer *create_renderer(bool vsync) {
    SDL_Renderer *renderer = SDL_CreateRenderer(sdl_window, nullptr);
    if (renderer && vsync) SDL_SetRenderVSync(renderer, 1);
    return renderer;
}

void clear_black() {
    SDL_SetRenderDrawColor(sdl_renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl_renderer);
}

void draw_overlays() {
    host_osd_draw_sdl(sdl_renderer);
    host_osd_present_done();
}

// The black frame of a display-off period.
void sdl_present_black() {
    // The SDL path may not exist yet when the display is off from the start, so it is created on
    // demand; if that fails, no frame is shown.
    if (!sdl_renderer && ensure_sw_sdl_present() != 0) return;
    if (!sdl_renderer) return;
    clear_black();
    draw_overlays();
    g_present_seams.render_present(sdl_renderer);
}

// One opaque-black row of at least w pixels.
const uint32_t *black_row(int w) {
    static std::vector<uint32_t> row;
    // The row only grows, and assign refills all of it, so every pixel stays black. The returned
    // pointer holds until a call asks for a wider row.
    if (row.size() < size_t(w)) row.assign(size_t(w), 0xFF000000u);
    return row.data();
}

// A CPU frame of w x h pixels through the SDL renderer. out_h is the
// picture's height in guest lines.
void sdl_present_frame(const uint32_t *pixels, int w, int h, bool pillarbox, bool depth24, int out_h) {
    if ((!sdl_renderer || !sdl_texture) && ensure_sw_sdl_present() != 0) return;
    if (!sdl_renderer || !sdl_texture) return;
    // Must come before the upload: growing replaces the texture with one that holds no picture.
    // The minimum of 1 avoids asking for a texture with an empty side.
    if (ensure_sdl_present_texture(std::max(w, 1), std::max(h, 1)) != 0) return;
    const int scale = present_scale();

    if (w > 0 && h > 0) {
        // The texture can be larger than the frame, so only its top-left w x h corner is written,
        // and src below reads the same corner. The pitch is in bytes, four per pixel.
        const SDL_Rect area = {0, 0, w, h};
        SDL_UpdateTexture(sdl_texture, &area, pixels, w * 4);
        // The row under the picture stays black, so linear filtering at
        // the bottom edge never blends in what an earlier, taller frame
        // left there.
        if (h < 576 * scale && h < sdl_texture_height) {
            const SDL_Rect guard = {0, h, w, 1};
            SDL_UpdateTexture(sdl_texture, &guard, black_row(w), w * 4);
        }
    }

    // The same logical area that present_set_logical_aspect gives SDL, which then scales and
    // letterboxes it into the window.
    const float logical_h = 480.0f * float(scale);
    SDL_FRect dst = {0.0f, 0.0f, float(g_logical_w), logical_h};
    // Centres a 4:3 picture in the wider area: with a logical width of 853 at scale 1 it is 640
    // wide and starts at x = 106.5.
    if (pillarbox) {
        dst.w = 640.0f * float(scale);
        dst.x = (float(g_logical_w) - dst.w) / 2.0f;
        // Short pictures keep their line height and are not stretched: 224 lines at scale 1 become
        // 448 high, starting at y = 16. From 240 lines up the full height is used.
        if (out_h >= 1 && out_h <= 239) {
            // Two logical lines (times the scale) per guest line, centred.
            dst.h = float(std::max(1, out_h * 480 * scale / 240));
            dst.y = (logical_h - dst.h) / 2.0f;
        }
    }
    const SDL_FRect src = {0.0f, 0.0f, float(w), float(h)};

    // 24-bit video frames are always sampled nearest.
    const int nearest = depth24 || !g_video_aa ? 1 : 0;
    // The mode is set only when it changes and recorded only on success, so a failed call is
    // repeated on the next frame.
    if (nearest != s_sw_scale_nearest &&
        SDL_SetTextureScaleMode(sdl_texture, nearest ? SDL_SCALEMODE_NEAREST : SDL_SCALEMODE_LINEAR))
        s_sw_scale_nearest = nearest;

    clear_black();
    SDL_RenderTexture(sdl_renderer, sdl_texture, &src, &dst);
    draw_overlays();
    // Taken after the overlays, which are therefore in the shot, and before the present, after
    // which SDL no longer guarantees the back buffer's contents.
    present_shot_take_sdl(sdl_renderer);
    // Lets sdl_present_hold_last draw this picture again from the texture without a new upload. It
    // stays valid until the texture is replaced.
    s_sw_hold_src[0] = src.x, s_sw_hold_src[1] = src.y, s_sw_hold_src[2] = src.w, s_sw_hold_src[3] = src.h;
    s_sw_hold_dst[0] = dst.x, s_sw_hold_dst[1] = dst.y, s_sw_hold_dst[2] = dst.w, s_sw_hold_dst[3] = dst.h;
    s_sw_hold_valid = 1;

    // Marks 2 and 3 bracket the present call itself, leaving the upload and drawing outside.
    latency_ring_mark(2);
    const double took_ms = g_present_seams.render_present(sdl_renderer);
    latency_ring_mark(3);
    netplay_note_present();

    // Counts slow presents in total, not in a row, as a fast one does not reset the counter here.
    // The third turns vsync off; if SDL refuses, the flag stays clear and the next slow present
    // tries again.
    if (took_ms > kSlowPresentMs && !g_present_vsync_disabled &&
        ++g_present_slow_count >= kSlowPresentsToDisable && SDL_SetRenderVSync(sdl_renderer, 0))
        g_present_vsync_disabled = 1;
}

// The classification of a picture (present step 4).
struct Picture {
    // Guest pixels and lines, before any scaling.
    int out_w = 0, out_h = 0;
    bool fit43 = false, wide = false, nw_configured = false, lv_wide = false;
    int local_slot = -1;  // the netplay split screen's local half, -1 none
};

Picture classify(const GpuDisplayInfo &info) {
    Picture p;
    const bool depth24 = info.depth24 != 0;
    p.out_h = int(depth24 && info.frame_height ? info.frame_height : info.height);
    // 24-bit pictures are always 4:3, and so is everything while widescreen is not engaged.
    p.fit43 = depth24 || !g_ws_engaged || gpu_ws_present_native_43();
    // Interpolation is suspended for 4:3 pictures, and for others while the MDEC decoded within
    // the last two frames.
    if (g_gl_active) gl_renderer_set_interpolation_suspended(p.fit43 ? 1 : mdec_recently_active(2));

    if (g_netplay_local_viewport && psx_netplay_active() && gpu_last_frame_vertical_split_screen()) {
        // A slot other than 0 or 1 has no half of its own, so the whole picture is shown.
        const int slot = psx_netplay_local_slot();
        if (slot == 0 || slot == 1) p.local_slot = slot;
    }
    const bool local = p.local_slot >= 0;
    const bool wide_ready = g_ws_engaged && ws_native_wide_active() && gr_wide_supported();
    p.lv_wide = local && wide_ready && gpu_ws_netplay_local_viewport_width() > 0;
    // A local half is wide only if it has a viewport width of its own; a full picture only needs
    // the wide path to be ready.
    p.wide = !p.fit43 && !depth24 && wide_ready && (!local || p.lv_wide);
    p.out_w = int(info.width);
    // A local half takes its viewport width as it is, while a full picture adds the extra columns:
    // 320 with an extra of 106 gives 426.
    if (p.wide) p.out_w = local ? gpu_ws_netplay_local_viewport_width() : int(info.width) + ws_nw_extra();
    p.nw_configured = g_ws_engaged && g_ws_native_wide;
    return p;
}

// Pixels the buffer must hold: the frame at the scale of the renderer or
// of the settings, whichever is larger (CPU frames go to 4x at most).
uint64_t frame_capacity(const GpuDisplayInfo &info, const Picture &p) {
    const int s = std::max(gr_scale(), g_video_scale);
    // The area grows with the square of the scale and stops at 4x: scale 1 gives 1, 3 gives 9, and
    // both 4 and 8 give 16.
    const uint64_t factor = s > 4 ? 16 : s > 1 ? uint64_t(s) * uint64_t(s) : 1;
    // Negative sizes are raised to 0 before the cast, which would otherwise turn them into huge
    // capacities. The larger height counts because 24-bit pictures may use frame_height.
    return factor * uint64_t(std::max(p.out_w, 0)) * uint64_t(std::max(int(info.height), p.out_h));
}

// Last stage for pictures that no renderer shows directly from its own VRAM. The frame is built in
// CPU memory, then handed to GL when it is active, else to SDL; a failed build leaves the screen
// as it was.
void present_cpu_frame(const GpuDisplayInfo &info, const Picture &p, uint64_t seq) {
    CpuFrameRequest rq;
    rq.info = info;
    rq.out_w = p.out_w;
    rq.out_h = p.out_h;
    rq.fit43 = p.fit43;
    rq.wide = p.wide;
    rq.nw_configured = p.nw_configured;
    rq.lv_wide = p.lv_wide;
    rq.local_slot = p.local_slot;
    rq.ring_seq = seq;
    CpuFrame frame;
    if (!cpu_frame_build(rq, &frame)) return;
    if (g_gl_active) {
        gl_renderer_set_fmv_filter(unsigned(g_video_fmv_filter));
        gl_renderer_present(frame.pixels, frame.width, frame.height, g_video_aa, frame.pillarbox, 0);
        netplay_note_present();
        return;
    }
    sdl_present_frame(frame.pixels, frame.width, frame.height, frame.pillarbox, info.depth24 != 0, p.out_h);
}

}  // namespace

// Returns 1 on success and 0 on failure, the reverse of the other two ensure functions, which
// return 0 on success. The buffer never shrinks here.
int ensure_sdl_pixel_buf_capacity(uint64_t pixels) {
    if (pixels <= sdl_pixel_buf_capacity) return 1;
    // The bound keeps the multiplication by four bytes from overflowing. When realloc fails the
    // old block stays allocated, so the old pointer and capacity are left untouched and remain
    // usable.
    void *grown = pixels <= SIZE_MAX / 4 ? std::realloc(sdl_pixel_buf, size_t(pixels) * 4) : nullptr;
    if (!grown) {
        std::fprintf(stderr, "tolvane: failed to allocate %zu present pixels\n", size_t(pixels));
        return 0;
    }
    sdl_pixel_buf = static_cast<uint32_t *>(grown);
    sdl_pixel_buf_capacity = size_t(pixels);
    return 1;
}

int ensure_sdl_present_texture(int w, int h) {
    if (sdl_texture && sdl_texture_width >= w && sdl_texture_height >= h) return 0;
    if (!sdl_renderer) return -1;
    // Each side grows on its own, so frames of alternating shapes do not recreate the texture each
    // time: 640 x 576 asked for 1280 x 480 becomes 1280 x 576.
    const int tw = std::max(w, sdl_texture_width), th = std::max(h, sdl_texture_height);
    SDL_Texture *texture =
        SDL_CreateTexture(sdl_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, tw, th);
    if (!texture) {
        std::fprintf(stderr, "tolvane: SDL_CreateTexture %dx%d failed: %s\n", tw, th, SDL_GetError());
        return -1;
    }
    const int nearest = g_video_aa ? 0 : 1;
    SDL_SetTextureScaleMode(texture, nearest ? SDL_SCALEMODE_NEAREST : SDL_SCALEMODE_LINEAR);
    // The old texture goes only after the new one exists, so a failed creation leaves the earlier
    // texture, its size and the held picture in place.
    if (sdl_texture) SDL_DestroyTexture(sdl_texture);
    sdl_texture = texture;
    sdl_texture_width = tw;
    sdl_texture_height = th;
    // The new texture's filter is known, and it holds no image to show again.
    s_sw_scale_nearest = nearest;
    s_sw_hold_valid = 0;
    return 0;
}

void present_set_logical_aspect(int num, int den) {
    if (!sdl_renderer) return;
    const int scale = present_scale();
    // Computed in 64 bits: 16:9 at scale 1 gives 16 * 480 / 9 = 853. A denominator of zero or
    // below, or a width out of range, falls back to 640.
    int64_t logical_w = den > 0 ? int64_t(scale) * num * 480 / den : 0;
    if (logical_w <= 0 || logical_w > INT32_MAX) logical_w = 640;
    SDL_SetRenderLogicalPresentation(sdl_renderer, int(logical_w), 480 * scale, SDL_LOGICAL_PRESENTATION_LETTERBOX);
    // sdl_present_frame centres pictures with this value, so it has to change together with SDL's
    // logical size.
    g_logical_w = int(logical_w);
}

// Creates only the pieces that are missing, so it is cheap to call again and picks up after a
// partial failure. Returns 0 when the renderer, texture and pixel buffer all exist, -1 otherwise.
int ensure_sw_sdl_present() {
    if (!sdl_window) return -1;
    const int scale = present_scale();
    if (!sdl_renderer) {
        SDL_Renderer *renderer = create_renderer(request_vsync_at_creation());
        if (!renderer) renderer = create_renderer(false);
        if (!renderer) {
            std::fprintf(stderr, "tolvane: netplay SW present: SDL_CreateRenderer failed: %s\n", SDL_GetError());
            return -1;
        }
        sdl_renderer = renderer;
        present_set_logical_aspect(g_video_aspect_num, g_video_aspect_den);
    }
    if (!sdl_texture && ensure_sdl_present_texture(640 * scale, 576 * scale) != 0) {
        std::fprintf(stderr, "tolvane: netplay SW present: SDL_CreateTexture failed: %s\n", SDL_GetError());
        return -1;
    }
    if (!sdl_pixel_buf) {
        // The same 4x cap as in frame_capacity: 368,640 base pixels become at most 5,898,240.
        // Larger frames grow the buffer later.
        const uint64_t c = uint64_t(std::min(scale, 4));
        if (!ensure_sdl_pixel_buf_capacity(kBasePixels * c * c)) {
            std::fprintf(stderr, "tolvane: netplay SW present: staging alloc failed\n");
            return -1;
        }
    }
    return 0;
}

// Keeps the window alive while the guest stands still: GL and SDL show the last picture again,
// Vulkan a blank one.
void rewind_pause_present() {
    psx_rewind_present_tick(g_present_seams.ticks_ms());
    if (g_gl_active) {
        gl_renderer_set_interpolation_suspended(1);
        gl_renderer_present_hold_last();
        return;
    }
    if (g_vk_active) {
        vk_renderer_present_blank();
        return;
    }
    if (sdl_renderer) sdl_present_hold_last();
}

// The caller must make sure sdl_renderer exists. Without a held picture this still presents a
// black frame with the overlays.
void sdl_present_hold_last() {
    clear_black();
    if (s_sw_hold_valid && sdl_texture) {
        const SDL_FRect src = {s_sw_hold_src[0], s_sw_hold_src[1], s_sw_hold_src[2], s_sw_hold_src[3]};
        const SDL_FRect dst = {s_sw_hold_dst[0], s_sw_hold_dst[1], s_sw_hold_dst[2], s_sw_hold_dst[3]};
        SDL_RenderTexture(sdl_renderer, sdl_texture, &src, &dst);
    }
    draw_overlays();
    g_present_seams.render_present(sdl_renderer);
}

// Shows one frame along one path: display off, straight from the GL or Vulkan renderer, or through
// a frame built on the CPU. Each direct path returns as soon as it has presented, so a frame is
// not shown twice.
void present_host_frame() {
    if (s_force_present_after_load && g_gl_active) gl_renderer_flush_cpu_uploads();
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    depth24_cutover_note(&info);

    if (info.disabled || info.width == 0 || info.height == 0) {
        smooth_60_present(nullptr, 0, 0, 0);
        present_ring_commit(PRESENT_KIND_OFF, uint16_t(info.width), uint16_t(info.height), 0);
        // Black is presented once when the display goes off and not on each following frame; a
        // state load forces it again, since the window may still show the picture from before the
        // load.
        if (!s_disabled_frame_presented || s_force_present_after_load) {
            if (g_gl_active)
                gl_renderer_present_blank();
            else if (g_vk_active)
                vk_renderer_present_blank();
            else
                sdl_present_black();
        }
        s_disabled_frame_presented = true;
        s_force_present_after_load = false;
        return;
    }

    s_disabled_frame_presented = false;
    s_force_present_after_load = false;
    const Picture p = classify(info);
    // Has to precede the path choice, because the 24-bit Vulkan path writes straight into
    // sdl_pixel_buf.
    if (!ensure_sdl_pixel_buf_capacity(frame_capacity(info, p))) return;
    const uint8_t kind = p.fit43 ? PRESENT_KIND_FIT43 : p.wide ? PRESENT_KIND_WIDE : PRESENT_KIND_OTHER;
    const uint64_t seq = present_ring_commit(kind, uint16_t(info.width), uint16_t(p.out_h), uint16_t(p.out_w));

    const bool depth24 = info.depth24 != 0, local = p.local_slot >= 0;
    const int x = int(info.display_x), y = int(info.display_y), h = int(info.height);
    const int fit = p.nw_configured || p.fit43 ? 1 : 0;
    // 24-bit pictures and split-screen halves cannot take the direct GL route and go through the
    // CPU frame.
    if (g_gl_active && g_gl_fbo_present && !depth24 && !local) {
        if (!p.wide) {
            gl_renderer_present_vram(x, y, p.out_w, h, g_video_aa, fit);
            netplay_note_present();
            return;
        }
        if (gl_renderer_present_wide_fbo(x, y, h, g_video_aa)) {
            netplay_note_present();
            return;
        }
        // The wide present was declined, so VRAM is synced to the CPU and the frame continues to
        // present_cpu_frame.
        gl_renderer_sync_cpu();
    } else if (g_gl_active) {
        if (!depth24) gl_renderer_sync_cpu();
    } else if (g_vk_active && !local) {
        if (depth24) {
            depth24_stage_scanout(&info, sdl_pixel_buf, uint32_t(p.out_w));
            vk_renderer_present_cpu(sdl_pixel_buf, p.out_w, p.out_h, 0, p.fit43 ? 1 : 0);
        } else if (!p.wide || !vk_renderer_present_wide(x, y, h, g_video_aa)) {
            // Also the fallback when the wide present returns 0, so a Vulkan frame that is not
            // 24-bit still gets presented.
            vk_renderer_present_vram(x, y, p.out_w, h, g_video_aa, fit);
        }
        netplay_note_present();
        return;
    }
    // Reached by SDL frames, split-screen halves, and GL frames that are 24-bit, were declined by
    // the wide path, or run with g_gl_fbo_present off.
    present_cpu_frame(info, p, seq);
}
