// The Vulkan present's pure parts: the letterbox and native-wide
// rectangles in integer arithmetic, the 240-line proportion of short CPU
// frames, the display aspect's fallback, the swapchain's image request,
// and the timing ring read as JSON (its count, order, keys and the
// buffer's bound), and screenshot requests refused while Vulkan presents.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "renderers/vk_renderer.h"
#include "host/present_shot.h"
#include "host/startup_globals.h"
#include "renderers/vk_renderer_internal.h"

// Declared by hand with C linkage, so the parameter types here must match the definition: the
// linker compares only the name and would not notice a difference.
extern "C" void vk_renderer_set_display_aspect(int num, int den);

namespace {

using namespace vkr;

bool same(const PresentRect &a, const PresentRect &b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

TEST(VkPresentGeometry, LetterboxKeepsTheAspectInIntegers) {
    struct Case {
        int w, h, num, den;
        PresentRect want;
    };
    // Worked by hand: 1920x1080 at 4:3 gives a width of 1080 * 4 / 3 = 1440 and a left bar of
    // (1920 - 1440) / 2 = 240. At 1921 the odd column goes to the right bar. 1000x1000 at 16:9
    // gives a height of 562 (562.5 cut), so the top is (1000 - 562) / 2 = 219 and the bottom 219 +
    // 562 = 781.
    const Case cases[] = {
        {1920, 1080, 4, 3, {240, 0, 1680, 1080}},  // wider than the picture: bars left and right
        {800, 1000, 4, 3, {0, 200, 800, 800}},     // taller: bars above and below
        {640, 480, 4, 3, {0, 0, 640, 480}},        // exact
        {1440, 1080, 4, 3, {0, 0, 1440, 1080}},
        {1921, 1080, 4, 3, {240, 0, 1680, 1080}},  // odd widths round down
        {1000, 1000, 16, 9, {0, 219, 1000, 781}},
    };
    for (const Case &c : cases) {
        const PresentRect r = present_letterbox(c.w, c.h, c.num, c.den);
        EXPECT_TRUE(same(r, c.want)) << c.w << "x" << c.h << " at " << c.num << ":" << c.den << " gave (" << r.x0
                                     << ", " << r.y0 << ")-(" << r.x1 << ", " << r.y1 << ")";
    }
}

TEST(VkPresentGeometry, NativeWideRectangleHasTheAspectOfItsVisibleWidth) {
    // A 428-wide surface showing 368: aspect (4·428):(3·368).
    const PresentRect wide = present_wide_rect(1920, 1080, 428, 368);
    // Multiplied out before the one division, so only the final result is cut: 1848960 / 1104 =
    // 1674. The rectangle then runs from x = 123 to 1797.
    const int rw = 4 * 428 * 1080 / (3 * 368);
    EXPECT_TRUE(same(wide, {(1920 - rw) / 2, 0, (1920 - rw) / 2 + rw, 1080}));
    // All of it visible: plain 4:3.
    EXPECT_TRUE(same(present_wide_rect(800, 1000, 320, 320), {0, 200, 800, 800}));
}

TEST(VkPresentGeometry, ShortCpuFramesKeepTheProportionOfA240LineScreen) {
    const PresentRect r{240, 0, 1680, 1080};
    // 224 of 240 lines take 1080 * 224 / 240 = 1008 rows, and the 72 left over are split into 36
    // above and 36 below.
    const PresentRect f224 = present_cpu_rect({0, 0, 1440, 1080}, 224);
    EXPECT_EQ(f224.y1 - f224.y0, 1008);
    EXPECT_EQ(f224.y0, 36);
    EXPECT_TRUE(same(present_cpu_rect({0, 0, 1440, 1080}, 240), {0, 0, 1440, 1080}));
    EXPECT_TRUE(same(present_cpu_rect(r, 480), r));   // taller frames fill the rectangle
    // 1 * 1 / 240 is 0 in integers, which would leave an empty rectangle; the height is held at 1
    // or more.
    const PresentRect one = present_cpu_rect({0, 0, 100, 1}, 1);  // at least a line
    EXPECT_EQ(one.y1 - one.y0, 1);
}

TEST(VkPresentGeometry, DisplayAspectFallsBackToFourThirds) {
    // Each row is the requested pair, then the pair expected in the globals. One bad term replaces
    // both: 0:9 becomes 4:3, not 4:9.
    const int rows[][4] = {{0, 9, 4, 3}, {16, 0, 4, 3}, {-1, 3, 4, 3}, {16, 9, 16, 9}, {8, 7, 8, 7}};
    for (const auto &row : rows) {
        vk_renderer_set_display_aspect(row[0], row[1]);
        EXPECT_EQ(s_aspect_num, row[2]) << row[0] << ":" << row[1];
        EXPECT_EQ(s_aspect_den, row[3]) << row[0] << ":" << row[1];
    }
    // The aspect is a global that outlives this test, so 4:3 is put back for whatever runs next.
    vk_renderer_set_display_aspect(4, 3);
}

TEST(VkPresentGeometry, ImageRequestIsCappedAtEightUnlessTheMinimumIsMore) {
    // Each row is minimum, maximum, expected request. The request is one more than the minimum, as
    // 2 gives 3, unless the maximum (0 means no limit in Vulkan) or the cap of eight is lower. A
    // minimum above eight still wins: 9 gives 9.
    const uint32_t rows[][3] = {{2, 0, 3}, {2, 3, 3}, {7, 0, 8}, {9, 0, 9}, {12, 16, 12}, {3, 3, 3}};
    for (const auto &row : rows) {
        VkSurfaceCapabilitiesKHR caps{};
        caps.minImageCount = row[0];
        caps.maxImageCount = row[1];
        EXPECT_EQ(choose_image_request(caps), row[2]) << row[0] << ", " << row[1];
    }
}

class VkPerfJson : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Runs before and after each test because these are the renderer's own globals. Old records
    // stay in the ring; only the counters and the record being filled go back to zero.
    static void reset() {
        s_perf_head = s_present_idx = 0;
        s_perf_cur = {};
    }
    // Finishes n records without any GPU work. The loop index restarts at 0 on each call, so the
    // tests tell records apart by "f", not by sync.
    static void presents(int n) {
        for (int i = 0; i < n; i++) {
            s_perf_cur.sync = uint32_t(i);
            perf_finish_record();
        }
    }
    // Records are flat objects, so one opening brace stands for one record.
    static int objects(const std::string &s) {
        int n = 0;
        for (char c : s) n += c == '{';
        return n;
    }
    // Needs at least one record in s: without the key, find gives npos and the offset wraps round
    // to 3. stol stops at the comma after the number.
    static long first_f(const std::string &s) { return std::stol(s.substr(s.find("\"f\":") + 4)); }
};

TEST_F(VkPerfJson, NewestRecordsOldestFirst) {
    // 128 KB leaves 512 bytes for each of 256 records, so the ring and the requested count set the
    // limit here, not the buffer.
    std::string buf(1 << 17, '\0');
    presents(10);
    int n = vk_perf_json(buf.data(), int(buf.size()), 60);
    std::string s(buf.data(), size_t(n));
    EXPECT_EQ(objects(s), 10);
    EXPECT_EQ(first_f(s), 0);
    // 300 records are now finished and the ring keeps 256, so the oldest one left is 300 - 256 =
    // 44.
    presents(290);
    n = vk_perf_json(buf.data(), int(buf.size()), 1000);
    s.assign(buf.data(), size_t(n));
    EXPECT_EQ(objects(s), 256);
    EXPECT_EQ(first_f(s), 44);
    EXPECT_EQ(s.front(), '[');
    EXPECT_EQ(s.back(), ']');
    EXPECT_EQ(s.size(), std::strlen(buf.data()));
}

TEST_F(VkPerfJson, KeysInOrderWithoutSpaces) {
    // Every field gets a different value, so two swapped keys or values would change the text.
    s_perf_cur = {};
    s_perf_cur.wait_us = 1;
    s_perf_cur.acquire_us = 2;
    s_perf_cur.present_us = 3;
    s_perf_cur.alloc = 4;
    s_perf_cur.alloc_kb = 5;
    s_perf_cur.oneshot = 6;
    s_perf_cur.submit = 7;
    s_perf_cur.sync = 8;
    s_perf_cur.pack = 9;
    s_perf_cur.blit = 10;
    s_perf_cur.upload = 11;
    s_perf_cur.copy = 12;
    s_perf_cur.geo = 13;
    s_perf_cur.tex = 14;
    s_perf_cur.wide = 15;
    s_perf_cur.wclr = 16;
    perf_finish_record();
    char buf[1024];
    const int n = vk_perf_json(buf, sizeof buf, 5);
    const std::string s(buf, size_t(n));
    // The test sets no qpc, so the expected text takes it from the finished record, which is in
    // slot 0 because reset() put the head there.
    const std::string qpc = std::to_string(s_perf_ring[0].qpc);
    EXPECT_EQ(s, "[{\"f\":0,\"qpc\":" + qpc +
                     ",\"wait_us\":1,\"acquire_us\":2,\"present_us\":3,\"alloc\":4,\"alloc_kb\":5,\"oneshot\":6,"
                     "\"submit\":7,\"sync\":8,\"pack\":9,\"blit\":10,\"upload\":11,\"copy\":12,\"geo\":13,\"tex\":14,"
                     "\"wide\":15,\"wclr\":16}]");
    // The record being filled starts again from zero.
    EXPECT_EQ(s_perf_cur.sync, 0u);
    EXPECT_EQ(s_present_idx, 1u);
}

TEST_F(VkPerfJson, SmallBuffersGetWholeObjectsWithinTheirSize) {
    presents(300);
    struct Case {
        int size;
        int most_objects;
    };
    // most_objects is an upper bound, not an exact count; 256 for 2000 bytes is just the ring's
    // capacity. Size 3 is the smallest that holds "[]" and its terminator.
    for (const Case &c : {Case{300, 1}, Case{10, 0}, Case{3, 0}, Case{400, 1}, Case{2000, 256}}) {
        // The 64 extra bytes are a guard: any that is no longer '#' after the call shows a write
        // past the size given.
        std::string buf(size_t(c.size) + 64, '#');
        const int n = vk_perf_json(buf.data(), c.size, 1000);
        // An assertion that stops the test, since n is used as an index next. It must be below the
        // size to leave room for the terminator.
        ASSERT_LT(n, c.size) << c.size;
        EXPECT_EQ(buf[size_t(n)], '\0') << c.size;
        EXPECT_EQ(buf.find_first_not_of('#', size_t(c.size)), std::string::npos) << "wrote past " << c.size;
        const std::string s(buf.data(), size_t(n));
        EXPECT_EQ(s.front(), '[');
        EXPECT_EQ(s.back(), ']');
        EXPECT_LE(objects(s), c.most_objects) << c.size;
        if (c.size == 10) {
            EXPECT_EQ(s, "[]");
        }
        // Whole objects: as many closing braces as opening ones.
        int close = 0;
        for (char ch : s) close += ch == '}';
        EXPECT_EQ(close, objects(s)) << s;
    }
    // Two bytes cannot hold "[]" and a terminator, so the answer is length 0 and an empty string.
    char two[2] = {'#', '#'};
    EXPECT_EQ(vk_perf_json(two, 2, 1000), 0);
    EXPECT_EQ(two[0], '\0');
}

}  // namespace

// Screenshot requests stay refused while Vulkan presents.
TEST(VkPresentShot, RequestsAreRefusedWhileVulkanIsActive) {
    // The flag is global, so its old value is put back below; EXPECT_EQ does not leave the test on
    // failure, so that line still runs.
    const bool was = g_vk_active;
    g_vk_active = true;
    EXPECT_EQ(present_shot_request("/tmp/never.png"), 0);
    g_vk_active = was;
}
