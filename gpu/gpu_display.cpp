// The display: the visible rectangle the display registers describe
// (GpuDisplayInfo), single display pixels through the screen colour table,
// the readout of the whole display, and the support for 24-bit displays
// that are still being uploaded.
#include <algorithm>
#include <cstdlib>

#include "gpu/color_lut.h"
#include "gpu/gpu.h"
#include "gpu/gpu_neighbours.h"
#include "gpu/gpu_state.h"

// Count and range of the vertical draw offsets, updated by each GP0 E5h command in
// exec_environment. The range starts inverted, minimum above maximum, so the first offset seen
// becomes both.
int32_t g_doff_cnt_this = 0, g_doff_min_this = 0x7FFFFFFF, g_doff_max_this = -0x7FFFFFFF;
int32_t g_doff_cnt_last = 0, g_doff_min_last = 0, g_doff_max_last = 0;

GpuSplitTrace split_trace_this = {}, split_trace_last = {};
uint8_t split_recent_left_age = 255, split_recent_right_age = 255;
uint16_t split_recent_display_w = 0, split_recent_display_h = 0;

namespace {

ColorLut *s_screen_lut = nullptr;
// Nonzero once screen_lut() has run for the current kind, even if the result was null, so raw
// output does not retry the build for every pixel. gpu_set_screen_kind clears it.
int s_screen_lut_init = 0;
int s_screen_kind_cfg = 0;

// Display width from the horizontal range and the dot clock.
uint32_t display_width(const GpuState &g) {
    const uint32_t x1 = g.h_display_x1, x2 = g.h_display_x2;
    static constexpr uint32_t kNominal[4] = {256, 320, 512, 640};
    // The nominal width is only the fallback for an empty or reversed horizontal range.
    uint32_t w = g.hres2 ? 368 : kNominal[g.hres1 & 3];
    if (x1 < x2) {
        // Dot clocks per pixel 7 (368) or 10, 8, 5, 4; constant divisors
        // (the drawing path asks this for every widened command).
        const uint32_t d = x2 - x1;
        const uint32_t pixels = g.hres2 ? d / 7
                                : (g.hres1 & 3) == 0 ? d / 10
                                : (g.hres1 & 3) == 1 ? d / 8
                                : (g.hres1 & 3) == 2 ? d / 5
                                                     : d / 4;
        // Rounds to a multiple of 4. A range of 2560 clocks gives 320 with hres1 = 1 (2560 / 8),
        // while hres2 gives 2560 / 7 = 365, then 367 & ~3 = 364 and not the nominal 368.
        w = (pixels + 2) & ~3u;
        // Ranges of less than two pixels round to 0, so the width never falls below 4.
        if (w == 0) w = 4;
        if (w > 640) w = 640;
    }
    return w;
}

inline int clamp_i(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Byte k of a VRAM row: the low byte of pixel k / 2 for even k, its high
// byte for odd k.
inline uint8_t row_byte(const uint16_t *row, unsigned k) {
    const uint16_t p = row[k >> 1];
    return uint8_t((k & 1) ? p >> 8 : p);
}

// The colour table of the configured kind, built on the first 15-bit read
// after start or after a kind change; null for raw.
const ColorLut *screen_lut() {
    if (s_screen_lut_init) return s_screen_lut;
    s_screen_lut_init = 1;
    // A rebuild releases the old table, so a pointer from an earlier call must not be kept across
    // a kind change.
    color_lut_destroy(s_screen_lut);
    s_screen_lut = nullptr;
    int kind = s_screen_kind_cfg;
    screen_kind_from_name(std::getenv("PSX_SCREEN"), &kind);  // read at every rebuild
    if (kind == SCREEN_RAW) return nullptr;
    const ColorLutParams params = {kind, -1.0, 0};
    s_screen_lut = color_lut_create(&params);
    // A passthrough table is dropped, so callers see null and take the plain shift path instead.
    if (s_screen_lut && color_lut_is_passthrough(s_screen_lut)) {
        color_lut_destroy(s_screen_lut);
        s_screen_lut = nullptr;
    }
    return s_screen_lut;
}

void pixel_rgb(const GpuDisplayInfo *info, int x, int y, uint8_t *r, uint8_t *g, uint8_t *b) {
    const uint16_t *vram = gpu_get_vram();
    if (info->depth24) {
        const uint16_t *row = vram + ((uint32_t(y) + info->display_y) & 0x1FF) * GPU_VRAM_WIDTH;
        // The display start counts 16-bit units and a pixel takes three bytes: with display_x =
        // 10, pixel 1 begins at byte 23, the high byte of unit 11.
        const int p = 3 * x + 2 * int(info->display_x & 0x3FF);
        // A row has 2048 bytes. 24-bit pixels do not wrap at its end as 15-bit ones do; one that
        // does not fit whole is black.
        if (p < 0 || p + 2 > 2047) {
            *r = *g = *b = 0;
            return;
        }
        *r = row_byte(row, unsigned(p));
        *g = row_byte(row, unsigned(p + 1));
        *b = row_byte(row, unsigned(p + 2));
        return;
    }
    const uint16_t p = vram[((uint32_t(y) + info->display_y) & 0x1FF) * GPU_VRAM_WIDTH +
                            ((uint32_t(x) + info->display_x) & 0x3FF)];
    if (const ColorLut *lut = screen_lut()) {
        color_lut_map555(lut, p, r, g, b);
        return;
    }
    *r = uint8_t((p & 0x1F) << 3);
    *g = uint8_t(((p >> 5) & 0x1F) << 3);
    *b = uint8_t(((p >> 10) & 0x1F) << 3);
}

}  // namespace

extern "C" {

void gpu_split_trace_reset(void) {
    split_trace_this = GpuSplitTrace{};
    split_trace_last = GpuSplitTrace{};
    split_recent_left_age = split_recent_right_age = 255;
    split_recent_display_w = split_recent_display_h = 0;
}

// Turns the display registers into a rectangle. In 15-bit mode the height is just the visible band
// and frame_top and crop_top are 0; in 24-bit mode the band is placed inside a full frame of
// frame_lines lines.
void gpu_get_display_info(GpuDisplayInfo *info) {
    if (!info) return;
    const GpuState &g = g_gpu;
    info->display_x = g.display_area_x;
    info->display_y = g.display_area_y;
    info->depth24 = g.display_depth & 1;
    info->disabled = g.display_disabled;
    info->width = display_width(g);

    const bool pal = g.video_mode == 1;
    // First and last line that count as visible: 288 lines for PAL, 240 otherwise.
    const int first = pal ? 20 : 16, last = pal ? 308 : 256;
    const int y1 = int(g.v_display_y1), y2 = int(g.v_display_y2);
    int visible, frame_top = 0, crop = 0, offset = 0, frame_lines;
    // An empty or reversed vertical range is taken as 240 lines with no offset, for PAL too.
    if (g.v_display_y1 >= g.v_display_y2) {
        visible = 240;
        frame_lines = g.vres ? 480 : 240;
    } else {
        const int top = clamp_i(y1, first, last), bottom = clamp_i(y2, first, last);
        frame_lines = (pal ? 288 : 240) * (g.vres ? 2 : 1);
        if (top >= bottom) {
            visible = 0;
        } else {
            visible = bottom - top;
            frame_top = top - first;
            crop = y1 < first ? first - y1 : 0;
            offset = (top + bottom - (pal ? 326 : 272)) / 2;
        }
    }

    if (!info->depth24) {
        int h = visible;
        if (g.vres) {
            // Doubled lines are capped at the 512 rows of VRAM; a full PAL band would otherwise
            // give 576.
            h = std::min(2 * visible, 512);
            offset *= 2;
        }
        info->height = info->frame_height = uint32_t(h);
        info->frame_top = info->crop_top = 0;
        info->screen_offset_y = uint32_t(offset);
        return;
    }
    if (g.vres) {
        visible *= 2;
        frame_top *= 2;
        crop *= 2;
        offset *= 2;
    }
    info->frame_height = uint32_t(frame_lines);
    info->frame_top = uint32_t(std::min(frame_top, frame_lines));
    // Keeps frame_top + height within frame_height, with 0 lines when the band starts at or below
    // the frame's end.
    info->height = frame_top >= frame_lines ? 0 : uint32_t(std::min(visible, frame_lines - frame_top));
    info->crop_top = uint32_t(crop);
    info->screen_offset_y = uint32_t(offset);
}

uint32_t gpu_display_width_now(void) { return display_width(g_gpu); }

int gpu_display_is_depth24(void) { return int(g_gpu.display_depth & 1); }

void gpu_display_pixel_rgb(const GpuDisplayInfo *info, int x, int y, uint8_t *r, uint8_t *g,
                           uint8_t *b) {
    pixel_rgb(info, x, y, r, g, b);
}

uint32_t gpu_display_pixel_argb(const GpuDisplayInfo *info, int x, int y) {
    uint8_t r, g, b;
    pixel_rgb(info, x, y, &r, &g, &b);
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// Writes the same colours as gpu_display_pixel_argb, but for 15-bit rows looks up the row and the
// table once instead of per pixel.
void gpu_display_row_argb(const GpuDisplayInfo *info, int y, uint32_t *out, int count) {
    if (!info || !out || count <= 0) return;
    if (info->depth24) {
        for (int x = 0; x < count; ++x) out[x] = gpu_display_pixel_argb(info, x, y);
        return;
    }
    const uint16_t *row = gpu_get_vram() + ((uint32_t(y) + info->display_y) & 0x1FF) * GPU_VRAM_WIDTH;
    const ColorLut *lut = screen_lut();
    // The row from the display's left edge, in runs that do not cross the
    // right edge of VRAM (where it wraps to column 0).
    uint32_t x = info->display_x & 0x3FF;
    for (int done = 0; done < count;) {
        // With x = 1000 and count = 320 the first run has 24 pixels and the second takes 296 from
        // column 0.
        const int run = std::min(count - done, int(GPU_VRAM_WIDTH - x));
        const uint16_t *src = row + x;
        uint32_t *dst = out + done;
        if (lut) {
            for (int i = 0; i < run; ++i) {
                uint8_t r, g, b;
                color_lut_map555(lut, src[i], &r, &g, &b);
                dst[i] = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
            }
        } else {
            // The raw model: each 5-bit channel shifted to the top of its byte.
            for (int i = 0; i < run; ++i) {
                const uint32_t p = src[i];
                // Red moves from bits 0-4 to 19-23, green from 5-9 to 11-15 and blue from 10-14 to
                // 3-7, so 0x7FFF becomes 0xFFF8F8F8.
                dst[i] = 0xFF000000u | (p & 0x1Fu) << 19 | (p & 0x3E0u) << 6 | (p & 0x7C00u) >> 7;
            }
        }
        done += run;
        x = 0;
    }
}

// Writes three bytes per pixel in R, G, B order and returns the pixel count. Each row needs 3 *
// width bytes at out + y * stride_bytes; bytes beyond that are left untouched.
int gpu_display_read_rgb888(const GpuDisplayInfo *info, uint8_t *out, int stride_bytes) {
    if (!info || !out) return 0;
    const int w = int(info->width), h = int(info->height);
    for (int y = 0; y < h; ++y) {
        uint8_t *row = out + size_t(y) * size_t(stride_bytes);
        for (int x = 0; x < w; ++x) pixel_rgb(info, x, y, &row[3 * x], &row[3 * x + 1], &row[3 * x + 2]);
    }
    return w * h;
}

// Kinds of 4 and up count as 0. The table is not rebuilt here but at the next screen_lut() call.
void gpu_set_screen_kind(unsigned kind) {
    const int k = kind >= 4 ? 0 : int(kind);
    if (k == s_screen_kind_cfg) return;
    s_screen_kind_cfg = k;
    s_screen_lut_init = 0;
}

// Cuts a run of 24-bit pixels starting at 16-bit column x to those whose three bytes lie before
// the upload's right edge. With the edge at 480 and x = 0 there are 960 bytes, so at most 320
// pixels. Outside 24-bit mode count comes back unchanged.
unsigned gpu_depth24_rgb_limit(unsigned x, unsigned count) {
    const GpuState &g = g_gpu;
    if (!(g.display_depth & 1) || count == 0) return count;
    x &= 0x3FF;
    if (x >= g.s_d24_upload_x1) return 0;
    const unsigned bytes = 2 * (g.s_d24_upload_x1 - x);
    if (bytes <= 2) return 0;
    return std::min(count, bytes / 3);
}

void gpu_depth24_upload_span_reset(void) { g_gpu.s_d24_upload_x1 = 0; }

// Returns 1 and uses up one step while a hold is pending, so a hold of 3 answers 1 three times,
// then 0.
int gpu_depth24_present_hold_tick(void) {
    if (g_gpu.s_d24_present_hold > 0) {
        --g_gpu.s_d24_present_hold;
        return 1;
    }
    return 0;
}

void gpu_depth24_on_savestate_loaded(void) { g_gpu.s_d24_present_hold = 0; }

void gpu_depth24_present_row(const GpuDisplayInfo *info, unsigned row, uint32_t *out,
                             unsigned count) {
    if (!info || !out) return;
    const unsigned x0 = info->display_x & 0x3FF;
    // Pixel i needs byte 3 * i + 2 * x0 + 2 to be at most 2047. From x0 = 0 that allows 682
    // pixels. Column 1023 is handled apart because 2045 - 2046 would wrap in unsigned arithmetic;
    // the rest of the row is filled with opaque black.
    unsigned n = x0 == 1023 ? 0 : std::min(count, (2045 - 2 * x0) / 3 + 1);
    const uint16_t *src = gpu_get_vram() + ((info->display_y + row) & 0x1FF) * GPU_VRAM_WIDTH;
    for (unsigned i = 0; i < n; ++i) {
        const unsigned p = 3 * i + 2 * x0;
        out[i] = 0xFF000000u | uint32_t(row_byte(src, p)) << 16 |
                 uint32_t(row_byte(src, p + 1)) << 8 | row_byte(src, p + 2);
    }
    for (unsigned i = n; i < count; ++i) out[i] = 0xFF000000u;
}

}  // extern "C"
