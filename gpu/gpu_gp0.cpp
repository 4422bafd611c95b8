// GP0 command execution: the dispatch of a complete command, the common
// steps of polygons and lines (size check, widescreen vertex adjustment,
// draw offset, horizontal bounds, bounding-box cull, semi-transparency),
// sub-pixel and perspective preparation of triangles, rectangles and
// sprites, fill and copy, transfer starts and the environment commands.
// Quads, shaded textured triangles and free-size textured rectangles have
// executors of their own in gpu_quads.cpp.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/psx_runtime.h"
#include "gpu/gpu_neighbours.h"
#include "gpu/gpu_prim.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_vram_dirty.h"
#include "gpu/gpu_widescreen.h"

namespace {

// parse_vertex keeps 16-bit x for the command now executing.
int s_vertex_wide_x = 0;

// Prints the reason and hands the same text to psx_fatal_halt. It never returns, so ws_command_end
// is not reached for such a command.
[[noreturn]] __attribute__((noinline, cold)) void gp0_unimplemented(uint32_t word) {
    char reason[96];
    std::snprintf(reason, sizeof reason, "GPU GP0 unimplemented command 0x%02X (word 0x%08X)",
                  word >> 24, word);
    std::fprintf(stderr, "FATAL: %s\n", reason);
    psx_fatal_halt(reason);
}

inline uint32_t cmd_word0() { return g_gpu.gp0_cmd_buf[0]; }

// ---- polygons without an executor of their own ------------------------------

void exec_flat_triangle() {
    const uint32_t *w = cmd();
    int xs[3], ys[3];
    for (int k = 0; k < 3; ++k) parse_vertex(w[1 + k], &xs[k], &ys[k]);
    // The size test sees the coordinates as sent, before widescreen movement and draw offset. The
    // bounds test needs the final positions, so it comes after both.
    if (!triangle_fits(xs, ys)) return;
    ws_nw_hud_shift_vertices3(xs);
    add_offset(xs, ys, 3);
    if (!bounds_pass(xs, ys, 3)) return;
    set_semi();
    // The arguments 1, 2, 3 are the positions of the vertex words in the command. This must follow
    // the last change to xs and ys, since the movement is worked out from their difference to the
    // parsed words.
    prepare_precise_triangle(1, 2, 3, xs, ys);
    gr_draw_flat_triangle(xs[0], ys[0], xs[1], ys[1], xs[2], ys[2], gp0_color15(w[0]));
}

void exec_textured_triangle() {
    const uint32_t *w = cmd();
    GpuState &g = g_gpu;
    // c, v0, t0+clut, v1, t1+page, v2, t2; the page sets GPUSTAT bits 0-8.
    const uint16_t page = page_of(w[4]);
    // The page is stored before the size and bounds tests, so even a triangle that is then dropped
    // changes the page used by later sprites.
    g.texpage_x = page & 0xF;
    g.texpage_y = (page >> 4) & 1;
    g.semi_transparency = (page >> 5) & 3;
    g.texpage_colors = (page >> 7) & 3;
    int xs[3], ys[3];
    for (int k = 0; k < 3; ++k) parse_vertex(w[1 + 2 * k], &xs[k], &ys[k]);
    if (!triangle_fits(xs, ys)) return;
    ws_nw_hud_shift_vertices3(xs);
    add_offset(xs, ys, 3);
    if (!bounds_pass(xs, ys, 3)) return;
    set_modulation(w[0]);
    set_semi();
    prepare_precise_triangle(1, 3, 5, xs, ys);
    // Must come after prepare_precise_triangle, which switches the perspective state off as its
    // first step and would undo this one.
    prepare_texture_triangle(1, 3, 5);
    gr_draw_textured_triangle(xs[0], ys[0], tex_u(w[2]), tex_v(w[2]), xs[1], ys[1], tex_u(w[4]),
                              tex_v(w[4]), xs[2], ys[2], tex_u(w[6]), tex_v(w[6]), clut_x_of(w[2]),
                              clut_y_of(w[2]), page);
}

void exec_shaded_triangle() {
    const uint32_t *w = cmd();
    int xs[3], ys[3];
    for (int k = 0; k < 3; ++k) parse_vertex(w[1 + 2 * k], &xs[k], &ys[k]);
    if (!triangle_fits(xs, ys)) return;
    ws_nw_hud_shift_vertices3(xs);
    add_offset(xs, ys, 3);
    if (!bounds_pass(xs, ys, 3)) return;
    set_semi();
    prepare_precise_triangle(1, 3, 5, xs, ys);
    gr_draw_gouraud_triangle(xs[0], ys[0], gp0_color15(w[0]), xs[1], ys[1], gp0_color15(w[2]),
                             xs[2], ys[2], gp0_color15(w[4]));
}

void exec_shaded_quad() {
    const uint32_t *w = cmd();
    int xs[4], ys[4];
    for (int k = 0; k < 4; ++k) parse_vertex(w[1 + 2 * k], &xs[k], &ys[k]);
    // Each half, vertices 0-1-2 and 1-2-3, is size-tested on its own, so one oversized half does
    // not remove the other. The results are kept because xs and ys are moved before drawing.
    const bool first = triangle_fits(xs, ys), second = triangle_fits(xs + 1, ys + 1);
    if (!first && !second) return;
    ws_nw_backdrop_stretch_quad(xs, ys);
    ws_nw_hud_shift_vertices4(xs);
    add_offset(xs, ys, 4);
    // One bounds test covers all four corners; from here on the halves differ only by their size
    // result.
    if (!bounds_pass(xs, ys, 4)) return;
    set_semi();
    const uint32_t colour[4] = {w[0] & 0xFFFFFF, w[2] & 0xFFFFFF, w[4] & 0xFFFFFF, w[6] & 0xFFFFFF};
    gpu_shaded_quad_capture_note(xs, ys, colour);
    uint16_t c[4];
    for (int k = 0; k < 4; ++k) c[k] = gp0_color15(colour[k]);
    if (first) {
        prepare_precise_triangle(1, 3, 5, xs, ys);
        gr_draw_gouraud_triangle(xs[0], ys[0], c[0], xs[1], ys[1], c[1], xs[2], ys[2], c[2]);
    }
    if (second) {
        // The second half is drawn as vertices 2, 1, 3. The word positions 5, 3, 7 and the colours
        // must follow that same order, or corners would get another corner's precise position or
        // colour.
        const int tx[3] = {xs[2], xs[1], xs[3]}, ty[3] = {ys[2], ys[1], ys[3]};
        prepare_precise_triangle(5, 3, 7, tx, ty);
        gr_draw_gouraud_triangle(tx[0], ty[0], c[2], tx[1], ty[1], c[1], tx[2], ty[2], c[3]);
    }
}

// ---- lines -------------------------------------------------------------------

void exec_line(bool shaded) {
    const uint32_t *w = cmd();
    int xs[2], ys[2];
    parse_vertex(w[1], &xs[0], &ys[0]);
    // A shaded line has its second colour in word 2, which pushes the second vertex to word 3.
    parse_vertex(w[shaded ? 3 : 2], &xs[1], &ys[1]);
    // A line spanning more than 1023 columns or 511 rows is dropped whole, not clipped.
    if (std::abs(xs[1] - xs[0]) > 1023 || std::abs(ys[1] - ys[0]) > 511) return;
    ws_nw_hud_shift_vertices2(xs);
    add_offset(xs, ys, 2);
    if (!bounds_pass(xs, ys, 2)) return;
    set_semi();
    if (shaded)
        gr_draw_shaded_line(xs[0], ys[0], gp0_color15(w[0]), xs[1], ys[1], gp0_color15(w[2]));
    else
        gr_draw_line(xs[0], ys[0], xs[1], ys[1], gp0_color15(w[0]));
}

// ---- rectangles and sprites --------------------------------------------------------

void exec_flat_rect() {
    const uint32_t *w = cmd();
    int x, y;
    parse_vertex(w[1], &x, &y);
    int width = int(w[2] & 0xFFFF);
    // Any of bits 10-15 set means 1024 or more, which is limited to 1023; heights are limited to
    // 511 likewise.
    if (width & 0xFC00) width = 1023;
    const int height = std::min(int(w[2] >> 16), 511);
    ws_expand_fullscreen_rect(&x, y, &width, height);
    if (ws_squash_active()) {
        if (width < 1) return;
        ws_auto_ui_transform_rect(&x, y, &width, height);
    }
    // The shift is computed from x before the draw offset is added, as in the sprite functions.
    x += ws_nw_hud_shift(x, width) + g_gpu.draw_offset_x;
    y += g_gpu.draw_offset_y;
    // The widescreen steps may have changed the size, so emptiness is tested after them. A zero
    // size draws nothing here, unlike in copies and transfers.
    if (width <= 0 || height == 0) return;
    if (!rect_pass(x, y, width, height)) return;
    set_semi();
    gr_draw_flat_rect(x, y, width, height, gp0_color15(w[0]));
}

// Flat sprites: dot (1), 8x8 and 16x16. The 16x16 one is not culled.
void exec_flat_sprite(int size) {
    const uint32_t *w = cmd();
    int x, y;
    parse_vertex(w[1], &x, &y);
    int width = size;
    const int t = ws_sprt_fixed_transform(&x, y, size);
    // A result of 0 or of the size itself keeps the original width. A dot ignores the result and
    // stays one pixel wide, though its position may have been moved.
    if (size > 1 && t != 0 && t != size) width = t;
    x += ws_nw_hud_shift(x, size) + g_gpu.draw_offset_x;
    y += g_gpu.draw_offset_y;
    if (size == 1) {
        int left, right;
        draw_area_host_x_bounds(&left, &right);
        // All four edges of the drawing area are inclusive, so a dot exactly on draw_area_right or
        // draw_area_bottom is drawn.
        if (x < left || x > right || y < int(g_gpu.draw_area_top) ||
            y > int(g_gpu.draw_area_bottom))
            return;
    } else {
        if (width <= 0) return;
        if (size == 8 && !rect_pass(x, y, width, size)) return;
    }
    set_semi();
    gr_draw_flat_rect(x, y, width, size, gp0_color15(w[0]));
}

// Textured sprites: dot (1, no cull), 8x8 and 16x16 (16x16 may be a sprite
// of the 2D background host).
void exec_textured_sprite(int size) {
    const uint32_t *w = cmd();
    int x, y;
    parse_vertex(w[1], &x, &y);
    const int u = tex_u(w[2]), v = tex_v(w[2]);
    const uint16_t clut_x = clut_x_of(w[2]), clut_y = clut_y_of(w[2]);
    // Sprites carry no page word; they use the one left by the last E1h command or textured
    // polygon.
    const uint16_t page = gpu_current_texpage();

    uint32_t host_tag = 0, bank = 0;
    const bool host = size == 16 && ws_bg2d_host_sprite(&host_tag, &bank);
    int width = size;
    // Host sprites take only the draw offset; the widescreen transform and shift are skipped for
    // them and their width stays 16.
    if (host) {
        x += g_gpu.draw_offset_x;
    } else {
        const int tr = ws_sprt_fixed_transform(&x, y, size);
        if (size > 1 && tr != 0 && tr != size) {
            if (tr < 1) return;
            width = tr;
        }
        x += ws_nw_hud_shift(x, size) + g_gpu.draw_offset_x;
    }
    y += g_gpu.draw_offset_y;
    if (size > 1 && !rect_pass(x, y, width, size)) return;

    // A texture bank is used only for this one tag value, compared without its top bit, and a
    // nonzero bank. If the backend is not 1 or the selection fails, the sprite is not drawn at
    // all. In other cases bank is zeroed, which also disables the reset at the end.
    if (host && (host_tag & 0x7FFFFFFFu) == 0x58364248u && bank != 0) {
        if (gr_backend() != 1 || !gl_renderer_select_texture_bank_live_clut(bank)) return;
    } else {
        bank = 0;
    }
    set_modulation(w[0]);
    set_semi();
    // The tag's top bit mirrors the sprite horizontally: for u = 32 the texture coordinate runs
    // from 47 down to 31 over 16 pixels, while v runs forward as usual.
    if (host && (host_tag & 0x80000000u)) {
        gr_draw_textured_rect_scaled(x, y, 16, 16, u + 15, v, u - 1, v + 16, clut_x,
                                     clut_y, page);
    } else if (width != size) {
        gr_draw_textured_rect_scaled(x, y, width, size, u, v, u + size, v + size, clut_x,
                                     clut_y, page);
    } else {
        gr_draw_textured_rect(x, y, size, size, u, v, clut_x, clut_y, page);
    }
    // The bank selection outlives the draw call, so it is undone here to keep later primitives on
    // their normal texture source.
    if (bank) gl_renderer_select_texture_bank(0);
}

// ---- VRAM commands -----------------------------------------------------------------

void exec_fill() {
    const uint32_t *w = cmd();
    const int x = int(w[1] & 0x3F0), y = int((w[1] >> 16) & 0x1FF);
    // Fills work in 16-pixel columns: x is rounded down and the width up, so a width of 1 becomes
    // 16 and 1009 becomes 1024. A size of 0 stays 0 and does not mean the full extent.
    const int width = int(((w[2] & 0x3FF) + 15) & ~15u), height = int((w[2] >> 16) & 0x1FF);
    const uint16_t c = gp0_color15(w[0]);
    gr_fill_rect(x, y, width, height, c);
    if (ws_native_wide_active()) {
        int base = -1;
        // The wide copy is cleared too, but only if the fill starts at the column of a
        // framebuffer: the base of the local viewport layout or one already known. Fills elsewhere
        // leave it alone.
        const bool local = ws_local_viewport_layout(&base, nullptr, nullptr, nullptr) && base == x;
        if (local || gpu_fb_base_known(uint32_t(x))) gr_wide_clear(x, y, height, c);
    }
}

// Sizes of copies and transfers: 0 means the whole width or height.
inline int size_w(uint32_t word) {
    const int w = int(word & 0x3FF);
    return w ? w : 1024;
}
inline int size_h(uint32_t word) {
    const int h = int((word >> 16) & 0x1FF);
    return h ? h : 512;
}

void exec_copy() {
    const uint32_t *w = cmd();
    // Word 1 is the source corner, word 2 the destination and word 3 the size.
    gr_copy_rect(int(w[1] & 0x3FF), int((w[1] >> 16) & 0x1FF), int(w[2] & 0x3FF),
                 int((w[2] >> 16) & 0x1FF), size_w(w[3]), size_h(w[3]));
}

void exec_cpu_to_vram() {
    GpuState &g = g_gpu;
    const uint32_t *w = cmd();
    g.vram_write_x = uint16_t(w[1] & 0x3FF);
    g.vram_write_y = uint16_t((w[1] >> 16) & 0x1FF);
    g.vram_write_w = uint16_t(size_w(w[2]));
    g.vram_write_h = uint16_t(size_h(w[2]));
    gpu_a0_history_open(g.vram_write_x, g.vram_write_y, g.vram_write_w, g.vram_write_h);
    g.vram_write_col = g.vram_write_row = 0;
    // Each data word carries two pixels, so an odd total is rounded up: 3 x 3 = 9 pixels need 5
    // words.
    g.vram_write_remaining = (uint32_t(g.vram_write_w) * g.vram_write_h + 1) / 2;
    // Set last, with the rectangle and counters ready: the words that follow are pixel data and no
    // longer commands.
    g.gp0_state = GP0_UPLOAD;
}

void exec_vram_to_cpu() {
    GpuState &g = g_gpu;
    const uint32_t *w = cmd();
    g.vram_read_x = uint16_t(w[1] & 0x3FF);
    g.vram_read_y = uint16_t((w[1] >> 16) & 0x1FF);
    g.vram_read_w = uint16_t(size_w(w[2]));
    g.vram_read_h = uint16_t(size_h(w[2]));
    gpu_c0_history_open(g.vram_read_x, g.vram_read_y, g.vram_read_w, g.vram_read_h);
    g.vram_read_col = g.vram_read_row = 0;
    // A read only marks itself active; gp0_state is left as it is, since the data goes the other
    // way.
    g.vram_read_active = 1;
}

// ---- environment -------------------------------------------------------------------

void exec_environment(unsigned op, uint32_t word) {
    // Values are kept in g_gpu and, except for the draw mode, passed on to the renderer at once,
    // so the two stay in step.
    GpuState &g = g_gpu;
    switch (op) {
    case 0xE1:  // draw mode; textured primitives carry their own page
        g.texpage_x = word & 0xF;
        g.texpage_y = (word >> 4) & 1;
        g.semi_transparency = (word >> 5) & 3;
        g.texpage_colors = (word >> 7) & 3;
        g.dither_enabled = (word >> 9) & 1;
        g.draw_to_display = (word >> 10) & 1;
        g.texture_disable = (word >> 11) & 1;
        break;
    case 0xE2:
        g.texture_window_value = word & 0xFFFFF;
        gr_set_texture_window(g.texture_window_value);
        break;
    case 0xE3:
        g.draw_area_left = word & 0x3FF;
        g.draw_area_top = (word >> 10) & 0x3FF;
        split_trace_note_draw_area();
        // The renderer takes the whole rectangle, so each corner command sends the other corner as
        // last set. Between E3h and E4h it can therefore hold a mix of old and new area.
        gr_set_draw_area(int(g.draw_area_left), int(g.draw_area_top), int(g.draw_area_right),
                         int(g.draw_area_bottom));
        break;
    case 0xE4:
        g.draw_area_right = word & 0x3FF;
        g.draw_area_bottom = (word >> 10) & 0x3FF;
        split_trace_note_draw_area();
        gr_set_draw_area(int(g.draw_area_left), int(g.draw_area_top), int(g.draw_area_right),
                         int(g.draw_area_bottom));
        // Done for the bottom-right corner only; E3h does not sync the target.
        ws_nw_sync_target();
        break;
    case 0xE5: {
        // Both offsets are 11-bit signed, x in bits 0-10 and y in bits 11-21: 0x7FF means -1 and
        // 0x400 means -1024.
        g.draw_offset_x = sign_extend(word, 11);
        g.draw_offset_y = sign_extend(word >> 11, 11);
        ++g_doff_cnt_this;
        g_doff_min_this = std::min(g_doff_min_this, g.draw_offset_y);
        g_doff_max_this = std::max(g_doff_max_this, g.draw_offset_y);
        gr_set_draw_offset(g.draw_offset_x, g.draw_offset_y);
        break;
    }
    case 0xE6:
        g.set_mask_bit = word & 1;
        g.check_mask_bit = (word >> 1) & 1;
        gr_set_mask_bits(int(g.set_mask_bit), int(g.check_mask_bit));
        break;
    default: break;
    }
}

// The command in gp0_cmd_buf, by its opcode.
void execute(unsigned op, uint32_t word) {
    switch (op >> 5) {
    case 1:  // 20h-3Fh polygons
        // Bit 4 of the opcode selects shading, bit 3 a quad and bit 2 a texture. 2Ch gives (0x2C
        // >> 2) & 7 = 3, a textured quad. The two lowest bits do not affect the choice.
        switch ((op >> 2) & 7) {
        case 0: exec_flat_triangle(); break;
        case 1: exec_textured_triangle(); break;
        case 2: gp0_exec_mono_quad(); break;
        case 3: gp0_exec_textured_quad(); break;
        case 4: exec_shaded_triangle(); break;
        case 5: gp0_exec_shaded_textured_tri(); break;
        case 6: exec_shaded_quad(); break;
        default: gp0_exec_shaded_textured_quad(); break;
        }
        return;
    case 2:  // 40h-5Fh lines (polylines never arrive here)
        exec_line(op >= 0x50);
        return;
    case 3:  // 60h-7Fh rectangles and sprites
        // Bits 3-4 select the size (free, 1, 8, 16) and bit 2 a texture: 64h gives 1, a free-size
        // textured rectangle, and 7Ch gives 7, a textured 16x16 sprite.
        switch ((op >> 2) & 7) {
        case 0: exec_flat_rect(); break;
        case 1: gp0_exec_textured_rect(); break;
        case 2: exec_flat_sprite(1); break;
        case 3: exec_textured_sprite(1); break;
        case 4: exec_flat_sprite(8); break;
        case 5: exec_textured_sprite(8); break;
        case 6: exec_flat_sprite(16); break;
        default: exec_textured_sprite(16); break;
        }
        return;
    case 4: ++gp0_copy_count; exec_copy(); return;         // 80h-9Fh
    case 5: ++gp0_copy_count; exec_cpu_to_vram(); return;  // A0h-BFh
    case 6: ++gp0_copy_count; exec_vram_to_cpu(); return;  // C0h-DFh
    default: break;
    }
    if (op == 0x00 || op == 0x01) {
        ++gp0_nop_count;
    } else if (op == 0x02) {
        ++gp0_fill_count;
        exec_fill();
    } else if (op == 0x1F) {
        // 1Fh is the one opcode that stops the program; the other unused ones are ignored.
        gp0_unimplemented(word);
    } else if (op >= 0xE1 && op <= 0xE6) {
        ++gp0_env_count;
        exec_environment(op, word);
    }
    // 03h-1Eh, E0h, E7h-EFh and FFh do nothing.
}

}  // namespace

extern "C" {

// Latches the x width once per command. It must run before any parse_vertex call, so that the
// executor and the later re-parse in prepare_precise_triangle read the same word alike.
void gp0_vertex_mode_begin(void) { s_vertex_wide_x = ws_vertex_wide_x(); }

// y is an 11-bit signed value in either mode. An x field of 0x0400 reads as -1024 normally but as
// 1024 in wide mode.
void parse_vertex(uint32_t word, int *x, int *y) {
    *y = sign_extend(word >> 16, 11);
    *x = sign_extend(word, s_vertex_wide_x ? 16 : 11);
}

void draw_area_host_x_bounds(int *left, int *right) {
    *left = int(g_gpu.draw_area_left);
    *right = int(g_gpu.draw_area_right);
    // In native wide mode the host surface reaches beyond the drawing area, so the limits are
    // widened; the result is still inclusive.
    if (ws_native_wide_active()) ws_widen_host_x_bounds(left, right);
}

// Hands the renderer the triangle's corners in 16.16 fixed point. The indices give the vertex
// words in the command buffer and must be in the same order as xs and ys. On every path the
// precise state is set or cleared, so nothing carries over from the previous primitive.
void prepare_precise_triangle(int i0, int i1, int i2, const int xs[3], const int ys[3]) {
    gr_set_perspective_triangle(0, 0.0f, 0.0f, 0.0f);
    if (!gte_geometry_correction_enabled()) {
        gr_set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
        return;
    }
    const uint32_t src = g_gpu.gp0_cmd_source_addr;
    const int idx[3] = {i0, i1, i2};
    int32_t X[3], Y[3];
    bool any = false;
    for (int k = 0; k < 3; ++k) {
        const uint32_t word = g_gpu.gp0_cmd_buf[idx[k]];
        int px, py;
        parse_vertex(word, &px, &py);
        // The memory address of the vertex word, which sits as many words after the command's
        // start as in the buffer. The no-source marker is passed on as it is, not offset.
        const uint32_t address = src == GP0_NO_SOURCE ? GP0_NO_SOURCE : src + 4u * uint32_t(idx[k]);
        int32_t fx = 0, fy = 0;
        uint16_t depth = 0;
        if (pgxp_get_precise_vertex(address, word, px, py, &fx, &fy, &depth)) any = true;
        // The offset and widescreen movement of the integer vertex carry over.
        X[k] = int32_t(uint32_t(xs[k] - px) << 16) + fx;
        Y[k] = int32_t(uint32_t(ys[k] - py) << 16) + fy;
    }
    if (any)
        gr_set_precise_triangle(1, X[0], Y[0], X[1], Y[1], X[2], Y[2]);
    else
        gr_set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
}

// All or nothing: perspective is switched off first and on again only if all three vertices have a
// depth. Each call counts one CONSIDERED and exactly one outcome.
void prepare_texture_triangle(int i0, int i1, int i2) {
    gr_set_perspective_triangle(0, 0.0f, 0.0f, 0.0f);
    gpu_texture_correction_count(GPU_TEXCORR_CONSIDERED);
    if (!gpu_texture_correction_enabled()) {
        gpu_texture_correction_count(GPU_TEXCORR_OFF);
        return;
    }
    const uint32_t src = g_gpu.gp0_cmd_source_addr;
    if (src == GP0_NO_SOURCE) {
        gpu_texture_correction_count(GPU_TEXCORR_NO_SOURCE);
        return;
    }
    const int idx[3] = {i0, i1, i2};
    float wq[3];
    for (int k = 0; k < 3; ++k) {
        // Reduces the address to a word-aligned RAM offset, so the segment bits of a CPU address
        // do not matter.
        const uint32_t address = (src + 4u * uint32_t(idx[k])) & g_psx_ram_mask & 0x7FFFFCu;
        int32_t x, y;
        uint16_t z = 0;
        // The depth must belong to the very word now in the command. A depth of 0 counts as
        // missing, which also keeps the division below from dividing by zero.
        if (!gte_precision_load_word(address, g_gpu.gp0_cmd_buf[idx[k]], &x, &y, &z) || z == 0) {
            gpu_texture_correction_count(GPU_TEXCORR_NO_DEPTH);
            return;
        }
        wq[k] = 1.0f / float(z);
    }
    // Scales the weights so that the nearest vertex gets 1: depths 1000, 2000 and 4000 give 1, 0.5
    // and 0.25. Only their ratios matter for the interpolation.
    const float m = std::max({wq[0], wq[1], wq[2]});
    if (!(m > 0.0f)) {
        gpu_texture_correction_count(GPU_TEXCORR_NO_DEPTH);
        return;
    }
    gpu_texture_correction_count(GPU_TEXCORR_CORRECTED);
    gr_set_perspective_triangle(1, wq[0] / m, wq[1] / m, wq[2] / m);
}

// Runs the complete command in gp0_cmd_buf. The vertex mode is latched after the prologue and
// before execution.
void gp0_execute_command(void) {
    const uint32_t word = cmd_word0();
    const unsigned op = word >> 24;
    ++gp0_opcode_count[op];
    ws_bg_phase_note(op);
    ws_gp0_prologue(op);
    gp0_vertex_mode_begin();
    // Counts polygons, lines and rectangles as issued, including those the executors then drop.
    if (op >= 0x20 && op < 0x80) {
        ws_note_draw_command(op);
        ++gp0_draw_count;
    }
    ws_command_begin();
    execute(op, word);
    // Executors that drop their primitive return early to this point, so the end call still pairs
    // with ws_command_begin.
    ws_command_end();
}

}  // extern "C"
