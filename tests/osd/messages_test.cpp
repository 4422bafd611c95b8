// The toast, the status line and the volume bar with a tick the test moves:
// how long each lasts (across the tick's 32-bit wrap too), what replaces
// what, their images pixel by pixel, and the one more present asked for
// when the last of them goes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "state/osd.h"
#include "state/overlay_font.h"

namespace {

// Static, so it outlives each test. The wrap test leaves it past 2^32, which is why SetUp puts it
// back to 10000.
uint64_t s_now = 0;
uint64_t fake_now() { return s_now; }

class Messages : public ::testing::Test {
protected:
    // The module's overlays and volume are state shared by the whole process, so each test starts
    // from a reset. fake_now reads s_now at every call, so a test moves time just by adding to
    // s_now.
    void SetUp() override {
        host_osd_reset_for_tests();
        host_osd_set_clock_for_tests(fake_now);
        s_now = 10000;
    }
    void TearDown() override {
        host_osd_reset_for_tests();
        host_osd_set_clock_for_tests(nullptr);
    }
};

// A view of pixels it neither owns nor frees, w to the row without padding. at() checks no bounds
// and needs non-null pixels, so look at shown or the size first.
struct Image {
    const uint32_t *pixels = nullptr;
    int w = 0, h = 0;
    bool shown = false;
    uint32_t at(int x, int y) const { return pixels[y * w + x]; }
};

Image text_image() {
    Image i;
    i.shown = host_osd_image(&i.pixels, &i.w, &i.h) == 1;
    return i;
}

Image bar_image() {
    Image i;
    i.shown = host_osd_volume_image(&i.pixels, &i.w, &i.h) == 1;
    return i;
}

// Where the image is not text drawn as the module draws it ("" when it
// is): character i's set font pixel (bx, by) a white 2 x 2 block at
// (4 + 16 i + 2 bx, 4 + 2 by), everything else the dark background.
std::string text_mismatch(const Image &img, const std::string &text) {
    // The size is compared first because the loop below reads every pixel of the expected area. An
    // Image still at 0 x 0 is reported here and its null pixels are never read. "Saved slot 3" has
    // 12 characters, so it needs 200 x 24.
    if (img.w != int(16 * text.size() + 8) || img.h != 24) return "size " + std::to_string(img.w) + "x" +
                                                                   std::to_string(img.h);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < img.w; ++x) {
            bool set = false;
            // For x = 25, i = 21 / 16 = 1 and bx = 5 / 2 = 2: the third column of the second
            // character. Division truncates towards zero, so x = 3 also gives i = 0 and bx = 0.
            // Only the x >= 4 test below keeps that margin column from passing as text, and y >= 4
            // does the same for the rows.
            const int i = (x - 4) / 16, bx = (x - 4 - 16 * i) / 2, by = (y - 4) / 2;
            // The right margin gives i equal to the text's length, and rows from y = 20 give by =
            // 8 or more. Both must be refused before the text and the glyph are indexed. Bit 0 of
            // a glyph row is its leftmost pixel.
            if (x >= 4 && y >= 4 && i < int(text.size()) && bx < 8 && by < 8)
                set = (overlay_font_glyph(static_cast<unsigned char>(text[size_t(i)]))[by] >> bx) & 1;
            if (img.at(x, y) != (set ? 0xFFFFFFFFu : 0xFF202020u))
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    return "";
}

TEST_F(Messages, AToastLastsItsTimeAndTheNextReplacesIt) {
    host_osd_push("Saved slot 3", 0);  // 0: 2000 ms
    EXPECT_EQ(text_mismatch(text_image(), "Saved slot 3"), "");
    s_now += 1999;
    EXPECT_EQ(host_osd_needs_present(), 1);
    EXPECT_TRUE(text_image().shown);
    // Pushed at 11999, this one ends at 12299. The replaced toast would have ended at 12000, so
    // its time must not carry over.
    host_osd_push("Loaded slot 4", 300);  // at once, no queue
    EXPECT_EQ(text_mismatch(text_image(), "Loaded slot 4"), "");
    s_now += 300;
    EXPECT_FALSE(text_image().shown);
    // Zero and negative durations both mean the default of 2000 ms: still up at 1999, gone at
    // exactly 2000.
    for (int ms : {-5, 0}) {
        host_osd_push("x", ms);
        s_now += 1999;
        EXPECT_TRUE(text_image().shown) << ms;
        s_now += 1;
        EXPECT_FALSE(text_image().shown) << ms;
    }
}

TEST_F(Messages, ExpiryAcrossTheTicksWrap) {
    // In 32 bits the toast starts at 4294966796 and ends at 1500, so comparing the tick with the
    // end directly would expire it at once. The difference modulo 2^32 stays right: 1499 -
    // 4294966796 gives 1999.
    s_now = (1ull << 32) - 500;
    host_osd_push("wrap", 0);
    s_now += 1999;  // the tick has wrapped to 1499
    EXPECT_TRUE(text_image().shown);
    s_now += 1;
    EXPECT_FALSE(text_image().shown);
    s_now = (1ull << 32) - 100;
    host_osd_show_volume(40, 150);
    s_now += 149;
    EXPECT_TRUE(bar_image().shown);
    s_now += 1;
    EXPECT_FALSE(bar_image().shown);
}

TEST_F(Messages, LongEmptyAndNullTexts) {
    const std::string hundred(100, 'A');
    host_osd_push(hundred.c_str(), 1000);
    const Image img = text_image();
    // The text is cut to 63 characters: 16 x 63 + 8 = 1016.
    EXPECT_EQ(img.w, 1016);
    EXPECT_EQ(img.h, 24);
    EXPECT_EQ(text_mismatch(img, std::string(63, 'A')), "");
    host_osd_push("", 1000);
    host_osd_push(nullptr, 1000);
    EXPECT_EQ(text_mismatch(text_image(), std::string(63, 'A')), "") << "ignored";
    // Characters beyond 'Z' keep their own glyphs here.
    host_osd_push("Rewind (no snaps yet) {~}", 1000);
    EXPECT_EQ(text_mismatch(text_image(), "Rewind (no snaps yet) {~}"), "");
}

TEST_F(Messages, TheStatusLineUnderAToast) {
    // A non-empty text answers its full length, even when fewer characters are drawn (70 against
    // 63 at the end of this test). An empty or null one answers 1 if it took a line down and 0 if
    // there was none.
    EXPECT_EQ(host_osd_set_status("FPS 60"), 6);
    EXPECT_EQ(text_mismatch(text_image(), "FPS 60"), "");
    host_osd_push("Fullscreen", 500);
    EXPECT_EQ(text_mismatch(text_image(), "Fullscreen"), "") << "the toast hides it";
    EXPECT_EQ(host_osd_set_status("FPS 59"), 6);  // changed meanwhile
    EXPECT_EQ(text_mismatch(text_image(), "Fullscreen"), "");
    s_now += 500;
    EXPECT_EQ(text_mismatch(text_image(), "FPS 59"), "") << "and it comes back";
    EXPECT_EQ(host_osd_needs_present(), 1);
    // The answer tells whether presents are still needed: 1 here because the status line has no
    // time limit and is still up.
    EXPECT_EQ(host_osd_present_done(), 1);

    EXPECT_EQ(host_osd_set_status(""), 1);
    EXPECT_FALSE(text_image().shown);
    EXPECT_EQ(host_osd_needs_present(), 1) << "one more present removes it";
    EXPECT_EQ(host_osd_present_done(), 0);
    EXPECT_EQ(host_osd_needs_present(), 0);
    EXPECT_EQ(host_osd_set_status(nullptr), 0) << "none was shown";
    EXPECT_EQ(host_osd_needs_present(), 0);
    const std::string seventy(70, 'b');
    EXPECT_EQ(host_osd_set_status(seventy.c_str()), 70);
    EXPECT_EQ(text_mismatch(text_image(), std::string(63, 'b')), "");
}

// The bar's lit rows: the interior is 24 x 232, lit rows white from the
// bottom up, the others dark.
int lit_rows(const Image &bar) {
    // lit counts the white rows in column 4, while first is the topmost row with white in any
    // column.
    int lit = 0, first = -1;
    for (int y = 4; y < 236; ++y)
        for (int x = 4; x < 28; ++x) {
            const uint32_t p = bar.at(x, y);
            if (p == 0xFFFFFFFFu) {
                if (x == 4) ++lit;
                if (first < 0) first = y;
            } else {
                EXPECT_EQ(p, 0xFF202020u) << x << "," << y;
            }
        }
    // With lit = 2 the first white row must be 234, which leaves no gap in column 4 down to row
    // 235. With nothing lit, first stays -1 and there is no row to compare.
    if (lit) {
        EXPECT_EQ(first, 236 - lit) << "lit from the bottom up, every row whole";
    }
    return lit;
}

TEST_F(Messages, TheVolumeBar) {
    host_volume_set(98);
    EXPECT_FALSE(bar_image().shown) << "setting the volume shows nothing";
    EXPECT_EQ(host_volume_adjust(5), 100);
    EXPECT_EQ(host_volume_get(), 100);
    Image bar = bar_image();
    ASSERT_TRUE(bar.shown);
    ASSERT_EQ(bar.w, 32);
    ASSERT_EQ(bar.h, 240);
    // The interior spans columns 4 to 27 and rows 4 to 235, so (28, 5) and (16, 237) lie just
    // outside it, in the frame.
    for (auto [x, y] : {std::pair{0, 0}, {3, 120}, {28, 5}, {31, 239}, {16, 0}, {16, 237}})
        EXPECT_EQ(bar.at(x, y), 0xFFE0E0E0u) << x << "," << y;
    EXPECT_EQ(lit_rows(bar), 232);
    EXPECT_EQ(host_volume_adjust(-200), 0);
    EXPECT_EQ(lit_rows(bar_image()), 0);
    struct Row {
        int level, rows;
    };
    // Rows are level x 232 / 100 rounded to the nearest: level 99 gives 229.68, so 230, and level
    // 1 gives 2.32, so 2. Levels outside 0 to 100 are clamped first.
    for (const Row r : {Row{50, 116}, {1, 2}, {99, 230}, {150, 232}, {-4, 0}}) {
        host_osd_show_volume(r.level, 0);
        EXPECT_EQ(lit_rows(bar_image()), r.rows) << "level " << r.level;
    }
    EXPECT_EQ(host_volume_get(), 0) << "showing the bar leaves the volume";
    host_volume_set(250);
    EXPECT_EQ(host_volume_get(), 100);
    host_volume_set(-1);
    EXPECT_EQ(host_volume_get(), 0);
}

TEST_F(Messages, OneMorePresentAfterTheLastOverlayGoes) {
    EXPECT_EQ(host_osd_needs_present(), 0);
    host_osd_push("Scanlines on", 100);
    // The toast ends at 10100 and the bar at 12000, so the two expire separately and only the
    // second leaves a clearing present owed.
    host_volume_adjust(-5);  // 2000 ms
    EXPECT_EQ(host_osd_needs_present(), 1);
    s_now += 100;
    EXPECT_EQ(host_osd_needs_present(), 1) << "the bar still shows";
    EXPECT_EQ(host_osd_present_done(), 1);
    s_now += 1900;
    EXPECT_EQ(host_osd_needs_present(), 1) << "the bar's last time";
    // Asking does not use up the pending present; only host_osd_present_done does.
    EXPECT_EQ(host_osd_needs_present(), 1) << "until a presenter reports done";
    EXPECT_EQ(host_osd_present_done(), 0);
    EXPECT_EQ(host_osd_needs_present(), 0);
    // A new toast drops a pending clear at once: it is drawn instead.
    host_osd_push("a", 10);
    s_now += 10;
    EXPECT_EQ(host_osd_needs_present(), 1);
    // The clear owed for "a" is not added to the one for "b": after "b" expires, a single report
    // of done settles both.
    host_osd_push("b", 10);
    EXPECT_EQ(host_osd_needs_present(), 1);
    s_now += 10;
    EXPECT_EQ(host_osd_needs_present(), 1);
    EXPECT_EQ(host_osd_present_done(), 0);
    EXPECT_EQ(host_osd_needs_present(), 0);
}

}  // namespace
