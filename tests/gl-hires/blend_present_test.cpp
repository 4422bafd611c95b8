// Blended presents with a real window and the real host clock: a guest
// scene alternating a black and a white display frame, each present's
// picture read before its swap and compared with its blend weight; the
// change-adaptive cut, hold mode, the resets, and the flip-aware source.
// An interval begun more than a present period late (a loaded machine)
// keeps only its latest slots, so counts are bounded, not fixed, and each
// picture is checked against its own weight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tests/gl-hires/hires_world.h"

namespace {

using namespace gl_hires_test;

constexpr uint16_t kWhite15 = 0x7FFF;
constexpr int kWhite = 248;  // 31 << 3

class GlBlendPresent : public HiresWorld {
protected:
    void SetUp() override {
        HiresWorld::SetUp();
        open_at(1, 320, 240);
    }
    void configure(int mode, double target, double source) {
        output_of([&] { gl_renderer_set_interpolation(1, mode, target, 0.0, source); });
    }
    // One guest frame of a colour over the display, presented.
    void frame(uint16_t colour) {
        rect(0, 0, 320, 240, colour);
        gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    }
    // Two colours side by side (left half, right half).
    void split_frame(uint16_t left, uint16_t right) {
        rect(0, 0, 160, 240, left);
        rect(160, 0, 160, 240, right);
        gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    }
    static uint16_t grey(int level5) { return uint16_t(level5 | level5 << 5 | level5 << 10); }
};

TEST_F(GlBlendPresent, LinearPicturesFollowTheirWeights) {
    configure(0, 120.0, 60.0);
    int prev = 0;
    size_t most = 0;
    for (int i = 0; i < 6; ++i) {
        const bool white = i % 2 == 1;
        const size_t before = g_pictures.size();
        frame(white ? kWhite15 : 0);
        ASSERT_LE(g_pictures.size(), before + 2) << "interval " << i << " swaps twice at most";
        most = std::max(most, g_pictures.size() - before);
        const int curr = white ? kWhite : 0;
        for (size_t k = before; k < g_pictures.size(); ++k) {
            const Picture &p = g_pictures[k];
            // The first interval after a reset holds one frame (prev = curr).
            const int from = i == 0 ? curr : prev;
            const double want = from + (curr - from) * double(p.alpha);
            for (int y : {0, 120, 239})
                for (int x : {0, 160, 319})
                    EXPECT_NEAR(p.red(x, y), want, 1.0) << "interval " << i << " alpha " << p.alpha;
        }
        prev = curr;
    }
    uint64_t captures = 0, swaps = 0;
    gl_renderer_interpolation_source_diag(nullptr, nullptr, &captures, nullptr);
    gl_renderer_interpolation_diag(nullptr, nullptr, nullptr, nullptr, nullptr, &swaps);
    EXPECT_EQ(most, 2u) << "an interval on time swaps twice";
    EXPECT_EQ(captures, 6u);
    EXPECT_EQ(swaps, g_pictures.size());
    EXPECT_GT(s_present_ticks_accum, 0u);
    EXPECT_GT(s_present_cost_ema, 0.0);
    EXPECT_EQ(s_intervals_since_plan, 6u);
    EXPECT_EQ(s_pres_ring[(s_pres_seq - 1) & (kPresentRing - 1)].kind, kPresBlended);
}

TEST_F(GlBlendPresent, ChangeAdaptiveCutsStrongChangesAndFadesSmallOnes) {
    // Four presents an interval, so weights below and above one half occur.
    configure(1, 120.0, 30.0);
    // Left: a change of 10 of 31 steps (0.32); right: 2 steps (0.065);
    // the frames alternate.
    // A loaded machine skips presents already a period late, so intervals
    // go on (up to 40) until weights on both sides of one half were shown.
    const uint64_t first = s_intervals_since_plan + 1;
    auto shown = [&](bool low) {
        int n = 0;
        for (const Picture &p : g_pictures) n += p.interval != first && (p.alpha < 0.5f) == low;
        return n;
    };
    for (int i = 0; i < 40 && (i < 5 || shown(true) == 0 || shown(false) == 0); ++i) {
        if (i % 2 == 0)
            split_frame(grey(8), grey(8));
        else
            split_frame(grey(18), grey(10));
    }
    int below = 0, above = 0;
    for (const Picture &p : g_pictures) {
        if (p.interval == first) continue;  // the first interval shows one frame
        const bool to_bright = (p.interval - first) % 2 == 1;
        const int strong_prev = to_bright ? 8 << 3 : 18 << 3, strong_curr = to_bright ? 18 << 3 : 8 << 3;
        const int small_prev = to_bright ? 8 << 3 : 10 << 3, small_curr = to_bright ? 10 << 3 : 8 << 3;
        const int strong = p.red(40, 120), small = p.red(280, 120);
        if (p.alpha < 0.5f) {
            EXPECT_NEAR(strong, strong_prev, 1) << "alpha " << p.alpha;
            ++below;
        } else {
            EXPECT_NEAR(strong, strong_curr, 1) << "alpha " << p.alpha;
            ++above;
        }
        EXPECT_NEAR(small, small_prev + (small_curr - small_prev) * double(p.alpha), 1.0) << "alpha " << p.alpha;
    }
    EXPECT_GT(below, 0);
    EXPECT_GT(above, 0);
}

TEST_F(GlBlendPresent, HoldShowsTheNewestFrameAlone) {
    configure(2, 60.0, 30.0);
    const uint64_t first = s_intervals_since_plan + 1;
    frame(0);
    frame(kWhite15);
    frame(0);
    ASSERT_FALSE(g_pictures.empty());
    for (const Picture &p : g_pictures) {
        const int want = (p.interval - first) % 2 == 1 ? kWhite : 0;
        EXPECT_EQ(p.red(160, 120), want) << p.interval;
        EXPECT_EQ(p.alpha, 1.0f);
    }
}

TEST_F(GlBlendPresent, SuspendingOrACpuFrameResetsThePair) {
    configure(0, 60.0, 30.0);
    frame(0);
    frame(kWhite15);
    ASSERT_EQ(s_interp_valid, 2);
    struct Case {
        const char *what;
        std::function<void()> reset;
    } cases[] = {
        {"suspending", [] {
             gl_renderer_set_interpolation_suspended(1);
             gl_renderer_set_interpolation_suspended(0);
         }},
        {"a CPU frame", [] {
             const std::vector<uint32_t> pixels(size_t(64) * 64, 0xFF808080u);
             gl_renderer_present(pixels.data(), 64, 64, 0, 1, 0);
         }},
    };
    for (const Case &c : cases) {
        frame(kWhite15);
        c.reset();
        EXPECT_EQ(s_interp_valid, 0) << c.what;
        const size_t before = g_pictures.size();
        frame(0);
        EXPECT_EQ(s_interp_valid, 1) << c.what;
        EXPECT_LE(g_pictures.size(), before + 2) << c.what;
        for (size_t k = before; k < g_pictures.size(); ++k)
            EXPECT_EQ(g_pictures[k].red(160, 120), 0) << c.what << ": one frame, no fade from white";
    }
}

TEST_F(GlBlendPresent, FlipAwareSourceSpreadsOneFrameOverTwoIntervals) {
    configure(0, 60.0, 30.0);
    gl_renderer_set_interpolation_source(1);
    const uint64_t first = s_intervals_since_plan + 1;
    // Each guest frame shown for two vblanks: drawn, then presented twice.
    for (int i = 0; i < 8; ++i) {
        rect(0, 0, 320, 240, i % 2 ? kWhite15 : 0);
        gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
        gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    }
    int source = 0;
    uint32_t per_flip = 0;
    uint64_t captures = 0, duplicates = 0;
    gl_renderer_interpolation_source_diag(&source, &per_flip, &captures, &duplicates);
    EXPECT_EQ(source, 1);
    EXPECT_EQ(per_flip, 2u);
    EXPECT_EQ(captures, 8u);
    EXPECT_EQ(duplicates, 8u);
    // Once the cadence is learned, a capture's interval fades [0, 0.5] and
    // the duplicate's [0.5, 1]; the pictures follow the weights.
    ASSERT_FALSE(g_pictures.empty());
    for (const Picture &p : g_pictures) {
        const uint64_t interval = p.interval - first, frame_index = interval / 2;
        if (interval < 8) continue;
        const size_t k = size_t(interval);
        const bool second_half = interval % 2 == 1;
        if (second_half)
            EXPECT_GE(p.alpha, 0.5f - 1e-4f) << k;
        else
            EXPECT_LE(p.alpha, 0.5f + 1e-4f) << k;
        const int curr = frame_index % 2 ? kWhite : 0, prev = kWhite - curr;
        EXPECT_NEAR(p.red(160, 120), prev + (curr - prev) * double(p.alpha), 1.0) << k;
    }
}

}  // namespace
