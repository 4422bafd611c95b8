// The window tests' world: SDL's x11 driver on the tests' X server, the
// environment switches of the platform layer cleared before and after
// each test, GL entry points of the current context, and the pictures
// script.
#pragma once

#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "launcher/launcher_platform.h"
#include "platform_support.h"
#include "tests/support/xvfb_display.h"

namespace lptest {

inline void clear_platform_env() {
    for (const char *name : {"LNG_FORCE_USABLE_BOUNDS", "LNG_FORCE_SCALE", "LNG_SCRIPT", "LNG_TEST_HIDDEN",
                             "SDL_VIDEO_DRIVER"})
        unsetenv(name);
}

class WindowWorld : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(xvfb_use_display(PSX_XVFB_DIR, &why)) << why;
        clear_platform_env();
        setenv("SDL_VIDEO_DRIVER", "x11", 1);
        launcher_platform_set_quit_sdl(1);
    }
    void TearDown() override {
        launcher_platform_close(&platform);
        launcher_platform_set_quit_sdl(1);
        SDL_Quit();
        clear_platform_env();
    }
    // Opens the launcher window, its lines kept in open_out.
    bool open(int w, int h, const char *title = "Test") {
        StderrCapture capture;
        const int ok = launcher_platform_open(&platform, title, w, h);
        open_out = capture.finish();
        return ok != 0;
    }
    void window_size(int *w, int *h) {
        SDL_SyncWindow(platform.window);
        SDL_GetWindowSize(platform.window, w, h);
    }

    LauncherPlatform platform{};
    std::string open_out;
};

template <typename T>
T gl_call(const char *name) {
    return reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
}

// The whole back buffer cleared to one colour, then the rows from y0 (from
// the bottom) for n rows cleared to another.
inline void clear_rows(float r, float g, float b, int y0 = -1, int n = 0, float r2 = 0, float g2 = 0, float b2 = 0,
                       int width = 0) {
    auto clear_color = gl_call<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>("glClearColor");
    auto clear = gl_call<void (*)(GLbitfield)>("glClear");
    auto enable = gl_call<void (*)(GLenum)>("glEnable");
    auto disable = gl_call<void (*)(GLenum)>("glDisable");
    auto scissor = gl_call<void (*)(GLint, GLint, GLsizei, GLsizei)>("glScissor");
    auto finish = gl_call<void (*)()>("glFinish");
    clear_color(r, g, b, 1.0f);
    clear(GL_COLOR_BUFFER_BIT);
    if (y0 >= 0) {
        enable(GL_SCISSOR_TEST);
        scissor(0, y0, width, n);
        clear_color(r2, g2, b2, 1.0f);
        clear(GL_COLOR_BUFFER_BIT);
        disable(GL_SCISSOR_TEST);
    }
    finish();
}

// Runs the pictures script; its standard output.
inline std::string pictures(const std::vector<std::string> &args, int *status = nullptr) {
    std::string cmd = std::string(PSX_PYTHON3) + " " + PSX_PICTURES_SCRIPT;
    for (const std::string &a : args) cmd += " '" + a + "'";
    FILE *pipe = popen(cmd.c_str(), "r");
    std::string out;
    if (!pipe) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    const int rc = pclose(pipe);
    if (status) *status = rc;
    return out;
}

}  // namespace lptest
