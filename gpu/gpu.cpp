// The GPU as the guest's two ports see it: GP0 words collected into
// commands, CPU-to-VRAM uploads, polylines, VRAM-to-CPU reads, GP1 display
// control, GPUSTAT, GPUREAD and the reset. Complete commands go to
// gp0_execute_command (gpu_gp0.cpp); drawing happens in the backend.
#include "gpu/gpu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "core/psx_video_timing.h"
#include "gpu/gpu_neighbours.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_vram_dirty.h"
#include "gpu/gpu_widescreen.h"

// Turns the words written to the two GPU ports into commands, VRAM data and display settings, and
// answers the guest's reads. gpu_write_gp0 routes each word by gp0_state: an idle port takes a
// command word, and the other states gather arguments, upload pixels or polyline vertices until
// the command ends and the port is idle again. gpu_write_gp1 acts at once and can abandon whatever
// GP0 was doing. Both ports, the status word and the reset share g_gpu, while the pixels live in
// vram; gpu_init must run before the guest's first access.
GpuState g_gpu = [] {
    GpuState s{};
    // One below the first rank: the first empty list node wraps it to 0.
    s.gp0_ot_rank = 0xFFFF;
    return s;
}();

// Status reads since the last reset or the last thousandth read; gpu_peek_gpustat does not add to
// it.
uint32_t gpustat_poll_count = 0;
uint64_t g_pollhack_vblank_count = 0;

namespace {

alignas(64) uint16_t vram[GPU_VRAM_WIDTH * GPU_VRAM_HEIGHT];
// A finished upload rectangle on its way to the backend (never allocated).
alignas(64) uint16_t vram_write_pixels[GPU_VRAM_WIDTH * GPU_VRAM_HEIGHT];

// Held outside g_gpu because gpu_reset_state returns the video mode to NTSC; gpu_init reads it
// back afterwards.
int s_power_on_video_mode = 0;
int s_pollhack = -1;  // PSX_POLLHACK_VBLANK, -1 = not read

// Words per command byte, the command word included: -1 polyline, 0 none.
constexpr int8_t kWordCount[256] = {
#define R4(n) n, n, n, n
#define R8(n) R4(n), R4(n)
#define R16(n) R8(n), R8(n)
#define R32(n) R16(n), R16(n)
    // 00h-1Fh: 00h, 01h one word, 02h fill three, the rest one word
    1, 1, 3, 1, R4(1), R8(1), R16(1),
    // 20h-3Fh polygons
    R4(4), R4(7), R4(5), R4(9), R4(6), R4(9), R4(8), R4(12),
    // 40h-5Fh lines: 40h-47h, 48h-4Fh polyline, 50h-57h, 58h-5Fh polyline
    R8(3), R8(-1), R8(4), R8(-1),
    // 60h-7Fh rectangles: variable, dot, 8x8, 16x16, each plain then textured
    R4(3), R4(4), R4(2), R4(3), R4(2), R4(3), R4(2), R4(3),
    // 80h-9Fh copy, A0h-BFh CPU to VRAM, C0h-DFh VRAM to CPU
    R32(4), R32(3), R32(3),
    // E0h-EFh environment, F0h-FEh none, FFh one word
    R16(1), R8(0), R4(0), 0, 0, 0, 1,
#undef R32
#undef R16
#undef R8
#undef R4
};
static_assert(sizeof kWordCount == 256, "one count per command byte");

// Does not return, so callers need no recovery path; cold and noinline keep the message formatting
// out of the path every command word takes.
[[noreturn]] __attribute__((noinline, cold)) void gp0_unknown(uint32_t word) {
    char reason[96];
    std::snprintf(reason, sizeof reason, "GPU GP0 unknown command 0x%02X (word 0x%08X)", word >> 24,
                  word);
    std::fprintf(stderr, "FATAL: %s\n", reason);
    psx_fatal_halt(reason);
}

// index is already cut to six bits, so a command byte of 49h is reported as 0x09; the full word in
// the message shows the original byte.
[[noreturn]] __attribute__((noinline, cold)) void gp1_unknown(uint32_t index, uint32_t word) {
    char reason[96];
    std::snprintf(reason, sizeof reason, "GPU GP1 unknown command 0x%02X (word 0x%08X)", index,
                  word);
    std::fprintf(stderr, "FATAL: %s\n", reason);
    psx_fatal_halt(reason);
}

// Starts a command from its first word. The word count decides the path: 0 halts, -1 opens a
// polyline of open length, 1 executes at once, and more than 1 waits for arguments in
// gpu_write_gp0.
void accept_command_word(uint32_t word) {
    GpuState &g = g_gpu;
    const unsigned op = word >> 24;
    const int n = kWordCount[op];
    if (n == 0) gp0_unknown(word);
    if (n < 0) {
        // Polyline start; its source address is not recorded.
        g.polyline_has_prev = 0;
        g.polyline_semi_trans = (word >> 25) & 1;
        g.polyline_color = g.polyline_prev_c = gp0_color15(word);
        // A polyline returns before gp0_execute_command, so its blend mode and draw counters are
        // dealt with here.
        gr_set_semi_transparency(int(g.polyline_semi_trans), int(g.semi_transparency));
        ++gp0_draw_count;
        ++gp0_opcode_count[op];
        gp0_vertex_mode_begin();
        // Bit 28 separates the two polyline groups: 48h has it clear (one colour), 58h has it set
        // (a colour per vertex).
        g.gp0_state = (word & 0x10000000u) ? GP0_POLYLINE_SHADED : GP0_POLYLINE_MONO;
        return;
    }
    g.gp0_cmd_buf[0] = word;
    // Taken now, because the address set for each argument word overwrites gp0_next_source_addr.
    g.gp0_cmd_source_addr = g.gp0_next_source_addr;
    if (n == 1) {
        g.gp0_words_collected = g.gp0_words_needed = 1;
        gp0_execute_command();
        return;
    }
    g.gp0_state = GP0_COLLECTING;
    g.gp0_words_collected = 1;
    g.gp0_words_needed = n;
}

// Two pixels of upload data, the low half first. The pixels go into vram
// directly; the backend sees the rectangle at commit.
void upload_word(uint32_t word) {
    GpuState &g = g_gpu;
    gpu_a0_history_note_word(word);
    const uint16_t mask_or = g.set_mask_bit ? 0x8000 : 0;
    const bool check = g.check_mask_bit != 0;
    for (int half = 0; half < 2; ++half) {
        // The rectangle wraps at the VRAM edges: start column 1020 plus cursor 6 lands in column
        // 2.
        const uint32_t x = (g.vram_write_x + g.vram_write_col) & 0x3FFu;
        const uint32_t y = (g.vram_write_y + g.vram_write_row) & 0x1FFu;
        // The old pixel is asked of the backend, since with a hardware backend vram is only the
        // CPU-side image. A protected pixel is skipped but still moves the cursor.
        if (!(check && (gr_vram_read(int(x), int(y)) & 0x8000))) {
            vram[y * GPU_VRAM_WIDTH + x] = uint16_t((half ? word >> 16 : word) | mask_or);
            if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(y);
        }
        if (++g.vram_write_col == g.vram_write_w) {
            g.vram_write_col = 0;
            if (++g.vram_write_row == g.vram_write_h) {
                // The return is needed: the commit has set the port idle and zeroed the remaining
                // count, which the decrement below would take past 0. A 3x1 rectangle ends here on
                // the low half of its second word.
                gp0_commit_cpu_to_vram();  // a high half after the end is discarded
                return;
            }
        }
    }
    if (--g.vram_write_remaining == 0) gp0_commit_cpu_to_vram();
}

// Only the top four bits of each half count, so 0x55555555 and 0x50005000 both end a polyline.
inline bool polyline_terminator(uint32_t word) { return (word & 0xF000F000u) == 0x50005000u; }

// A segment wider than 1023 or taller than 511 pixels is dropped whole, not clipped.
inline bool segment_fits(int x0, int y0, int x1, int y1) {
    return std::abs(x1 - x0) <= 1023 && std::abs(y1 - y0) <= 511;
}

// The drawing offset is added here, so stored previous vertices already include it and must not
// get it again.
void polyline_vertex(uint32_t word, int *x, int *y) {
    parse_vertex(word, x, y);
    *x += g_gpu.draw_offset_x;
    *y += g_gpu.draw_offset_y;
}

// Here polyline_has_prev counts vertices and stops at 2. The terminator is recognised only from 2
// on, so the first two words are taken as vertices whatever their bits.
void mono_polyline_word(uint32_t word) {
    GpuState &g = g_gpu;
    if (g.polyline_has_prev > 1 && polyline_terminator(word)) {
        g.gp0_state = GP0_IDLE;
        return;
    }
    int x, y;
    polyline_vertex(word, &x, &y);
    if (g.polyline_has_prev > 0 && segment_fits(g.polyline_prev_x, g.polyline_prev_y, x, y))
        gr_draw_line(g.polyline_prev_x, g.polyline_prev_y, x, y, g.polyline_color);
    // Also done when the segment was too long to draw, so the next one starts from this vertex.
    g.polyline_prev_x = x;
    g.polyline_prev_y = y;
    if (g.polyline_has_prev < 2) ++g.polyline_has_prev;
}

// Here polyline_has_prev is a step, not a count: 0 expects the first vertex, 1 a colour, 2 a
// vertex, 3 a colour or the terminator. After the first vertex the steps run 1, 2, 3, 2, 3 until
// the terminator arrives in step 3.
void shaded_polyline_word(uint32_t word) {
    GpuState &g = g_gpu;
    switch (g.polyline_has_prev) {
    case 0:  // the first vertex (its colour came with the command word)
        polyline_vertex(word, &g.polyline_prev_x, &g.polyline_prev_y);
        g.polyline_prev_c = g.polyline_color;
        g.polyline_has_prev = 1;
        break;
    case 1:
    case 3:  // a colour, or from the second segment on the terminator
        if (g.polyline_has_prev == 3 && polyline_terminator(word)) {
            g.gp0_state = GP0_IDLE;
            return;
        }
        g.polyline_color = gp0_color15(word);
        g.polyline_has_prev = 2;
        break;
    default: {  // a vertex
        int x, y;
        polyline_vertex(word, &x, &y);
        if (segment_fits(g.polyline_prev_x, g.polyline_prev_y, x, y))
            gr_draw_shaded_line(g.polyline_prev_x, g.polyline_prev_y, g.polyline_prev_c, x, y,
                                g.polyline_color);
        g.polyline_prev_x = x;
        g.polyline_prev_y = y;
        // The end colour becomes the start colour of the next segment, so shading is continuous
        // across the joint.
        g.polyline_prev_c = g.polyline_color;
        g.polyline_has_prev = 3;
        break;
    }
    }
}

// Remembers the last four distinct display columns, dropping the oldest when a fifth arrives. A
// column already listed keeps its place.
void note_fb_base(uint32_t x) {
    GpuState &g = g_gpu;
    if (gpu_fb_base_known(x)) return;
    if (g.ws_fb_n == 4) {
        std::memmove(g.ws_fb_base, g.ws_fb_base + 1, 3 * sizeof g.ws_fb_base[0]);
        g.ws_fb_n = 3;
    }
    g.ws_fb_base[g.ws_fb_n++] = x;
}

void gp1_display_enable(uint32_t word) {
    GpuState &g = g_gpu;
    const uint32_t off = word & 1;
    // Tests the old display_disabled, so it must come before the assignment below: margins are
    // cleared only when the display goes from on to off, once for each remembered column.
    if (off && !g.display_disabled && ws_clear_reveal && ws_native_wide_active())
        for (uint32_t i = 0; i < g.ws_fb_n; ++i)
            gr_wide_clear_margins(int(g.ws_fb_base[i]), 0, 512, 0, 3);
    g.display_disabled = off;
}

void gp1_vertical_range(uint32_t word) {
    GpuState &g = g_gpu;
    const uint32_t y1 = word & 0x3FF, y2 = (word >> 10) & 0x3FF;
    g.v_display_y1 = y1;
    g.v_display_y2 = y2;
    // A 24-bit display that changes height holds its present until the
    // guest has uploaded the new picture.
    if (g.display_depth && g.s_d24_prev_disp_h &&
        (y1 >= y2 || g.s_d24_prev_disp_h != y2 - y1)) {
        // Forgets how far right the previous picture reached; while the hold is above 0,
        // gp0_commit_cpu_to_vram does not extend that edge.
        g.s_d24_upload_x1 = 0;
        g.s_d24_present_hold = 3;
    }
    // Only a non-empty range is remembered: 0x10 to 0x100 stores 240. A stored 0 means no height
    // is known yet, and then no hold starts.
    if (y1 < y2) g.s_d24_prev_disp_h = y2 - y1;
}

void gp1_display_mode(uint32_t word) {
    GpuState &g = g_gpu;
    g.hres1 = word & 3;
    g.vres = (word >> 2) & 1;
    g.video_mode = (word >> 3) & 1;
    psx_video_timing_set_pal(int(g.video_mode));
    const uint32_t depth = (word >> 4) & 1;
    // Compared before display_depth is overwritten: the upload edge measured at one depth means
    // nothing at the other.
    if (depth != g.display_depth) g.s_d24_upload_x1 = 0;
    g.display_depth = depth;
    g.vertical_interlace = (word >> 5) & 1;
    if (!g.vertical_interlace) g.interlace_field = 0;
    g.hres2 = (word >> 6) & 1;
    g.reverse_flag = (word >> 7) & 1;
}

// Answers are left in gpuread_latch, which gpu_read_gpuread returns when no VRAM read is active.
void gp1_info_request(uint32_t word) {
    GpuState &g = g_gpu;
    switch (word & 0x0F) {
    case 2: g.gpuread_latch = g.texture_window_value; break;
    case 3: g.gpuread_latch = (g.draw_area_top << 10) | g.draw_area_left; break;
    case 4: g.gpuread_latch = (g.draw_area_bottom << 10) | g.draw_area_right; break;
    case 5:
        // Each offset is packed as 11 bits in two's complement: x = -1 and y = 2 give 0x1000 |
        // 0x7FF = 0x17FF.
        g.gpuread_latch = ((uint32_t(g.draw_offset_y) << 11) & 0x3FF800u) |
                          (uint32_t(g.draw_offset_x) & 0x7FFu);
        break;
    case 7: g.gpuread_latch = 2; break;  // GPU version
    case 8: g.gpuread_latch = 0; break;
    default: break;                      // 0, 1, 6, 9-15: latch unchanged
    }
}

// The environment is read on the first call only; a later change to the variable has no effect.
bool pollhack_enabled() {
    if (s_pollhack < 0) {
        const char *v = std::getenv("PSX_POLLHACK_VBLANK");
        s_pollhack = (v && v[0] == '1') ? 1 : 0;
    }
    return s_pollhack != 0;
}

}  // namespace

extern "C" {

int gp0_command_word_count(uint8_t op) { return kWordCount[op]; }

uint16_t *gpu_get_vram(void) { return vram; }
uint16_t *gpu_get_vram_ptr(void) { return vram; }
uint32_t gpu_get_vram_bytes(void) { return GPU_VRAM_BYTES; }

int gpu_fb_base_known(uint32_t x) {
    for (uint32_t i = 0; i < g_gpu.ws_fb_n; ++i)
        if (g_gpu.ws_fb_base[i] == x) return 1;
    return 0;
}

// Must be called before the gpu_write_gp0 it describes; the address stays in force until the next
// call or a reset.
void gpu_set_gp0_source(uint32_t address) { g_gpu.gp0_next_source_addr = address; }

void gpu_write_gp0(uint32_t word) {
    ++gp0_write_count;
    // The caller's phase is put back at the end, so a GP0 write made inside another phase does not
    // lose it.
    const int saved_phase = g_exec_phase;
    g_exec_phase = 4;
    GpuState &g = g_gpu;
    switch (g.gp0_state) {
    case GP0_IDLE: accept_command_word(word); break;
    case GP0_COLLECTING:
        // The longest command has 12 words, so the mask leaves a normal index unchanged.
        g.gp0_cmd_buf[g.gp0_words_collected & 15] = word;
        if (++g.gp0_words_collected >= g.gp0_words_needed) {
            g.gp0_state = GP0_IDLE;  // a transfer start sets it again
            gp0_execute_command();
        }
        break;
    case GP0_UPLOAD: upload_word(word); break;
    case GP0_POLYLINE_MONO: mono_polyline_word(word); break;
    case GP0_POLYLINE_SHADED: shaded_polyline_word(word); break;
    default: break;
    }
    g_exec_phase = saved_phase;
}

// Hands the finished rectangle to the backend and frees the port. The pixels are read back from
// vram instead of being kept from the words, so those the mask check skipped go out with their
// vram contents. Rows are packed without gaps and wrapping is already undone.
void gp0_commit_cpu_to_vram(void) {
    GpuState &g = g_gpu;
    const int x = g.vram_write_x, y = g.vram_write_y, w = g.vram_write_w, h = g.vram_write_h;
    uint16_t *out = vram_write_pixels;
    for (int j = 0; j < h; ++j) {
        const uint16_t *row = vram + ((y + j) & 0x1FF) * GPU_VRAM_WIDTH;
        if (x + w <= GPU_VRAM_WIDTH) {
            std::memcpy(out, row + x, size_t(w) * 2);
        } else {
            // A rectangle across the right edge is gathered pixel by pixel: x = 1000 and w = 100
            // take columns 1000 to 1023, then 0 to 75 of the same row.
            for (int i = 0; i < w; ++i) out[i] = row[(x + i) & 0x3FF];
        }
        out += w;
    }
    gr_vram_transfer_in(x, y, w, h, vram_write_pixels);
    // On a 24-bit display only uploads at least 256 VRAM columns wide extend the picture's right
    // edge, which stops at 1024.
    if (g.display_depth && w >= 256 && g.s_d24_present_hold <= 0) {
        const uint32_t x1 = uint32_t(x + w < GPU_VRAM_WIDTH ? x + w : GPU_VRAM_WIDTH);
        if (x1 > g.s_d24_upload_x1) g.s_d24_upload_x1 = x1;
    }
    g.gp0_state = GP0_IDLE;
    g.vram_write_remaining = 0;
    gpu_a0_history_close();
    text_xlate_vram_upload(x, y, w, h);
}

void gpu_write_gp1(uint32_t word) {
    GpuState &g = g_gpu;
    // Dropping the top two bits makes 43h act as 03h.
    const uint32_t index = (word >> 24) & 0x3F;
    switch (index) {
    case 0x00: gpu_reset_state(0); break;
    case 0x01:  // abandon a command or upload in progress
        g.gp0_state = GP0_IDLE;
        g.gp0_words_collected = g.gp0_words_needed = 0;
        g.vram_write_remaining = 0;
        gpu_a0_history_close();
        break;
    case 0x02: g.irq1_flag = 0; break;
    case 0x03: gp1_display_enable(word); break;
    case 0x04: g.dma_direction = word & 3; break;
    case 0x05:
        g.display_area_x = word & 0x3FF;
        g.display_area_y = (word >> 10) & 0x1FF;
        // Feeds the list of columns that gp1_display_enable clears margins for.
        note_fb_base(g.display_area_x);
        break;
    case 0x06:
        g.h_display_x1 = word & 0xFFF;
        g.h_display_x2 = (word >> 12) & 0xFFF;
        break;
    case 0x07: gp1_vertical_range(word); break;
    case 0x08: gp1_display_mode(word); break;
    default:
        if (index >= 0x10 && index <= 0x1F) {
            gp1_info_request(word);
            break;
        }
        gp1_unknown(index, word);
    }
}

uint32_t gpu_read_gpustat(void) {
    GpuState &g = g_gpu;
    if (++gpustat_poll_count >= 1000) {
        // A guest spinning on GPUSTAT for a whole frame gets a vblank.
        gpustat_poll_count = 0;
        if (pollhack_enabled()) {
            // Bit 31 of the status is flipped as well as the interrupt raised, so a guest watching
            // either one moves on.
            g.lcf ^= 1;
            ++g_pollhack_vblank_count;
            psx_irq_raise(0, 0);
            event_ring_record_aux(10, 16, 0xFFFFFFFFu);
        }
    }
    return gpu_peek_gpustat();
}

// Packs the fields with almost no masking, so each must already fit its width or it would spill
// into its neighbours. Bits 26 and 28 are always set, and bit 25 is set for any DMA direction but
// 0. After a reset only those two and the display-off bit are set: 0x14800000.
uint32_t gpu_peek_gpustat(void) {
    const GpuState &g = g_gpu;
    return (g.texpage_x & 15) | (g.texpage_y << 4) | (g.semi_transparency << 5) |
           (g.texpage_colors << 7) | (g.dither_enabled << 9) | (g.draw_to_display << 10) |
           (g.set_mask_bit << 11) | (g.check_mask_bit << 12) | (g.interlace_field << 13) |
           (g.reverse_flag << 14) | (g.texture_disable << 15) | (g.hres2 << 16) |
           (g.hres1 << 17) | (g.vres << 19) | (g.video_mode << 20) | (g.display_depth << 21) |
           (g.vertical_interlace << 22) | (g.display_disabled << 23) | (g.irq1_flag << 24) |
           (uint32_t(g.dma_direction != 0) << 25) | (1u << 26) | (g.vram_read_active << 27) |
           (1u << 28) | (g.dma_direction << 29) | (uint32_t(g.lcf) << 31);
}

uint32_t gpu_read_gpuread(void) {
    GpuState &g = g_gpu;
    if (!g.vram_read_active) return g.gpuread_latch;
    uint32_t result = 0;
    // Stops early when the rectangle ends on a low half: the second word of a 3x1 read holds one
    // pixel and a zero high half.
    for (int half = 0; half < 2 && g.vram_read_active; ++half) {
        const int x = (g.vram_read_x + g.vram_read_col) & 0x3FF;
        const int y = (g.vram_read_y + g.vram_read_row) & 0x1FF;
        result |= uint32_t(gr_vram_read(x, y)) << (16 * half);
        if (++g.vram_read_col == g.vram_read_w) {
            g.vram_read_col = 0;
            if (++g.vram_read_row == g.vram_read_h) g.vram_read_active = 0;
        }
    }
    // Reads after the end of the transfer repeat this last word until an information request or
    // reset replaces it.
    g.gpuread_latch = result;
    gpu_c0_history_note_word(result);
    if (!g.vram_read_active) gpu_c0_history_close();
    return result;
}

void gpu_set_gp0_linked_list_node(uint32_t node_address, uint32_t words) {
    (void)node_address;
    // Nodes that carry words leave the rank alone, so primitives between two empty nodes share
    // one.
    if (words == 0) g_gpu.gp0_ot_rank = uint16_t(g_gpu.gp0_ot_rank + 1);  // 0xFFFF -> 0
}

// Returns the ports, drawing settings and display to their start state. With clear 0 the VRAM
// contents stay, as GP1 00h needs.
void gpu_reset_state(int clear) {
    GpuState &g = g_gpu;
    ws_scene_reset();
    if (clear) {
        std::memset(vram, 0, sizeof vram);
        gpu_vram_dirty_mark_all();
    }
    gr_init(vram);

    g.gp0_state = GP0_IDLE;
    g.gp0_words_collected = g.gp0_words_needed = 0;
    // Marks that no source address has been given yet, so a command does not inherit one from
    // before the reset.
    g.gp0_next_source_addr = g.gp0_cmd_source_addr = GP0_NO_SOURCE;
    std::memset(g.gp0_cmd_buf, 0, sizeof g.gp0_cmd_buf);
    ws_tags_clear();

    g.polyline_color = g.polyline_prev_c = 0;
    g.polyline_prev_x = g.polyline_prev_y = 0;
    g.polyline_semi_trans = 0;
    g.polyline_has_prev = 0;
    g.vram_write_x = g.vram_write_y = g.vram_write_w = g.vram_write_h = 0;
    g.vram_write_col = g.vram_write_row = 0;
    g.vram_write_remaining = 0;
    g.vram_read_x = g.vram_read_y = g.vram_read_w = g.vram_read_h = 0;
    g.vram_read_col = g.vram_read_row = 0;
    g.vram_read_active = 0;
    gpu_a0_history_close();
    gpu_c0_history_close();

    g.texpage_x = g.texpage_y = g.semi_transparency = g.texpage_colors = 0;
    g.dither_enabled = g.draw_to_display = g.set_mask_bit = g.check_mask_bit = 0;
    g.interlace_field = g.reverse_flag = g.texture_disable = 0;
    g.draw_area_left = g.draw_area_top = g.draw_area_right = g.draw_area_bottom = 0;
    g.draw_offset_x = g.draw_offset_y = 0;
    g.texture_window_value = 0;
    gpu_split_trace_reset();

    // NTSC timing until the guest writes GP1(08h).
    g.hres1 = g.hres2 = g.vres = g.video_mode = 0;
    psx_video_timing_set_pal(0);

    g.display_depth = g.vertical_interlace = 0;
    g.display_disabled = 1;
    g.irq1_flag = g.dma_direction = g.lcf = 0;
    g.display_area_x = g.display_area_y = 0;
    g.h_display_x1 = 0x200;
    g.h_display_x2 = 0xC00;
    g.v_display_y1 = 0x10;
    g.v_display_y2 = 0x100;
    g.gpuread_latch = 0;
    gpustat_poll_count = 0;

    g.s_d24_upload_x1 = 0;
    g.s_d24_present_hold = 0;
    // With no known height, the first vertical range after a reset cannot start a present hold.
    g.s_d24_prev_disp_h = 0;
}

void gpu_init(void) {
    // The reset selects NTSC, so the power-on standard has to be applied after it.
    gpu_reset_state(1);
    g_gpu.video_mode = uint32_t(s_power_on_video_mode);
    psx_video_timing_set_pal(s_power_on_video_mode);
}

// Takes effect at once and is also stored for gpu_init. A later gpu_reset_state alone goes back to
// NTSC.
void gpu_set_power_on_video_mode(int pal) {
    s_power_on_video_mode = pal ? 1 : 0;
    g_gpu.video_mode = uint32_t(s_power_on_video_mode);
    psx_video_timing_set_pal(s_power_on_video_mode);
}

// A null out is ignored. The offsets are signed; the edges are the stored register values.
void gpu_get_draw_area(GpuDrawAreaInfo *out) {
    if (!out) return;
    const GpuState &g = g_gpu;
    out->left = g.draw_area_left;
    out->top = g.draw_area_top;
    out->right = g.draw_area_right;
    out->bottom = g.draw_area_bottom;
    out->offset_x = g.draw_offset_x;
    out->offset_y = g.draw_offset_y;
}

void gpu_get_crtc_debug(uint32_t *x1, uint32_t *x2, uint32_t *y1, uint32_t *y2, uint32_t *hres1,
                        uint32_t *hres2) {
    const GpuState &g = g_gpu;
    if (x1) *x1 = g.h_display_x1;
    if (x2) *x2 = g.h_display_x2;
    if (y1) *y1 = g.v_display_y1;
    if (y2) *y2 = g.v_display_y2;
    if (hres1) *hres1 = g.hres1;
    if (hres2) *hres2 = g.hres2;
}

}  // extern "C"
