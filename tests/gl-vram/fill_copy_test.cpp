// Fills and copies on the GPU copy of VRAM at scales 1, 2 and 4: the fill
// wrapped into its four segments with its event, the fill clearing the
// mask bit, copies under mask setting and checking, copies across the
// edges of VRAM equal to the software copy word for word in GPU authority
// and in dual raster, and the copy scratch grown once for a larger copy.
#include "vram_world.h"

namespace {

using namespace gl_vram_test;

// Each test plays one Scene, a function of the backend table, first through the software renderer
// and then through OpenGL from the same starting picture. play_software returns the words to
// expect, and play_gl leaves its result in the fixture's vram, where the two are compared. Tests
// that look deeper also read the GPU's own picture, its alpha and stencil, or the coherence events
// logged since a sequence number taken just before the OpenGL run. start must come first, and its
// fatal failures end only the helper, so each test checks HasFatalFailure before going on.
class FillCopy : public DrawWorld, public testing::WithParamInterface<int> {};

// The fill runs past both edges: 1000 + 48 = 1048 leaves 24 columns to continue at x 0, and 500 +
// 16 = 516 leaves 4 rows to continue at y 0.
TEST_P(FillCopy, AWrappedFillClearsFourSegmentsAndRecordsItsRectangle) {
    start(GetParam());
    if (HasFatalFailure()) return;
    const std::vector<uint16_t> before(size_t(kW) * kH, kBackground);
    constexpr uint16_t kColour = 0x7C1F;
    const Scene scene = [](const GpuRenderBackend &b) { b.fill_rect(1000, 500, 48, 16, kColour); };
    const std::vector<uint16_t> want = play_software(scene, before);
    // Taken after the software run and right before the OpenGL one, so that the count below covers
    // this fill's events.
    const uint64_t from = s_coh_seq;
    play_gl(scene, before);
    GlCoherenceEntry e{};
    // One event for the whole fill, not one for each segment. Its corners are inclusive and not
    // wrapped: 1000 + 48 - 1 = 1047 and 500 + 16 - 1 = 515.
    ASSERT_EQ(events_since(from, kCohFill, &e), 1);
    EXPECT_EQ(e.x0, 1000);
    EXPECT_EQ(e.y0, 500);
    EXPECT_EQ(e.x1, 1047);
    EXPECT_EQ(e.y1, 515);
    EXPECT_EQ(vram, want);
    // Inside each segment's corners, and just outside them.
    struct At {
        int x, y;
        uint16_t w;
    };
    // The segments are x 1000..1023 and 0..23 crossed with y 500..511 and 0..3. The background
    // points lie one pixel beyond an edge, so a segment one column or row too large is caught.
    const At at[] = {{1000, 500, kColour}, {1023, 511, kColour}, {0, 500, kColour},   {23, 511, kColour},
                     {1000, 0, kColour},   {1023, 3, kColour},   {0, 0, kColour},     {23, 3, kColour},
                     {24, 0, kBackground}, {0, 4, kBackground},  {999, 500, kBackground},
                     {1000, 499, kBackground}, {24, 511, kBackground}, {1000, 4, kBackground}};
    const std::vector<uint16_t> gpu = gpu_copy();
    for (const At &a : at) EXPECT_EQ(gpu[size_t(a.y) * kW + size_t(a.x)], a.w) << a.x << "," << a.y;
}

// The first half fills directly and reads the mask planes; the second half shows what they mean
// for a draw that checks the mask.
TEST_P(FillCopy, AFillClearsAlphaAndStencilSoACheckedDrawCoversIt) {
    start(GetParam());
    if (HasFatalFailure()) return;
    // Every word carries the mask bit.
    const std::vector<uint16_t> before(size_t(kW) * kH, uint16_t(0x8000 | kBackground));
    vram = before;
    glb_init(vram.data());
    gl_renderer_restage_vram_after_savestate();
    const GpuRenderBackend b = gl_table();
    reset_state(b);
    b.fill_rect(100, 100, 32, 16, 0x001F);
    // The window starts 4 pixels left of and above the fill and is 8 wider and higher, so the fill
    // takes x 4..35 and y 4..19 of it and a marked border remains on each side.
    const MaskPlanes m = read_mask_planes(96, 96, 40, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) {
            int a = -1, st = -1;
            // pixel fails when the target pixels of one VRAM pixel disagree, which at scales 2 and
            // 4 catches a fill that clears only part of a pixel.
            ASSERT_TRUE(m.pixel(x, y, &a, &st)) << x << "," << y;
            const int inside = x >= 4 && x < 36 && y >= 4 && y < 20;
            EXPECT_EQ(a, inside ? 0 : 1) << x << "," << y;
            EXPECT_EQ(st, inside ? 0 : 1) << x << "," << y;
        }

    const Scene scene = [](const GpuRenderBackend &t) {
        t.fill_rect(100, 100, 32, 16, 0x001F);
        t.set_mask_bits(0, 1);
        // Covers x 90..153 and y 90..129, more than the fill on each side, so one draw meets both
        // cleared and marked pixels.
        t.draw_flat_rect(90, 90, 64, 40, 0x03E0);
        t.set_mask_bits(0, 0);
    };
    const std::vector<uint16_t> want = play_software(scene, before);
    play_gl(scene, before);
    EXPECT_EQ(vram, want);
    // (110, 110) lies inside the fill, whose mask bit is clear; (92, 92) lies in the checked
    // rectangle but outside the fill, where the bit is still set.
    EXPECT_EQ(want[size_t(110) * kW + 110], 0x03E0) << "the checked draw covers the fill";
    EXPECT_EQ(want[size_t(92) * kW + 92], 0x8000 | kBackground) << "and spares the rest";
}

// The random source has words with and without bit 15, so a copy that merely carried the source's
// bit over would leave some pixels unmarked.
TEST_P(FillCopy, ACopyWithMaskSettingMarksEveryCopiedPixel) {
    start(GetParam());
    if (HasFatalFailure()) return;
    const std::vector<uint16_t> before = random_vram(21);
    const Scene scene = [](const GpuRenderBackend &b) {
        b.set_mask_bits(1, 0);
        b.copy_rect(10, 10, 300, 200, 40, 30);
    };
    const std::vector<uint16_t> want = play_software(scene, before);
    play_gl(scene, before);
    EXPECT_EQ(vram, want);
    const MaskPlanes m = read_mask_planes(300, 200, 40, 30);
    int marked = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            int a = -1, st = -1;
            ASSERT_TRUE(m.pixel(x, y, &a, &st));
            // A pixel counts only when alpha and stencil both carry the mark, since a later
            // checked draw tests the stencil while alpha holds the bit itself.
            marked += a == 1 && st == 1;
        }
    EXPECT_EQ(marked, 40 * 30);
}

TEST_P(FillCopy, ACopyWithMaskCheckingSkipsMarkedDestinationPixels) {
    start(GetParam());
    if (HasFatalFailure()) return;
    const std::vector<uint16_t> before = random_vram(22);
    const Scene scene = [](const GpuRenderBackend &b) {
        b.set_mask_bits(0, 1);
        b.copy_rect(10, 10, 300, 200, 40, 30);
    };
    const std::vector<uint16_t> want = play_software(scene, before);
    play_gl(scene, before);
    EXPECT_EQ(vram, want);
    // Both outcomes are counted so that the test cannot pass on a picture without marked or
    // unmarked pixels. Of the 1200 random destination words about half have bit 15, far above the
    // bound of 100.
    int kept = 0, copied = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const size_t d = size_t(200 + y) * kW + size_t(300 + x), s = size_t(10 + y) * kW + size_t(10 + x);
            if (before[d] & 0x8000) {
                kept += vram[d] == before[d];
            } else {
                copied += vram[d] == before[s];
            }
        }
    EXPECT_GT(kept, 100);
    EXPECT_GT(copied, 100);
}

// Corners and size in VRAM pixels. A corner plus its size may pass 1024 or 512; the copy then goes
// on from 0, so 48 columns from x 1000 are 1000..1023 and 0..23.
struct CopyCase {
    const char *name;
    int sx, sy, dx, dy, w, h;
};

// None lets the software copy read a source row it has already written.
const CopyCase kCopies[] = {
    {"source crosses x 1024", 1000, 20, 100, 300, 48, 20},
    {"destination crosses x 1024", 100, 20, 1000, 300, 48, 20},
    {"source crosses y 512", 200, 500, 400, 100, 30, 24},
    {"destination crosses y 512", 200, 100, 400, 500, 30, 24},
    {"both cross both edges", 1010, 505, 1000, 500, 40, 20},
    {"to the corner", 0, 0, 1000, 500, 48, 20},
    {"the full width", 0, 10, 512, 300, 1024, 8},
    {"no wrap", 10, 10, 500, 300, 64, 64},
};

TEST_P(FillCopy, WrappedCopiesEqualTheSoftwareCopyInGpuAuthority) {
    start(GetParam());
    if (HasFatalFailure()) return;
    const std::vector<uint16_t> before = random_vram(23);
    for (const CopyCase &c : kCopies) {
        SCOPED_TRACE(c.name);
        const Scene scene = [&c](const GpuRenderBackend &b) { b.copy_rect(c.sx, c.sy, c.dx, c.dy, c.w, c.h); };
        const std::vector<uint16_t> want = play_software(scene, before);
        const uint64_t from = s_coh_seq;
        play_gl(scene, before);
        EXPECT_EQ(vram, want);
        // Guards the case itself: were the expected picture the same as the starting one, a copy
        // that did nothing would pass.
        EXPECT_NE(want, before);
        GlCoherenceEntry src{}, dst{};
        // A copy logs one source and one destination event even when it wraps, with ends that are
        // not wrapped: a source at y 500 with 24 rows ends at 523.
        EXPECT_EQ(events_since(from, kCohCopySource, &src), 1);
        EXPECT_EQ(events_since(from, kCohCopyDest, &dst), 1);
        EXPECT_EQ(src.x0, c.sx);
        EXPECT_EQ(src.y1, c.sy + c.h - 1);
        EXPECT_EQ(dst.x0, c.dx);
        EXPECT_EQ(dst.y1, c.dy + c.h - 1);
    }
}

TEST_P(FillCopy, WrappedCopiesEqualTheSoftwareCopyInDualRaster) {
    start(GetParam(), 1);
    if (HasFatalFailure()) return;
    const std::vector<uint16_t> before = random_vram(24);
    for (const CopyCase &c : kCopies) {
        SCOPED_TRACE(c.name);
        const Scene scene = [&c](const GpuRenderBackend &b) {
            b.set_mask_bits(1, 0);
            b.copy_rect(c.sx, c.sy, c.dx, c.dy, c.w, c.h);
        };
        const std::vector<uint16_t> want = play_software(scene, before);
        play_gl(scene, before);
        EXPECT_EQ(vram, want);
        // In dual raster the words in vram and the GPU's picture are compared separately, so
        // neither can hide a difference in the other.
        EXPECT_EQ(gpu_copy(), want);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, FillCopy, testing::Values(1, 2, 4), scale_name);

// At scale 4 the scratch starts at 2048 x 2048: a copy 600 wide needs
// 2400 columns, grown once; the next copy of that size grows nothing.
TEST_F(DrawWorld, ALargerCopyGrowsTheScratchOnce) {
    start(4);
    if (HasFatalFailure()) return;
    // The sizes checked below count as growth only from this starting point.
    ASSERT_EQ(s_scratch_w, 2048);
    ASSERT_EQ(s_scratch_h, 2048);
    const std::vector<uint16_t> before = random_vram(25);
    const Scene scene = [](const GpuRenderBackend &b) { b.copy_rect(0, 0, 0, 300, 600, 10); };
    const std::vector<uint16_t> want = play_software(scene, before);
    play_gl(scene, before);
    EXPECT_EQ(vram, want);
    // 600 x 4 = 2400 columns exceed 2048, while 10 x 4 = 40 rows fit, so only the width changes.
    EXPECT_EQ(s_scratch_w, 2400);
    EXPECT_EQ(s_scratch_h, 2048);
    // The texture's name is kept to show that the second copy goes on with the same texture, not
    // just one of equal size.
    const uint32_t tex = s_scratch_tex;
    play_gl(scene, before);
    EXPECT_EQ(vram, want);
    EXPECT_EQ(s_scratch_w, 2400);
    EXPECT_EQ(s_scratch_tex, tex);
}

}  // namespace
