// The CPU frame build: scan-out at 1x or at the internal scale, native-wide
// frames, 24-bit staging with its cut-over, and the netplay split screen.
#include "host/cpu_frame.h"

#include <algorithm>
#include <cstring>

#include "core/psx_neighbours.h"
#include "devices/mdec.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_ws.h"
#include "host/present_ring.h"
#include "host/startup_globals.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
// 24-bit frames shown black when a video starts after a quiet gap.
constexpr int kCutoverFrames = 2;
// Rows narrower than this are neither cut over nor edge-blanked.
constexpr uint32_t kMinBlankWidth = 8;

void fill_black(uint32_t *p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = kBlack;
}

bool netplay_locked() {
    return s_netplay_sw_gpu_locked || s_netplay_gl_present || s_netplay_sim_native_scale;
}

}  // namespace

void depth24_cutover_note(const GpuDisplayInfo *info) {
    if (!info->depth24) {
        s_d24_prev_mdec = 0;
        s_d24_cutover_blank = 0;
        s_d24_saw_gap = 1;
        return;
    }
    const int active = mdec_recently_active(3);
    int start;
    if (mdec_recently_active(30)) {
        start = active && s_d24_saw_gap;
    } else {
        s_d24_saw_gap = 1;  // 30 frames without a decode: the next video is a new one
        start = active;
    }
    if (start && !s_d24_prev_mdec) {
        s_d24_cutover_blank = kCutoverFrames;
        s_d24_saw_gap = 0;
    }
    s_d24_prev_mdec = active;
}

void depth24_cutover_reset() {
    s_d24_cutover_blank = 0;
    s_d24_saw_gap = 1;
    s_d24_prev_mdec = 0;
}

void depth24_stage_scanout(const GpuDisplayInfo *info, uint32_t *p, uint32_t w) {
    if (!info || !p || w == 0 || info->frame_height == 0) return;
    fill_black(p, size_t(w) * info->frame_height);
    if (info->frame_top >= info->frame_height) return;
    const uint32_t rows = std::min(info->height, info->frame_height - info->frame_top);
    uint32_t *first = p + size_t(info->frame_top) * w;
    for (uint32_t i = 0; i < rows; ++i) gpu_depth24_present_row(info, info->crop_top + i, first + size_t(i) * w, w);
    if (w < kMinBlankWidth) return;

    if (s_d24_cutover_blank > 0) {
        --s_d24_cutover_blank;
        fill_black(first, size_t(rows) * w);
        return;
    }
    // The right edge: past what the guest has uploaded of the row, and
    // always the trailing margin, the columns may hold the previous frame.
    const int64_t m = g_video_depth24_trailing_margin, width = w;
    if (m == 0 || m >= width) return;
    int64_t limit = gpu_depth24_rgb_limit(info->display_x, w);
    if (limit == 0 || limit >= width || limit >= width - m) limit = width - m;
    if (limit >= width) return;
    for (uint32_t i = 0; i < rows; ++i) fill_black(first + size_t(i) * w + size_t(limit), size_t(width - limit));
}

bool cpu_frame_build(const CpuFrameRequest &rq, CpuFrame *out) {
    uint32_t *buf = sdl_pixel_buf;
    if (!buf || !out) return false;
    const GpuDisplayInfo &info = rq.info;
    const bool locked = netplay_locked(), depth24 = info.depth24 != 0;
    const int width = int(info.width), height = int(info.height);

    // The scaled scan-out; a scale the buffer cannot hold (the present
    // sizes it for at most 4x) is shown at 1x instead of overrunning it.
    int s = !g_gl_active && !locked && g_video_scale >= 2 ? g_video_scale : 1;
    int out_w = rq.out_w;
    bool rendered_wide = false;
    if (rq.wide) {
        s = gr_scale();
        const int base_x = rq.lv_wide ? gpu_ws_netplay_local_viewport_base_x() : int(info.display_x);
        const uint64_t need = uint64_t(height) * uint64_t(s) * uint64_t(s) * uint64_t(out_w);
        rendered_wide = need <= sdl_pixel_buf_capacity &&
                        gr_render_wide_display(buf, s * out_w * 4, base_x, int(info.display_y), height) >= 1;
        if (!rendered_wide) {
            present_ring_mark_fallback(rq.ring_seq, uint16_t(width));
            out_w = width;
        }
    }
    if (!rendered_wide) {
        if (depth24) {
            s = 1;
            depth24_stage_scanout(&info, buf, uint32_t(out_w));
        } else if (s >= 2 && !locked &&
                   uint64_t(s) * uint64_t(s) * uint64_t(width) * uint64_t(height) <= sdl_pixel_buf_capacity) {
            gr_render_display_hires(buf, s * width * 4, int(info.display_x), int(info.display_y), width, height);
        } else {
            s = 1;
            for (int y = 0; y < height; ++y) gpu_display_row_argb(&info, y, buf + size_t(y) * size_t(width), width);
        }
    }
    int fw = s * out_w, fh = s * rq.out_h;

    // The netplay split screen: only the local player's half is shown.
    bool split = false;
    if (!rq.lv_wide && rq.local_slot >= 0 && fw >= 2 && fh >= 1) {
        const int half = fw / 2, from = rq.local_slot == 1 ? fw - half : 0;
        for (int y = 0; y < fh; ++y)
            std::memmove(buf + size_t(y) * size_t(half), buf + size_t(y) * size_t(fw) + size_t(from),
                         size_t(half) * 4);
        fw = half;
        split = true;
    }

    out->pixels = buf;
    out->width = fw;
    out->height = fh;
    out->rendered_wide = rendered_wide;
    out->pillarbox = !split && (rq.fit43 || (rq.nw_configured && !rendered_wide));

    const bool cpu_present = !g_gl_active && !g_vk_active;
    smooth_60_present(buf, uint32_t(fw), uint32_t(fh), cpu_present && !depth24 && !rq.fit43);
    if (cpu_present && !rendered_wide && !depth24 && s == 1 && !g_smooth_60fps)
        frame_blend_apply(buf, size_t(fw) * size_t(fh));
    return true;
}
