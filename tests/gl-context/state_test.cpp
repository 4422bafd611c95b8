// The OpenGL backend's state slots without a context: each keeps its value
// and hands the same arguments to the software rasteriser, whose drawing
// afterwards shows it holds the same state.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gpu/gpu_sw_renderer.h"
#include "renderers/gl_renderer.h"

namespace {

using namespace glr;

// Stands in for the 1024 x 512 words of VRAM, stored row by row. It starts as zeros, so a pixel
// that still reads 0 was not drawn; at() does no range check.
struct Vram {
    std::vector<uint16_t> words = std::vector<uint16_t>(1024 * 512, 0);
    uint16_t &at(int x, int y) { return words[size_t(y) * 1024 + size_t(x)]; }
};

// A 15-bit texture row at (0, 0) holding 0x100 + column, and the tpage of
// the 15-bit page there.
constexpr uint16_t kPage15 = 2 << 7;
// Fills row 0 only. Each word names its own column and none is 0, so a drawn pixel tells which u
// was sampled.
void fill_texture_row(Vram &v) {
    for (int x = 0; x < 256; ++x) v.at(x, 0) = uint16_t(0x100 + x);
}

// One slot check. The loop passes the same Vram to act and then to expect, so expect can add
// texels or a background before it draws.
struct Row {
    const char *name;
    std::function<void(Vram &)> act;     // the slot calls (after glb_init)
    std::function<void(Vram &)> expect;  // the backend's value and the software's draw
};

// Both sides keep their state in globals, so every row runs as init, act, expect on a Vram of its
// own, and a new row needs no cleanup.
TEST(GlStateSlots, EachSlotStoresAndForwards) {
    const std::vector<Row> rows = {
        {"init keeps the VRAM and resets the software side",
         [](Vram &) {},
         [](Vram &v) {
             // Both sides must point at the same words; the later rows draw with the software and
             // read the result from v.
             EXPECT_EQ(s_vram, v.words.data());
             EXPECT_EQ(g_vram, v.words.data());
             int x1, y1, x2, y2;
             glb_get_draw_area(&x1, &y1, &x2, &y2);
             EXPECT_EQ(x2, 1023);
             EXPECT_EQ(y2, 511);
             sw_draw_flat_rect(5, 6, 1, 1, 0x1234);
             EXPECT_EQ(v.at(5, 6), 0x1234);
         }},
        {"scale: 0 gives 1, the software side stays at 1x",
         [](Vram &) {
             // A scale other than 1 first, so that the 1x seen afterwards comes from glb_set_scale
             // and is not left over.
             sw_renderer_set_scale(2);
             glb_set_scale(0);
         },
         [](Vram &) {
             EXPECT_EQ(s_req_scale, 1);
             EXPECT_EQ(sw_renderer_scale(), 1);
             EXPECT_EQ(g_hr, nullptr);
         }},
        {"scale: 40 gives 32",
         [](Vram &) {
             sw_renderer_set_scale(3);
             glb_set_scale(40);
         },
         [](Vram &) {
             EXPECT_EQ(s_req_scale, 32);
             EXPECT_EQ(sw_renderer_scale(), 1);
             EXPECT_EQ(glb_scale(), s_out_scale) << "the output scale until the next context";
         }},
        {"scale: 5 is kept", [](Vram &) { glb_set_scale(5); }, [](Vram &) { EXPECT_EQ(s_req_scale, 5); }},
        {"texture filter", [](Vram &) { glb_set_texture_filter(7); },
         [](Vram &) {
             // The 7 is stored as 1, and the software side must hold the same value.
             EXPECT_EQ(s_tex_filter, 1);
             EXPECT_EQ(glb_texture_filter(), 1);
             EXPECT_EQ(sw_texture_filter(), 1);
         }},
        {"semi-transparency: mode 6 is mode 2, subtracting", [](Vram &) { glb_set_semi_transparency(1, 6); },
         [](Vram &v) {
             EXPECT_EQ(s_semi_en, 1);
             // Only the low two bits of the mode count: 6 & 3 = 2.
             EXPECT_EQ(s_semi_mode, 2);
             // The background has to be bright here, because a subtraction from zeroed VRAM would
             // leave nothing to see.
             v.at(40, 40) = 0x7FFF;
             sw_draw_flat_rect(40, 40, 1, 1, 0x0421);
             EXPECT_EQ(v.at(40, 40), 0x7BDE) << "(31,31,31) - (1,1,1)";
         }},
        {"texture window: mask x 0x1F, offset x 5",
         [](Vram &) { glb_set_texture_window(0x1F | (5u << 10)); },
         [](Vram &v) {
             // Four 5-bit fields, lowest first: mask x, mask y, offset x, offset y. 0x1F fills the
             // first and 5 << 10 lands in the third.
             EXPECT_EQ(s_tw_mask_x, 0x1F);
             EXPECT_EQ(s_tw_mask_y, 0);
             EXPECT_EQ(s_tw_off_x, 5);
             EXPECT_EQ(s_tw_off_y, 0);
             fill_texture_row(v);
             sw_draw_textured_rect(300, 100, 16, 1, 0, 0, 0, 0, kPage15);
             // Mask and offset count in steps of 8 texels. Mask 0x1F clears bits 3 to 7 of u and
             // offset 5 puts in 5 * 8 = 0x28, so u = 9 samples column 0x29 and draws 0x129.
             for (int u = 0; u < 16; ++u) EXPECT_EQ(v.at(300 + u, 100), 0x100 + ((u & 7) | 0x28)) << u;
         }},
        {"texture window: every field", [](Vram &) { glb_set_texture_window(0xFFFFF); },
         [](Vram &) {
             // 0xFFFFF is twenty set bits, so each of the four fields reads 31.
             EXPECT_EQ(s_tw_mask_x, 31);
             EXPECT_EQ(s_tw_mask_y, 31);
             EXPECT_EQ(s_tw_off_x, 31);
             EXPECT_EQ(s_tw_off_y, 31);
             EXPECT_EQ(g_tw_off_y, 31);
         }},
        {"colour modulation", [](Vram &) { glb_set_color_modulation(64, 128, 255, 0); },
         [](Vram &v) {
             EXPECT_EQ(s_mod_r, 64);
             EXPECT_EQ(s_mod_g, 128);
             EXPECT_EQ(s_mod_b, 255);
             EXPECT_EQ(s_mod_raw, 0);
             v.at(0, 0) = uint16_t(16 | 16 << 5 | 16 << 10);
             sw_draw_textured_rect(300, 101, 1, 1, 0, 0, 0, 0, kPage15);
             // A factor of 128 leaves a channel as it is: 16 * 64 / 128 = 8, 16 * 128 / 128 = 16,
             // and 16 * 255 / 128 = 31.9, cut to 31.
             EXPECT_EQ(v.at(300, 101), uint16_t(8 | 16 << 5 | 31 << 10)) << "half, neutral, doubled";
         }},
        {"raw texture", [](Vram &) { glb_set_color_modulation(64, 64, 64, 1); },
         [](Vram &v) {
             EXPECT_EQ(s_mod_raw, 1);
             // Factors of 64 would halve every channel, so the word coming through unchanged shows
             // that raw mode skips them.
             v.at(0, 0) = 0x1234;
             sw_draw_textured_rect(300, 102, 1, 1, 0, 0, 0, 0, kPage15);
             EXPECT_EQ(v.at(300, 102), 0x1234);
         }},
        {"precise vertices: 16.16 / 65536",
         [](Vram &) { glb_set_precise_triangle(1, 3 * 65536 + 32768, -65536, 16384, 0, -98304, 7 * 65536); },
         [](Vram &) {
             EXPECT_EQ(s_pc_valid, 1);
             // The coordinates arrive as x, y pairs: 3 * 65536 + 32768 is 3.5, and -98304 is -1.5.
             EXPECT_FLOAT_EQ(s_pc_x[0], 3.5f);
             EXPECT_FLOAT_EQ(s_pc_y[0], -1.0f);
             EXPECT_FLOAT_EQ(s_pc_x[1], 0.25f);
             EXPECT_FLOAT_EQ(s_pc_y[1], 0.0f);
             EXPECT_FLOAT_EQ(s_pc_x[2], -1.5f);
             EXPECT_FLOAT_EQ(s_pc_y[2], 7.0f);
             EXPECT_EQ(g_precise_valid, 1);
             // The software side keeps the 16.16 integers as passed; only the backend's copy is
             // divided.
             EXPECT_EQ(g_precise_x16[0], 3 * 65536 + 32768);
             EXPECT_EQ(g_precise_y16[2], 7 * 65536);
         }},
        {"precise vertices off keeps the values",
         [](Vram &) {
             // Values first, then a call with the flag off and zeros, which must clear the flag
             // without overwriting them.
             glb_set_precise_triangle(1, 65536, 65536, 65536, 65536, 65536, 65536);
             glb_set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
         },
         [](Vram &) {
             EXPECT_EQ(s_pc_valid, 0);
             EXPECT_FLOAT_EQ(s_pc_x[0], 1.0f);
             EXPECT_EQ(g_precise_valid, 0);
         }},
        {"perspective: all three above 0", [](Vram &) { glb_set_perspective_triangle(1, 0.5f, 1.0f, 2.0f); },
         [](Vram &) {
             EXPECT_EQ(s_pq_valid, 1);
             EXPECT_FLOAT_EQ(s_pq[2], 2.0f);
             EXPECT_EQ(g_perspective_valid, 1);
         }},
        {"perspective: a zero weight", [](Vram &) { glb_set_perspective_triangle(1, 0.5f, 0.0f, 2.0f); },
         [](Vram &) {
             EXPECT_EQ(s_pq_valid, 0);
             // The weights are stored even when one of them makes the triangle invalid, unlike the
             // precise vertices, which keep their old values when switched off.
             EXPECT_FLOAT_EQ(s_pq[0], 0.5f);
             EXPECT_EQ(g_perspective_valid, 0);
         }},
        {"perspective: a negative weight", [](Vram &) { glb_set_perspective_triangle(1, -1.0f, 1.0f, 1.0f); },
         [](Vram &) { EXPECT_EQ(s_pq_valid, 0); }},
        {"perspective: not enabled", [](Vram &) { glb_set_perspective_triangle(0, 1.0f, 1.0f, 1.0f); },
         [](Vram &) {
             // Three good weights are not enough; the enable argument has to be set as well.
             EXPECT_EQ(s_pq_valid, 0);
             EXPECT_EQ(g_perspective_valid, 0);
         }},
        {"draw area", [](Vram &) { glb_set_draw_area(10, 20, 30, 40); },
         [](Vram &v) {
             EXPECT_EQ(s_area_x1, 10);
             EXPECT_EQ(s_area_y1, 20);
             EXPECT_EQ(s_area_x2, 30);
             EXPECT_EQ(s_area_y2, 40);
             int a[4] = {};
             glb_get_draw_area(&a[0], &a[1], &a[2], &a[3]);
             EXPECT_EQ(a[0], 10);
             EXPECT_EQ(a[3], 40);
             sw_draw_flat_rect(0, 0, 100, 100, 0x0001);
             // Both corners belong to the area: of the 100 x 100 rectangle (30, 40) is drawn,
             // while (9, 20) and (31, 40) fall one pixel outside.
             EXPECT_EQ(v.at(10, 20), 1);
             EXPECT_EQ(v.at(30, 40), 1);
             EXPECT_EQ(v.at(9, 20), 0);
             EXPECT_EQ(v.at(31, 40), 0);
         }},
        {"draw area: the software's clamped area is the answer",
         [](Vram &) { glb_set_draw_area(-5, 0, 2000, 600); },
         [](Vram &) {
             // The slot keeps the arguments as given, but the getter answers with the software's
             // limits: -5 becomes 0, 2000 becomes 1023 and 600 becomes 511.
             EXPECT_EQ(s_area_x1, -5);
             EXPECT_EQ(s_area_x2, 2000);
             int a[4] = {};
             glb_get_draw_area(&a[0], &a[1], &a[2], &a[3]);
             EXPECT_EQ(a[0], 0);
             EXPECT_EQ(a[1], 0);
             EXPECT_EQ(a[2], 1023);
             EXPECT_EQ(a[3], 511);
         }},
        {"draw offset changes nothing the backend keeps", [](Vram &) { glb_set_draw_offset(100, 100); },
         [](Vram &v) {
             // With the offset applied a second time the pixel would land at (102, 103).
             sw_draw_flat_rect(2, 3, 1, 1, 0x0005);
             EXPECT_EQ(v.at(2, 3), 5) << "the GPU core has applied the offset already";
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Vram v;
        // Init has to come before act, as it also clears what the last row set: the modulation row
        // samples texel (0, 0), which the full texture window set just before it would move
        // elsewhere.
        glb_init(v.words.data());
        row.act(v);
        row.expect(v);
    }
    // The software scale is global and outlives this test, so it is left at 1x for whatever runs
    // next in the process.
    sw_renderer_set_scale(1);
}

}  // namespace
