// The mask slot and the stencil rebuild: an opaque textured draw without
// mask setting leaves bit-15 texels in alpha but not in the stencil;
// switching the check on rebuilds the stencil from the alpha, so a checked
// draw spares exactly the bit-15 pixels. Switching it on again without a
// draw rebuilds nothing, the same check flag neither flushes nor
// rebuilds, and above scale 1 only the box drawn since the last rebuild is
// rebuilt.
#include "vram_world.h"

namespace {

using namespace gl_vram_test;

// A 15-bit texture page at (512, 0): 32 x 32 texels, every other one with
// bit 15, none zero (a zero texel is transparent).
constexpr uint16_t kPage15 = 8 | 2 << 7;

std::vector<uint16_t> texels() {
    std::vector<uint16_t> t(32 * 32);
    for (int i = 0; i < 32 * 32; ++i) t[size_t(i)] = uint16_t(((i + i / 32) & 1 ? 0x8000 : 0) | (0x0421 * (1 + i % 7)));
    return t;
}

const Scene kTextured = [](const GpuRenderBackend &b) {
    const std::vector<uint16_t> t = texels();
    b.vram_transfer_in(512, 0, 32, 32, t.data());
    b.set_color_modulation(128, 128, 128, 1);
    b.draw_textured_rect(100, 100, 32, 32, 0, 0, 0, 0, kPage15);
};

class MaskRebuild : public DrawWorld, public testing::WithParamInterface<int> {};

TEST_P(MaskRebuild, CheckingOnAfterAnOpaqueTexturedDrawRebuildsFromAlpha) {
    start(GetParam());
    if (HasFatalFailure()) return;
    const std::vector<uint16_t> before(size_t(kW) * kH, kBackground);
    uint64_t rebuilds = 0;
    const Scene scene = [&rebuilds](const GpuRenderBackend &b) {
        kTextured(b);
        const uint64_t r0 = s_stencil_rebuilds;
        b.set_mask_bits(0, 1);
        rebuilds = s_stencil_rebuilds - r0;
        b.draw_flat_rect(90, 90, 60, 60, 0x7FFF);
        b.set_mask_bits(0, 0);
    };
    play_gl(scene, before);
    EXPECT_EQ(rebuilds, 1u);
    // Worked out by hand: the software rasteriser does not keep a texel's
    // bit 15 in what it draws, so it is no reference here. Around the
    // textured square the checked rectangle covers everything.
    for (int y = 90; y < 150; ++y) {
        for (int x = 90; x < 150; ++x) {
            if (x < 100 || x >= 132 || y < 100 || y >= 132) {
                EXPECT_EQ(vram[size_t(y) * kW + size_t(x)], 0x7FFF);
            }
        }
    }
    // The bit-15 texels are spared, the others covered.
    const std::vector<uint16_t> t = texels();
    int spared = 0;
    for (int i = 0; i < 32 * 32; ++i) {
        const uint16_t got = vram[size_t(100 + i / 32) * kW + size_t(100 + i % 32)];
        if (t[size_t(i)] & 0x8000) {
            spared += got == t[size_t(i)];
        } else {
            EXPECT_EQ(got, 0x7FFF) << i;
        }
    }
    EXPECT_EQ(spared, 512);
    // Stencil and alpha agree over the draw.
    const MaskPlanes m = read_mask_planes(100, 100, 32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            int a = -1, st = -1;
            ASSERT_TRUE(m.pixel(x, y, &a, &st));
            EXPECT_EQ(a, st) << x << "," << y;
        }
}

TEST_P(MaskRebuild, OnAgainWithoutADrawAndTheSameFlagRebuildNothing) {
    start(GetParam());
    if (HasFatalFailure()) return;
    const GpuRenderBackend b = gl_table();
    reset_state(b);
    kTextured(b);
    const uint64_t r0 = s_stencil_rebuilds;
    b.set_mask_bits(0, 1);
    EXPECT_EQ(s_stencil_rebuilds - r0, 1u);
    b.set_mask_bits(0, 0);
    b.set_mask_bits(0, 1);
    EXPECT_EQ(s_stencil_rebuilds - r0, 1u) << "nothing drawn in between";
    // The same check flag: a held batch stays held, nothing is rebuilt.
    b.draw_flat_rect(300, 300, 8, 8, 0x1234);
    const int held = s_fb_n;
    ASSERT_GT(held, 0);
    const uint64_t batches = s_cw_batches;
    b.set_mask_bits(1, 1);
    EXPECT_EQ(s_fb_n, held);
    EXPECT_EQ(s_cw_batches, batches);
    EXPECT_EQ(s_stencil_rebuilds - r0, 1u);
    // A changed flag draws it.
    b.set_mask_bits(0, 0);
    EXPECT_EQ(s_fb_n, 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, MaskRebuild, testing::Values(1, 2, 4), scale_name);

// Spoils stencil bit 0 of a VRAM rectangle (sets it where alpha is 0).
void spoil_stencil(int x, int y, int w, int h) {
    const int s = s_hr_scale;
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    p_glEnable(GL_SCISSOR_TEST);
    p_glScissor(x * s, y * s, w * s, h * s);
    p_glStencilMask(0xFF);
    p_glClearStencil(1);
    p_glClear(GL_STENCIL_BUFFER_BIT);
    p_glClearStencil(0);
    p_glStencilMask(1);
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

int stencil_at(int x, int y) {
    const MaskPlanes m = read_mask_planes(x, y, 1, 1);
    int a = -1, st = -1;
    EXPECT_TRUE(m.pixel(0, 0, &a, &st));
    return st;
}

// At scale 1 the whole target is rebuilt (a spoilt pixel far from the draw
// is mended); at scale 4 only the stale box, in one tile.
class StaleBox : public DrawWorld, public testing::WithParamInterface<int> {};

TEST_P(StaleBox, AboveScaleOneOnlyTheStaleBoxIsRebuilt) {
    const int scale = GetParam();
    start(scale);
    if (HasFatalFailure()) return;
    const GpuRenderBackend b = gl_table();
    reset_state(b);
    kTextured(b);
    gl_renderer_flush_cpu_uploads();
    flush_batches();
    spoil_stencil(700, 400, 4, 4);
    ASSERT_EQ(stencil_at(701, 401), 1);
    const uint64_t p0 = s_stencil_rebuild_passes;
    b.set_mask_bits(0, 1);
    EXPECT_EQ(stencil_at(701, 401), scale == 1 ? 0 : 1);
    EXPECT_EQ(s_stencil_rebuild_passes - p0, 1u);
    EXPECT_EQ(s_stencil_stale.valid, 0);
    b.set_mask_bits(0, 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, StaleBox, testing::Values(1, 4), scale_name);

}  // namespace
