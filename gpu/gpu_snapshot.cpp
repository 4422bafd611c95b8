// The GPU's register record: one fixed 288-byte little-endian layout shared
// by the machine snapshot, the state digests, the render-pass checkpoint and
// its hash, and the co-simulation dump. The field order is written once, in
// visit_record, and every pass (count, write, read, dump) walks it.
#include <cinttypes>
#include <type_traits>
#include <cstdio>
#include <cstring>

#include "core/psx_video_timing.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_widescreen.h"

namespace {

// A cursor over a byte buffer; with no buffer it only counts. A field that
// does not fit fails the whole pass.
struct Cursor {
    uint8_t *out = nullptr;
    const uint8_t *in = nullptr;
    uint32_t size = 0;   // buffer length (unused when counting)
    uint32_t count = 0;  // bytes passed so far
    bool ok = true;

    bool room(uint32_t n) {
        if ((out || in) && count + n > size) ok = false;
        return ok;
    }
    template <class T>
    void field(const char *, T &value) {
        constexpr uint32_t n = sizeof(T);
        if (!room(n)) return;
        if (out) {
            uint64_t v = uint64_t(value);
            for (uint32_t i = 0; i < n; ++i) out[count + i] = uint8_t(v >> (8 * i));
        } else if (in) {
            uint64_t v = 0;
            for (uint32_t i = 0; i < n; ++i) v |= uint64_t(in[count + i]) << (8 * i);
            value = T(v);
        }
        count += n;
    }
    void words(const char *name, uint32_t *w, int n) {
        for (int i = 0; i < n; ++i) field(name, w[i]);
    }
};

// Text form for the co-simulation dump: " name value" pieces appended while
// they fit.
struct Dumper {
    char *buf;
    int size;
    int used = 0;
    bool full = false;

    void piece(const char *text) {
        if (full) return;
        const int n = int(std::strlen(text));
        if (used + n >= size) {
            full = true;
            return;
        }
        std::memcpy(buf + used, text, size_t(n) + 1);
        used += n;
    }
    template <class T>
    void field(const char *name, T &value) {
        char text[96];
        std::snprintf(text, sizeof text, " %s %llx", name,
                      static_cast<unsigned long long>(std::make_unsigned_t<T>(value)));
        piece(text);
    }
    void words(const char *name, uint32_t *w, int n) {
        for (int i = 0; i < n; ++i) {
            char text[96];
            std::snprintf(text, sizeof text, " %s%d %08x", name, i, w[i]);
            piece(text);
        }
    }
};

template <class V>
void visit_record(V &v, GpuState &s) {
    v.field("texpage_x", s.texpage_x);
    v.field("texpage_y", s.texpage_y);
    v.field("semi_transparency", s.semi_transparency);
    v.field("texpage_colors", s.texpage_colors);
    v.field("dither_enabled", s.dither_enabled);
    v.field("draw_to_display", s.draw_to_display);
    v.field("texture_disable", s.texture_disable);
    v.field("texture_window_value", s.texture_window_value);
    v.field("set_mask_bit", s.set_mask_bit);
    v.field("check_mask_bit", s.check_mask_bit);
    v.field("interlace_field", s.interlace_field);
    v.field("reverse_flag", s.reverse_flag);
    v.field("draw_area_left", s.draw_area_left);
    v.field("draw_area_top", s.draw_area_top);
    v.field("draw_area_right", s.draw_area_right);
    v.field("draw_area_bottom", s.draw_area_bottom);
    v.field("draw_offset_x", s.draw_offset_x);
    v.field("draw_offset_y", s.draw_offset_y);
    v.field("hres1", s.hres1);
    v.field("hres2", s.hres2);
    v.field("vres", s.vres);
    v.field("video_mode", s.video_mode);
    v.field("display_depth", s.display_depth);
    v.field("vertical_interlace", s.vertical_interlace);
    v.field("display_disabled", s.display_disabled);
    v.field("irq1_flag", s.irq1_flag);
    v.field("dma_direction", s.dma_direction);
    v.field("lcf", s.lcf);
    v.field("display_area_x", s.display_area_x);
    v.field("display_area_y", s.display_area_y);
    v.field("h_display_x1", s.h_display_x1);
    v.field("h_display_x2", s.h_display_x2);
    v.field("v_display_y1", s.v_display_y1);
    v.field("v_display_y2", s.v_display_y2);
    v.field("gpuread_latch", s.gpuread_latch);
    v.field("gp0_state", s.gp0_state);
    v.words("gp0_cmd_buf", s.gp0_cmd_buf, 16);
    v.field("gp0_words_collected", s.gp0_words_collected);
    v.field("gp0_words_needed", s.gp0_words_needed);
    v.field("gp0_next_source_addr", s.gp0_next_source_addr);
    v.field("gp0_cmd_source_addr", s.gp0_cmd_source_addr);
    v.field("polyline_color", s.polyline_color);
    v.field("polyline_prev_x", s.polyline_prev_x);
    v.field("polyline_prev_y", s.polyline_prev_y);
    v.field("polyline_prev_c", s.polyline_prev_c);
    v.field("polyline_semi_trans", s.polyline_semi_trans);
    v.field("polyline_has_prev", s.polyline_has_prev);
    v.field("vram_write_x", s.vram_write_x);
    v.field("vram_write_y", s.vram_write_y);
    v.field("vram_write_w", s.vram_write_w);
    v.field("vram_write_h", s.vram_write_h);
    v.field("vram_write_col", s.vram_write_col);
    v.field("vram_write_row", s.vram_write_row);
    v.field("vram_write_remaining", s.vram_write_remaining);
    v.field("vram_read_active", s.vram_read_active);
    v.field("vram_read_x", s.vram_read_x);
    v.field("vram_read_y", s.vram_read_y);
    v.field("vram_read_w", s.vram_read_w);
    v.field("vram_read_h", s.vram_read_h);
    v.field("vram_read_col", s.vram_read_col);
    v.field("vram_read_row", s.vram_read_row);
    v.field("s_d24_upload_x1", s.s_d24_upload_x1);
    v.field("s_d24_present_hold", s.s_d24_present_hold);
    v.field("s_d24_prev_disp_h", s.s_d24_prev_disp_h);
}

uint32_t record_bytes() {
    Cursor c;
    GpuState scratch = g_gpu;
    visit_record(c, scratch);
    return c.count;
}

bool write_record(uint8_t *out, uint32_t size) {
    Cursor c;
    c.out = out;
    c.size = size;
    GpuState copy = g_gpu;
    visit_record(c, copy);
    return c.ok;
}

bool parse_record(const uint8_t *data, uint32_t size, GpuState *into) {
    Cursor c;
    c.in = data;
    c.size = size;
    visit_record(c, *into);
    return c.ok && c.count == size;
}

// The limits the state machine relies on; a record outside them is refused.
bool record_valid(const GpuState &s) {
    auto flag = [](uint32_t v) { return v <= 1; };
    if (s.texpage_x > 15 || !flag(s.texpage_y) || s.semi_transparency > 3 || s.texpage_colors > 3)
        return false;
    if (!flag(s.dither_enabled) || !flag(s.draw_to_display) || !flag(s.texture_disable) ||
        !flag(s.set_mask_bit) || !flag(s.check_mask_bit) || !flag(s.interlace_field) ||
        !flag(s.reverse_flag))
        return false;
    if (s.texture_window_value > 0xFFFFF) return false;
    if (s.draw_area_left > 1023 || s.draw_area_top > 1023 || s.draw_area_right > 1023 ||
        s.draw_area_bottom > 1023)
        return false;
    if (s.draw_offset_x < -1024 || s.draw_offset_x > 1023 || s.draw_offset_y < -1024 ||
        s.draw_offset_y > 1023)
        return false;
    if (s.hres1 > 3 || !flag(s.hres2) || !flag(s.vres) || !flag(s.video_mode) ||
        !flag(s.display_depth) || !flag(s.vertical_interlace) || !flag(s.display_disabled) ||
        !flag(s.irq1_flag) || s.dma_direction > 3 || !flag(s.lcf))
        return false;
    if (s.display_area_x > 1023 || s.display_area_y > 511 || s.h_display_x1 > 0xFFF ||
        s.h_display_x2 > 0xFFF || s.v_display_y1 > 0x3FF || s.v_display_y2 > 0x3FF)
        return false;

    if (s.gp0_state > GP0_POLYLINE_SHADED) return false;
    if (s.gp0_words_collected < 0 || s.gp0_words_collected > 16 || s.gp0_words_needed < 0 ||
        s.gp0_words_needed > 16)
        return false;
    if (s.gp0_state == GP0_COLLECTING &&
        (s.gp0_words_collected < 1 || s.gp0_words_collected >= s.gp0_words_needed))
        return false;

    if (s.polyline_color > 0x7FFF || s.polyline_prev_c > 0x7FFF || !flag(s.polyline_semi_trans) ||
        s.polyline_has_prev < 0 || s.polyline_has_prev > 3)
        return false;
    // Vertices with the draw offset applied (x may carry 16 bits).
    if (s.polyline_prev_x < -0x10000 || s.polyline_prev_x > 0x10000 ||
        s.polyline_prev_y < -0x10000 || s.polyline_prev_y > 0x10000)
        return false;

    if (s.vram_write_x > 1023 || s.vram_write_y > 511 || s.vram_write_w > 1024 ||
        s.vram_write_h > 512 || s.vram_write_col > s.vram_write_w ||
        s.vram_write_row > s.vram_write_h)
        return false;
    if (s.gp0_state == GP0_UPLOAD) {
        const uint32_t words = (uint32_t(s.vram_write_w) * s.vram_write_h + 1) / 2;
        if (s.vram_write_w == 0 || s.vram_write_h == 0 || s.vram_write_col >= s.vram_write_w ||
            s.vram_write_row >= s.vram_write_h || s.vram_write_remaining == 0 ||
            s.vram_write_remaining > words)
            return false;
    }
    if (!flag(s.vram_read_active) || s.vram_read_x > 1023 || s.vram_read_y > 511 ||
        s.vram_read_w > 1024 || s.vram_read_h > 512 || s.vram_read_col > s.vram_read_w ||
        s.vram_read_row > s.vram_read_h)
        return false;
    if (s.vram_read_active && (s.vram_read_w == 0 || s.vram_read_h == 0 ||
                               s.vram_read_col >= s.vram_read_w || s.vram_read_row >= s.vram_read_h))
        return false;

    if (s.s_d24_upload_x1 > 1024 || s.s_d24_present_hold < 0 || s.s_d24_present_hold > 3 ||
        s.s_d24_prev_disp_h > 0x3FF)
        return false;
    return true;
}

// The backend's drawing state that follows the registers: the draw area,
// offset, mask bits and texture window (and, for a polyline in progress,
// its semi-transparency), then the native-wide target.
void resend_backend_state() {
    const GpuState &g = g_gpu;
    gr_set_texture_window(g.texture_window_value);
    gr_set_draw_area(int(g.draw_area_left), int(g.draw_area_top), int(g.draw_area_right),
                     int(g.draw_area_bottom));
    gr_set_draw_offset(g.draw_offset_x, g.draw_offset_y);
    gr_set_mask_bits(int(g.set_mask_bit), int(g.check_mask_bit));
    if (g.gp0_state == GP0_POLYLINE_MONO || g.gp0_state == GP0_POLYLINE_SHADED)
        gr_set_semi_transparency(int(g.polyline_semi_trans), int(g.semi_transparency));
    ws_nw_sync_target();
}

// Render-pass checkpoint.
uint8_t s_pass_regs[512];
uint32_t s_pass_regs_len = 0;
uint32_t s_pass_poll_count = 0;
int32_t s_pass_doff_min = 0, s_pass_doff_max = 0, s_pass_doff_cnt = 0;
GpuSplitTrace s_pass_split_this = {};

constexpr uint64_t kHashBasis = 0x14650FB0739D0383ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

}  // namespace

extern "C" {

uint32_t gpu_snapshot_bytes(void) { return record_bytes(); }

void gpu_snapshot_write(uint8_t *out) {
    if (out) write_record(out, record_bytes());
}

int gpu_snapshot_read(const uint8_t *data, uint32_t len) {
    if (!data || len != record_bytes()) return 0;
    GpuState parsed = g_gpu;  // fields outside the record keep their values
    if (!parse_record(data, len, &parsed) || !record_valid(parsed)) return 0;
    g_gpu = parsed;
    psx_video_timing_set_pal(int(g_gpu.video_mode));
    ws_scene_reset();
    ws_tags_clear();
    // The backend keeps its own copy of the drawing state: a restore that
    // did not re-send it would draw with the state from before the load.
    resend_backend_state();
    return 1;
}

uint32_t gpu_cosim_snapshot_bytes(void) { return record_bytes(); }

void gpu_cosim_snapshot_write(uint8_t *out) { gpu_snapshot_write(out); }

void gpu_cosim_dump(char *buf, int size) {
    if (!buf || size <= 0) return;
    buf[0] = 0;
    Dumper d{buf, size};
    GpuState copy = g_gpu;
    visit_record(d, copy);
    d.piece("\n");
}

int gpu_pass_checkpoint_save(void) {
    const uint32_t n = record_bytes();
    if (n > sizeof s_pass_regs) return 0;
    if (!write_record(s_pass_regs, n)) return 0;
    s_pass_regs_len = n;
    s_pass_poll_count = gpustat_poll_count;
    s_pass_doff_min = g_doff_min_this;
    s_pass_doff_max = g_doff_max_this;
    s_pass_doff_cnt = g_doff_cnt_this;
    s_pass_split_this = split_trace_this;
    return 1;
}

void gpu_pass_checkpoint_restore(void) {
    if (!s_pass_regs_len) return;
    GpuState parsed = g_gpu;
    if (parse_record(s_pass_regs, s_pass_regs_len, &parsed)) g_gpu = parsed;
    gpustat_poll_count = s_pass_poll_count;
    g_doff_min_this = s_pass_doff_min;
    g_doff_max_this = s_pass_doff_max;
    g_doff_cnt_this = s_pass_doff_cnt;
    split_trace_this = s_pass_split_this;
    resend_backend_state();
    s_pass_regs_len = 0;
}

uint64_t gpu_pass_state_hash(void) {
    uint8_t buf[512];
    const uint32_t n = record_bytes();
    if (n > sizeof buf || !write_record(buf, n)) return 0;
    uint64_t h = kHashBasis;
    for (uint32_t i = 0; i < n; ++i) h = (h ^ buf[i]) * kFnvPrime;
    return (h ^ gpustat_poll_count) * kFnvPrime;
}

}  // extern "C"
