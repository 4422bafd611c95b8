// psx-headless presenting native-wide frames (--present --widescreen 16:9
// --ws-native) of guest/ws_native, interpreted from game start: the
// OpenGL screenshot and the Vulkan window read back from the X server with
// xwd show the displayed framebuffer's wide surface (the same run's
// --wide-png) letterboxed to its aspect, in 5-bit steps, in a window with
// bars above and below and in one with bars beside; and at 4x with the
// OpenGL high-resolution window engaged the presented picture equals the
// one of the full VRAM surface, edges aside.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"
#include "tests/support/xvfb_display.h"
#include "tests/support/xwd_image.h"

namespace {

constexpr const char *kLavapipe = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

// A picture in 5-bit steps (each 8-bit channel's top five bits).
struct Steps {
    int w = 0, h = 0;
    std::vector<uint8_t> c;  // 3 a pixel, rows top-down
    int at(int x, int y, int ch) const { return c[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(ch)]; }
    bool black(int x, int y) const { return !at(x, y, 0) && !at(x, y, 1) && !at(x, y, 2); }
    bool same(int x, int y, const Steps &o, int ox, int oy) const {
        for (int ch = 0; ch < 3; ++ch)
            if (at(x, y, ch) != o.at(ox, oy, ch)) return false;
        return true;
    }
};

Steps steps_of(int w, int h, const uint8_t *rgb) {
    Steps s;
    s.w = w;
    s.h = h;
    s.c.assign(rgb, rgb + size_t(w) * size_t(h) * 3);
    for (uint8_t &v : s.c) v >>= 3;
    return s;
}

Steps load_png(const std::string &path) {
    int w = 0, h = 0, n = 0;
    unsigned char *px = stbi_load(path.c_str(), &w, &h, &n, 3);
    if (!px) return {};
    Steps s = steps_of(w, h, px);
    stbi_image_free(px);
    return s;
}

struct Presented {
    std::string output;
    Steps wide, shot;
};

// ws_native through a hardware renderer at the scale, presented in a
// window of w x h; the wide surface and the presented picture.
Presented run(ScratchDir &dir, const std::string &renderer, int scale, int w, int h, const std::string &extra_env = "") {
    const std::string tag = renderer + std::to_string(scale) + "_" + std::to_string(w) + "x" + std::to_string(h) +
                            (extra_env.empty() ? "" : "_env");
    const std::string wide = dir.file(tag + "_wide.png");
    const std::string shot = dir.file(tag + (renderer == "vulkan" ? "_shot.xwd" : "_shot.png"));
    const std::string args = "--exe " + shell_word(std::string(PSX_GUEST_DIR) + "/ws_native.exe") +
                             "--until-exit --frames 200 --interp --renderer " + renderer + " --scale " +
                             std::to_string(scale) + " --widescreen 16:9 --ws-native --wide-png " +
                             shell_word(wide) + "--present --window " + std::to_string(w) + "x" +
                             std::to_string(h) + " --screenshot " + shell_word(shot);
    // Every frame counts as gameplay, as in the program's other tests.
    std::string env = "PSX_WS_FORCE_2D=1 " + extra_env;
    if (renderer == "vulkan")
        env += std::string("SDL_VIDEO_DRIVER=x11 VK_DRIVER_FILES=") + kLavapipe + " VK_ICD_FILENAMES=" + kLavapipe +
               " ";
    else
        env += "SDL_VIDEO_DRIVER=offscreen ";
    const ToolRun r = run_tool(PSX_HEADLESS, args, env);
    EXPECT_EQ(r.status, 0) << tag << ": " << r.output;
    Presented out;
    out.output = r.output;
    out.wide = load_png(wide);
    if (renderer == "vulkan") {
        XwdImage image;
        std::string why;
        if (xwd_decode(read_bytes(shot), &image, &why))
            out.shot = steps_of(image.width, image.height, image.rgb.data());
        else
            ADD_FAILURE() << tag << ": " << why;
    } else {
        out.shot = load_png(shot);
    }
    EXPECT_GT(out.wide.w, 0) << tag << ": " << r.output;
    EXPECT_GT(out.shot.w, 0) << tag << ": " << r.output;
    return out;
}

// The picture's place in a w x h window at num:den, as both present paths
// letterbox it (top-left origin; an odd leftover row goes to the top).
struct Box {
    int x, y, w, h;
};
Box letterbox(int w, int h, int num, int den) {
    const int fit = w * den / num;
    if (h < fit) {
        const int pw = num * h / den;
        return {(w - pw) / 2, 0, pw, h};
    }
    const int y_gl = (h - fit) >> 1;
    return {0, h - y_gl - fit, w, fit};
}

// The shot shows the surface scaled into a letterbox of its aspect: the
// Vulkan present fits the surface's own shape (its width over the
// framebuffer's 320 columns, times 4:3), the OpenGL one the display
// aspect the runner handed it (16:9), which lie within a pixel of each
// other. Nearest sampling: every picture pixel equals the surface pixel
// under it or one beside it (where scaling rounds), and every pixel a
// pixel away from the picture is black.
testing::AssertionResult letterboxed_in(const Steps &shot, const Steps &wide, const Box &b) {
    int off = 0, bars = 0;
    for (int y = 0; y < shot.h; ++y)
        for (int x = 0; x < shot.w; ++x) {
            const bool outside = x < b.x - 1 || x > b.x + b.w || y < b.y - 1 || y > b.y + b.h;
            const bool inside = x > b.x && x < b.x + b.w - 1 && y > b.y && y < b.y + b.h - 1;
            if (outside) {
                bars += !shot.black(x, y);
                continue;
            }
            if (!inside) continue;
            const int sx = int((int64_t(x - b.x) * 2 + 1) * wide.w / (int64_t(b.w) * 2));
            const int sy = int((int64_t(y - b.y) * 2 + 1) * wide.h / (int64_t(b.h) * 2));
            bool found = false;
            for (int j = -1; j <= 1 && !found; ++j)
                for (int i = -1; i <= 1 && !found; ++i) {
                    const int xx = std::clamp(sx + i, 0, wide.w - 1), yy = std::clamp(sy + j, 0, wide.h - 1);
                    found = shot.same(x, y, wide, xx, yy);
                }
            off += !found;
        }
    if (bars || off)
        return testing::AssertionFailure() << bars << " bar pixels not black, " << off
                                           << " picture pixels not the surface's (box " << b.x << "," << b.y << " "
                                           << b.w << "x" << b.h << ")";
    return testing::AssertionSuccess();
}

testing::AssertionResult letterboxed(const Steps &shot, const Steps &wide, int scale) {
    if (shot.w <= 0 || wide.w <= 0) return testing::AssertionFailure() << "no picture";
    const testing::AssertionResult own = letterboxed_in(shot, wide, letterbox(shot.w, shot.h, 4 * wide.w / scale, 960));
    if (own) return own;
    const testing::AssertionResult display = letterboxed_in(shot, wide, letterbox(shot.w, shot.h, 16, 9));
    if (display) return display;
    return testing::AssertionFailure() << "at the surface's aspect: " << own.message()
                                       << "; at 16:9: " << display.message();
}

struct Case {
    const char *renderer;
    int w, h;  // the window
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.renderer << " " << c.w << "x" << c.h; }

class HwWidePresent : public testing::TestWithParam<Case> {
protected:
#if PSX_WIDE_PRESENT_VULKAN
    // The Vulkan window is read back from the X server as it shows it, so
    // these runs go to an X server of the test's own: on the shared one a
    // window of any other test may lie over this one's.
    void SetUp() override {
        own_x = scratch.file("x");
        const ToolRun x = run_tool("/bin/bash", " " + shell_word(PSX_XVFB_FIXTURE) + " start " + shell_word(own_x));
        ASSERT_EQ(x.status, 0) << "own X server did not start: " << x.output;
        std::string why;
        ASSERT_TRUE(xvfb_use_display(own_x, &why)) << why;
    }
    void TearDown() override { run_tool("/bin/bash", " " + shell_word(PSX_XVFB_FIXTURE) + " stop " + shell_word(own_x)); }
    ScratchDir scratch{"hw_wide_present_x"};
    std::string own_x;
#else
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(xvfb_use_display(PSX_XVFB_DIR, &why)) << why;
    }
#endif
};

TEST_P(HwWidePresent, TheFrameIsTheWideSurfaceLetterboxedToItsAspect) {
    const Case c = GetParam();
    ScratchDir dir(std::string("hw_wide_present_") + c.renderer + std::to_string(c.w));
    ASSERT_TRUE(dir.ok());
    const Presented r = run(dir, c.renderer, 1, c.w, c.h);
    ASSERT_EQ(r.wide.w, 426) << "16:9 over 320 columns";
    ASSERT_EQ(r.wide.h, 240);
    ASSERT_EQ(r.shot.w, c.w);
    ASSERT_EQ(r.shot.h, c.h);
    EXPECT_TRUE(letterboxed(r.shot, r.wide, 1));
    // The margins hold the scene's geometry past both edges, not bars.
    int lit_left = 0, lit_right = 0;
    for (int y = 0; y < r.wide.h; ++y) {
        lit_left += !r.wide.black(10, y);
        lit_right += !r.wide.black(r.wide.w - 10, y);
    }
    EXPECT_GT(lit_left, 40);
    EXPECT_GT(lit_right, 40);
}

std::string case_name(const testing::TestParamInfo<Case> &i) {
    return std::string(i.param.renderer) + "_" + std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
}

#if PSX_WIDE_PRESENT_VULKAN
// Read back from the X server (of the test's own, see the fixture).
INSTANTIATE_TEST_SUITE_P(Windows, HwWidePresent,
                         testing::Values(Case{"vulkan", 640, 480}, Case{"vulkan", 1000, 480}), case_name);
#else
INSTANTIATE_TEST_SUITE_P(Windows, HwWidePresent,
                         testing::Values(Case{"opengl", 640, 480}, Case{"opengl", 1000, 480}), case_name);

// At 4x with PSX_GL_MAX_DIM=2048 the VRAM surface stays at 1x and each
// displayed framebuffer gets its tile; the wide batches are recorded with
// the surface and drawn by the window's replay. The presented picture
// equals the full surface's except within two pixels of an edge of it, on
// at most 0.5 % of the pixels, and is the run's wide surface letterboxed
// (its margins drawn by the replay).
TEST(HwWideHiresWindow, ThePresentedPictureEqualsTheFullSurfaces) {
    std::string why;
    ASSERT_TRUE(xvfb_use_display(PSX_XVFB_DIR, &why)) << why;
    ScratchDir dir("hw_wide_present_hires");
    ASSERT_TRUE(dir.ok());
    // A window a little larger than the surface: the present magnifies,
    // nearest (a smaller picture would be filtered down).
    const Presented full = run(dir, "opengl", 4, 1760, 1080);
    const Presented win = run(dir, "opengl", 4, 1760, 1080, "PSX_GL_MAX_DIM=2048 ");
    EXPECT_EQ(full.output.find("high-resolution window"), std::string::npos) << full.output;
    EXPECT_NE(win.output.find("tolvane: GL high-resolution window x=[0,320) at 4x"), std::string::npos)
        << win.output;
    ASSERT_EQ(win.wide.w, 426 * 4);
    EXPECT_TRUE(letterboxed(win.shot, win.wide, 4));
    ASSERT_EQ(full.shot.w, win.shot.w);
    ASSERT_EQ(full.shot.h, win.shot.h);
    const Steps &a = full.shot, &b = win.shot;
    int differ = 0, off_edge = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            if (a.same(x, y, b, x, y)) continue;
            ++differ;
            bool edge = false;
            for (int j = -2; j <= 2 && !edge; ++j)
                for (int i = -2; i <= 2 && !edge; ++i)
                    edge = !a.same(x, y, a, std::clamp(x + i, 0, a.w - 1), std::clamp(y + j, 0, a.h - 1));
            off_edge += !edge;
        }
    EXPECT_EQ(off_edge, 0) << "pixels that differ away from an edge";
    EXPECT_LE(differ * 1000, 5 * a.w * a.h) << differ << " pixels differ";
}
#endif

}  // namespace
