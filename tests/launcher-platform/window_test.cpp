// The launcher window on the tests' X server: the first fit against forced
// usable areas (Xvfb draws no borders), the lines of opening, the hidden
// scripted window, the metrics with a forced scale, a failed SDL start and
// the quit switch on closing.
#include "window_support.h"

#include <cstring>

namespace {

using namespace lptest;

class LauncherWindow : public WindowWorld {};

TEST_F(LauncherWindow, OpensAtTheFittedSize) {
    struct Case {
        const char *bounds;
        int w, h;
    };
    const Case cases[] = {
        {"1024x768", 880, 704}, {"900x700", 820, 636}, {"780x800", 716, 600}, {"1164x944", 1100, 880},
        // The first fit keeps 1100 x 880 in 60 x 60; the second limits it to
        // the area minus 2 x 16 (then asks for maximising, which no window
        // manager answers here).
        {"60x60", 28, 28},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bounds);
        setenv("LNG_FORCE_USABLE_BOUNDS", c.bounds, 1);
        ASSERT_TRUE(open(1100, 880)) << open_out;
        int w = 0, h = 0;
        window_size(&w, &h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(platform.width, c.w);
        EXPECT_EQ(platform.height, c.h);
        EXPECT_EQ(platform.pixel_width, c.w);
        EXPECT_EQ(platform.ui_scale, 1.0f);
        EXPECT_EQ(platform.input_scale, 1.0f);
        launcher_platform_close(&platform);
        EXPECT_EQ(platform.window, nullptr);
        EXPECT_EQ(platform.gl_context, nullptr);
    }
}

TEST_F(LauncherWindow, OpeningLinesTitleAndContext) {
    ASSERT_TRUE(open(320, 200, nullptr)) << open_out;
    const int v = SDL_GetVersion();
    const std::string line = "[launcher] SDL runtime " + std::to_string(v / 1000000) + "." +
                             std::to_string(v / 1000 % 1000) + "." + std::to_string(v % 1000) + " (" +
                             SDL_GetRevision() + ")\n";
    EXPECT_EQ(open_out, line);
    EXPECT_STREQ(SDL_GetWindowTitle(platform.window), "Launcher");
    EXPECT_EQ(SDL_GL_GetCurrentContext(), platform.gl_context);
    int major = 0, minor = 0, profile = 0, dbl = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &dbl);
    EXPECT_GE(major * 10 + minor, 33);
    EXPECT_EQ(profile, SDL_GL_CONTEXT_PROFILE_CORE);
    EXPECT_EQ(dbl, 1);
    // (Xvfb's GLX offers no swap control, so the swap interval reads 0 here.)
    const SDL_WindowFlags flags = SDL_GetWindowFlags(platform.window);
    EXPECT_TRUE(flags & SDL_WINDOW_OPENGL);
    EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);
    EXPECT_FALSE(flags & SDL_WINDOW_HIDDEN);
    launcher_platform_present(&platform);
}

TEST_F(LauncherWindow, HiddenOnlyForAScriptedTestRun) {
    const struct {
        const char *script, *hidden;
        bool want;
    } cases[] = {{"quit", "1", true}, {"quit", nullptr, false}, {nullptr, "1", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.script ? c.script : "-") << " " << (c.hidden ? c.hidden : "-"));
        if (c.script) setenv("LNG_SCRIPT", c.script, 1); else unsetenv("LNG_SCRIPT");
        if (c.hidden) setenv("LNG_TEST_HIDDEN", c.hidden, 1); else unsetenv("LNG_TEST_HIDDEN");
        ASSERT_TRUE(open(64, 48)) << open_out;
        EXPECT_EQ((SDL_GetWindowFlags(platform.window) & SDL_WINDOW_HIDDEN) != 0, c.want);
        launcher_platform_close(&platform);
    }
}

TEST_F(LauncherWindow, ForcedScale) {
    ASSERT_TRUE(open(300, 200)) << open_out;
    ASSERT_EQ(SDL_GetDisplayContentScale(SDL_GetDisplayForWindow(platform.window)), 1.0f);
    ASSERT_EQ(platform.pixel_width, 300);
    setenv("LNG_FORCE_SCALE", "1.5", 1);
    launcher_platform_refresh_metrics(&platform);
    EXPECT_EQ(platform.ui_scale, 1.5f);
    EXPECT_EQ(platform.width, 200);
    EXPECT_EQ(platform.height, 133);  // 200 / 1.5, cut
    EXPECT_EQ(platform.pixel_height, 200);
    EXPECT_EQ(platform.input_scale, 300.0f / 200.0f);
    for (const char *ignored : {"5", "abc", "1.0", "", "4.5"}) {
        SCOPED_TRACE(ignored);
        setenv("LNG_FORCE_SCALE", ignored, 1);
        launcher_platform_refresh_metrics(&platform);
        EXPECT_EQ(platform.ui_scale, 1.0f);
        EXPECT_EQ(platform.width, 300);
        EXPECT_EQ(platform.height, 200);
        EXPECT_EQ(platform.input_scale, 1.0f);
    }
    setenv("LNG_FORCE_SCALE", "4", 1);
    launcher_platform_refresh_metrics(&platform);
    EXPECT_EQ(platform.ui_scale, 4.0f);
    EXPECT_EQ(platform.width, 75);
}

TEST_F(LauncherWindow, ForcedScaleAtOpenScalesTheWindow) {
    setenv("LNG_FORCE_SCALE", "2", 1);
    ASSERT_TRUE(open(200, 150)) << open_out;
    int w = 0, h = 0;
    window_size(&w, &h);
    // The second fit sizes the window by the input scale the first metrics gave.
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    EXPECT_EQ(platform.width, 200);
    EXPECT_EQ(platform.height, 150);
}

TEST_F(LauncherWindow, SdlStartFailure) {
    setenv("SDL_VIDEO_DRIVER", "nosuchdriver", 1);
    std::memset(&platform, 0x5a, sizeof platform);
    EXPECT_FALSE(open(320, 200));
    EXPECT_EQ(open_out.rfind("[launcher] SDL_Init failed: ", 0), 0u) << open_out;
    EXPECT_EQ(lines_of(open_out).size(), 1u);
    EXPECT_EQ(platform.window, nullptr);
    EXPECT_EQ(platform.gl_context, nullptr);
}

TEST_F(LauncherWindow, QuitSwitchOnClose) {
    launcher_platform_set_quit_sdl(0);
    ASSERT_TRUE(open(64, 48)) << open_out;
    launcher_platform_close(&platform);
    EXPECT_EQ(platform.window, nullptr);
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    SDL_Quit();
    launcher_platform_set_quit_sdl(1);
    ASSERT_TRUE(open(64, 48)) << open_out;
    launcher_platform_close(&platform);
    EXPECT_EQ(SDL_WasInit(0), 0u);
    // Closing again, or a window never opened, does nothing more.
    launcher_platform_close(&platform);
    launcher_platform_present(&platform);
    launcher_platform_refresh_metrics(&platform);
}

}  // namespace
