// The screenshots from software VRAM on the device world: the scanned-out
// display through the screen colour table, 24-bit scan-out, a disabled
// display, screenshot as screenshot_file without native-wide width, the
// VRAM band wrapping at row 512, the software backend's wide answers, the
// present capture refused headless; and files on failure: an existing
// picture kept whole, no empty, partial or temporary file, escaped paths.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/file_write.h"
#include "debug/picture_commands.h"
#include "host/present_shot.h"
#include "host/startup_globals.h"
#include "picture_world.h"
#include "png_read.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace picture_world;

using Shot = World;

// The names in the folder, sorted because directory_iterator gives them in no fixed order.
// Comparing the whole list also reveals temporary files left behind under names the test doesn't
// know.
std::vector<std::string> names_in(const ScratchDir &dir) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The path member of a request, for req to put among its keys. The path is inserted as it is, so
// it suits names without quotes or backslashes; EchoedPathsAreEscaped builds its request by hand
// for that reason.
std::string path_key(const std::string &path) { return "\"path\":\"" + path + "\""; }

// Each picture is decoded and compared with display_rgb, the expected pixels worked out from the
// display info in force. The wide commands are then asked for a picture the software backend
// doesn't have.
TEST_F(Shot, ScreenshotFileIsTheScanOut) {
    ScratchDir dir("debug_picture_shot");
    ASSERT_TRUE(dir.ok());
    // Each pass writes to the same name, so the second and third also show that an existing
    // picture is replaced.
    for (unsigned kind : {0u, 1u, 3u}) {
        gpu_set_screen_kind(kind);
        JsonValue r = ask(req("screenshot_file", path_key(dir.file("s.png"))));
        ASSERT_TRUE(r["ok"].boolean) << dispatch(req("screenshot_file", path_key(dir.file("s.png"))));
        EXPECT_EQ(r["width"].number, 320);
        EXPECT_EQ(r["height"].number, 240);
        GpuDisplayInfo d{};
        gpu_get_display_info(&d);
        const png_read::Image img = png_read::decode(dir.read("s.png"));
        ASSERT_TRUE(img.ok) << img.error;
        EXPECT_EQ(img.rgb, display_rgb(d, 320, 240)) << "screen kind " << kind;
    }
    // The loop leaves s.png as taken with screen kind 3. Setting kind 0 and taking it again gives
    // the comparison with t.png two pictures made under the same setting.
    gpu_set_screen_kind(0);
    ASSERT_TRUE(ask(req("screenshot_file", path_key(dir.file("s.png"))))["ok"].boolean);

    // Without native-wide width, screenshot is screenshot_file.
    ASSERT_TRUE(ask(req("screenshot", path_key(dir.file("t.png"))))["ok"].boolean);
    // The whole files are compared, not just their pixels, so both commands have to produce the
    // same encoding.
    EXPECT_EQ(dir.read("t.png"), dir.read("s.png"));
    // The software backend's wide compositor has no wide frame to show.
    EXPECT_EQ(ask(req("wide_shot", path_key(dir.file("w.png"))))["error"].text,
              "native-wide not engaged (extra=0; need a wide game frame)");
    EXPECT_EQ(ask(req("wide_full", path_key(dir.file("w.png"))))["error"].text,
              "no wide surface (SW backend? native-wide engaged?)");
    EXPECT_EQ(ask(req("screenshot_wide_hires", path_key(dir.file("w.png"))))["error"].text,
              "no wide surface (native-wide not engaged?)");
    // Covers the three wide refusals above, which all named this file.
    EXPECT_FALSE(std::filesystem::exists(dir.file("w.png")));

    // Scale 1: screenshot_hires is the display at scale 1.
    JsonValue h = ask(req("screenshot_hires", path_key(dir.file("h.png"))));
    ASSERT_TRUE(h["ok"].boolean) << dispatch(req("screenshot_hires", path_key(dir.file("h.png"))));
    EXPECT_EQ(h["scale"].number, 1);
    EXPECT_EQ(h["width"].number, 320);
    EXPECT_EQ(h["height"].number, 240);
    const png_read::Image hi = png_read::decode(dir.read("h.png"));
    ASSERT_TRUE(hi.ok) << hi.error;
    EXPECT_EQ(hi.width, 320u);
}

TEST_F(Shot, TwentyFourBitAndDisabledDisplays) {
    ScratchDir dir("debug_picture_24");
    ASSERT_TRUE(dir.ok());
    gpu_write_gp1(0x08000011u);  // 24-bit
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    // Without this check the comparison below could pass on a 15-bit display and say nothing about
    // 24-bit scan-out.
    ASSERT_TRUE(d.depth24);
    JsonValue r = ask(req("screenshot_file", path_key(dir.file("s.png"))));
    ASSERT_TRUE(r["ok"].boolean);
    const png_read::Image img = png_read::decode(dir.read("s.png"));
    ASSERT_TRUE(img.ok) << img.error;
    EXPECT_EQ(img.rgb, display_rgb(d, int(img.width), int(img.height)));
    // Has to be asked while the display is still on. Once it is off, the same command answers
    // "display disabled" although the mode is still 24-bit, so that check comes before the one for
    // depth.
    EXPECT_EQ(ask(req("screenshot_hires", path_key(dir.file("h.png"))))["error"].text, "24bpp scanout (unsupported)");

    gpu_write_gp1(0x03000001u);  // display off
    for (const char *cmd : {"screenshot_file", "screenshot_hires", "screenshot"})
        EXPECT_EQ(ask(req(cmd, path_key(dir.file("x.png"))))["error"].text, "display disabled") << cmd;
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.png")));
}

// The band is 512 x 240 pixels from the given row. From row 500 it would reach row 739, past the
// last VRAM row 511, and so continues at row 0.
TEST_F(Shot, DumpBufferWrapsAtRow512) {
    ScratchDir dir("debug_picture_dump");
    ASSERT_TRUE(dir.ok());
    JsonValue r = ask(req("dump_buffer", "\"y\":500," + path_key(dir.file("b.png"))));
    ASSERT_TRUE(r["ok"].boolean);
    EXPECT_EQ(r["y"].number, 500);
    const png_read::Image img = png_read::decode(dir.read("b.png"));
    ASSERT_TRUE(img.ok) << img.error;
    ASSERT_EQ(img.width, 512u);
    ASSERT_EQ(img.height, 240u);
    GpuDisplayInfo top{};  // a 15-bit display at VRAM (0, 0)
    top.width = 512;
    top.height = 512;
    top.frame_height = 512;
    // Rows 11 and 12 are the two sides of the wrap: 500 + 11 = 511 is the last VRAM row, and 500 +
    // 12 = 512 becomes 0 under the mask. Row 239 ends the band at VRAM row 227.
    for (int row : {0, 11, 12, 100, 239}) {
        const int vram_row = (500 + row) & 511;  // rows 500..511, then 0..227
        for (int x : {0, 1, 257, 511}) {
            uint8_t rgb[3];
            gpu_display_pixel_rgb(&top, x, vram_row, &rgb[0], &rgb[1], &rgb[2]);
            EXPECT_EQ(img.r(x, row), rgb[0]) << row << "," << x;
            EXPECT_EQ(img.g(x, row), rgb[1]) << row << "," << x;
            EXPECT_EQ(img.b(x, row), rgb[2]) << row << "," << x;
        }
    }
}

// Every failing request names a picture that already exists. Afterwards its bytes must be
// unchanged and it must be the sole entry in the folder.
TEST_F(Shot, FailedWritesKeepTheOldPicture) {
    ScratchDir dir("debug_picture_fail");
    ASSERT_TRUE(dir.ok());
    const std::string png = dir.file("keep.png");
    ASSERT_TRUE(ask(req("screenshot_file", path_key(png)))["ok"].boolean);
    const std::string before = dir.read("keep.png");
    // Moves the display's start to VRAM (0, 0). If the picture on screen stayed the same, a
    // wrongly completed write would produce the old bytes again and go unnoticed.
    gpu_write_gp1(0x05000000u | 0u | (0u << 10));  // another picture
    struct Case {
        const char *cmd;
        std::string keys;
        // Sets up the failure just before the request. The lambdas below capture nothing, which is
        // what lets them convert to this plain function pointer.
        void (*arm)();
        const char *error;
    };
    // The error text tells how far a write came: a failed create answers "cannot open file",
    // whereas a failed write or rename answers "png encode failed". The rename row matters most
    // for the old picture, as the new one is complete by then.
    const Case cases[] = {
        {"screenshot_file", "", [] { picture_commands_fail_next_alloc(); }, "alloc failed"},
        {"screenshot_file", "", [] { file_write_inject_failure(FILE_WRITE_STEP_WRITE, ENOSPC); }, "png encode failed"},
        {"screenshot_file", "", [] { file_write_inject_failure(FILE_WRITE_STEP_RENAME, EIO); }, "png encode failed"},
        {"dump_buffer", "", [] { picture_commands_fail_next_alloc(); }, "alloc failed"},
        {"dump_buffer", "", [] { file_write_inject_failure(FILE_WRITE_STEP_CREATE, EACCES); }, "cannot open file"},
        {"screenshot_hires", "", [] { picture_commands_fail_next_alloc(); }, "alloc failed"},
    };
    for (const Case &c : cases) {
        c.arm();
        EXPECT_EQ(ask(req(c.cmd, path_key(png)))["error"].text, c.error) << c.cmd << " " << c.error;
        // Clears the injected failure, so that one a request did not use up can't hit the next
        // row.
        file_write_inject_failure(FILE_WRITE_STEP_NONE, 0);
        EXPECT_EQ(dir.read("keep.png"), before) << c.cmd << " " << c.error;
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"keep.png"}) << c.cmd << " " << c.error;
    }
    // A folder that does not exist, and (without the override of root) one
    // the test made read-only.
    EXPECT_EQ(ask(req("screenshot_file", path_key(dir.file("no/such.png"))))["error"].text, "cannot open file");
    // Root may write to the folder whatever its mode bits say, so the refusal can't be provoked
    // there.
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
        // The picture itself is still writable; it is the folder that takes no new entry. The
        // refusal shows that the command creates a new file beside the old one and doesn't open
        // the old one for writing.
        EXPECT_EQ(ask(req("screenshot_file", path_key(png)))["error"].text, "cannot open file");
        // Write permission on the folder is given back before the remaining checks, since entries
        // can't be removed from it without.
        chmod(dir.path().c_str(), 0755);
        EXPECT_EQ(dir.read("keep.png"), before);
    }
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"keep.png"});
}

TEST_F(Shot, EchoedPathsAreEscaped) {
    ScratchDir dir("debug_picture_escape");
    ASSERT_TRUE(dir.ok());
    // The key reader copies a quoted value up to the next quote, so a name
    // holding a quote arrives as a bare value (up to the closing brace).
    const std::string path = dir.path() + "/a\"b\\c.png";
    // The path stands unquoted and last, so the closing brace ends it and its quote and backslash
    // reach the command as they are.
    const std::string text = dispatch("{\"cmd\":\"dump_buffer\",\"id\":7,\"path\":" + path + "}");
    // This parses only if the reply escaped the quote and the backslash. Parsing undoes the
    // escapes, so the result has to equal the original path.
    JsonValue r = frames_world::parse(text.substr(0, text.find('\n')));
    ASSERT_TRUE(r["ok"].boolean) << text;
    EXPECT_EQ(r["path"].text, path);
    // The file carries the raw name: escaping belongs to the reply and must not reach the file
    // system.
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(Shot, PresentShotIsRefusedHeadless) {
    g_headless = 1;
    EXPECT_EQ(ask(req("present_shot"))["error"].text,
              "present_shot unavailable (headless, or the Vulkan backend which has no present readback)");
    g_headless = 0;
    // The number before the request. The reply to present_shot repeats it, and it moves on by one
    // when the shot is finished, which is how a client can tell that its request has been dealt
    // with.
    const uint32_t seq = present_shot_seq();
    JsonValue r = ask(req("present_shot", "\"path\":\"/tmp/never_written.png\""));
    ASSERT_TRUE(r["ok"].boolean);
    EXPECT_TRUE(r["staged"].boolean);
    EXPECT_EQ(r["seq"].number, seq);
    char taken[512];
    ASSERT_EQ(present_shot_take(taken, sizeof taken), 1);  // withdrawn: nothing presents here
    EXPECT_STREQ(taken, "/tmp/never_written.png");
    // Ends the request as the presenter would, reporting that nothing was written. The sequence
    // still advances, so wrote has to be read along with it to tell a failed shot from a written
    // one.
    present_shot_done(0);
    JsonValue s = ask(req("present_shot_seq"));
    EXPECT_EQ(s["seq"].number, seq + 1);
    EXPECT_EQ(s["wrote"].number, 0);
}

}  // namespace
