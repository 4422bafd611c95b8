// The wide render target follows the draw area: ws_nw_sync_target against a
// recording backend, handed out as the OpenGL table (gl_backend_get is
// wrapped at link time), whose wide slots record and then reach the
// software renderer.
#include <string>
#include <vector>

#include "ws_fixture.h"

namespace {

// The four recording slots append to this log, while SetUp and calls() empty it, so an expectation
// sees just the calls made since the previous one.
std::vector<std::string> g_calls;

std::string args(std::initializer_list<int> v) {
    std::string s;
    for (int x : v) {
        if (!s.empty()) s += ',';
        s += std::to_string(x);
    }
    return s;
}

// The call is logged first and then passed on unchanged, so the software renderer's wide state
// stays real while the test watches.
void rec_configure(int w, int off) {
    g_calls.push_back("configure " + args({w, off}));
    sw_wide_configure(w, off);
}
void rec_view(int on, int shift, int l, int r) {
    g_calls.push_back("set_view " + args({on, shift, l, r}));
    sw_wide_set_view(on, shift, l, r);
}
void rec_target(int x) {
    g_calls.push_back("set_target " + args({x}));
    sw_wide_set_target(x);
}
void rec_disable() {
    g_calls.push_back("disable_target");
    sw_wide_disable_target();
}

// Starting from a copy of the software table leaves the slots not replaced here with the software
// renderer's own functions.
GpuRenderBackend make_recorder() {
    GpuRenderBackend b = SW_BACKEND;
    b.name = "recording";
    b.wide_configure = rec_configure;
    b.wide_set_view = rec_view;
    b.wide_set_target = rec_target;
    b.wide_disable_target = rec_disable;
    return b;
}
const GpuRenderBackend g_recorder = make_recorder();

}  // namespace

// The linker's wrap option sends references to gl_backend_get to this prefixed name. C linkage
// keeps the name unmangled so that the two can match.
extern "C" const GpuRenderBackend *__wrap_gl_backend_get(void) { return &g_recorder; }

namespace {

using ws_test::display;
using ws_test::draw_area;
using ws_test::gp1;

class SyncTarget : public ws_test::WsTest {
protected:
    void SetUp() override {
        WsTest::SetUp();
        testing::internal::CaptureStdout();
        gr_set_backend(1);
        testing::internal::GetCapturedStdout();
        // Emptied after the switch, so calls made while selecting the backend do not count against
        // the test.
        g_calls.clear();
    }
    void TearDown() override {
        WsTest::TearDown();
        gr_set_backend(0);
    }
    static std::vector<std::string> calls() {
        std::vector<std::string> c;
        c.swap(g_calls);
        return c;
    }
};

using Calls = std::vector<std::string>;

TEST_F(SyncTarget, OffOrAt43ItSetsAnEmptyViewAndNoTarget) {
    ws_nw_sync_target();
    EXPECT_EQ(calls(), (Calls{"set_view 0,0,0,0", "disable_target"}));
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(calls(), (Calls{"set_view 0,0,0,0", "disable_target"})) << "squash";
    gpu_ws_configure(16, 9, 0, 0, 2);
    EXPECT_EQ(calls(), (Calls{"set_view 0,0,0,0", "disable_target"})) << "a native-wide 4:3 frame";
}

TEST_F(SyncTarget, WidenedItSizesTheSurfaceThenPicksTheTarget) {
    // Needed for a widened frame here: the first test makes the same mode 2 call without it and
    // gets an empty view.
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, 2);
    // 320 x 4 / 3 truncates to 426, and (426 - 320) / 2 leaves 53 columns on either side.
    EXPECT_EQ(calls(), (Calls{"configure 426,53", "set_target 0"}));
    draw_area(200, 0, 700, 239);  // reaching past the display: still on it
    EXPECT_EQ(calls(), (Calls{"configure 426,53", "set_target 0"})) << "at GP0(E4h) only";
    draw_area(700, 0, 900, 239);
    EXPECT_EQ(calls(), (Calls{"configure 426,53", "disable_target"}));
    gp1(0x05000000u | 704u);  // the display moves to 704: a known frame buffer
    gp1(0x05000000u);
    draw_area(704, 0, 1023, 239);
    EXPECT_EQ(calls(), (Calls{"configure 426,53", "set_target 704"}));
}

TEST_F(SyncTarget, TheLocalViewportSizesTheSurfaceForItsHalf) {
    display(640);
    split_recent_left_age = split_recent_right_age = 0;
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, 2);
    calls();
    gpu_ws_set_netplay_local_viewport(1, 0);
    // The surface is sized for the 320-pixel half, not for the 640-pixel display, so the numbers
    // equal those of a 320 display.
    EXPECT_EQ(calls(), (Calls{"configure 426,53", "set_target 0"}));
    draw_area(320, 0, 639, 239);  // the other player's half is no target
    EXPECT_EQ(calls(), (Calls{"configure 426,53", "disable_target"}));
}

TEST_F(SyncTarget, AGpuStateRestoreResynchronises) {
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, 2);
    std::vector<uint8_t> record(gpu_snapshot_bytes());
    gpu_snapshot_write(record.data());
    // Drops what the set-up logged, so the calls expected below can come from the snapshot read
    // alone.
    calls();
    ASSERT_EQ(gpu_snapshot_read(record.data(), uint32_t(record.size())), 1);
    EXPECT_EQ(calls(), (Calls{"configure 426,53", "set_target 0"}));
}

}  // namespace
