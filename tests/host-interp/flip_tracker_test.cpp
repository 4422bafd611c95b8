// The guest flip tracker: the cadence learned between flips (one to four
// vblanks per guest frame), the fade range of each vblank's interval, the
// saturating counters, and the new-frame test.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/frame_interpolation.h"

namespace {

// Feeds a flip tracker one vblank at a time and checks what it returns, the fade range it writes
// and the fields it leaves behind. The return value is the number of vblanks since the last flip,
// and the range runs from that count over the cadence to one vblank more, capped at 1. State
// carries over from call to call, so the order of the calls is what each test is about. A separate
// test covers the stateless new-frame decision.
FrameFlipTracker fresh_tracker() {
    // Nonzero start values make a field that the reset misses show up.
    FrameFlipTracker t{9, 9, 9};
    frame_flip_tracker_reset(&t);
    return t;
}

struct Vblank {
    int flipped;
    uint32_t result;
    double phase_start, phase_end;
    uint32_t cadence;
};

TEST(FlipTracker, GuestFlippingEverySecondVblankFadesOverTwoIntervals) {
    FrameFlipTracker t = fresh_tracker();
    EXPECT_EQ(t.vblanks_since_flip, 0u);
    EXPECT_EQ(t.vblanks_per_flip, 1u);
    EXPECT_EQ(t.flips, 0u);
    // At cadence 2 the vblank after a flip returns 1, so its range is 1/2 to 2/2.
    const std::vector<Vblank> seq = {
        {1, 0, 0.0, 1.0, 1}, // first flip: nothing measured yet
        {0, 1, 1.0, 1.0, 1}, // a repeat at cadence 1 stays at the current frame
        {1, 0, 0.0, 0.5, 2}, // second flip, two vblanks after the first
        {0, 1, 0.5, 1.0, 2},
        {1, 0, 0.0, 0.5, 2},
        {0, 1, 0.5, 1.0, 2},
    };
    for (size_t i = 0; i < seq.size(); ++i) {
        // -1 lies outside the fade range, so an output left unwritten fails the comparison.
        double lo = -1, hi = -1;
        EXPECT_EQ(frame_flip_tracker_vblank(&t, seq[i].flipped, &lo, &hi), seq[i].result) << "vblank " << i;
        EXPECT_EQ(lo, seq[i].phase_start) << "vblank " << i;
        EXPECT_EQ(hi, seq[i].phase_end) << "vblank " << i;
        EXPECT_EQ(t.vblanks_per_flip, seq[i].cadence) << "vblank " << i;
    }
    EXPECT_EQ(t.flips, 3u);
}

TEST(FlipTracker, FirstFlipOfAFreshTrackerKeepsCadenceOne) {
    FrameFlipTracker t = fresh_tracker();
    for (int i = 0; i < 3; ++i)
        frame_flip_tracker_vblank(&t, 0, nullptr, nullptr);
    // Three vblanks have passed, but with no earlier flip there is no distance to measure, so the
    // cadence stays 1 instead of becoming 3.
    EXPECT_EQ(frame_flip_tracker_vblank(&t, 1, nullptr, nullptr), 0u);
    EXPECT_EQ(t.vblanks_per_flip, 1u);
    EXPECT_EQ(t.flips, 1u);
    EXPECT_EQ(t.vblanks_since_flip, 1u);
}

TEST(FlipTracker, CadenceIsTheFlipDistanceClampedToFour) {
    struct Case {
        int vblanks_without_flip;
        uint32_t cadence;
    };
    // The distance counts the second flip's own vblank: 3 without a flip give 4, while 8 give 9,
    // which is cut to 4.
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{2, 3}, Case{3, 4}, Case{8, 4}}) {
        FrameFlipTracker t = fresh_tracker();
        frame_flip_tracker_vblank(&t, 1, nullptr, nullptr);
        for (int i = 0; i < c.vblanks_without_flip; ++i)
            frame_flip_tracker_vblank(&t, 0, nullptr, nullptr);
        frame_flip_tracker_vblank(&t, 1, nullptr, nullptr);
        EXPECT_EQ(t.vblanks_per_flip, c.cadence) << c.vblanks_without_flip << " vblanks between the flips";
    }
}

TEST(FlipTracker, CadenceFollowsAChangeAtTheNextFlip) {
    // Three vblanks per frame, then a frame of two: cadence 3, then 2.
    FrameFlipTracker t = fresh_tracker();
    for (int flipped : {1, 0, 0, 1})
        frame_flip_tracker_vblank(&t, flipped, nullptr, nullptr);
    EXPECT_EQ(t.vblanks_per_flip, 3u);
    double lo = -1, hi = -1;
    EXPECT_EQ(frame_flip_tracker_vblank(&t, 0, &lo, &hi), 1u);
    EXPECT_DOUBLE_EQ(lo, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(hi, 2.0 / 3.0);
    // The flip comes two vblanks after the last one, and the new cadence already applies to its
    // own interval: 0 to 1/2, not 0 to 1/3.
    frame_flip_tracker_vblank(&t, 1, &lo, &hi);
    EXPECT_EQ(t.vblanks_per_flip, 2u);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 0.5);
}

TEST(FlipTracker, CountersSaturate) {
    // Both counters start at their maximum; a wrap of the flip count to 0 would look like a
    // tracker that has seen no flip.
    FrameFlipTracker t{0xFFFF, 2, 0xFFFFFFFF};
    double lo = -1, hi = -1;
    EXPECT_EQ(frame_flip_tracker_vblank(&t, 0, &lo, &hi), 0xFFFFu);
    EXPECT_EQ(t.vblanks_since_flip, 0xFFFFu);
    EXPECT_EQ(lo, 1.0);
    EXPECT_EQ(hi, 1.0);

    EXPECT_EQ(frame_flip_tracker_vblank(&t, 1, &lo, &hi), 0u);
    EXPECT_EQ(t.flips, 0xFFFFFFFFu);
    // The saturated distance 0xFFFF still goes through the clamp to 4.
    EXPECT_EQ(t.vblanks_per_flip, 4u);
    EXPECT_EQ(t.vblanks_since_flip, 1u);
}

TEST(FlipTracker, NullTrackerYieldsTheWholeFade) {
    double lo = -1, hi = -1;
    EXPECT_EQ(frame_flip_tracker_vblank(nullptr, 1, &lo, &hi), 0u);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 1.0);
    EXPECT_EQ(frame_flip_tracker_vblank(nullptr, 0, nullptr, nullptr), 0u);
    frame_flip_tracker_reset(nullptr);
}

// A flag counts when nonzero, so 2 works like 1. The origin counts only by comparison with the
// previous one: (0,256) from (0,256) is no new frame, and neither is (-1,-1) from (-1,-1).
TEST(FlipTracker, NewFrameOnAnyFlagOrAMovedOrigin) {
    struct Case {
        int a, b, c, x, y, px, py;
        int expected;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 0, 0, 1},     {0, 0, 1, 0, 0, 0, 0, 1},
        {0, 0, 2, 0, 0, 0, 0, 1}, {0, 0, 0, 320, 0, 0, 0, 1},   {0, 0, 0, 0, 240, 0, 0, 1},
        {0, 0, 0, 0, 0, -1, -1, 1}, {0, 0, 0, 0, 256, 0, 256, 0}, {0, 0, 0, -1, -1, -1, -1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(frame_flip_is_new_frame(c.a, c.b, c.c, c.x, c.y, c.px, c.py), c.expected)
            << c.a << c.b << c.c << " (" << c.x << "," << c.y << ") from (" << c.px << "," << c.py << ")";
}

} // namespace
