// The machine tour's frames that the test card does not show, held by the
// end of a --frames run with the server lingering: in a 24-bit frame
// (frames 91 to 93 of every 120 of the tour) screenshot_file writes the
// 24-bit scan-out, byte for byte the RGB triples of the VRAM rows the run
// dumped (--vram-raw), and screenshot_hires refuses it, while dump_buffer
// gives 15-bit VRAM rows from row 500 on, wrapping at 512; before the tour
// turns the display on, both answer "display disabled".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "png_read.h"
#include "served_run.h"

namespace {

using namespace served_run;

const std::string kTour = guest("disc/machine_tour_forever.cue");

// The runner's frame count at the tour's "frame 90" line (the 24-bit
// frames come a frame or two after it), with the machine saved at frame
// 100 on the way, from which the runs of the test go on.
constexpr unsigned long long kSavedAt = 100;

unsigned long long frames_at_tour_frame_90(const ScratchDir &dir) {
    const bringup::Outcome r = bringup::run(dir, kHeadless,
                                            " --disc " + shell_word(kTour) +
                                                "--until-tty 'machine_tour: frame 90 checksum' --save-state " +
                                                std::to_string(kSavedAt) + ":" + shell_word(dir.file("at100.state")));
    const size_t at = r.out.rfind("summary: frames=");
    return at == std::string::npos ? 0 : std::stoull(r.out.substr(at + 16));
}

// The 320 x 240 picture of a 24-bit display at VRAM (0, 0): three bytes a
// pixel from the start of each row, the VRAM words little-endian.
std::vector<uint8_t> depth24_scan_out(const std::string &vram) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 240; ++y)
        for (int i = 0; i < 320 * 3; ++i) rgb.push_back(uint8_t(vram[size_t(y) * 2048 + size_t(i)]));
    return rgb;
}

TEST(PictureTour, TwentyFourBitFramesAreScannedOutAsTheyAre) {
    ScratchDir saved("debug_picture_tour_probe");
    ASSERT_TRUE(saved.ok());
    const unsigned long long f90 = frames_at_tour_frame_90(saved);
    ASSERT_GT(f90, kSavedAt) << "the tour never reached its frame 90 after the save";
    const std::string resume = "--load-state 1:" + shell_word(saved.file("at100.state"));
    bool seen = false;
    // The tour turns 24-bit at the end of its frame 91: that shows from
    // the runner's second frame after the line on.
    for (const unsigned long long frames : {f90 + 2, f90 + 3, f90 + 1, f90 + 4}) {
        if (seen) break;
        ScratchDir dir("debug_picture_tour24");
        ASSERT_TRUE(dir.ok());
        ServedRun run = start_served(dir, "--disc " + shell_word(kTour) + resume + "--frames " + std::to_string(frames) +
                                              " --debug-linger-ms 120000 --vram-raw " + shell_word(dir.file("vram.bin")));
        ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
        ASSERT_TRUE(wait_for_run_end(run)) << dir.read("out.txt");
        JsonValue h = ask(run, cmd("screenshot_hires", path_key(dir.file("h.png"))));
        if (h["ok"].boolean) {  // still a 15-bit frame
            run.child->stop(SIGKILL, 10);
            continue;
        }
        seen = true;
        EXPECT_EQ(h["error"].text, "24bpp scanout (unsupported)");
        EXPECT_FALSE(std::filesystem::exists(dir.file("h.png")));
        JsonValue s = ask(run, cmd("screenshot_file", path_key(dir.file("s.png"))));
        ASSERT_TRUE(s["ok"].boolean) << s["error"].text;
        EXPECT_EQ(s["width"].number, 320);
        EXPECT_EQ(s["height"].number, 240);
        const png_read::Image img = png_read::decode(dir.read("s.png"));
        ASSERT_TRUE(img.ok) << img.error;
        const std::string vram = dir.read("vram.bin");
        ASSERT_EQ(vram.size(), 1048576u);
        EXPECT_EQ(img.rgb, depth24_scan_out(vram)) << "at runner frame " << frames;
        EXPECT_NE(std::count(img.rgb.begin(), img.rgb.end(), 0), std::ptrdiff_t(img.rgb.size())) << "a black frame";

        // dump_buffer reads 15-bit pixels whatever the display shows: 240
        // rows from row 500, wrapping to row 0 after row 511.
        JsonValue b = ask(run, cmd("dump_buffer", "\"y\":500," + path_key(dir.file("b.png"))));
        ASSERT_TRUE(b["ok"].boolean) << b["error"].text;
        EXPECT_EQ(b["y"].number, 500);
        const png_read::Image band = png_read::decode(dir.read("b.png"));
        ASSERT_TRUE(band.ok) << band.error;
        ASSERT_EQ(band.width, 512u);
        ASSERT_EQ(band.height, 240u);
        for (uint32_t row = 0; row < 240; ++row) {
            const uint32_t vram_row = (500 + row) & 511;  // 500..511, then 0..227
            for (uint32_t x = 0; x < 512; x += 3) {
                const size_t at = (size_t(vram_row) * 1024 + x) * 2;
                const uint16_t p = uint16_t(uint8_t(vram[at]) | uint8_t(vram[at + 1]) << 8);
                ASSERT_EQ(band.r(x, row), (p & 31) << 3) << x << "," << row;
                ASSERT_EQ(band.g(x, row), ((p >> 5) & 31) << 3) << x << "," << row;
                ASSERT_EQ(band.b(x, row), ((p >> 10) & 31) << 3) << x << "," << row;
            }
        }
        run.child->stop(SIGKILL, 10);
    }
    EXPECT_TRUE(seen) << "no 24-bit frame within four frames of the tour's frame 90";
}

TEST(PictureTour, ADisabledDisplayHasNoPicture) {
    ScratchDir dir("debug_picture_tour_off");
    ASSERT_TRUE(dir.ok());
    ServedRun run = start_served(dir, "--disc " + shell_word(kTour) + "--frames 1 --debug-linger-ms 120000");
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    ASSERT_TRUE(wait_for_run_end(run)) << dir.read("out.txt");
    for (const char *name : {"screenshot_file", "screenshot_hires", "screenshot"}) {
        JsonValue r = ask(run, cmd(name, path_key(dir.file("off.png"))));
        EXPECT_FALSE(r["ok"].boolean) << name;
        EXPECT_EQ(r["error"].text, "display disabled") << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("off.png")));
    run.child->stop(SIGKILL, 10);
}

}  // namespace
