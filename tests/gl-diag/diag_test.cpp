// The renderer's read-outs: the coherence ring's readable window, a blank
// present's entry, the ablation switch, the batch counters against a
// batching scene, the scale report with and without the high-resolution
// window, and the display read-back at the output scale.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/diagnostics_neighbours.h"
#include "renderers/gl_renderer_debug.h"
#include "tests/gl-hires/hires_world.h"

namespace {

using namespace gl_hires_test;
using namespace gl_draw_test;

// Adds nothing to HiresWorld; it gives these tests a suite name and DisplayReadback its base.
class Diag : public HiresWorld {};

TEST_F(Diag, TheCoherenceRingKeepsTheNewest65536Events) {
    start(1);
    if (HasFatalFailure()) return;
    // Counting restarts at 0 so that event i of the loop gets index i, whatever start() recorded.
    s_coh_seq = 0;
    for (int i = 0; i < 70000; ++i) coh_record(kCohFill, i & 1023, i & 511, (i & 1023) + 1, (i & 511) + 2);
    EXPECT_EQ(gl_renderer_coh_total(), 70000u);
    GlCoherenceEntry e{};
    struct Case {
        uint64_t index;
        int readable;
    };
    // 70000 events less the 65536 kept makes 4464 the oldest readable index. 70000 is not written
    // yet, and ~0 checks that a huge index does not wrap into the window.
    for (const Case c : {Case{0, 0}, Case{4463, 0}, Case{4464, 1}, Case{69999, 1}, Case{70000, 0}, Case{~0ull, 0}}) {
        // Cleared for each case, so an entry read earlier cannot satisfy the checks below.
        e = GlCoherenceEntry{};
        EXPECT_EQ(gl_renderer_coh_get(c.index, &e), c.readable) << c.index;
        if (!c.readable) continue;
        EXPECT_EQ(e.kind, kCohFill);
        // The coordinates were made from the index, so they prove which event came back: 4464
        // gives x0 = 368 and y1 = 370.
        EXPECT_EQ(e.x0, c.index & 1023);
        EXPECT_EQ(e.y1, (c.index & 511) + 2);
    }
    // The index is readable, so the 0 is due to the null destination alone.
    EXPECT_EQ(gl_renderer_coh_get(4464, nullptr), 0);
}

TEST_F(Diag, ABlankPresentIsKindThreeOverTheWholeWindow) {
    open(1, 320, 240);
    if (HasFatalFailure()) return;
    // The total before the call is also the index the next entry will get.
    const uint64_t before = gl_renderer_pres_total();
    gl_renderer_present_blank();
    ASSERT_EQ(gl_renderer_pres_total(), before + 1);
    GlPresentProbeEntry e{};
    ASSERT_EQ(gl_renderer_pres_get(before, &e), 1);
    EXPECT_EQ(e.kind, 3);
    // A blank present has no source in VRAM, so its source size is 0 while the target is the full
    // 320 x 240 window.
    EXPECT_EQ(e.sw, 0);
    EXPECT_EQ(e.sh, 0);
    EXPECT_EQ(e.tx, 0);
    EXPECT_EQ(e.ty, 0);
    EXPECT_EQ(e.tw, 320);
    EXPECT_EQ(e.th, 240);
    EXPECT_EQ(e.source_valid, 0) << "probing is off";
    EXPECT_EQ(gl_renderer_pres_get(before + 1, &e), 0);
}

TEST_F(Diag, TheAblationSwitchStoresZeroToThree) {
    // A mode above 3 becomes 0 and is not masked: 7 & 3 would give 3, the value set just before
    // it. The list ends with 0, which leaves the switch off.
    for (const unsigned mode : {2u, 3u, 7u, 4u, 1u, 0u}) {
        gl_renderer_set_ws_ablate(mode);
        EXPECT_EQ(gl_renderer_get_ws_ablate(), mode > 3 ? 0u : mode) << mode;
    }
}

TEST_F(Diag, TheBatchCountersFollowTheFlushReasons) {
    start(1);
    if (HasFatalFailure()) return;
    const GpuRenderBackend b = gl_table();
    reset_state(b);
    std::vector<uint16_t> texels(16 * 16, 0x1234);
    b.vram_transfer_in(512, 256, 16, 16, texels.data());
    // Sends the texels now, so that the upload is no longer waiting when the counters are first
    // read.
    gl_renderer_flush_cpu_uploads();
    // The page value names x = 8 * 64 = 512 and y = 256 in 15-bit mode, where the texels were
    // uploaded.
    const auto tri = [&] { b.draw_textured_triangle(10, 10, 0, 0, 18, 10, 8, 0, 10, 18, 0, 8, 0, 0, 8 | 1 << 4 | 2 << 7); };
    GlBatchDiag before{}, after{};
    gl_renderer_batch_diag(&before);
    // A key that changed counts the first reason that applies.
    tri();
    b.set_texture_window(1);
    tri();
    b.set_texture_filter(1);
    tri();
    b.set_semi_transparency(1, 0);
    tri();
    gl_renderer_batch_diag(&after);
    // Three state changes separate the four triangles, and each adds one to a single reason. The
    // total rises by 4, the number of triangles.
    const uint64_t want[7] = {1, 0, 0, 1, 0, 1, 0};
    for (int r = 0; r < 7; ++r) EXPECT_EQ(after.reason[r] - before.reason[r], want[r]) << "reason " << r;
    EXPECT_EQ(after.total - before.total, 4u);
    for (int r = 0; r < 7; ++r) EXPECT_EQ(after.reason[r], s_batch_reason[r]);
    // Starts out of range, so a call that leaves it alone fails the next check.
    double share = -1.0;
    gl_renderer_perf_prim_split(&share);
    EXPECT_GT(share, 0.0);
    EXPECT_LE(share, 1.0);
    GlPerfAggregate agg;
    // Filled with junk to show that the refused call still clears the result.
    std::memset(&agg, 0xAB, sizeof agg);
    EXPECT_EQ(gl_renderer_perf_aggregate(-1, &agg), 0);
    EXPECT_EQ(agg.samples, 0u);
    EXPECT_EQ(agg.all.total_ms_max, 0.0);
    GlPendingDiag pending{};
    GlPackDiag pack{};
    uint32_t dirty = 9;
    b.vram_transfer_in(100, 50, 4, 4, texels.data());
    b.vram_transfer_in(200, 60, 4, 4, texels.data());
    gl_renderer_diag(&dirty, &pending, &pack);
    EXPECT_EQ(pending.count, 2);
    // The two waiting uploads are reported as one box around both, last pixel included: x1 = 200 +
    // 4 - 1 = 203 and y1 = 60 + 4 - 1 = 63.
    EXPECT_EQ(pending.x0, 100);
    EXPECT_EQ(pending.y0, 50);
    EXPECT_EQ(pending.x1, 203);
    EXPECT_EQ(pending.y1, 63);
    EXPECT_EQ(dirty, uint32_t(s_gpu_dirty));
    // Each destination may be null; this call only has to return.
    gl_renderer_diag(nullptr, nullptr, nullptr);
    GlUploadDiag up{};
    gl_renderer_runtime_diag(&up);
    EXPECT_EQ(up.calls, s_rt_up_diag.calls);
    EXPECT_EQ(up.pixels, s_rt_up_diag.pixels);
    gl_renderer_runtime_diag(nullptr);
}

TEST_F(Diag, TheScaleReportAtFourWithoutTheWindow) {
    // The limit has to be in the environment before open_at brings the renderer up.
    setenv("PSX_GL_MAX_DIM", "8192", 1);
    open_at(4, 320, 240);
    if (HasFatalFailure()) return;
    EXPECT_EQ(gl_renderer_scale_info(nullptr), 0);
    GlScaleInfo i{};
    ASSERT_EQ(gl_renderer_scale_info(&i), 1);
    EXPECT_EQ(i.requested_scale, 4);
    EXPECT_EQ(i.output_scale, 4);
    EXPECT_EQ(i.max_scale, 16) << "the window's reach: 8192 / 512";
    EXPECT_EQ(i.max_dim, 8192);
    // All of VRAM at 4x is 4096 x 2048, which fits into 8192, so no window or tiles are needed.
    EXPECT_EQ(i.fbo_w, 4096);
    EXPECT_EQ(i.fbo_h, 2048);
    EXPECT_EQ(i.hr_scale, 4);
    EXPECT_EQ(i.windowed, 0);
    EXPECT_EQ(i.window_w, 320);
    EXPECT_EQ(i.window_h, 240);
    EXPECT_EQ(i.tiles, 0);
    EXPECT_EQ(i.tile_w, 0);
}

TEST_F(Diag, TheScaleReportNamesTheWindowsTile) {
    // At 4x VRAM would be 4096 wide, more than 2048, so the high-resolution picture has to live in
    // window tiles.
    setenv("PSX_GL_MAX_DIM", "2048", 1);
    open_at(4, 320, 240);
    if (HasFatalFailure()) return;
    ASSERT_EQ(s_hiw, 1);
    // Presenting the display area makes the tile that the report then describes.
    output_of([] { gl_renderer_present_vram(0, 0, 320, 240, 0, 1); });
    GlScaleInfo i{};
    ASSERT_EQ(gl_renderer_scale_info(&i), 1);
    EXPECT_EQ(i.windowed, 1);
    EXPECT_EQ(i.tile_x, 0);
    EXPECT_EQ(i.tile_w, 320);
    // The tile is 320 * 4 = 1280 wide and covers the full VRAM height, 512 * 4 = 2048. Its 20 MiB
    // come to 8 bytes for each of those pixels.
    EXPECT_EQ(i.tile_fbo_w, 1280);
    EXPECT_EQ(i.tile_fbo_h, 2048);
    EXPECT_EQ(i.tiles, 1);
    EXPECT_EQ(i.tiles_mib, 20);
    EXPECT_EQ(i.hr_scale, 1);
    EXPECT_EQ(i.output_scale, 4);
    // A range no tile covers reads nothing.
    std::vector<uint32_t> px(size_t(64 * 4) * (64 * 4));
    int w = 0, h = 0;
    EXPECT_EQ(gl_renderer_read_display_hires(600, 0, 64, 64, px.data(), int(px.size()), &w, &h), 0);
    // This range lies inside the tile's columns 0 to 319. The result is the number of pixels
    // written, 256 * 256.
    EXPECT_EQ(gl_renderer_read_display_hires(0, 0, 64, 64, px.data(), int(px.size()), &w, &h), 64 * 64 * 16);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);
}

// 5-bit steps of a picture: the read-back box-averaged to 1x, or VRAM words.
std::vector<int> steps_of_readback(const std::vector<uint32_t> &px, int w, int h, int n) {
    // Three values per pixel in the order red, green, blue, the same layout as steps_of_vram, so
    // the two compare index by index.
    std::vector<int> out(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int j = 0; j < n; ++j)
                    for (int i = 0; i < n; ++i) {
                        const uint32_t p = px[size_t(y * n + j) * size_t(w * n) + size_t(x * n + i)];
                        sum += int((p >> (16 - 8 * c)) & 0xFF);  // R, G, B
                    }
                // Averages the 8-bit values first and drops to 5 bits last. At n = 2 the bytes
                // 255, 255, 0, 0 give 510 / 4 = 127, which is step 15.
                out[(size_t(y) * w + x) * 3 + c] = (sum / (n * n)) >> 3;
            }
    return out;
}

std::vector<int> steps_of_vram(const std::vector<uint16_t> &v, int w, int h) {
    std::vector<int> out(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint16_t p = v[size_t(y) * kW + x];
            // Red sits in the lowest five bits, and bit 15 is left out of the comparison.
            for (int c = 0; c < 3; ++c) out[(size_t(y) * w + x) * 3 + c] = (p >> (5 * c)) & 31;
        }
    return out;
}

// The parameter is the internal scale, and with it the size of the box averaged per pixel.
class DisplayReadback : public Diag, public testing::WithParamInterface<int> {};

TEST_P(DisplayReadback, BoxAveragedToOneMeetsThePictureTolerance) {
    const int n = GetParam();
    start(n);
    if (HasFatalFailure()) return;
    const std::vector<uint16_t> before(size_t(kW) * kH, kBackground);
    const Scene scene = [](const GpuRenderBackend &b) { flat_shapes(b, 20, 10); };
    const std::vector<uint16_t> soft = play_software(scene, before);
    play_gl(scene, before);
    constexpr int w = 320, h = 240;
    std::vector<uint32_t> px(size_t(w * n) * size_t(h * n));
    int ow = 0, oh = 0;
    // One pixel short of the needed size must give 0, not a partial picture.
    EXPECT_EQ(gl_renderer_read_display_hires(0, 0, w, h, px.data(), int(px.size()) - 1, &ow, &oh), 0)
        << "too small a capacity";
    ASSERT_EQ(gl_renderer_read_display_hires(0, 0, w, h, px.data(), int(px.size()), &ow, &oh), w * n * h * n);
    EXPECT_EQ(ow, w * n);
    EXPECT_EQ(oh, h * n);
    for (uint32_t p : px) ASSERT_EQ(p >> 24, 0xFFu);
    const std::vector<int> shot = steps_of_readback(px, w, h, n), ref = steps_of_vram(soft, w, h);
    double total = 0;
    int far = 0;
    for (size_t i = 0; i < shot.size(); i += 3) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            total += std::abs(shot[i + c] - ref[i + c]);
            worst = std::max(worst, std::abs(shot[i + c] - ref[i + c]));
        }
        // A pixel counts as far when its worst channel is off by more than 4 of the 31 steps.
        far += worst > 4;
    }
    // The mean error may be half a step per channel, and up to 5% of the pixels, 3840 of 76800,
    // may be far off, which leaves room for shape edges that fall differently at a higher scale.
    EXPECT_LE(total / double(shot.size()), 0.5);
    EXPECT_LE(double(far) / double(w * h), 0.05);
}

INSTANTIATE_TEST_SUITE_P(Scales, DisplayReadback, testing::Values(2, 4),
                         [](const testing::TestParamInfo<int> &i) { return "x" + std::to_string(i.param); });

}  // namespace
