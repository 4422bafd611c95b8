// Display geometry: the split-screen viewport of netplay, the split-screen
// detection at draw-area changes and its ageing at vblank, the draw areas
// that get a wide surface, and the widened horizontal bounds.
#include <string>

#include "ws_fixture.h"

namespace {

using ws_test::display;
using ws_test::draw_area;
using ws_test::gp0;
using ws_test::gp1;
using ws_test::xy;

class Split : public ws_test::WsTest {
protected:
    // Age 0 means seen in the last frame. Setting both ages by hand stands for a drawn split
    // screen, without draw-area commands or a vblank.
    static void seen_recently() { split_recent_left_age = split_recent_right_age = 0; }
};

// 640x240 at 16:9, the local player in slot 1: half 320, the view's width
// (16 x 240 + 4) / 9 = 427, extra 107 in all, 53 a side, 426 in total.
TEST_F(Split, LocalViewportOfA640WideSplitScreen) {
    display(640, 16, 0);
    seen_recently();
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_set_netplay_local_viewport(1, 1);
    int base = -1, half = -1, total = -1, extra = -1;
    ASSERT_EQ(ws_local_viewport_layout(&base, &half, &total, &extra), 1);
    EXPECT_EQ(half, 320);
    EXPECT_EQ(extra, 53);
    EXPECT_EQ(total, 426);
    // The display starts at column 16, so slot 1's half starts at 16 + 320 = 336 and slot 0's at
    // 16.
    EXPECT_EQ(base, 16 + 320);
    EXPECT_EQ(ws_disp_w(), 320);
    EXPECT_EQ(gpu_ws_netplay_local_viewport_base_x(), 336);
    EXPECT_EQ(gpu_ws_netplay_local_viewport_width(), 426);
    EXPECT_EQ(ws_nw_present_width(), 426);
    EXPECT_EQ(ws_nw_extra_per_side(), 53);
    gpu_ws_set_netplay_local_viewport(1, 0);
    // Each output pointer may be null; only the base is asked for here.
    ASSERT_EQ(ws_local_viewport_layout(&base, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(base, 16);
    gpu_ws_set_netplay_local_viewport(1, 7);
    ASSERT_EQ(ws_local_viewport_layout(&base, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(base, 16) << "slot values other than 1 are the left half";
}

// Starts from a layout that is active, then breaks one condition at a time and restores it before
// the next, so that each 0 has a single cause.
TEST_F(Split, LocalViewportNeedsEveryCondition) {
    auto active = [] { return ws_local_viewport_layout(nullptr, nullptr, nullptr, nullptr); };
    display(640);
    seen_recently();
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_set_netplay_local_viewport(1, 1);
    ASSERT_EQ(active(), 1);
    // Nine is the first age too old: a half counts as recent up to and including 8.
    split_recent_right_age = 9;
    EXPECT_EQ(active(), 0) << "the right half not seen for 9 frames";
    seen_recently();
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(active(), 0) << "squash";
    gpu_ws_configure(4, 3, 0, 0, 2);
    EXPECT_EQ(active(), 0) << "4:3";
    gpu_ws_configure(16, 9, 0, 0, 2);
    gp1(0x03000001u);
    EXPECT_EQ(active(), 0) << "display off";
    gp1(0x03000000u);
    // Mode 0x13 is 640 columns (low bits 3) with the 24-bit flag, bit 4. Mode 0x03 below clears
    // only that flag, so the width never changes.
    gp1(0x08000013u);
    EXPECT_EQ(active(), 0) << "24-bit display";
    gp1(0x08000003u);
    gpu_ws_set_netplay_local_viewport(0, 1);
    EXPECT_EQ(active(), 0) << "the setting off";
    EXPECT_EQ(gpu_ws_netplay_local_viewport_base_x(), 0);
    EXPECT_EQ(gpu_ws_netplay_local_viewport_width(), 0);
    // With the viewport inactive the display width is the whole 640 again, not the 320 of one
    // half.
    EXPECT_EQ(ws_disp_w(), 640);
}

// The columns left and right are inclusive, so the end compared with the middle is right + 1. At
// 640, a left half may end at 299 (300, exactly 20 short of 320) or 339 (340, 20 past), but not at
// 298 or 340.
struct NoteCase {
    const char *name;
    int width, left, right;
    int left_seen, right_seen;
};

// 640: tolerance 640 / 32 = 20 around the middle 320; 320: 10 around 160;
// 256 (narrower than 288): 8 around 128.
const NoteCase kNoteCases[] = {
    {"left_half", 640, 0, 319, 1, 0},
    {"left_half_at_the_tolerances", 640, 20, 299, 1, 0},
    {"left_half_ending_late", 640, 0, 339, 1, 0},
    {"left_starting_too_far_in", 640, 21, 319, 0, 0},
    {"left_ending_too_early", 640, 0, 298, 0, 0},
    {"left_ending_too_late", 640, 0, 340, 0, 0},
    {"right_half", 640, 320, 639, 0, 1},
    {"right_half_at_the_tolerances", 640, 340, 619, 0, 1},
    {"right_starting_early", 640, 300, 639, 0, 1},
    {"right_starting_too_early", 640, 299, 639, 0, 0},
    {"right_starting_too_late", 640, 341, 639, 0, 0},
    {"right_ending_too_early", 640, 320, 618, 0, 0},
    {"whole_screen", 640, 0, 639, 0, 0},
    {"w320_left_at_the_tolerances", 320, 10, 149, 1, 0},
    {"w320_left_starting_too_far_in", 320, 11, 159, 0, 0},
    {"w320_right_half", 320, 160, 319, 0, 1},
    {"w256_left_at_the_tolerances", 256, 8, 119, 1, 0},
    {"w256_left_starting_too_far_in", 256, 9, 127, 0, 0},
    {"w256_right_at_the_tolerances", 256, 136, 247, 0, 1},
};

class Notes : public Split, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(Notes, SeeTheHalfADrawAreaCovers) {
    const NoteCase &c = GetParam();
    display(c.width);
    split_trace_this = GpuSplitTrace{};
    // The registers are written directly instead of through GP0, because the draw-area commands
    // make a note themselves; here the explicit call below is the only one.
    g_gpu.draw_area_left = uint32_t(c.left);
    g_gpu.draw_area_right = uint32_t(c.right);
    g_gpu.draw_area_top = 0;
    g_gpu.draw_area_bottom = 239;
    split_trace_note_draw_area();
    EXPECT_EQ(split_trace_this.left_seen, c.left_seen);
    EXPECT_EQ(split_trace_this.right_seen, c.right_seen);
    // The size is noted even when neither half matches, as for whole_screen. That tells a rejected
    // area from a display for which nothing is noted at all.
    EXPECT_EQ(split_trace_this.width, c.width);
    EXPECT_EQ(split_trace_this.height, 240);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Notes, ::testing::ValuesIn(kNoteCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct QuietCase {
    const char *name;
    uint32_t gp1_word;  // a display setting that rules the note out
};

// Each word spoils one property of a 640-column display. For the last, a start at column 512 plus
// 640 gives 1152, past the 1024 columns of VRAM.
const QuietCase kQuietCases[] = {
    {"display_off", 0x03000001u},
    {"depth24", 0x08000013u},
    {"fewer_than_128_rows", 0x0701FC10u},  // lines 16..127
    {"narrower_than_256", 0x06300260u},    // ((0x300 - 0x260) / 4 + 2) & ~3 = 40
    {"past_the_vram_edge", 0x05000000u | 512u},
};

class Quiet : public Split, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(Quiet, NotesNothing) {
    display(640);
    gp1(GetParam().gp1_word);
    split_trace_this = GpuSplitTrace{};
    // Columns 0 to 319 are a perfect left half at 640, so a missing note can only be due to the
    // display setting.
    g_gpu.draw_area_left = 0;
    g_gpu.draw_area_right = 319;
    g_gpu.draw_area_top = 0;
    g_gpu.draw_area_bottom = 239;
    split_trace_note_draw_area();
    EXPECT_EQ(split_trace_this.left_seen, 0);
    EXPECT_EQ(split_trace_this.width, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Quiet, ::testing::ValuesIn(kQuietCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Split, AnEmptyDrawAreaNotesNothing) {
    display(640);
    split_trace_this = GpuSplitTrace{};
    // With inclusive bounds 0 to 0 could pass for one column, but it counts as empty: not even the
    // size is noted.
    g_gpu.draw_area_left = 0;
    g_gpu.draw_area_right = 0;
    g_gpu.draw_area_top = 0;
    g_gpu.draw_area_bottom = 239;
    split_trace_note_draw_area();
    EXPECT_EQ(split_trace_this.width, 0);
}

TEST_F(Split, DrawAreaCommandsNoteAndASizeChangeForgetsTheFrame) {
    display(640);
    split_trace_this = GpuSplitTrace{};
    draw_area(0, 0, 319, 239);
    EXPECT_EQ(split_trace_this.left_seen, 1);
    // The left half seen at 640 must not pair with a right half seen at 320, or two sizes in one
    // frame would look like a split screen. At 320 the area from 160 to 319 is the right half.
    display(320);
    draw_area(160, 0, 319, 239);
    EXPECT_EQ(split_trace_this.left_seen, 0) << "another size in the same frame";
    EXPECT_EQ(split_trace_this.right_seen, 1);
    EXPECT_EQ(split_trace_this.width, 320);
}

TEST_F(Split, AgesCountFramesSinceEachHalfAndASizeChangeResetsThem) {
    display(640);
    auto both_halves = [] {
        draw_area(0, 0, 319, 239);
        draw_area(320, 0, 639, 239);
    };
    both_halves();
    // The vblank that ends the frame with both halves sets the ages to 0. Each later one without a
    // draw area adds 1, so eight more give 8, still split, and the ninth gives 9.
    gpu_vblank_tick();
    EXPECT_EQ(split_recent_left_age, 0);
    EXPECT_EQ(split_recent_right_age, 0);
    for (int i = 1; i <= 8; ++i) gpu_vblank_tick();
    EXPECT_EQ(split_recent_left_age, 8);
    EXPECT_EQ(gpu_last_frame_vertical_split_screen(), 1) << "both at most 8";
    gpu_vblank_tick();
    EXPECT_EQ(gpu_last_frame_vertical_split_screen(), 0);
    // Starts at 7 so that the 0 expected below must have been written by the call.
    uint32_t active = 7, left = 0, right = 0;
    gpu_vertical_split_debug(&active, &left, &right);
    EXPECT_EQ(active, 0u);
    EXPECT_EQ(left, 9u);
    EXPECT_EQ(right, 9u);
    gpu_vertical_split_debug(nullptr, nullptr, nullptr);

    both_halves();
    gpu_vblank_tick();
    ASSERT_EQ(split_recent_right_age, 0);
    // Without the size change the right half, not drawn in this frame, would age from 0 to 1.
    // Instead it becomes 255, the value for a half not seen at this size.
    display(320);  // the display changes size
    draw_area(0, 0, 159, 239);
    gpu_vblank_tick();
    EXPECT_EQ(split_recent_right_age, 255) << "forgotten with the old size";
    EXPECT_EQ(split_recent_left_age, 0) << "seen at the new size";
    gpu_vblank_tick();
    EXPECT_EQ(split_recent_right_age, 255) << "255 stays";
    EXPECT_EQ(split_recent_left_age, 1);
}

// ---- wide draw targets --------------------------------------------------------------

class Targets : public ws_test::WsTest {
protected:
    // Full 2D makes the frames count as gameplay without a 3D scene, and mode 2 is native wide.
    // Without either, no draw area would get a wide surface.
    void SetUp() override {
        WsTest::SetUp();
        gpu_ws_set_full_2d(1);
        gpu_ws_configure(16, 9, 0, 0, 2);
    }
    // The pointer decides whether a target exists, since base 0 is a valid one: the frame buffer
    // at the left edge of VRAM. -1 stands for none.
    static int target() { return g_wide_cur ? g_wide_cur_base : -1; }
};

TEST_F(Targets, TheDisplayedFrameBuffer) {
    draw_area(0, 0, 319, 239);
    EXPECT_EQ(target(), 0);
    EXPECT_EQ(g_wide_w, 426);
    EXPECT_EQ(g_wide_off, 53);
    int x = -1;
    EXPECT_EQ(ws_display_viewport_draw_target(&x), 1);
    EXPECT_EQ(x, 0);
    // Only columns 300 to 319 and rows 200 to 239 lie on the display, yet this overlap is enough
    // to keep its surface, with base 0.
    draw_area(300, 200, 500, 300);  // overlapping the display's corner
    EXPECT_EQ(target(), 0);
}

TEST_F(Targets, AKnownFrameBufferOffTheDisplay) {
    // Each display start is remembered as a frame buffer. After the return to 0, the area at 512
    // is no display target but still gets the surface of its own base.
    gp1(0x05000000u | 512u);
    gp1(0x05000000u);  // double buffering: 512 and 0 are known
    draw_area(512, 0, 831, 239);
    EXPECT_EQ(ws_display_viewport_draw_target(nullptr), 0);
    EXPECT_EQ(target(), 512);
}

TEST_F(Targets, NoneForAnUnknownArea) {
    draw_area(700, 0, 900, 239);
    EXPECT_EQ(target(), -1);
    // Selects a wide target first, so that the -1 after the menu frame shows it being dropped and
    // not merely left unset.
    draw_area(0, 0, 319, 239);
    gpu_ws_set_full_2d(0);  // a menu frame
    // The area is sent again because the target is chosen when a draw area is set, not when the
    // setting changes.
    draw_area(0, 0, 319, 239);
    EXPECT_EQ(target(), -1) << "4:3 frames draw no wide surface";
}

TEST_F(Targets, TheLocalHalfOfASplitScreen) {
    display(640);
    split_recent_left_age = split_recent_right_age = 0;
    gpu_ws_set_netplay_local_viewport(1, 1);
    draw_area(320, 0, 639, 239);
    EXPECT_EQ(target(), 320);
    EXPECT_EQ(g_wide_w, 426);
    int x = -1;
    EXPECT_EQ(ws_local_viewport_draw_target(&x), 1);
    EXPECT_EQ(x, 320);
    // The other half is neither the local target nor, with the setting on,
    // the display target: it has none unless it is a known frame buffer.
    draw_area(100, 0, 300, 239);
    EXPECT_EQ(target(), -1);
    gpu_ws_set_netplay_local_viewport(0, 0);
    draw_area(100, 0, 300, 239);
    EXPECT_EQ(target(), 0) << "the setting off: the display target";
}

TEST_F(Targets, DisplayTargetNeedsAShowingFifteenBitDisplay) {
    gp1(0x03000001u);
    EXPECT_EQ(ws_display_viewport_draw_target(nullptr), 0);
    gp1(0x03000000u);
    // The display is on again before the depth changes, so the second 0 comes from the 24-bit flag
    // alone.
    gp1(0x08000011u);
    EXPECT_EQ(ws_display_viewport_draw_target(nullptr), 0);
}

TEST_F(Targets, HostBoundsReachIntoTheMargins) {
    draw_area(0, 0, 319, 239);
    int left = 0, right = 0;
    draw_area_host_x_bounds(&left, &right);
    // The left bound is 0 - 53, a negative column, so callers need signed values. Outside a wide
    // target both bounds are the draw area's own.
    EXPECT_EQ(left, -53);
    EXPECT_EQ(right, 372);  // 0 + 320 + 53 - 1
    draw_area(700, 0, 900, 239);
    draw_area_host_x_bounds(&left, &right);
    EXPECT_EQ(left, 700) << "not a wide target";
    EXPECT_EQ(right, 900);
}

TEST_F(Targets, AFillOfAKnownFrameBufferClearsItsWideRows) {
    draw_area(0, 0, 319, 239);
    ASSERT_NE(g_wide_cur, nullptr);
    // Each 8-bit channel of 0xFF keeps its top five bits, 31, which gives the 15-bit white 0x7FFF.
    gp0(0x02FFFFFFu);  // white, the whole display
    gp0(xy(0, 0));
    gp0(xy(320, 240));
    const uint16_t *surf = g_wide_cur;
    EXPECT_EQ(surf[0], 0x7FFF) << "the margin column 0 too";
    // Rows of the surface are 426 pixels apart, so this is the last pixel of row 239, in the right
    // margin. The fill is only 320 wide but clears whole wide rows; index 240 * 426 starts the
    // first row it must leave alone.
    EXPECT_EQ(surf[239 * 426 + 425], 0x7FFF);
    EXPECT_EQ(surf[240 * 426], 0) << "below the fill";
}

}  // namespace
