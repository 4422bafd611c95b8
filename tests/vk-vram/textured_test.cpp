// Textured drawing through the Vulkan backend's slots: the texel limits and
// the mirror shift of rectangles and triangles, the render-to-texture check
// on the page and the CLUT row, the batch keys and the groups of
// semi-transparent batches, and the textured shader's semantics against the
// software backend (transparent and black texels in both filter modes, the
// texture window, 4-bit texels, raw and modulated colour, the mask check in
// both passes, overlapping sprites batched).
#include "vk_vram_world.h"

namespace {

using namespace vk_vram_test;

constexpr uint16_t kPage15 = 8 | 2 << 7;  // 15-bit texels at (512, 0)
constexpr uint16_t kPage4 = 10;           // 4-bit texels at (640, 0)

class Textured : public VramWorld {};

TEST_F(Textured, LimitsAndCoordinatesOfRectanglesAndTriangles) {
    start(1);
    struct Case {
        const char *what;
        std::function<void()> draw;
        float u0, u1;  // vertices 0 and 1
        int u_min, u_max, v_min, v_max;
    };
    const Case cases[] = {
        {"plain rectangle", [] { vkb_draw_textured_rect(10, 10, 16, 16, 0, 0, 0, 0, kPage15); }, 0, 16, 0, 15, 0,
         15},
        {"mirrored scaled rectangle",
         [] { vkb_draw_textured_rect_scaled(10, 10, 16, 16, 31, 0, 0, 16, 0, 0, kPage15); }, 32, 1, 1, 31, 0, 15},
        {"rectangle across 256", [] { vkb_draw_textured_rect(10, 10, 100, 16, 200, 0, 0, 0, kPage15); }, 200, 300,
         0, 255, 0, 15},
        {"backward triangle",
         [] { vkb_draw_textured_triangle(0, 0, 10, 0, 10, 0, 0, 0, 0, 10, 10, 0, 0, 0, kPage15); }, 11, 1, 1, 10, 0,
         0},
        {"degenerate triangle",
         [] { vkb_draw_textured_triangle(0, 0, 0, 0, 5, 5, 5, 3, 10, 10, 10, 6, 0, 0, kPage15); }, 0, 5, 0, 10, 0,
         6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        flush_tex_batch();
        c.draw();
        ASSERT_GE(s_tcount, 3u);
        const Vertex a = vertex(0), b = vertex(1);
        EXPECT_EQ(a.u, c.u0);
        EXPECT_EQ(b.u, c.u1);
        EXPECT_EQ(int(a.u_min), c.u_min);
        EXPECT_EQ(int(a.u_max), c.u_max);
        EXPECT_EQ(int(a.v_min), c.v_min);
        EXPECT_EQ(int(a.v_max), c.v_max);
        EXPECT_EQ(a.depth, 2.0f);
        EXPECT_EQ(a.page_x, 512.0f);
    }
    // The triangle's third vertex moved with the others; v did not.
    flush_tex_batch();
    vkb_draw_textured_triangle(0, 0, 10, 0, 10, 0, 0, 0, 0, 10, 10, 0, 0, 0, kPage15);
    EXPECT_EQ(vertex(2).u, 11.0f);
    EXPECT_EQ(vertex(2).v, 0.0f);
    flush_tex_batch();
    vk_gpu_sync_internal();
}

TEST_F(Textured, DrawingUnderThePageOrTheClutRowIsPackedFirst) {
    start(1);
    struct Case {
        const char *what;
        uint16_t texpage;
        int clut_x, clut_y;
        PackRect dirty;
        bool packs;
    };
    const Case cases[] = {
        {"4-bit page 640..703 under the box", kPage4, 0, 500, {1, 700, 0, 710, 10}, true},
        {"4-bit page beside the box", kPage4, 0, 500, {1, 704, 0, 710, 10}, false},
        {"4-bit CLUT row in the box", kPage4, 700, 5, {1, 704, 0, 710, 10}, true},
        {"8-bit CLUT row in the box", uint16_t(kPage4 | 1 << 7), 600, 5, {1, 800, 0, 810, 10}, true},
        {"8-bit page and CLUT beside it", uint16_t(kPage4 | 1 << 7), 0, 500, {1, 800, 0, 810, 10}, false},
        {"15-bit never looks at the CLUT", uint16_t(kPage4 | 2 << 7), 900, 5, {1, 900, 0, 910, 10}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        flush_tex_batch();
        // A batch already gathering is drawn before the pack.
        vkb_draw_textured_triangle(0, 20, 0, 0, 8, 20, 8, 0, 0, 28, 0, 8, 0, 500, c.texpage);
        s_pack_dirty = c.dirty;
        s_perf_cur.pack = s_perf_cur.tex = 0;
        vkb_draw_textured_triangle(0, 0, 0, 0, 8, 0, 8, 0, 0, 8, 0, 8, uint16_t(c.clut_x), uint16_t(c.clut_y),
                                   c.texpage);
        EXPECT_EQ(s_perf_cur.pack, c.packs ? 1u : 0u);
        EXPECT_EQ(s_perf_cur.tex, c.packs ? 1u : 0u);
        // The new triangle's own box is what waits to be packed.
        ASSERT_TRUE(s_pack_dirty.active);
        if (c.packs) {
            EXPECT_EQ(s_pack_dirty.x1, 8);
        }
    }
    flush_tex_batch();
    vk_gpu_sync_internal();
}

TEST_F(Textured, SubPixelTrianglesWidenTheirPackBoxByOne) {
    start(1);
    s_pack_dirty = {};
    vkb_set_precise_triangle(1, 10 << 16, 10 << 16, (20 << 16) + 0x8000, 10 << 16, 10 << 16, (30 << 16) + 0x8000);
    vkb_draw_textured_triangle(10, 10, 0, 0, 20, 10, 10, 0, 10, 30, 0, 20, 0, 0, kPage15);
    EXPECT_EQ(vertex(1).x, 20.5f);
    EXPECT_EQ((std::vector<int>{s_pack_dirty.x0, s_pack_dirty.y0, s_pack_dirty.x1, s_pack_dirty.y1}),
              (std::vector<int>{10, 10, 21, 31}));
    EXPECT_EQ(s_pc_valid, 0);
    flush_tex_batch();
    vk_gpu_sync_internal();
}

TEST_F(Textured, BatchesJoinTrianglesOfEqualKeys) {
    start(1);
    struct Case {
        const char *what;
        std::function<void()> before, between;
        uint32_t batches, draws;
    };
    // The two triangles' boxes meet on column 8: semi-transparent, they are
    // one batch of two groups.
    const Case cases[] = {
        {"equal opaque", [] {}, [] {}, 1, 2},
        {"semi-transparent", [] { vkb_set_semi_transparency(1, 0); }, [] {}, 1, 4},
        {"semi-transparency turned on", [] {}, [] { vkb_set_semi_transparency(1, 0); }, 2, 4},
        {"filter only", [] {}, [] { vkb_set_texture_filter(1); }, 2, 4},
        {"texture window only", [] {}, [] { vkb_set_texture_window(0x1F | 5 << 10); }, 2, 4},
        {"mask check only", [] {}, [] { vkb_set_mask_bits(0, 1); }, 2, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_state(table());
        flush_tex_batch();
        s_perf_cur.tex = 0;
        record();
        c.before();
        vkb_draw_textured_triangle(0, 0, 0, 0, 8, 0, 8, 0, 0, 8, 0, 8, 0, 0, kPage15);
        c.between();
        vkb_draw_textured_triangle(8, 0, 0, 0, 16, 0, 8, 0, 8, 8, 0, 8, 0, 0, kPage15);
        flush_tex_batch();
        stop_recording();
        EXPECT_EQ(s_perf_cur.tex, c.batches);
        // Two draws a group.
        EXPECT_EQ(g_calls.draws.size(), c.draws);
    }
    reset_state(table());
    vk_gpu_sync_internal();
}

TEST_F(Textured, SemiTransparentBatchesBeginAGroupWhereTrianglesMayShareAPixel) {
    start(1);
    using Tri = std::array<int, 6>;  // x0, y0, x1, y1, x2, y2
    struct Case {
        const char *what;
        std::vector<Tri> tris;
        std::vector<uint32_t> draws;  // vertices of each draw
    };
    const Case cases[] = {
        {"apart", {{0, 0, 8, 0, 0, 8}, {20, 0, 28, 0, 20, 8}, {0, 20, 8, 20, 0, 28}}, {9, 9}},
        {"halves of a quad, then one apart", {{0, 0, 8, 0, 0, 8}, {8, 0, 0, 8, 8, 8}, {20, 0, 28, 0, 20, 8}}, {9, 9}},
        {"the second over the first", {{0, 0, 8, 0, 0, 8}, {2, 2, 10, 2, 2, 10}}, {3, 3, 3, 3}},
        {"the third over the first, past the halves of a quad",
         {{0, 0, 8, 0, 0, 8}, {8, 0, 0, 8, 8, 8}, {4, 4, 12, 4, 4, 12}},
         {6, 6, 3, 3}},
        {"the same edge on the same side", {{0, 0, 8, 0, 0, 8}, {8, 0, 0, 8, 2, 2}}, {3, 3, 3, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_state(table());
        flush_tex_batch();
        s_perf_cur.tex = 0;
        record();
        vkb_set_semi_transparency(1, 1);
        for (const Tri &t : c.tris)
            vkb_draw_textured_triangle(t[0], t[1], 0, 0, t[2], t[3], 8, 0, t[4], t[5], 0, 8, 0, 0, kPage15);
        flush_tex_batch();
        stop_recording();
        EXPECT_EQ(s_perf_cur.tex, 1u);
        EXPECT_EQ(g_calls.draws, c.draws);
    }
    reset_state(table());
    vk_gpu_sync_internal();
}

// A 32x16 15-bit texture at (512, 0): by u % 8 the words 0x0000, 0x8000,
// colours, and colours with the STP bit; a 4-bit texture at (640, 0) with
// its CLUT at (0, 500); a background below the drawing with bit 15 set on
// every other column.
std::vector<uint16_t> texture_vram() {
    std::vector<uint16_t> v(size_t(kW) * kH, 0);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            const int u = x & 31, k = u & 7;
            const uint16_t colour = uint16_t(((u + 1) & 31) | ((y + 3) & 31) << 5 | ((u ^ y) | 1) << 10);
            v[size_t(y) * kW + 512 + size_t(x)] = k == 0 ? 0 : k == 1 ? 0x8000 : k == 7 ? colour | 0x8000 : colour;
        }
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 64; x++) v[size_t(y) * kW + 640 + size_t(x)] = uint16_t(0x1234 * (x + 1) + y * 7);
    for (int i = 0; i < 16; i++) v[500 * kW + size_t(i)] = uint16_t(i ? (2 * i) | (31 - 2 * i) << 5 | i << 10 : 0);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 400; x++) v[size_t(y) * kW + size_t(x)] = uint16_t((x & 1) << 15 | 0x0C63);
    return v;
}

uint16_t at(const std::vector<uint16_t> &v, int x, int y) { return v[size_t(y) * kW + size_t(x)]; }

class Shader : public VramWorld, public testing::WithParamInterface<int> {};

TEST_P(Shader, TransparentTexelsStayAwayAndBlackOnesKeepTheirBit) {
    start(GetParam());
    const std::vector<uint16_t> start_vram = texture_vram();
    std::vector<uint16_t> soft;
    const std::vector<uint16_t> got = play_both(start_vram, [](const GpuRenderBackend &b) {
        b.set_color_modulation(128, 128, 128, 1);
        b.draw_textured_rect(0, 0, 32, 16, 0, 0, 0, 0, kPage15);
        b.set_texture_filter(1);
        b.draw_textured_rect(0, 40, 32, 16, 0, 0, 0, 0, kPage15);
        b.set_texture_filter(0);
    }, &soft);
    for (int y : {0, 40})
        for (int dy = 0; dy < 16; dy++)
            for (int x = 0; x < 32; x++) {
                const uint16_t texel = at(start_vram, 512 + x, dy);
                const uint16_t was = at(start_vram, x, y + dy), now = at(got, x, y + dy);
                if (texel == 0) {
                    EXPECT_EQ(now, was) << x << ", " << y + dy;
                }
                if (texel == 0x8000 && y == 0) {
                    EXPECT_EQ(now, 0x8000) << x << ", " << y + dy;
                }
            }
    // Nearest sampling is the software's word for word.
    EXPECT_EQ(vc::compare(soft.data(), got.data(), {0, 0, 32, 16}, 0x8000).equal, 32 * 16)
        << vc::compare(soft.data(), got.data(), {0, 0, 32, 16}, 0x8000).describe();
}

TEST_P(Shader, WindowFourBitTexelsAndRawColourAreExact) {
    start(GetParam());
    const std::vector<uint16_t> start_vram = texture_vram();
    std::vector<uint16_t> soft;
    const std::vector<uint16_t> got = play_both(start_vram, [](const GpuRenderBackend &b) {
        b.set_color_modulation(128, 128, 128, 1);
        b.set_texture_window(0x1F | 0x05 << 10);
        b.draw_textured_rect(100, 100, 32, 8, 0, 0, 0, 0, kPage15);
        b.set_texture_window(0);
        b.draw_textured_rect(200, 100, 1, 1, 7, 3, 0, 500, kPage4);
        b.draw_textured_rect(200, 120, 64, 16, 0, 0, 0, 500, kPage4);
        b.draw_textured_triangle(300, 100, 0, 0, 332, 100, 32, 0, 300, 132, 0, 32, 0, 0, kPage15);
    }, &soft);
    // The window reads (u & 7) | 0x28.
    for (int x = 0; x < 32; x++) {
        const uint16_t texel = at(start_vram, 512 + ((x & 7) | 0x28), 0);
        if (texel) {
            EXPECT_EQ(at(got, 100 + x, 100), texel) << x;
        }
    }
    // u = 7 of a 4-bit texture: bits 12-15 of the word at page x + 1.
    const int index = at(start_vram, 641, 3) >> 12;
    const uint16_t clut = at(start_vram, index, 500);
    EXPECT_EQ(at(got, 200, 100), clut ? clut : at(start_vram, 200, 100));
    for (const vc::Region r : {vc::Region{100, 100, 32, 8}, vc::Region{200, 100, 64, 36}})
        EXPECT_EQ(vc::compare(soft.data(), got.data(), r, 0x8000).equal, r.w * r.h)
            << vc::compare(soft.data(), got.data(), r, 0x8000).describe();
    // The triangle's diagonal may fall the other way; inside it is exact.
    for (int y = 100; y < 133; y++)
        for (int x = 300; x < 333; x++) {
            const uint16_t want = at(soft, x, y) & 0x7FFF, have = at(got, x, y) & 0x7FFF;
            if (want != have) {
                EXPECT_TRUE(vc::on_edge(soft.data(), x, y)) << x << ", " << y;
            }
        }
}

TEST_P(Shader, ModulatedTexelsStayWithinOneStep) {
    start(GetParam());
    const std::vector<uint16_t> start_vram = texture_vram();
    for (const int m : {128, 255}) {
        SCOPED_TRACE(m);
        std::vector<uint16_t> soft;
        const std::vector<uint16_t> got = play_both(start_vram, [m](const GpuRenderBackend &b) {
            b.set_color_modulation(m, m, m, 0);
            b.draw_textured_rect(0, 0, 32, 32, 0, 0, 0, 0, kPage15);
            b.draw_textured_rect(64, 0, 64, 16, 0, 0, 0, 500, kPage4);
        }, &soft);
        for (const vc::Region r : {vc::Region{0, 0, 32, 32}, vc::Region{64, 0, 64, 16}})
            EXPECT_EQ(vc::compare(soft.data(), got.data(), r, 0x8000).beyond, 0)
                << vc::compare(soft.data(), got.data(), r, 0x8000).describe();
    }
}

TEST_P(Shader, MaskCheckingKeepsMaskedPixelsInBothPasses) {
    start(GetParam());
    const std::vector<uint16_t> start_vram = texture_vram();
    for (const int semi : {0, 1}) {
        SCOPED_TRACE(semi);
        std::vector<uint16_t> soft;
        const std::vector<uint16_t> got = play_both(start_vram, [semi](const GpuRenderBackend &b) {
            b.set_mask_bits(0, 1);
            b.set_semi_transparency(semi, 1);
            b.set_color_modulation(128, 128, 128, 1);
            b.draw_textured_rect(10, 10, 64, 32, 0, 0, 0, 0, kPage15);
        }, &soft);
        int kept = 0, drawn = 0;
        for (int y = 10; y < 42; y++)
            for (int x = 10; x < 74; x++) {
                const uint16_t was = at(start_vram, x, y);
                if (was & 0x8000) {
                    EXPECT_EQ(at(got, x, y), was) << x << ", " << y;
                    kept++;
                } else {
                    drawn += at(got, x, y) != was;
                }
            }
        EXPECT_EQ(kept, 32 * 32);
        EXPECT_GT(drawn, 0);
        EXPECT_EQ(vc::compare(soft.data(), got.data(), {10, 10, 64, 32}, 0x8000).beyond, 0)
            << vc::compare(soft.data(), got.data(), {10, 10, 64, 32}, 0x8000).describe();
    }
}

// Overlapping sprites of every kind of texel, batched, against the software
// drawing them one by one (colour: blended over what the one before drew,
// kept away by the mask bit the one before set) and against the renderer
// flushing after each (every bit). The software is left out where the
// renderer drawing one by one is not its match either: under the mask check
// (its words do not take the texels' bit 15, so nothing they drew keeps a
// later sprite away) and for B + F/4 (blended twice, it rounds apart).
TEST_P(Shader, OverlappingSpritesInOneBatchAreTheSoftwares) {
    start(GetParam());
    const std::vector<uint16_t> start_vram = texture_vram();
    struct Case {
        const char *what;
        int semi, mode, mask_set, mask_check;
        bool software;
    };
    const Case cases[] = {
        {"B/2 + F/2", 1, 0, 0, 0, true},
        {"B + F", 1, 1, 0, 0, true},
        {"B - F", 1, 2, 0, 0, true},
        {"B + F/4", 1, 3, 0, 0, false},
        {"B + F, mask set and checked", 1, 1, 1, 1, false},
        {"B/2 + F/2, mask checked", 1, 0, 0, 1, false},
        {"opaque, mask checked", 0, 0, 0, 1, false},
        {"opaque, mask set and checked", 0, 0, 1, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto scene = [&c](bool one_by_one) {
            return [&c, one_by_one](const GpuRenderBackend &b) {
                b.set_mask_bits(c.mask_set, c.mask_check);
                b.set_semi_transparency(c.semi, c.mode);
                b.set_color_modulation(128, 128, 128, 1);
                const int sprites[6][4] = {{20, 20, 0, 0},  {27, 23, 3, 1}, {100, 20, 5, 0},
                                           {22, 29, 6, 2},  {31, 31, 1, 4}, {106, 26, 2, 3}};
                for (const auto &s : sprites) {
                    b.draw_textured_rect(s[0], s[1], 16, 16, s[2], s[3], 0, 0, kPage15);
                    if (one_by_one) flush_tex_batch();
                }
            };
        };
        std::vector<uint16_t> soft;
        const std::vector<uint16_t> alone = play_both(start_vram, scene(true), &soft);
        const std::vector<uint16_t> got = play_both(start_vram, scene(false), &soft);
        for (const vc::Region r : {vc::Region{20, 20, 27, 27}, vc::Region{100, 20, 22, 22}}) {
            const vc::Report colour = vc::compare(soft.data(), got.data(), r, 0x8000);
            if (c.software) {
                EXPECT_EQ(colour.beyond, 0) << colour.describe();
            }
            const vc::Report words = vc::compare(alone.data(), got.data(), r);
            EXPECT_EQ(words.equal, r.w * r.h) << words.describe();
        }
        // The sprites drew over one another.
        EXPECT_NE(at(got, 30, 30), at(start_vram, 30, 30));
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, Shader, testing::Values(1, 2, 4),
                         [](const testing::TestParamInfo<int> &i) { return "x" + std::to_string(i.param); });

}  // namespace
