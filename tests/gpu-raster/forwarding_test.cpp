// The gr_ forwarders against a recording table handed out as the OpenGL
// backend (this binary links without the OpenGL stand-in): arguments pass
// unchanged except that u16 parameters truncate, and null optional slots
// make their forwarders no-ops that answer 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu/gpu_render.h"

namespace {

// Shared log of the recording slots: each call appends one string, so a test can check both the
// order and the arguments. SetUp empties it after the backend switch, which is why the tests count
// from index 0.
std::vector<std::string> g_calls;
// Takes long so that int, uint16_t and int flags fit one list. The u32 colours are cast by the
// caller, because braces reject a narrowing conversion where long has 32 bits.
std::string args(std::initializer_list<long> v) {
    std::string s;
    for (long x : v) {
        if (!s.empty()) s += ',';
        s += std::to_string(x);
    }
    return s;
}

void rec_fill(int x, int y, int w, int h, uint16_t c) { g_calls.push_back("fill " + args({x, y, w, h, c})); }
void rec_tex(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2, int u2,
             int v2, uint16_t cx, uint16_t cy, uint16_t tp) {
    g_calls.push_back("tex " + args({x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, cx, cy, tp}));
}
void rec_shtex(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1,
               uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2, uint16_t cx, uint16_t cy,
               uint16_t tp, int raw) {
    g_calls.push_back("shtex " + args({x0, y0, u0, v0, long(c0), x1, y1, u1, v1, long(c1), x2, y2,
                                       u2, v2, long(c2), cx, cy, tp, raw}));
}
uint16_t rec_read(int x, int y) {
    g_calls.push_back("read " + args({x, y}));
    // A value that no argument produces, so a forwarder that returned anything but the slot's
    // result would show.
    return 0xBEEF;
}
// Fills both out parameters and returns their product, 7 * 9 = 63, so the test can tell the three
// results apart. The pixel buffer is unnamed and stays unwritten.
int rec_dump(uint32_t *, int cap, int *w, int *h, int base) {
    g_calls.push_back("dump " + args({cap, base}));
    *w = 7;
    *h = 9;
    return 63;
}
int rec_wide_display(uint32_t *, int stride, int base, int y, int h) {
    g_calls.push_back("wide_display " + args({stride, base, y, h}));
    return 5;
}

GpuRenderBackend make_fake() {
    GpuRenderBackend b = SW_BACKEND;  // every mandatory slot callable
    b.name = "fake-gl";
    b.fill_rect = rec_fill;
    b.draw_textured_triangle = rec_tex;
    b.draw_shaded_textured_triangle = rec_shtex;
    b.vram_read = rec_read;
    // Cleared explicitly, so these two forwarders meet a null slot whatever the copied software
    // table holds.
    b.set_precise_triangle = nullptr;
    b.set_perspective_triangle = nullptr;
    b.render_wide_display = rec_wide_display;
    b.wide_dump_full = rec_dump;
    return b;
}

// Static storage keeps the pointer that gl_backend_get hands out valid for the whole run.
const GpuRenderBackend g_fake = make_fake();

}  // namespace

// These definitions stand outside the unnamed namespace because names inside it have internal
// linkage, and the renderer code could not link to them.
extern "C" const GpuRenderBackend *gl_backend_get(void) { return &g_fake; }
extern "C" int gl_renderer_texture_banks_supported(void) { return 0; }
// Only bank 0 can be selected, which agrees with the answer 0 for texture bank support.
extern "C" int gl_renderer_select_texture_bank(uint32_t bank) { return bank ? 0 : 1; }
extern "C" int gl_renderer_select_texture_bank_live_clut(uint32_t bank) { return bank ? 0 : 1; }
// The savestate slots' and rewind's polls: nothing is posted or captured
// here, and the real polls would link in the load path's renderer calls,
// which this test replaces.
extern "C" void savestate_poll(struct CPUState *, uint32_t) {}
extern "C" void psx_rewind_poll(struct CPUState *, uint32_t) {}

namespace {

class Forwarding : public ::testing::Test {
protected:
    // Selecting a backend prints a line, so stdout is captured around the switch; the name fake-gl
    // in it proves that the table came from gl_backend_get. The log is cleared last, so calls made
    // during selection do not count.
    void SetUp() override {
        testing::internal::CaptureStdout();
        gr_set_backend(1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "tolvane: renderer = opengl (fake-gl)\n");
        g_calls.clear();
    }
    // The selection is global state, so each test hands the software backend back to the next one.
    void TearDown() override { gr_set_backend(0); }
};

TEST_F(Forwarding, SelectsTheReturnedTable) {
    EXPECT_EQ(gr_backend(), 1);
    EXPECT_EQ(gr_wide_supported(), 1);  // its render_wide_display slot is set
}

TEST_F(Forwarding, ArgumentsPassUnchangedAndU16Truncates) {
    gr_fill_rect(-3, 700, 1024, 0, uint16_t(0x1ABCD));
    // The casts keep the low 16 bits: 0x10030 becomes 0x30 = 48, 0x201FF becomes 0x1FF = 511 and
    // 0x3019F becomes 0x19F = 415. The coordinates 1 to 12 all differ, so two swapped arguments
    // would change the string.
    gr_draw_textured_triangle(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, uint16_t(0x10030),
                              uint16_t(0x201FF), uint16_t(0x3019F));
    gr_draw_shaded_textured_triangle(1, 2, 3, 4, 0xFFFFFF, 5, 6, 7, 8, 0x123456, 9, 10, 11, 12, 0,
                                     16, 511, 0x1FF, 1);
    EXPECT_EQ(gr_vram_read(1023, 511), 0xBEEF);
    // An ASSERT, because the lines below index the log and must not run on a shorter one.
    ASSERT_EQ(g_calls.size(), 4u);
    EXPECT_EQ(g_calls[0], "fill -3,700,1024,0,43981");
    EXPECT_EQ(g_calls[1], "tex 1,2,3,4,5,6,7,8,9,10,11,12,48,511,415");
    EXPECT_EQ(g_calls[2], "shtex 1,2,3,4,16777215,5,6,7,8,1193046,9,10,11,12,0,16,511,511,1");
    EXPECT_EQ(g_calls[3], "read 1023,511");
}

TEST_F(Forwarding, NullOptionalSlotsAreSkipped) {
    // An unguarded call through the null slot would crash, so getting past these two lines is
    // itself part of the check.
    gr_set_precise_triangle(1, 1, 2, 3, 4, 5, 6);
    gr_set_perspective_triangle(1, 1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(g_calls.empty());
    // The fake's empty wide slots (inherited from the software table).
    EXPECT_EQ(gr_wide_clear(0, 0, 1, 0), 0);
    EXPECT_EQ(gr_wide_clear_margins(0, 0, 1, 0, 3), 0);
    gr_wide_configure(424, 52);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Forwarding, OptionalSlotsThatExistAreCalledWithTheirResult) {
    // One element is enough although the capacity passed is 100, because neither recorder writes
    // pixels.
    uint32_t out[1];
    int w = 0, h = 0;
    EXPECT_EQ(gr_wide_dump_full(out, 100, &w, &h, 640), 63);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 9);
    EXPECT_EQ(gr_render_wide_display(out, 4096, 320, 16, 240), 5);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0], "dump 100,640");
    EXPECT_EQ(g_calls[1], "wide_display 4096,320,16,240");
}

TEST(ForwardingVulkan, VulkanTableIsTakenWithItsWideSlots) {
    testing::internal::CaptureStdout();
    gr_set_backend(2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tolvane: renderer = vulkan (vulkan)\n");
    EXPECT_EQ(gr_backend(), 2);
    EXPECT_EQ(gr_wide_supported(), 1) << "its render_wide_display slot is set";
    // This test has no fixture to restore the backend. The checks above are EXPECTs, so a failure
    // still reaches this line.
    gr_set_backend(0);
}

}  // namespace
