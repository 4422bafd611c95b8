// screenshot_wide_hires on the device world with a renderer table of the
// test's own in the OpenGL slot (the link wraps gl_backend_get): the table's
// scale and its wide surface are the test's, and the surface reader records
// the capacity it was handed. The buffer holds the estimated surface when
// that lies between 64 Mi and 256 Mi pixels and 64 Mi pixels otherwise;
// the band of displayed rows is cut to the rows the surface has, and a
// band wholly below the surface, a missing surface, a refused buffer and a
// disabled display answer their errors without a file.
#include <gtest/gtest.h>

#include <filesystem>

#include "debug/picture_commands.h"
#include "gpu/gpu_render.h"
#include "picture_world.h"
#include "png_read.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace picture_world;

struct FakeWide {
    int scale = 1;
    int w = 0, h = 0;  // the surface; 0 x 0: none
    int capacity = -1, base_x = -1;  // what the last read was handed
} s_fake;

uint32_t surface_pixel(int x, int y) { return uint32_t(x * 7 + y * 131) & 0xFFFFFF; }

int fake_scale() { return s_fake.scale; }
void fake_set_scale(int) {}

int fake_wide_dump_full(uint32_t *argb, int capacity, int *w, int *h, int base_x) {
    s_fake.capacity = capacity;
    s_fake.base_x = base_x;
    if (s_fake.w <= 0 || s_fake.h <= 0) return 0;
    for (int y = 0; y < s_fake.h; ++y)
        for (int x = 0; x < s_fake.w; ++x) argb[size_t(y) * size_t(s_fake.w) + size_t(x)] = surface_pixel(x, y);
    *w = s_fake.w;
    *h = s_fake.h;
    return s_fake.w * s_fake.h;
}

GpuRenderBackend make_fake() {
    GpuRenderBackend b = SW_BACKEND;
    b.name = "wide test";
    b.scale = fake_scale;
    b.set_scale = fake_set_scale;
    b.wide_dump_full = fake_wide_dump_full;
    return b;
}

const GpuRenderBackend g_fake = make_fake();

}  // namespace

extern "C" const GpuRenderBackend *__wrap_gl_backend_get(void) { return &g_fake; }

namespace {

class WideHires : public World {
protected:
    void SetUp() override {
        World::SetUp();
        s_fake = FakeWide{};
        gr_set_backend(1);
        ASSERT_EQ(gr_backend(), 1);
    }
    void TearDown() override {
        gr_set_backend(0);
        World::TearDown();
    }
    JsonValue shot(const std::string &keys = "") {
        return ask(req("screenshot_wide_hires", "\"path\":\"" + dir_.file("w.png") + "\"" + keys));
    }
    bool written() const { return std::filesystem::exists(dir_.file("w.png")); }
    ScratchDir dir_{"debug_picture_wide_hires"};
};

struct Estimate {
    int scale;
    uint32_t gp1_mode, display_y;  // GP1(08h) and the display's top row
    int surface_h;
    int capacity;  // the buffer handed to the reader
};

TEST_F(WideHires, TheBufferFollowsTheEstimatedSurface) {
    // e = scale^2 x (display y + height) x 320, the present width without
    // native-wide columns.
    const Estimate cases[] = {
        {2, 0x08000001u, 32, 1024, 67108864},                // 348,160: the 64 Mi floor
        {32, 0x08000001u, 32, 1100, 1024 * 272 * 320},       // 89,128,960: the estimate itself
        {32, 0x08000005u, 500, 16100, 67108864},             // 480 rows from 500: 321,126,400, past 256 Mi
    };
    for (const Estimate &c : cases) {
        s_fake.scale = c.scale;
        s_fake.w = 12;
        s_fake.h = c.surface_h;
        gpu_write_gp1(c.gp1_mode);
        gpu_write_gp1(0x05000000u | 64u | (c.display_y << 10));
        std::filesystem::remove(dir_.file("w.png"));
        JsonValue r = shot();
        ASSERT_TRUE(r["ok"].boolean) << c.scale << ": " << r["error"].text;
        EXPECT_EQ(s_fake.capacity, c.capacity) << "scale " << c.scale << ", top " << c.display_y;
        EXPECT_EQ(s_fake.base_x, 64) << "base_x defaults to the display's x";
        // The band from scale x the display's top, cut to the surface.
        GpuDisplayInfo d{};
        gpu_get_display_info(&d);
        const int top = c.scale * int(c.display_y);
        const int rows = std::min(c.scale * int(d.height), c.surface_h - top);
        EXPECT_EQ(r["width"].number, 12);
        EXPECT_EQ(r["height"].number, rows);
        EXPECT_EQ(r["scale"].number, c.scale);
        const png_read::Image img = png_read::decode(dir_.read("w.png"));
        ASSERT_TRUE(img.ok) << img.error;
        ASSERT_EQ(img.height, uint32_t(rows));
        for (int y = 0; y < rows; y += 7)
            for (int x = 0; x < 12; ++x) {
                const uint32_t p = surface_pixel(x, top + y);
                ASSERT_EQ(img.r(x, y), uint8_t(p >> 16)) << x << "," << y;
                ASSERT_EQ(img.g(x, y), uint8_t(p >> 8)) << x << "," << y;
                ASSERT_EQ(img.b(x, y), uint8_t(p)) << x << "," << y;
            }
    }
}

TEST_F(WideHires, BaseXIsPassedOn) {
    s_fake.scale = 1;
    s_fake.w = 8;
    s_fake.h = 512;
    ASSERT_TRUE(shot(",\"base_x\":448")["ok"].boolean);
    EXPECT_EQ(s_fake.base_x, 448);
}

TEST_F(WideHires, RefusalsWriteNoFile) {
    s_fake.scale = 2;
    s_fake.w = 8;
    // The surface ends at scale x the display's top: no displayed row in it.
    s_fake.h = 2 * 32;
    EXPECT_EQ(shot()["error"].text, "display band outside the surface");
    EXPECT_FALSE(written());
    s_fake.h = 2 * 32 + 1;  // one row of the band
    JsonValue one = shot();
    ASSERT_TRUE(one["ok"].boolean) << one["error"].text;
    EXPECT_EQ(one["height"].number, 1);
    std::filesystem::remove(dir_.file("w.png"));

    s_fake.w = s_fake.h = 0;
    EXPECT_EQ(shot()["error"].text, "no wide surface (native-wide not engaged?)");
    EXPECT_FALSE(written());

    s_fake.w = 8;
    s_fake.h = 1024;
    s_fake.capacity = -1;
    picture_commands_fail_next_alloc();
    EXPECT_EQ(shot()["error"].text, "alloc failed");
    EXPECT_EQ(s_fake.capacity, -1) << "no read without a buffer";
    EXPECT_FALSE(written());

    gpu_write_gp1(0x03000001u);  // display off
    EXPECT_EQ(shot()["error"].text, "display disabled");
    EXPECT_FALSE(written());
}

}  // namespace
