// Differential scenes at scales 1, 2 and 4: tables of untextured drawing
// calls played on the software backend and on the Vulkan renderer, both
// from cleared VRAM, each meeting its class. The renderer's copy is the
// raw mirror packed from the scaled VRAM and read back, so an exact scene
// also shows the pack word for word.
#include <random>

#include "tests/vk-draw/vk_draw_world.h"

namespace {

using namespace vk_draw_test;
namespace vc = vram_compare;

// OneStep and TwoStep: every channel within that many steps (bit 15
// equal). EdgeOnly: the comparison's edge rule.
enum class Class { Exact, OneStep, TwoStep, EdgeOnly };

struct SceneCase {
    std::string name;
    Class cls;
    bool same_cover;  // the drawn words are the same ones on both sides
    Scene scene;
};

// Horizontal, vertical and 45-degree lines both ways, and a point.
void axis_lines(const GpuRenderBackend &b, bool shaded) {
    const int l[][4] = {{10, 10, 200, 10},   {200, 14, 10, 14},   {10, 20, 10, 200},   {14, 200, 14, 20},
                        {20, 20, 120, 120},  {220, 20, 120, 120}, {300, 200, 200, 100}, {200, 200, 300, 100},
                        {320, 50, 320, 50}};
    for (const auto &p : l) {
        if (shaded)
            b.draw_shaded_line(p[0], p[1], 0x0421, p[2], p[3], 0x7FFF);
        else
            b.draw_line(p[0], p[1], p[2], p[3], 0x7C1F);
    }
}

std::vector<SceneCase> scene_table() {
    std::vector<SceneCase> t;
    t.push_back({"flat triangles and rectangles, clipped by the drawing area", Class::Exact, true,
                 [](const GpuRenderBackend &b) { flat_shapes(b, 10, 10); }});
    t.push_back({"mask setting", Class::Exact, true, [](const GpuRenderBackend &b) {
                     b.set_mask_bits(1, 0);
                     flat_shapes(b, 10, 10);
                     b.draw_line(10, 250, 200, 250, 0x1F);
                 }});
    t.push_back({"mask checking with and without setting", Class::Exact, true, [](const GpuRenderBackend &b) {
                     // Rows of marked and unmarked words.
                     for (int y = 0; y < 128; ++y) {
                         b.set_mask_bits(y % 3 == 0, 0);
                         b.draw_flat_rect(0, y, 128, 1, y % 3 == 0 ? 0x0123 : 0x0456);
                     }
                     b.set_mask_bits(0, 1);
                     b.draw_flat_rect(5, 5, 60, 60, 0x7FFF);
                     b.draw_flat_triangle(70, 0, 120, 0, 70, 50, 0x001F);
                     b.draw_line(0, 120, 127, 120, 0x03E0);
                     b.draw_line(100, 60, 100, 127, 0x03E0);
                     b.set_mask_bits(1, 1);
                     b.draw_flat_rect(64, 64, 40, 40, 0x3C0F);
                     // What that set is in the stencil as well: checked
                     // again, only the words without bit 15 change.
                     b.set_mask_bits(0, 1);
                     b.draw_flat_rect(0, 0, 140, 140, 0x2222);
                 }});
    t.push_back({"horizontal, vertical and 45-degree lines", Class::Exact, true,
                 [](const GpuRenderBackend &b) { axis_lines(b, false); }});
    t.push_back({"shaded horizontal, vertical and 45-degree lines", Class::OneStep, true,
                 [](const GpuRenderBackend &b) { axis_lines(b, true); }});
    // The software rasteriser truncates its edge colours and then its span
    // colours, so a shaded word can lie two steps from linear interpolation.
    t.push_back({"Gouraud triangles", Class::TwoStep, true, [](const GpuRenderBackend &b) {
                     auto c = [](int x, int y) { return uint16_t((x / 8) | (y / 8) << 5 | ((x + y) / 16) << 10); };
                     const int tris[][6] = {{10, 10, 110, 10, 10, 110},   {120, 10, 220, 10, 220, 110},
                                            {10, 120, 10, 220, 110, 220}, {120, 120, 220, 220, 120, 220},
                                            {230, 10, 240, 20, 230, 30},  {250, 10, 250, 200, 300, 200}};
                     for (const auto &p : tris)
                         b.draw_gouraud_triangle(p[0], p[1], c(p[0], p[1]), p[2], p[3], c(p[2], p[3]), p[4], p[5],
                                                 c(p[4], p[5]));
                     b.draw_gouraud_triangle(300, 10, 0x7FFF, 400, 10, 0x0421, 400, 110, 0x4210);
                 }});
    for (int mode = 0; mode < 4; ++mode) {
        for (int maskset : {0, 1}) {
            t.push_back({"flat blend mode " + std::to_string(mode) + (maskset ? ", mask setting on" : ""),
                         Class::OneStep, false, [mode, maskset](const GpuRenderBackend &b) {
                             b.draw_flat_rect(0, 0, 256, 128, 0x3DEF);
                             b.draw_flat_rect(0, 128, 256, 128, 0x14A5);
                             b.set_semi_transparency(1, mode);
                             b.set_mask_bits(maskset, 0);
                             flat_shapes(b, 10, 10);
                             b.draw_line(10, 240, 300, 240, 0x7FFF);
                             b.draw_line(300, 20, 400, 120, 0x1CE7);
                         }});
        }
    }
    t.push_back({"random triangles", Class::EdgeOnly, false, [](const GpuRenderBackend &b) {
                     std::mt19937 rng(1984);
                     for (int i = 0; i < 100; ++i) {
                         int c[6];
                         for (int k = 0; k < 6; ++k) c[k] = int(rng() % (k % 2 ? 240 : 320));
                         b.draw_flat_triangle(c[0], c[1], c[2], c[3], c[4], c[5], uint16_t(rng() & 0x7FFF));
                     }
                 }});
    // Their steps at exact halves ((100, 100)-(400, 230) at every 30th
    // column from the 15th, (90, 250)-(70, 50) at every 10th row from the
    // 5th) go toward the end point, as in the software walk.
    t.push_back({"lines of other slopes", Class::Exact, false, [](const GpuRenderBackend &b) {
                     const int l[][4] = {{10, 10, 300, 40},  {300, 60, 10, 30},  {20, 50, 60, 250},
                                         {90, 250, 70, 50},  {100, 100, 400, 230}, {450, 20, 430, 240},
                                         {500, 10, 503, 11}, {500, 20, 501, 23}};
                     for (const auto &p : l) b.draw_line(p[0], p[1], p[2], p[3], 0x7FFF);
                 }});
    // Sub-pixel positions within 1/32 pixel of the integer corners the
    // software rasteriser draws at its own scale, on triangles that are
    // not slivers (12 in a grid of 80-pixel cells).
    t.push_back({"precise triangles", Class::EdgeOnly, false, [](const GpuRenderBackend &b) {
                     std::mt19937 rng(77);
                     for (int i = 0; i < 12; ++i) {
                         const int cx = 10 + (i % 6) * 80, cy = 10 + (i / 6) * 80;
                         const int ix[3] = {cx, cx + 60 + int(rng() % 10), cx + int(rng() % 20)};
                         const int iy[3] = {cy + int(rng() % 20), cy + int(rng() % 10), cy + 60 + int(rng() % 10)};
                         int32_t fx[3], fy[3];
                         for (int k = 0; k < 3; ++k) {
                             fx[k] = ix[k] * 65536 + int32_t(rng() % 0x1000) - 0x800;
                             fy[k] = iy[k] * 65536 + int32_t(rng() % 0x1000) - 0x800;
                         }
                         b.set_precise_triangle(1, fx[0], fy[0], fx[1], fy[1], fx[2], fy[2]);
                         b.draw_flat_triangle(ix[0], iy[0], ix[1], iy[1], ix[2], iy[2], uint16_t(rng() & 0x7FFF));
                     }
                 }});
    return t;
}

std::string check_class(const SceneCase &c, const std::vector<uint16_t> &want, const std::vector<uint16_t> &got) {
    const std::vector<uint16_t> before(size_t(kW) * kH, 0);
    if (c.cls == Class::EdgeOnly) return vc::edge_only(before.data(), want.data(), got.data());
    const vc::Report r = vc::compare(want.data(), got.data(), {}, 0, c.cls == Class::TwoStep ? 2 : 1);
    if (r.beyond > 0 || (c.cls == Class::Exact && r.one_step > 0)) return r.describe();
    if (c.same_cover) {
        for (size_t i = 0; i < want.size(); ++i)
            if ((want[i] != 0) != (got[i] != 0))
                return "cover differs at (" + std::to_string(i % kW) + ", " + std::to_string(i / kW) + ")";
    }
    return {};
}

class DifferentialScenes : public DrawWorld, public testing::WithParamInterface<int> {};

TEST_P(DifferentialScenes, EachSceneMeetsItsClassAgainstTheSoftwareBackend) {
    start(GetParam());
    if (HasFatalFailure()) return;
    for (const SceneCase &c : scene_table()) {
        SCOPED_TRACE(c.name);
        const std::vector<uint16_t> want = play_software(c.scene);
        play_vk(c.scene);
        EXPECT_EQ(s_gpu_dirty, 0) << "read back";
        EXPECT_EQ(check_class(c, want, vram), "");
        size_t drawn = 0;
        for (uint16_t w : want) drawn += w != 0;
        EXPECT_GT(drawn, 0u) << "the scene draws";
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, DifferentialScenes, testing::Values(1, 2, 4),
                         [](const testing::TestParamInfo<int> &i) { return "x" + std::to_string(i.param); });

}  // namespace
