// The window's two fits as pure functions: the first into the usable
// area, the second once the window's scale and borders are known.
#include <gtest/gtest.h>

#include "launcher/launcher_platform.h"

namespace {

struct FirstCase {
    int w, h, area_w, area_h, want_w, want_h;
};

TEST(LauncherWindowFit, FirstFitTable) {
    const FirstCase cases[] = {
        {1100, 880, 1024, 768, 880, 704},   // shrunk by the height
        {1100, 880, 900, 700, 820, 636},    // the width raised to 820
        {1100, 880, 780, 800, 716, 600},    // the height raised to 600
        {1100, 880, 1164, 944, 1100, 880},  // fits the area minus 64 exactly
        {1100, 880, 1920, 1080, 1100, 880}, // fits with room
        {1100, 880, 60, 60, 1100, 880},     // no free area: kept
        {1100, 880, 64, 2000, 1100, 880},   // free width 0: kept
        {1100, 880, 0, 0, 1100, 880},       // no area known: kept
        {0, 880, 500, 500, 0, 880},         // a size that is not positive is kept
    };
    for (const FirstCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.area_w << "x" << c.area_h);
        int w = -1, h = -1;
        launcher_window_first_fit(c.w, c.h, c.area_w, c.area_h, &w, &h);
        EXPECT_EQ(w, c.want_w);
        EXPECT_EQ(h, c.want_h);
    }
}

TEST(LauncherWindowFit, SecondFitWithoutBounds) {
    // Unscaled: nothing to do; scaled: the size times the scale, centred.
    LauncherWindowFit f = launcher_window_second_fit(880, 704, 1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(f.apply, 0);
    f = launcher_window_second_fit(880, 704, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(f.apply, 0);
    f = launcher_window_second_fit(800, 600, 1.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(f.apply, 1);
    EXPECT_EQ(f.width, 1200);
    EXPECT_EQ(f.height, 900);
    EXPECT_EQ(f.centred, 1);
    EXPECT_EQ(f.maximise, 0);
}

struct SecondCase {
    int w, h;
    float scale;
    int bx, by, bw, bh, top, left, bottom, right;
    int want_w, want_h, want_x, want_y, maximise;
};

TEST(LauncherWindowFit, SecondFitTable) {
    const SecondCase cases[] = {
        // Fits: centred in the bounds.
        {880, 704, 1.0f, 0, 0, 1024, 768, 0, 0, 0, 0, 880, 704, 72, 32, 0},
        // Offset bounds and borders: the free area shrinks by the borders and 2 x 16.
        {800, 600, 1.0f, 100, 50, 1024, 768, 30, 4, 4, 4, 800, 600, 212, 134, 0},
        // Too large: limited to the free area, then maximised; never left of or
        // above the corner plus the borders.
        {1100, 880, 1.0f, 0, 0, 1024, 768, 30, 4, 4, 4, 984, 702, 20, 33, 1},
        // Scaled by 2: the margin is 2 x 32.
        {400, 300, 2.0f, 0, 0, 1920, 1080, 0, 0, 0, 0, 800, 600, 560, 240, 0},
        // No free area: the target size, placed at the corner plus the borders.
        {500, 400, 1.0f, 10, 20, 40, 30, 5, 6, 0, 0, 500, 400, 16, 25, 0},
    };
    for (const SecondCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " scale " << c.scale << " in " << c.bw << "x" << c.bh);
        const LauncherWindowFit f = launcher_window_second_fit(c.w, c.h, c.scale, 1, c.bx, c.by, c.bw, c.bh, c.top,
                                                               c.left, c.bottom, c.right);
        EXPECT_EQ(f.apply, 1);
        EXPECT_EQ(f.centred, 0);
        EXPECT_EQ(f.width, c.want_w);
        EXPECT_EQ(f.height, c.want_h);
        EXPECT_EQ(f.x, c.want_x);
        EXPECT_EQ(f.y, c.want_y);
        EXPECT_EQ(f.maximise, c.maximise);
    }
}

}  // namespace
