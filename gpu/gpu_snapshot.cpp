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

// The reason of the last refusal, formatted here; null after a restore.
char s_refusal_text[160];
const char *s_refusal = nullptr;

template <class... Args>
const char *say(const char *format, Args... args) {
    std::snprintf(s_refusal_text, sizeof s_refusal_text, format, args...);
    return s_refusal_text;
}

struct Limit {
    const char *name;
    uint32_t value, max;
};

// The first field above its maximum, as a reason; null when all fit.
template <size_t N>
const char *over_limit(const Limit (&limits)[N]) {
    for (const Limit &l : limits)
        if (l.value > l.max) return say("%s is %u, above %u", l.name, l.value, l.max);
    return nullptr;
}

// What a command byte that is never collected is, for a reason.
const char *uncollected_kind(int n) {
    return n == 1 ? "a one-word command" : n < 0 ? "a polyline" : "which is no command";
}

// The limits the state machine relies on and the states it can reach, as
// the reason for refusing a record, or null when the record is one the GPU
// could hold.
//
// While a command is being collected, the words expected are those of its
// command byte: a record expecting more or fewer would run the executor on
// a half-filled buffer or take the command's last words as new commands.
//
// During an upload every data word moves two pixels, so the cursor (row *
// w + col pixels in) stands on an even pixel and the words still expected
// follow from the rectangle and the cursor:
//     vram_write_remaining = (w * h - (row * w + col) + 1) / 2
// The field is kept in the record but carries nothing the others do not;
// a record where it disagrees would end the upload early (the rest of the
// data read as commands) and is refused. Outside an upload it is 0.
const char *record_problem(const GpuState &s) {
    const Limit environment[] = {
        {"texpage_x", s.texpage_x, 15},
        {"texpage_y", s.texpage_y, 1},
        {"semi_transparency", s.semi_transparency, 3},
        {"texpage_colors", s.texpage_colors, 3},
        {"dither_enabled", s.dither_enabled, 1},
        {"draw_to_display", s.draw_to_display, 1},
        {"texture_disable", s.texture_disable, 1},
        {"set_mask_bit", s.set_mask_bit, 1},
        {"check_mask_bit", s.check_mask_bit, 1},
        {"interlace_field", s.interlace_field, 1},
        {"reverse_flag", s.reverse_flag, 1},
        {"texture_window_value", s.texture_window_value, 0xFFFFF},
        {"draw_area_left", s.draw_area_left, 1023},
        {"draw_area_top", s.draw_area_top, 1023},
        {"draw_area_right", s.draw_area_right, 1023},
        {"draw_area_bottom", s.draw_area_bottom, 1023},
    };
    if (const char *why = over_limit(environment)) return why;
    if (s.draw_offset_x < -1024 || s.draw_offset_x > 1023 || s.draw_offset_y < -1024 ||
        s.draw_offset_y > 1023)
        return say("the draw offset (%d, %d) lies outside -1024..1023", int(s.draw_offset_x),
                   int(s.draw_offset_y));

    const Limit display[] = {
        {"hres1", s.hres1, 3},
        {"hres2", s.hres2, 1},
        {"vres", s.vres, 1},
        {"video_mode", s.video_mode, 1},
        {"display_depth", s.display_depth, 1},
        {"vertical_interlace", s.vertical_interlace, 1},
        {"display_disabled", s.display_disabled, 1},
        {"irq1_flag", s.irq1_flag, 1},
        {"dma_direction", s.dma_direction, 3},
        {"lcf", s.lcf, 1},
        {"display_area_x", s.display_area_x, 1023},
        {"display_area_y", s.display_area_y, 511},
        {"h_display_x1", s.h_display_x1, 0xFFF},
        {"h_display_x2", s.h_display_x2, 0xFFF},
        {"v_display_y1", s.v_display_y1, 0x3FF},
        {"v_display_y2", s.v_display_y2, 0x3FF},
    };
    if (const char *why = over_limit(display)) return why;

    if (s.gp0_state > GP0_POLYLINE_SHADED) return say("gp0_state is %u, above 4", s.gp0_state);
    if (s.gp0_words_collected < 0 || s.gp0_words_collected > 16 || s.gp0_words_needed < 0 ||
        s.gp0_words_needed > 16)
        return say("the GP0 word counts (%d collected, %d needed) lie outside 0-16",
                   int(s.gp0_words_collected), int(s.gp0_words_needed));
    if (s.gp0_state == GP0_COLLECTING) {
        const unsigned op = s.gp0_cmd_buf[0] >> 24;
        const int n = gp0_command_word_count(uint8_t(op));
        if (n < 2)
            return say("collecting the words of command %02Xh, %s", op, uncollected_kind(n));
        if (s.gp0_words_needed != n)
            return say("collecting %d words for command %02Xh, which takes %d",
                       int(s.gp0_words_needed), op, n);
        if (s.gp0_words_collected < 1 || s.gp0_words_collected >= s.gp0_words_needed)
            return say("collecting with %d of %d words already in", int(s.gp0_words_collected),
                       int(s.gp0_words_needed));
    }

    if (s.polyline_color > 0x7FFF || s.polyline_prev_c > 0x7FFF)
        return "a polyline colour has bit 15 set";
    if (s.polyline_semi_trans > 1)
        return say("polyline_semi_trans is %u, above 1", s.polyline_semi_trans);
    if (s.polyline_has_prev < 0 || s.polyline_has_prev > 3)
        return say("polyline_has_prev is %d, outside 0-3", int(s.polyline_has_prev));
    // Vertices with the draw offset applied (x may carry 16 bits).
    if (s.polyline_prev_x < -0x10000 || s.polyline_prev_x > 0x10000 ||
        s.polyline_prev_y < -0x10000 || s.polyline_prev_y > 0x10000)
        return say("the previous polyline vertex (%d, %d) lies outside -65536..65536",
                   int(s.polyline_prev_x), int(s.polyline_prev_y));

    const Limit upload[] = {
        {"vram_write_x", s.vram_write_x, 1023},
        {"vram_write_y", s.vram_write_y, 511},
        {"vram_write_w", s.vram_write_w, 1024},
        {"vram_write_h", s.vram_write_h, 512},
        {"vram_write_col", s.vram_write_col, s.vram_write_w},
        {"vram_write_row", s.vram_write_row, s.vram_write_h},
    };
    if (const char *why = over_limit(upload)) return why;
    if (s.gp0_state == GP0_UPLOAD) {
        const uint32_t w = s.vram_write_w, h = s.vram_write_h;
        if (w == 0 || h == 0) return say("an upload of an empty %ux%u rectangle", w, h);
        if (s.vram_write_col >= w || s.vram_write_row >= h)
            return say("the upload cursor (%u, %u) lies outside its %ux%u rectangle",
                       unsigned(s.vram_write_col), unsigned(s.vram_write_row), w, h);
        const uint32_t done = uint32_t(s.vram_write_row) * w + s.vram_write_col;
        if (done & 1u)
            return say("the upload cursor (%u, %u) stands between the two pixels of a data word",
                       unsigned(s.vram_write_col), unsigned(s.vram_write_row));
        const uint32_t words = (w * h - done + 1) / 2;
        if (s.vram_write_remaining != words)
            return say("the upload expects %u more words where its rectangle and cursor leave %u",
                       s.vram_write_remaining, words);
    } else if (s.vram_write_remaining != 0) {
        return say("%u upload words are expected with no upload running", s.vram_write_remaining);
    }

    const Limit read[] = {
        {"vram_read_active", s.vram_read_active, 1},
        {"vram_read_x", s.vram_read_x, 1023},
        {"vram_read_y", s.vram_read_y, 511},
        {"vram_read_w", s.vram_read_w, 1024},
        {"vram_read_h", s.vram_read_h, 512},
        {"vram_read_col", s.vram_read_col, s.vram_read_w},
        {"vram_read_row", s.vram_read_row, s.vram_read_h},
    };
    if (const char *why = over_limit(read)) return why;
    if (s.vram_read_active &&
        (s.vram_read_w == 0 || s.vram_read_h == 0 || s.vram_read_col >= s.vram_read_w ||
         s.vram_read_row >= s.vram_read_h))
        return say("an active VRAM read with its cursor (%u, %u) outside its %ux%u rectangle",
                   unsigned(s.vram_read_col), unsigned(s.vram_read_row), unsigned(s.vram_read_w),
                   unsigned(s.vram_read_h));

    if (s.s_d24_upload_x1 > 1024)
        return say("s_d24_upload_x1 is %u, above 1024", s.s_d24_upload_x1);
    if (s.s_d24_present_hold < 0 || s.s_d24_present_hold > 3)
        return say("s_d24_present_hold is %d, outside 0-3", int(s.s_d24_present_hold));
    if (s.s_d24_prev_disp_h > 0x3FF)
        return say("s_d24_prev_disp_h is %u, above 1023", s.s_d24_prev_disp_h);
    return nullptr;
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
    if (!data) {
        s_refusal = "no record was given";
        return 0;
    }
    if (len != record_bytes()) {
        s_refusal = say("the record is %u bytes, not %u", len, record_bytes());
        return 0;
    }
    GpuState parsed = g_gpu;  // fields outside the record keep their values
    if (!parse_record(data, len, &parsed)) {
        s_refusal = "the record could not be parsed";
        return 0;
    }
    if (const char *why = record_problem(parsed)) {
        s_refusal = why;
        return 0;
    }
    s_refusal = nullptr;
    g_gpu = parsed;
    psx_video_timing_set_pal(int(g_gpu.video_mode));
    ws_scene_reset();
    ws_tags_clear();
    // The backend keeps its own copy of the drawing state: a restore that
    // did not re-send it would draw with the state from before the load.
    resend_backend_state();
    return 1;
}

const char *gpu_snapshot_refusal(void) { return s_refusal; }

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
