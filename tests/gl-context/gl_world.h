// The OpenGL renderer's test world: SDL with its offscreen video driver
// (EGL, Mesa's llvmpipe) or, for the X server's tests, the x11 driver; a
// window made with the attributes the game window gets for OpenGL; the
// renderer's state reset to its start values before each test; and the GL
// calls the tests make beyond the renderer's own (the renderer's state and
// entry points come from its private header).
#pragma once

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "renderers/gl_renderer.h"

namespace gl_test {

using namespace glr;

// A few more entry points, for reading back and for stencil and blend set-up.
struct TestGl {
    void (*GetTexLevelParameteriv)(GLenum, GLint, GLenum, GLint *) = nullptr;
    void (*StencilFunc)(GLenum, GLint, GLuint) = nullptr;
    void (*StencilOp)(GLenum, GLenum, GLenum) = nullptr;
    void (*ColorMask)(GLboolean, GLboolean, GLboolean, GLboolean) = nullptr;
    void (*PixelStorei)(GLenum, GLint) = nullptr;
    void (*DeleteFramebuffers)(GLsizei, const GLuint *) = nullptr;
};

inline TestGl load_test_gl() {
    TestGl t;
    t.GetTexLevelParameteriv = reinterpret_cast<decltype(t.GetTexLevelParameteriv)>(
        SDL_GL_GetProcAddress("glGetTexLevelParameteriv"));
    t.StencilFunc = reinterpret_cast<decltype(t.StencilFunc)>(SDL_GL_GetProcAddress("glStencilFunc"));
    t.StencilOp = reinterpret_cast<decltype(t.StencilOp)>(SDL_GL_GetProcAddress("glStencilOp"));
    t.ColorMask = reinterpret_cast<decltype(t.ColorMask)>(SDL_GL_GetProcAddress("glColorMask"));
    t.PixelStorei = reinterpret_cast<decltype(t.PixelStorei)>(SDL_GL_GetProcAddress("glPixelStorei"));
    return t;
}

// SDL's video once per test program, with the given driver.
inline bool start_video(const char *driver, std::string *why) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    setenv("SDL_VIDEO_DRIVER", driver, 1);
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        *why = SDL_GetError();
        return false;
    }
    return true;
}

// A window as the game window is made for OpenGL: core profile 3.3,
// double-buffered, 8 stencil bits; gl false leaves the OpenGL flag off.
inline SDL_Window *make_window(int w, int h, bool gl = true) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    return SDL_CreateWindow("gl-context", w, h, gl ? SDL_WINDOW_OPENGL : SDL_WindowFlags(0));
}

// The start values of what the tests change.
inline void reset_renderer_state() {
    s_req_scale = 1;
    s_hr_scale = s_out_scale = 1;
    s_swap_interval = 1;
    s_alloc_fail_scales = 0;
    s_cpu_auth_dual = 0;
    unsetenv("PSX_GL_MAX_DIM");
    unsetenv("PSX_GL_VRAM_BUDGET_MB");
    unsetenv("PSX_GL_HIRES_WINDOW");
}

// The init with its standard output.
struct Init {
    int result = 0;
    std::string out;
};

inline Init init_context(SDL_Window *window) {
    Init r;
    testing::internal::CaptureStdout();
    r.result = gl_renderer_init_context(window);
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

// A test with a 640x480 window of the driver and the renderer's state at
// its start; the renderer is shut down and the window closed after it.
class GlWorld : public testing::Test {
protected:
    virtual const char *driver() const { return "offscreen"; }
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(start_video(driver(), &why)) << why;
        reset_renderer_state();
        window = make_window(640, 480);
        ASSERT_NE(window, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        gl_renderer_shutdown();
        if (window) SDL_DestroyWindow(window);
        window = nullptr;
        reset_renderer_state();
    }
    SDL_Window *window = nullptr;
};

inline size_t count_of(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace gl_test
