// The display ring's reading side on the device world, the recorder called
// by the test: the answers of a ring never started, a slot overwritten 64
// frames later, the key checks in their order, the PNG of a slot by the
// ring's conversion rule, the raw VRAM copy and a 24-bit slot refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "picture_world.h"
#include "png_read.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace picture_world;

using Ring = World;

// The statistics answer ok with zero counts before anything is recorded, while the two reading
// commands refuse, even with both of their keys given.
TEST_F(Ring, NotStartedBeforeTheFirstRecording) {
    ASSERT_EQ(s_disp_ring_px, nullptr);  // each test runs in a process of its own
    JsonValue s = ask(req("display_ring_stats"));
    EXPECT_TRUE(s["ok"].boolean);
    EXPECT_EQ(s["capacity"].number, 64);
    EXPECT_EQ(s["valid"].number, 0);
    EXPECT_EQ(s["oldest_frame"].number, 0);
    EXPECT_EQ(s["newest_frame"].number, 0);
    for (const char *cmd : {"display_ring_get", "display_ring_aux"})
        EXPECT_EQ(ask(req(cmd, "\"frame\":3,\"path\":\"/tmp/x.png\""))["error"].text, "display ring not started") << cmd;
}

TEST_F(Ring, SlotsKeysAndPictures) {
    ScratchDir dir("debug_picture_ring");
    ASSERT_TRUE(dir.ok());
    // The slot is the frame number modulo 64: 100 and 164 both fall on slot 36 and 170 on slot 42.
    // Three recordings therefore leave two valid slots, and the oldest frame is 164.
    record_at(100);
    record_at(164);  // the same slot
    record_at(170);
    JsonValue s = ask(req("display_ring_stats"));
    EXPECT_EQ(s["valid"].number, 2);
    EXPECT_EQ(s["oldest_frame"].number, 164);
    EXPECT_EQ(s["newest_frame"].number, 170);

    const std::string png = dir.file("ring.png");
    struct Case {
        std::string keys, error;
    };
    // The rows fix the order of the checks: frame first, with a negative one counted as missing,
    // then path, then the lookup. Frame 100 was overwritten by 164, and 165 belongs to slot 37,
    // which was not recorded.
    const Case refused[] = {
        {"", "missing frame"},
        {"\"frame\":-1,\"path\":\"" + png + "\"", "missing frame"},
        {"\"path\":\"" + png + "\"", "missing frame"},
        {"\"frame\":164", "missing path"},
        {"\"frame\":100,\"path\":\"" + png + "\"", "frame not in display ring"},
        {"\"frame\":165,\"path\":\"" + png + "\"", "frame not in display ring"},
    };
    for (const char *cmd : {"display_ring_get", "display_ring_aux"})
        for (const Case &c : refused) EXPECT_EQ(ask(req(cmd, c.keys))["error"].text, c.error) << cmd << " " << c.keys;
    // Runs after all refusals of both commands, none of which may have created the file.
    EXPECT_FALSE(std::filesystem::exists(png));

    JsonValue g = ask(req("display_ring_get", "\"frame\":164,\"path\":\"" + png + "\""));
    ASSERT_TRUE(g["ok"].boolean) << dispatch(req("display_ring_get", "\"frame\":164,\"path\":\"" + png + "\""));
    EXPECT_EQ(g["frame"].number, 164);
    EXPECT_EQ(g["path"].text, png);
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    const int w = int(d.width), h = int(d.height);
    EXPECT_EQ(g["width"].number, w);
    EXPECT_EQ(g["height"].number, h);
    const png_read::Image img = png_read::decode(dir.read("ring.png"));
    ASSERT_TRUE(img.ok) << img.error;
    ASSERT_EQ(img.width, uint32_t(w));
    ASSERT_EQ(img.height, uint32_t(h));
    std::vector<uint8_t> expect(size_t(w) * h * 3);
    // The display's top left corner lies at VRAM (64, 32), so picture pixel (x, y) comes from that
    // position plus x and y.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ring_rgb(pattern(64 + x, 32 + y), &expect[(size_t(y) * w + x) * 3]);
    EXPECT_EQ(img.rgb, expect);

    const std::string raw = dir.file("vram.bin");
    JsonValue a = ask(req("display_ring_aux", "\"frame\":170,\"path\":\"" + raw + "\""));
    ASSERT_TRUE(a["ok"].boolean);
    // VRAM is 1,024 x 512 words of 16 bits, which makes 524,288 words and twice as many bytes in
    // the file.
    EXPECT_EQ(a["vram_words"].number, 524288);
    const std::string bytes = dir.read("vram.bin");
    ASSERT_EQ(bytes.size(), 1048576u);
    // The steps take a sample of 14 rows by 36 columns spread over the whole of VRAM instead of
    // every word.
    for (int y = 0; y < 512; y += 37)
        for (int x = 0; x < 1024; x += 29) {
            const size_t at = (size_t(y) * 1024 + x) * 2;
            // Words are stored low byte first. The word at (29, 37) starts at byte (37 x 1,024 +
            // 29) x 2 = 75,834.
            ASSERT_EQ(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8, pattern(x, y)) << x << "," << y;
        }
}

// The picture command refuses a 24-bit slot, while the raw copy of the same frame still succeeds
// because it converts no pixels.
TEST_F(Ring, TwentyFourBitSlotIsRefused) {
    ScratchDir dir("debug_picture_ring24");
    ASSERT_TRUE(dir.ok());
    gpu_write_gp1(0x08000011u);  // 320 wide, 24-bit
    record_at(9);
    // Frame 9 sits in slot 9. Checking the recorded depth first makes sure the refusal below is
    // about a slot that really is 24-bit.
    ASSERT_EQ(s_disp_ring[9].depth24, 1);
    const std::string keys = "\"frame\":9,\"path\":\"" + dir.file("a.png") + "\"";
    EXPECT_EQ(ask(req("display_ring_get", keys))["error"].text, "frame is 24bpp scanout (unsupported)");
    EXPECT_TRUE(ask(req("display_ring_aux", "\"frame\":9,\"path\":\"" + dir.file("a.bin") + "\""))["ok"].boolean);
}

}  // namespace
