// Every differential scene at scales 1, 2 and 4, in GPU authority (the CPU
// copy read back from the GPU copy meets the scene's class against the
// software backend) and in dual raster (the CPU copy equals the
// software's word for word with nothing read back, and the GPU copy meets
// the class, seen through the comparison read-out as well).
#include "scenes.h"

namespace {

using namespace gl_draw_test;
namespace vc = vram_compare;

std::string check_class(const SceneCase &c, const std::vector<uint16_t> &before, const std::vector<uint16_t> &want,
                        const std::vector<uint16_t> &got) {
    if (c.cls == Class::EdgeOnly) return vc::edge_only(before.data(), want.data(), got.data());
    const vc::Report r = vc::compare(want.data(), got.data(), {}, c.ignore, c.cls == Class::TwoStep ? 2 : 1);
    if (r.beyond > 0 || (c.cls == Class::Exact && r.one_step > 0)) return r.describe();
    return {};
}

class DifferentialScenes : public DrawWorld, public testing::WithParamInterface<int> {};

TEST_P(DifferentialScenes, GpuAuthorityMeetsEachClass) {
    start(GetParam());
    if (HasFatalFailure()) return;
    const std::vector<uint16_t> before(size_t(kW) * kH, kBackground);
    for (const SceneCase &c : scene_table()) {
        SCOPED_TRACE(c.name);
        const std::vector<uint16_t> want = play_software(c.scene, before);
        play_gl(c.scene, before);
        EXPECT_EQ(check_class(c, before, want, vram), "");
        EXPECT_NE(want, before) << "the scene draws";
    }
}

TEST_P(DifferentialScenes, DualRasterKeepsTheCpuCopyExactAndReadsNothingBack) {
    start(GetParam(), 1);
    if (HasFatalFailure()) return;
    const std::vector<uint16_t> before(size_t(kW) * kH, kBackground);
    for (const SceneCase &c : scene_table()) {
        SCOPED_TRACE(c.name);
        const std::vector<uint16_t> want = play_software(c.scene, before);
        const uint64_t from = s_coh_seq;
        play_gl(c.scene, before);
        EXPECT_EQ(vram, want);
        EXPECT_EQ(events_since(from, kCohReadback), 0);
        EXPECT_EQ(check_class(c, before, want, gpu_copy()), "");
        int count = -1, box[4] = {};
        GlVramDiffSample at[8] = {};
        uint32_t words[8] = {};
        const int r = gl_renderer_vram_diff(&count, box, at, words);
        ASSERT_GE(r, 1);
        for (int i = 0; i < r - 1; ++i) {
            const uint16_t cpu = uint16_t(words[i] >> 16), gpu = uint16_t(words[i]);
            EXPECT_EQ(cpu, want[size_t(at[i].y) * kW + size_t(at[i].x)]);
            if (c.cls == Class::OneStep || c.cls == Class::TwoStep) {
                EXPECT_TRUE(vc::within_one_step(uint16_t(cpu & ~c.ignore), uint16_t(gpu & ~c.ignore),
                                                c.cls == Class::TwoStep ? 2 : 1))
                    << at[i].x << "," << at[i].y;
            }
            if (c.cls == Class::Exact) {
                EXPECT_EQ(cpu & ~c.ignore, gpu & ~c.ignore) << at[i].x << "," << at[i].y;
            }
        }
        if (c.cls == Class::Exact && c.ignore == 0) {
            EXPECT_EQ(count, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, DifferentialScenes, testing::Values(1, 2, 4),
                         [](const testing::TestParamInfo<int> &i) { return "x" + std::to_string(i.param); });

// Mask setting shows in the GPU copy itself: every written word has bit 15.
TEST_F(DrawWorld, MaskSettingGivesEveryWrittenWordBit15) {
    start(2);
    if (HasFatalFailure()) return;
    const GpuRenderBackend b = gl_table();
    reset_state(b);
    b.set_mask_bits(1, 0);
    b.draw_flat_rect(10, 10, 20, 20, 0x1234);
    b.draw_line(40, 10, 40, 29, 0x0001);
    b.set_mask_bits(0, 0);
    uint16_t words[40 * 20];
    ASSERT_EQ(gl_renderer_fbo_peek(10, 10, 40, 20, words), 1);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            const uint16_t w = words[y * 40 + x];
            const uint16_t want = x < 20 ? 0x9234 : x == 30 ? 0x8001 : kBackground;
            EXPECT_EQ(w, want) << x << "," << y;
        }
}

}  // namespace
