// A banked triangle drawn through OpenGL on the tests' X server: a shaded
// textured triangle whose packet lies in a texture-packet arena names a
// bank in its bytes 15 and 27; sent to the GPU core in process with the
// OpenGL backend, it is drawn with the bank's texels, read back and
// compared with the bank at the triangle's texels. The VRAM page the
// triangle names holds other words, so only the bank can give them.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <random>
#include <string>
#include <vector>

#include "core/memory.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_vram_dirty.h"
#include "modrt/mod_plugin_api.h"
#include "modrt/mod_texture_banks.h"
#include "renderers/gl_renderer.h"
#include "renderers/gl_renderer_debug.h"
#include "tests/support/xvfb_display.h"
#include "tests/support/zero_bios.h"

namespace {

constexpr uint32_t kBank = 0x0102;  // both index bytes in use
constexpr int kSide = 64;
constexpr int kX = 200, kY = 120;   // the triangle's right angle in VRAM

class BankedTriangle : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(xvfb_use_display(PSX_XVFB_DIR, &why)) << why;
        setenv("SDL_VIDEO_DRIVER", "x11", 1);
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        window = SDL_CreateWindow("banked triangle", 320, 240, SDL_WINDOW_OPENGL);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        const std::string bios = zero_bios_file();
        ASSERT_FALSE(bios.empty());
        memory_init(bios.c_str());
        testing::internal::CaptureStdout();
        gr_set_backend(1);
        gpu_init();
        const int up = gl_renderer_init_context(window);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(up, 1) << out;
        ASSERT_EQ(gr_backend(), 1);
    }
    void TearDown() override {
        gl_renderer_shutdown();
        gr_set_backend(0);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
    SDL_Window *window = nullptr;
};

TEST_F(BankedTriangle, IsDrawnWithTheBanksTexels) {
    std::mt19937 rng(107);
    std::vector<uint16_t> texels(size_t(kSide) * kSide);
    for (uint16_t &t : texels) t = uint16_t((rng() & 0x7FFF) | 1);
    ASSERT_EQ(psx_mod_define_texture_bank(kBank, kSide, kSide, texels.data()), 1);
    ASSERT_EQ(psx_mod_texture_banks_supported(), 1);
    // Another picture in the page the triangle names (page 0, 15-bit).
    std::vector<uint16_t> page(size_t(kSide) * kSide, 0x2108);
    gr_vram_transfer_in(0, 0, kSide, kSide, page.data());

    const uint32_t arena = psx_mod_alloc_texture_packet_memory(80, 16);
    ASSERT_NE(arena, 0u);
    // 0x35: shaded, textured, opaque, raw texels. Words: colour and
    // command, vertex, texcoord and CLUT, colour (bank low byte on top),
    // vertex, texcoord and page (15-bit), colour (bank high byte), vertex,
    // texcoord.
    const uint32_t page15 = 2u << 7;
    const uint32_t words[9] = {0x35808080u,
                               uint32_t(kY) << 16 | kX,
                               0x00000000u,
                               (kBank & 0xFFu) << 24 | 0x808080u,
                               uint32_t(kY) << 16 | (kX + kSide),
                               page15 << 16 | kSide,
                               (kBank >> 8) << 24 | 0x808080u,
                               uint32_t(kY + kSide) << 16 | kX,
                               uint32_t(kSide) << 8};
    for (int i = 0; i < 9; ++i) psx_mod_write_word(arena + 4 * uint32_t(i), words[i]);
    ASSERT_EQ(mod_texture_packet_bank(arena, words, 9), kBank);

    // The drawing area over VRAM, no offset, then the packet from the arena.
    gpu_write_gp0(0xE3000000u);
    gpu_write_gp0(0xE4000000u | 511u << 10 | 1023u);
    gpu_write_gp0(0xE5000000u);
    gpu_set_gp0_source(arena);
    for (uint32_t w : words) gpu_write_gp0(w);
    gl_renderer_flush_cpu_uploads();

    std::vector<uint16_t> drawn(size_t(kSide) * kSide);
    ASSERT_EQ(gl_renderer_fbo_peek(kX, kY, kSide, kSide, drawn.data()), 1);
    // Texel (u, v) lands on pixel (kX + u, kY + v) over the triangle's
    // inside (away from its long edge).
    int compared = 0, differing = 0;
    for (int v = 0; v < kSide - 2; ++v)
        for (int u = 0; u + v < kSide - 3; ++u) {
            ++compared;
            differing += drawn[size_t(v) * kSide + u] != texels[size_t(v) * kSide + u];
        }
    EXPECT_EQ(differing, 0) << "of " << compared << " texels";
    EXPECT_EQ(drawn[0], texels[0]);
    EXPECT_NE(drawn[0], 0x2108) << "not the page's words";
    // The selection ends with the primitive.
    EXPECT_EQ(glr::s_selected_bank_tex, 0u);
}

}  // namespace
