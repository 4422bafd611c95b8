// Mod texture banks on the OpenGL renderer against the software
// rasteriser: a bank drawn as a 15-bit sprite, and as a 4-bit one through
// the live CLUT, equals the software drawing of the same sprite from a
// VRAM page holding the bank's words (a position outside the bank reads
// 0); dual raster refuses banks and both copies draw from VRAM; bank 0
// always succeeds; a bank without pixels is made at a later selection; the
// index counts as 16 bits; the shutdown deletes every bank texture. Banks
// come from the mod runtime's own table and last for the process, so each
// test uses numbers of its own.
#include <random>

#include "modrt/mod_texture_banks.h"
#include "tests/gl-draw/draw_world.h"

extern "C" {
int gl_renderer_texture_banks_supported(void);
int gl_renderer_select_texture_bank(uint32_t bank);
int gl_renderer_select_texture_bank_live_clut(uint32_t bank);
}

namespace {

using namespace gl_draw_test;

// A bank is addressed as VRAM is: the sprites name the page at (0, 0),
// which the software side holds the bank's words in.
constexpr int kPageX = 0, kPageY = 0;
constexpr int kDstX = 400, kDstY = 300;  // where the sprites land
constexpr int kClutX = 0, kClutY = 500;
constexpr uint16_t kPage15 = (kPageX / 64) | (kPageY / 256) << 4 | 2 << 7;
constexpr uint16_t kPage4 = (kPageX / 64) | (kPageY / 256) << 4;

std::vector<uint16_t> bank_words(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint16_t> t(size_t(w) * size_t(h));
    for (uint16_t &v : t) v = uint16_t(rng() | 1);  // never 0: every texel draws
    return t;
}

// The VRAM the software side draws from: the bank's words in the page,
// zeros around them, the CLUT in place.
std::vector<uint16_t> vram_with_bank(const std::vector<uint16_t> &base, const std::vector<uint16_t> &words, int w,
                                     int h, int page_w, const std::vector<uint16_t> &clut) {
    std::vector<uint16_t> v = base;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < page_w; ++x)
            v[size_t(kPageY + y) * kW + kPageX + x] = x < w && y < h ? words[size_t(y) * w + x] : 0;
    for (size_t i = 0; i < clut.size(); ++i) v[size_t(kClutY) * kW + kClutX + i] = clut[i];
    return v;
}

// The rectangle of VRAM where the sprites land.
bool same_rect(const std::vector<uint16_t> &a, const std::vector<uint16_t> &b, int x, int y, int w, int h,
               std::string *why) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            if (a[size_t(j) * kW + i] != b[size_t(j) * kW + i]) {
                *why = "first difference at " + std::to_string(i) + "," + std::to_string(j) + ": " +
                       std::to_string(a[size_t(j) * kW + i]) + " against " + std::to_string(b[size_t(j) * kW + i]);
                return false;
            }
    return true;
}

class Banks : public DrawWorld {
protected:
    // The sprite drawn on the renderer with the bank selected (live: its
    // texels index the live CLUT) and on the software rasteriser from the
    // page; the GPU copies are compared over the target.
    void compare(uint32_t bank, int bank_w, int bank_h, bool live, int sprite_w, int sprite_h) {
        const std::vector<uint16_t> words = bank_words(bank_w, bank_h, bank);
        ASSERT_EQ(psx_mod_define_texture_bank(bank, uint32_t(bank_w), uint32_t(bank_h), words.data()), 1);
        std::vector<uint16_t> clut(16);
        for (int i = 0; i < 16; ++i) clut[i] = uint16_t(0x0421 * (i + 1) | (i & 1) << 15);
        std::vector<uint16_t> before(size_t(kW) * kH, kBackground);
        for (size_t i = 0; i < clut.size(); ++i) before[size_t(kClutY) * kW + kClutX + i] = clut[i];
        const uint16_t page = live ? kPage4 : kPage15;
        const auto sprite = [&](const GpuRenderBackend &b) {
            b.set_color_modulation(128, 128, 128, 1);
            b.draw_textured_rect(kDstX, kDstY, sprite_w, sprite_h, 0, 0, kClutX, kClutY, page);
        };
        const std::vector<uint16_t> soft =
            play_software(sprite, vram_with_bank(before, words, bank_w, bank_h, live ? 64 : 256, clut));
        play_gl(
            [&](const GpuRenderBackend &b) {
                ASSERT_EQ(live ? gl_renderer_select_texture_bank_live_clut(bank)
                               : gl_renderer_select_texture_bank(bank),
                          1);
                sprite(b);
                EXPECT_EQ(gl_renderer_select_texture_bank(0), 1);
            },
            before);
        std::string why;
        EXPECT_TRUE(same_rect(gpu_copy(), soft, kDstX, kDstY, sprite_w, sprite_h, &why)) << why;
        EXPECT_TRUE(same_rect(gpu_copy(), before, kPageX, kPageY, 64, 64, &why)) << "the page is untouched: " << why;
    }
};

struct BankCase {
    const char *name;
    uint32_t bank;
    int bank_w, bank_h;
    bool live;
    int sprite_w, sprite_h;
};

class BankSprites : public Banks, public testing::WithParamInterface<std::tuple<int, BankCase>> {};

TEST_P(BankSprites, MatchTheSoftwareDrawingFromAPageHoldingTheBank) {
    start(std::get<0>(GetParam()));
    if (HasFatalFailure()) return;
    BankCase c = std::get<1>(GetParam());
    c.bank += uint32_t(std::get<0>(GetParam())) * 8;  // a bank of its own per scale
    compare(c.bank, c.bank_w, c.bank_h, c.live, c.sprite_w, c.sprite_h);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BankSprites,
    testing::Combine(testing::Values(1, 2),
                     testing::Values(BankCase{"Sprite15", 9301, 64, 64, false, 64, 64},
                                     BankCase{"LiveClut4", 9302, 64, 64, true, 128, 64},
                                     BankCase{"OutsideReadsZero", 9303, 16, 16, false, 32, 24})),
    [](const testing::TestParamInfo<std::tuple<int, BankCase>> &i) {
        return std::string(std::get<1>(i.param).name) + "_x" + std::to_string(std::get<0>(i.param));
    });

TEST_F(Banks, DualRasterRefusesBanksAndBothCopiesDrawFromVram) {
    start(1, 1);
    if (HasFatalFailure()) return;
    const std::vector<uint16_t> words = bank_words(64, 64, 9310);
    ASSERT_EQ(psx_mod_define_texture_bank(9310, 64, 64, words.data()), 1);
    EXPECT_EQ(gl_renderer_texture_banks_supported(), 0);
    std::vector<uint16_t> before(size_t(kW) * kH, kBackground);
    const std::vector<uint16_t> page = bank_words(64, 64, 77);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) before[size_t(kPageY + y) * kW + kPageX + x] = page[size_t(y) * 64 + x];
    const auto sprite = [](const GpuRenderBackend &b) {
        b.set_color_modulation(128, 128, 128, 1);
        b.draw_textured_rect(kDstX, kDstY, 64, 64, 0, 0, 0, 0, kPage15);
    };
    const std::vector<uint16_t> soft = play_software(sprite, before);
    play_gl(
        [&](const GpuRenderBackend &b) {
            EXPECT_EQ(gl_renderer_select_texture_bank(9310), 0);
            EXPECT_EQ(gl_renderer_select_texture_bank_live_clut(9310), 0);
            EXPECT_EQ(s_selected_bank_tex, 0u);
            sprite(b);
        },
        before);
    std::string why;
    EXPECT_TRUE(same_rect(gpu_copy(), soft, kDstX, kDstY, 64, 64, &why)) << "GPU copy: " << why;
    EXPECT_TRUE(same_rect(vram, soft, kDstX, kDstY, 64, 64, &why)) << "CPU copy: " << why;
    EXPECT_EQ(s_bank_tex[9310], 0u) << "no texture was made";
}

TEST_F(Banks, BankZeroAlwaysSucceedsAndTheIndexCountsAsSixteenBits) {
    // The pipeline down: only bank 0.
    EXPECT_EQ(gl_renderer_texture_banks_supported(), 0);
    EXPECT_EQ(gl_renderer_select_texture_bank(0), 1);
    EXPECT_EQ(gl_renderer_select_texture_bank_live_clut(0x10000), 1);
    EXPECT_EQ(s_selected_bank_live_clut, 0);
    const std::vector<uint16_t> words = bank_words(8, 8, 9320);
    ASSERT_EQ(psx_mod_define_texture_bank(9320, 8, 8, words.data()), 1);
    EXPECT_EQ(gl_renderer_select_texture_bank(9320), 0);
    start(1);
    if (HasFatalFailure()) return;
    EXPECT_EQ(gl_renderer_texture_banks_supported(), 1);
    EXPECT_EQ(gl_renderer_select_texture_bank_live_clut(0x10000u + 9320), 1);
    EXPECT_NE(s_selected_bank_tex, 0u);
    EXPECT_EQ(s_selected_bank_tex, s_bank_tex[9320]);
    EXPECT_EQ(s_selected_bank_live_clut, 1);
    EXPECT_EQ(gl_renderer_select_texture_bank(0x10000), 1);
    EXPECT_EQ(s_selected_bank_tex, 0u);
    EXPECT_EQ(s_selected_bank_live_clut, 0);
}

TEST_F(Banks, ABankWithoutPixelsIsMadeAtALaterSelection) {
    start(1);
    if (HasFatalFailure()) return;
    ASSERT_EQ(gl_renderer_select_texture_bank(9330), 0) << "nothing defined yet";
    EXPECT_EQ(s_bank_tex[9330], 0u);
    // A failure leaves the selection as it was, the live-CLUT flag clear.
    const std::vector<uint16_t> other = bank_words(4, 4, 9331);
    ASSERT_EQ(psx_mod_define_texture_bank(9331, 4, 4, other.data()), 1);
    ASSERT_EQ(gl_renderer_select_texture_bank_live_clut(9331), 1);
    EXPECT_EQ(gl_renderer_select_texture_bank_live_clut(9330), 0);
    EXPECT_EQ(s_selected_bank_tex, s_bank_tex[9331]);
    EXPECT_EQ(s_selected_bank_live_clut, 0);
    const std::vector<uint16_t> words = bank_words(32, 16, 9330);
    ASSERT_EQ(psx_mod_define_texture_bank(9330, 32, 16, words.data()), 1);
    EXPECT_EQ(gl_renderer_select_texture_bank(9330), 1);
    EXPECT_NE(s_bank_tex[9330], 0u);
    // The texture holds the words unchanged.
    GLint w = 0, h = 0;
    p_glBindTexture(GL_TEXTURE_2D, s_bank_tex[9330]);
    gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
    EXPECT_EQ(gl_renderer_select_texture_bank(0), 1);
}

TEST_F(Banks, TheShutdownDeletesEveryBankTexture) {
    start(1);
    if (HasFatalFailure()) return;
    auto is_texture = reinterpret_cast<GLboolean (*)(GLuint)>(SDL_GL_GetProcAddress("glIsTexture"));
    ASSERT_NE(is_texture, nullptr);
    std::vector<uint32_t> names;
    for (uint32_t bank : {9340u, 9341u, 9342u}) {
        const std::vector<uint16_t> words = bank_words(8, 8, bank);
        ASSERT_EQ(psx_mod_define_texture_bank(bank, 8, 8, words.data()), 1);
        ASSERT_EQ(gl_renderer_select_texture_bank(bank), 1);
        names.push_back(s_bank_tex[bank]);
        EXPECT_TRUE(is_texture(names.back()));
    }
    banks_release();
    for (uint32_t t : names) EXPECT_FALSE(is_texture(t)) << t;
    ASSERT_EQ(gl_renderer_select_texture_bank(9341), 1);
    gl_renderer_shutdown();
    for (uint32_t t : s_bank_tex) ASSERT_EQ(t, 0u);
    EXPECT_EQ(s_selected_bank_tex, 0u);
}

}  // namespace
