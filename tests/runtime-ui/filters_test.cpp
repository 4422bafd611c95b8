// The frame blend and the flash guard over small ARGB8888 frames.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "launcher/vorlin_flash_guard.h"
#include "launcher/vorlin_frame_blend.h"

namespace {

// Padding columns get the same fill as the picture, so a filter that writes past the width shows
// up in them. stride must stay declared before px, whose size is computed from it.
struct Frame {
    int w, h, stride; // stride in pixels
    std::vector<uint32_t> px;
    Frame(int width, int height, uint32_t fill, int pad = 0)
        : w(width), h(height), stride(width + pad), px(size_t(stride) * height, fill) {}
    uint32_t *data() { return px.data(); }
    // The filters take the stride in bytes.
    int bytes() const { return stride * 4; }
};

// The return value tells whether the frame was altered: 0 when it was merely stored, 1 when it was
// averaged with the stored one.
TEST(FrameBlend, FirstFrameIsStoredAndTheSecondAveraged) {
    VorlinFrameBlend *b = vorlin_frame_blend_create();
    ASSERT_NE(b, nullptr);
    Frame first(5, 3, 0x00000000);
    first.px[7] = 0x10203040;
    const std::vector<uint32_t> before = first.px;
    EXPECT_EQ(vorlin_frame_blend_apply(b, first.data(), 5, 3, first.bytes()), 0);
    EXPECT_EQ(first.px, before);
    Frame second(5, 3, 0xFFFFFFFF);
    // Four different bytes show that the average is taken per channel, alpha included, and rounded
    // down: 0x40 and 0x61 give 0x50, with no carry into the neighbour.
    second.px[7] = 0x30405061;
    EXPECT_EQ(vorlin_frame_blend_apply(b, second.data(), 5, 3, second.bytes()), 1);
    EXPECT_EQ(second.px[0], 0x7F7F7F7Fu);
    // 5 x 3 is 15 pixels, so a loop that takes pixels in pairs has one left over.
    EXPECT_EQ(second.px[14], 0x7F7F7F7Fu); // the odd last pixel too
    EXPECT_EQ(second.px[7], 0x20304050u);
    // The stored frame is the second input, not its blend.
    Frame third(5, 3, 0xFFFFFFFF);
    EXPECT_EQ(vorlin_frame_blend_apply(b, third.data(), 5, 3, third.bytes()), 1);
    // White with white stays white. Had the blended 0x7F been stored, this would be (0x7F + 0xFF)
    // / 2 = 0xBF.
    EXPECT_EQ(third.px[0], 0xFFFFFFFFu);
    vorlin_frame_blend_reset(b);
    Frame fourth(5, 3, 0x00000000);
    // After a reset the next frame is a first frame again, although its size has not changed.
    EXPECT_EQ(vorlin_frame_blend_apply(b, fourth.data(), 5, 3, fourth.bytes()), 0);
    EXPECT_EQ(fourth.px[0], 0u);
    vorlin_frame_blend_destroy(b);
    vorlin_frame_blend_destroy(nullptr);
}

TEST(FrameBlend, HoldingKeepsTheStoredFrame) {
    VorlinFrameBlend *b = vorlin_frame_blend_create();
    Frame stored(4, 2, 0x00000000, 3); // rows padded: the stride is honoured
    Frame input(4, 2, 0xFFFFFFFF, 3);
    EXPECT_EQ(vorlin_frame_blend_apply_holding(b, input.data(), 4, 2, input.bytes()), 0); // nothing stored
    EXPECT_EQ(input.px[0], 0xFFFFFFFFu);
    // The 0 also shows that the holding call above did not store its white frame.
    EXPECT_EQ(vorlin_frame_blend_apply(b, stored.data(), 4, 2, stored.bytes()), 0);
    // The second round proves the hold: had the first stored its white input, this one would come
    // out white instead of 0x7F.
    for (int round = 0; round < 2; ++round) {
        Frame in(4, 2, 0xFFFFFFFF, 3);
        EXPECT_EQ(vorlin_frame_blend_apply_holding(b, in.data(), 4, 2, in.bytes()), 1);
        // Rows are 7 pixels apart, 4 of picture and 3 of padding.
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) EXPECT_EQ(in.px[y * 7 + x], 0x7F7F7F7Fu);
            for (int x = 4; x < 7; ++x) EXPECT_EQ(in.px[y * 7 + x], 0xFFFFFFFFu); // padding untouched
        }
    }
    vorlin_frame_blend_destroy(b);
}

TEST(FrameBlend, SizeChangeInEitherCallClearsTheStoredFrame) {
    VorlinFrameBlend *b = vorlin_frame_blend_create();
    Frame a(4, 4, 0), big(8, 4, 0xFFFFFFFF), c(4, 4, 0xFFFFFFFF);
    vorlin_frame_blend_apply(b, a.data(), 4, 4, a.bytes());
    EXPECT_EQ(vorlin_frame_blend_apply(b, big.data(), 8, 4, big.bytes()), 0);
    EXPECT_EQ(big.px[0], 0xFFFFFFFFu);
    // The size is back to that of the first frame, but the 8 x 4 frame in between has already
    // displaced it, so there is nothing to blend with.
    EXPECT_EQ(vorlin_frame_blend_apply(b, c.data(), 4, 4, c.bytes()), 0);
    EXPECT_EQ(c.px[0], 0xFFFFFFFFu);
    Frame small(2, 2, 0);
    // A holding call of another size drops the stored 4 x 4 frame and does not put its own in its
    // place, which the two calls after it confirm.
    EXPECT_EQ(vorlin_frame_blend_apply_holding(b, small.data(), 2, 2, small.bytes()), 0);
    EXPECT_EQ(small.px[0], 0u);
    EXPECT_EQ(vorlin_frame_blend_apply_holding(b, small.data(), 2, 2, small.bytes()), 0); // still nothing stored
    Frame back(2, 2, 0xFFFFFFFF);
    EXPECT_EQ(vorlin_frame_blend_apply(b, back.data(), 2, 2, back.bytes()), 0);
    vorlin_frame_blend_destroy(b);
}

TEST(FrameBlend, RefusalsTouchNothing) {
    VorlinFrameBlend *b = vorlin_frame_blend_create();
    Frame f(4, 4, 0x11223344);
    // Stores a frame first, so the last check can tell that the refused calls did not clear it.
    vorlin_frame_blend_apply(b, f.data(), 4, 4, f.bytes());
    Frame g(4, 4, 0x55667788);
    const std::vector<uint32_t> before = g.px;
    // A stride of 15 is one byte short of four pixels, and a negative stride is refused too. Both
    // entry points must give the same answer to each case.
    struct Case {
        bool null_blend, null_frame;
        int w, h, stride;
    } const cases[] = {{true, false, 4, 4, 16}, {false, true, 4, 4, 16}, {false, false, 0, 4, 16},
                       {false, false, 4, 0, 16}, {false, false, -4, 4, 16}, {false, false, 4, 4, 15},
                       {false, false, 4, 4, -16}};
    for (const Case &c : cases) {
        VorlinFrameBlend *obj = c.null_blend ? nullptr : b;
        uint32_t *px = c.null_frame ? nullptr : g.data();
        EXPECT_EQ(vorlin_frame_blend_apply(obj, px, c.w, c.h, c.stride), 0);
        EXPECT_EQ(vorlin_frame_blend_apply_holding(obj, px, c.w, c.h, c.stride), 0);
    }
    EXPECT_EQ(g.px, before);
    // The stored frame survived the refusals.
    EXPECT_EQ(vorlin_frame_blend_apply(b, g.data(), 4, 4, g.bytes()), 1);
    vorlin_frame_blend_destroy(b);
}

constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;

// Owns a flash guard for the length of a test. The tests feed it flat frames, so a single pixel
// stands for the whole output.
struct Guard {
    VorlinFlashGuard *g = vorlin_flash_guard_create();
    ~Guard() { vorlin_flash_guard_destroy(g); }
    // A frame of one colour through the guard: its result and the first
    // pixel after.
    int feed(uint32_t colour, uint32_t *out = nullptr, int w = 16, int h = 8) {
        Frame f(w, h, colour);
        const int r = vorlin_flash_guard_apply(g, f.data(), w, h, f.bytes());
        if (out) *out = f.px[0];
        // A flat input over a flat stored frame must stay flat; a difference would mean the pixels
        // were not treated alike.
        for (uint32_t p : f.px) EXPECT_EQ(p, f.px[0]);
        return r;
    }
    VorlinFlashGuardStats stats() {
        VorlinFlashGuardStats s;
        // Filled with junk first, so a field that get_stats fails to write shows up as an absurd
        // count.
        std::memset(&s, 0xA5, sizeof s);
        vorlin_flash_guard_get_stats(g, &s);
        return s;
    }
};

uint32_t grey(int v) { return 0xFF000000u | uint32_t(v) << 16 | uint32_t(v) << 8 | uint32_t(v); }

// The default limit of 12 becomes a weight of 12 x 256 / 255 = 12, so white moves black by 255 x
// 12 / 256 = 11. From 11 the difference is 244, the weight again 12, and the output reaches 22.
// The third white frame passes whole.
TEST(FlashGuard, BlackThenWhiteIsSpreadOverTwoFrames) {
    Guard guard;
    EXPECT_EQ(vorlin_flash_guard_get_limit(guard.g), 12);
    uint32_t out = 0;
    EXPECT_EQ(guard.feed(kBlack, &out), 0);
    EXPECT_EQ(out, kBlack);
    EXPECT_EQ(guard.feed(kWhite, &out), 1);
    EXPECT_EQ(out, grey(11));
    EXPECT_EQ(guard.feed(kWhite, &out), 1);
    EXPECT_EQ(out, grey(22));
    EXPECT_EQ(guard.feed(kWhite, &out), 0);
    EXPECT_EQ(out, kWhite);
    const VorlinFlashGuardStats s = guard.stats();
    EXPECT_EQ(s.frames, 4u);
    EXPECT_EQ(s.limited_frames, 2u);
    // A rise with no fall after it is not a flash.
    EXPECT_EQ(s.flashes, 0u);
    // Measured between inputs: black to white is 255, although the output moved by far less.
    EXPECT_EQ(s.largest_change, 255u);
    EXPECT_EQ(s.holding, 0u);
}

TEST(FlashGuard, AlternatingFramesCountOneFlashAndRenewTheHold) {
    Guard guard;
    uint32_t out = 0;
    guard.feed(kBlack);
    EXPECT_EQ(guard.feed(kWhite, &out), 1);
    EXPECT_EQ(guard.stats().flashes, 0u);
    // The last output was 11, so black is a step of 11, below the limit of 12.
    EXPECT_EQ(guard.feed(kBlack, &out), 0); // within the limit of the output: passes
    EXPECT_EQ(out, kBlack);
    EXPECT_EQ(guard.stats().flashes, 1u); // at the third frame
    EXPECT_EQ(guard.stats().holding, 1u);
    // These 120 frames far outlast a hold of 44. It is still on at the end because the reversals
    // renew it, and they do so without adding to the flash count.
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(guard.feed(kWhite, &out), 1) << i;
        EXPECT_EQ(out, grey(11)) << i;
        EXPECT_EQ(guard.feed(kBlack, &out), 0) << i;
    }
    const VorlinFlashGuardStats s = guard.stats();
    EXPECT_EQ(s.flashes, 1u);
    // 3 frames before the loop and 120 in it; the limited ones are the first white and the 60 in
    // the loop.
    EXPECT_EQ(s.frames, 123u);
    EXPECT_EQ(s.limited_frames, 61u);
    EXPECT_EQ(s.holding, 1u);
}

TEST(FlashGuard, HoldEndsAfterFortyFourQuietFrames) {
    Guard guard;
    guard.feed(kBlack);
    guard.feed(kWhite);
    guard.feed(kBlack); // the flash: hold 44
    // Counting starts after the frame that raised the flash: 43 quiet frames leave one to go and
    // the next ends the hold.
    for (int i = 0; i < 43; ++i) guard.feed(kBlack);
    EXPECT_EQ(guard.stats().holding, 1u);
    guard.feed(kBlack);
    EXPECT_EQ(guard.stats().holding, 0u);
    // Without a hold a new reversal counts again.
    guard.feed(kWhite);
    guard.feed(kBlack);
    EXPECT_EQ(guard.stats().flashes, 2u);
}

TEST(FlashGuard, LimitIsClampedAndZeroTurnsItOff) {
    Guard guard;
    // Values outside 0 to 255 are pulled to the nearer end. The case of 0 must stay last, since
    // the frames fed below rely on the guard being off.
    struct Case {
        int set, want;
    } const cases[] = {{300, 255}, {-5, 0}, {40, 40}, {0, 0}};
    for (const Case &c : cases) {
        vorlin_flash_guard_set_limit(guard.g, c.set);
        EXPECT_EQ(vorlin_flash_guard_get_limit(guard.g), c.want);
    }
    EXPECT_EQ(vorlin_flash_guard_get_limit(nullptr), 0);
    vorlin_flash_guard_set_limit(nullptr, 5);
    uint32_t out = 0;
    EXPECT_EQ(guard.feed(kBlack, &out), 0);
    EXPECT_EQ(guard.feed(kWhite, &out), 0);
    EXPECT_EQ(out, kWhite);
    // With a limit of 0 frames pass through without even being counted.
    EXPECT_EQ(guard.stats().frames, 0u);
}

TEST(FlashGuard, CancellingColourShiftHasNoDirectionButIsLimited) {
    Guard guard;
    uint32_t out = 0;
    // Blue up 100, red down 100: the differences add up to 0.
    const uint32_t a = 0xFF800080, b = 0xFF1C00E4;
    // Alternating colours would be a reversal on each frame if the shift had a direction; with a
    // sum of 0 it has none, and no flash or hold follows.
    for (int i = 0; i < 6; ++i) {
        guard.feed(i % 2 ? b : a, &out);
        if (i == 1) {
            // weight 12 x 256 / 100 = 30: red 128 - 12, blue 128 + 11
            EXPECT_EQ(out, 0xFF74008Bu);
        }
    }
    const VorlinFlashGuardStats s = guard.stats();
    EXPECT_EQ(s.flashes, 0u);
    EXPECT_GE(s.limited_frames, 1u);
    // The largest change is that of a single channel, so the opposite shifts do not cancel here as
    // they do for the direction.
    EXPECT_EQ(s.largest_change, 100u);
    EXPECT_EQ(s.holding, 0u);
}

TEST(FlashGuard, FreshStatsAreZeroAndRefusalsTouchNothing) {
    Guard guard;
    const VorlinFlashGuardStats s = guard.stats();
    EXPECT_EQ(s.frames, 0u);
    EXPECT_EQ(s.limited_frames, 0u);
    EXPECT_EQ(s.flashes, 0u);
    EXPECT_EQ(s.largest_change, 0u);
    EXPECT_EQ(s.holding, 0u);
    // Pins the structure's size, so a field added or widened is noticed here.
    EXPECT_EQ(sizeof(VorlinFlashGuardStats), 32u);
    VorlinFlashGuardStats z;
    std::memset(&z, 0xA5, sizeof z);
    // Without a guard the output is still written, with zeros.
    vorlin_flash_guard_get_stats(nullptr, &z);
    EXPECT_EQ(z.frames, 0u);
    EXPECT_EQ(z.holding, 0u);
    vorlin_flash_guard_get_stats(guard.g, nullptr);

    guard.feed(kBlack);
    Frame f(4, 4, kWhite);
    const std::vector<uint32_t> before = f.px;
    EXPECT_EQ(vorlin_flash_guard_apply(nullptr, f.data(), 4, 4, 16), 0);
    EXPECT_EQ(vorlin_flash_guard_apply(guard.g, nullptr, 4, 4, 16), 0);
    EXPECT_EQ(vorlin_flash_guard_apply(guard.g, f.data(), 0, 4, 16), 0);
    EXPECT_EQ(vorlin_flash_guard_apply(guard.g, f.data(), 4, -1, 16), 0);
    EXPECT_EQ(vorlin_flash_guard_apply(guard.g, f.data(), 4, 4, 15), 0);
    EXPECT_EQ(f.px, before);
    // Just the black frame counts; the refused calls leave the counters alone as well as the
    // pixels.
    EXPECT_EQ(guard.stats().frames, 1u);
    // A new size starts over: stored and passed through.
    uint32_t out = 0;
    // White after black would be limited at the same size; the change from 16 x 8 to 8 x 8 makes
    // it a first frame.
    EXPECT_EQ(guard.feed(kWhite, &out, 8, 8), 0);
    EXPECT_EQ(out, kWhite);
    // Reset forgets the frame but keeps the counters.
    vorlin_flash_guard_reset(guard.g);
    EXPECT_EQ(guard.feed(kBlack, &out, 8, 8), 0);
    // The three accepted frames: black at 16 x 8, then white and black at 8 x 8.
    EXPECT_EQ(guard.stats().frames, 3u);
    vorlin_flash_guard_destroy(nullptr);
}

TEST(FlashGuard, MeansSampleEveryOtherRowAndEveryFourthPixel) {
    Guard guard;
    // Black where the guard samples (even rows, columns 0, 4, 8, ...) and
    // white elsewhere: the input's mean stays black, so a white frame
    // afterwards is a full jump.
    Frame f(8, 4, kWhite);
    for (int y = 0; y < 4; y += 2)
        for (int x = 0; x < 8; x += 4) f.px[y * 8 + x] = kBlack;
    EXPECT_EQ(vorlin_flash_guard_apply(guard.g, f.data(), 8, 4, f.bytes()), 0);
    Frame white(8, 4, kWhite);
    EXPECT_EQ(vorlin_flash_guard_apply(guard.g, white.data(), 8, 4, white.bytes()), 1);
    EXPECT_EQ(guard.stats().largest_change, 255u);
    // Where the stored frame was black the output moved 11 toward white;
    // where it was white it stayed.
    EXPECT_EQ(white.px[0], grey(11));
    // The samples set one weight for the frame, but each pixel moves from its own stored value.
    EXPECT_EQ(white.px[1], kWhite);
}

}  // namespace
