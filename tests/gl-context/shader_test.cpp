// What each program computes, drawn on llvmpipe into the 1x VRAM target
// (or a small target of its own) and read back: the pack formula, texel
// fetches through the CLUT, the texture window and the sampling limits,
// wrapping and small textures, transparency with both filters, bilinear
// edges, the two semi-transparency passes, modulation, the dual-source
// factor, the exact-fetch blit, stencil marking and the present stage.
#include <cmath>
#include <set>

#include "shader_world.h"

namespace {

using namespace gl_test;

// Runs the renderer's shader programs on small inputs with known answers and compares the pixels
// read back. For the textured program a test writes words through at(), sends them with
// upload_vram, resets the target with clear_target, draws a sprite and reads the result through
// pack. The upload has to come before the draw, and the clear before each draw whose discarded
// pixels matter, because a discard shows only as the clear colour left in place. The blit,
// stencil, present and frame-blending tests set up their GL state themselves and read bytes from
// whichever framebuffer is bound.
class GlShaders : public ShaderWorld {};

// k must lie in 0..31, or it spills into the next channel. Bit 15 stays clear: grey(20) is 0x5294.
uint16_t grey(int k) { return uint16_t(k | k << 5 | k << 10); }

TEST_F(GlShaders, PackRoundsEachChannelToFiveBitsAndTakesTheMaskFromAlpha) {
    // Floating-point texels, so that an alpha of exactly 0.5 exists.
    const float texels[] = {1.0f, 0.5f, 0.0f, 0.6f,  0.0f, 0.0f, 0.0f, 0.5f,
                            0.2f, 0.4f, 0.8f, 0.49f, 0.0f, 0.0f, 4.0f / 255, 1.0f};
    const GLuint src = new_texture();
    p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 4, 1, 0, GL_RGBA, GL_FLOAT, texels);
    const std::vector<uint16_t> w = pack(0, 0, 4, 1, src);
    // Green 0.5 is 127.5 of 255, which rounds up to 128, and 128 >> 3 is 16. Truncating to 127
    // would give 15 and the word 0x81FF.
    EXPECT_EQ(w[0], 0x821F) << std::hex << w[0];
    EXPECT_EQ(w[1], 0x8000) << "alpha exactly 0.5 sets bit 15";
    // 0.2, 0.4 and 0.8 are 51, 102 and 204 of 255, and shifting right by 3 gives 6, 12 and 25. An
    // alpha of 0.49 leaves bit 15 clear.
    EXPECT_EQ(w[2], 6 | 12 << 5 | 25 << 10) << std::hex << w[2];
    EXPECT_EQ(w[3], 0x8000) << "4.5 >> 3 is 0";
}

// One texel read by a 1x1 sprite at (0, 0), raw, packed.
struct Fetch {
    const char *name;
    std::vector<std::array<int, 3>> words;  // x, y, word
    // 0 reads four-bit indices, 1 eight-bit indices and 2 the 15-bit words directly, without the
    // CLUT.
    int depth;
    float tpage_x, tpage_y, clut_x, clut_y;
    float u, v;
    // Mask x, mask y, offset x, offset y, in units of 8 texels.
    std::array<int, 4> twin;
    // Lowest u and v, then highest u and v, both ends included.
    std::array<float, 4> limits;
    int filter;
    uint16_t expect;
};

TEST_F(GlShaders, FetchesThroughThePageTheClutTheWindowAndTheLimits) {
    const std::array<int, 4> no_window{0, 0, 0, 0};
    const std::array<float, 4> all{0, 0, 255, 255};
    // In the first case u 7 at four texels per word falls in word 64 + 7 / 4 = 65, nibble 3. That
    // nibble of 0xA123 is 0xA, so the colour comes from CLUT column 64 + 10. In the "mask y" case
    // 0x1E masks bits 4 to 7 of v, so 0x32 becomes 0x02, and the offset 2 * 8 = 0x10 makes it row
    // 0x12. Wrapped positions follow the VRAM size: 960 + 100 - 1024 = 36 and 500 + 20 - 512 = 8.
    const Fetch cases[] = {
        {"4-bit u 7: bits 12-15 of page x + 1", {{65, 0, 0xA123}, {64 + 10, 480, 0x1234}}, 0, 64, 0, 64, 480,
         7, 0, no_window, all, 0, 0x1234},
        {"4-bit u 4: bits 0-3 of page x + 1", {{65, 0, 0xA123}, {64 + 3, 480, 0x0BCD}}, 0, 64, 0, 64, 480, 4, 0,
         no_window, all, 0, 0x0BCD},
        {"4-bit u 6, v 9: bits 8-11, row 9", {{65, 9, 0xA123}, {64 + 1, 480, 0x0ACE}}, 0, 64, 0, 64, 480, 6, 9,
         no_window, all, 0, 0x0ACE},
        {"8-bit u 5: the high byte of page x + 2", {{130, 0, 0x7B05}, {0x7B, 490, 0x2345}}, 1, 128, 0, 0, 490, 5,
         0, no_window, all, 0, 0x2345},
        {"8-bit u 4: the low byte", {{130, 0, 0x7B05}, {0x05, 490, 0x3456}}, 1, 128, 0, 0, 490, 4, 0, no_window,
         all, 0, 0x3456},
        {"15-bit u 9 v 3", {{64 + 9, 3, 0x4567}}, 2, 64, 0, 0, 0, 9, 3, no_window, all, 0, 0x4567},
        {"15-bit bit 15 stays", {{64 + 9, 3, 0xC567}}, 2, 64, 0, 0, 0, 9, 3, no_window, all, 0, 0xC567},
        {"columns past 1023 wrap", {{36, 0, 0x5678}}, 2, 960, 0, 0, 0, 100, 0, no_window, all, 0, 0x5678},
        {"rows past 511 wrap", {{2, 8, 0x6789}}, 2, 0, 500, 0, 0, 2, 20, no_window, all, 0, 0x6789},
        {"the CLUT wraps too", {{64, 0, 0x0003}, {1, 0, 0x0EEE}}, 0, 64, 0, 1022, 0, 0, 0, no_window, all, 0,
         0x0EEE},
        {"u wraps at 256", {{64 + 2, 0, 0x1111}}, 2, 64, 0, 0, 0, 258, 0, no_window, all, 0, 0x1111},
        {"window: mask x 0x1F, offset 5 reads (u & 7) | 0x28", {{64 + 0x2B, 0, 0x2222}}, 2, 64, 0, 0, 0, 3, 0,
         {0x1F, 0, 5, 0}, {0, 0, 1, 1}, 0, 0x2222},
        {"window: mask y", {{64 + 3, 0x10 | 2, 0x3333}}, 2, 64, 0, 0, 0, 3, 0x32, {0, 0x1E, 0, 0x02}, all, 0,
         0x3333},
        {"limits clamp below", {{64 + 10, 4, 0x4444}}, 2, 64, 0, 0, 0, 2, 1, no_window, {10, 4, 20, 30}, 0,
         0x4444},
        {"limits clamp above", {{64 + 20, 30, 0x5555}}, 2, 64, 0, 0, 0, 200, 100, no_window, {10, 4, 20, 30}, 0,
         0x5555},
        {"0x0000 is transparent", {}, 2, 64, 0, 0, 0, 9, 3, no_window, all, 0, kUntouched},
        {"0x0000 through the CLUT is transparent", {{65, 0, 0x000F}}, 0, 64, 0, 64, 480, 4, 0, no_window, all, 0,
         kUntouched},
        {"bilinear: a nearest texel of 0 discards", {{64 + 10, 3, 0x7FFF}}, 2, 64, 0, 0, 0, 9, 3, no_window, all,
         1, kUntouched},
        {"bilinear: a lone texel at 1x", {{64 + 9, 3, 0x1234}}, 2, 64, 0, 0, 0, 9, 3, no_window, all, 1, 0x1234},
    };
    for (const Fetch &c : cases) {
        SCOPED_TRACE(c.name);
        // The vram array outlives a case, so words from the previous one would otherwise turn
        // texels meant to be transparent into visible ones.
        std::fill(vram.begin(), vram.end(), 0);
        for (const auto &[x, y, word] : c.words) at(x, y) = uint16_t(word);
        upload_vram();
        clear_target();
        Sprite s;
        s.depth = c.depth;
        s.tpage_x = c.tpage_x;
        s.tpage_y = c.tpage_y;
        s.clut_x = c.clut_x;
        s.clut_y = c.clut_y;
        s.u = c.u;
        s.v = c.v;
        s.limits = c.limits;
        TexUniforms u;
        u.twin = c.twin;
        u.filter = c.filter;
        draw(sprite_vertices(s), u);
        // The second pack call runs when the check fails, to print the word. It redraws from the
        // unchanged target and gives the same value.
        EXPECT_EQ(pack(0, 0, 1, 1)[0], c.expect) << std::hex << pack(0, 0, 1, 1)[0];
    }
}

// A 256-texel row of a 15-bit page (0x100 + column) drawn 1:1: the window
// formula holds for every u whatever the limits; without a window the
// limits clamp.
TEST_F(GlShaders, TheWindowFormulaForEveryUAndTheLimitsWithoutIt) {
    // The word names its column, so a wrong result shows which texel was read. The added 0x100
    // keeps column 0 from being 0x0000, which would be discarded as transparent.
    for (int x = 0; x < 256; ++x) at(x, 0) = uint16_t(0x100 + x);
    upload_vram();
    Sprite s;
    s.w = 256;
    s.uw = 256;
    TexUniforms window;
    // Mask 0x1F replaces the upper five bits of u with offset 5 * 8 = 0x28, so u 200 reads column
    // (200 & 7) | 0x28 = 0x28.
    window.twin = {0x1F, 0, 0x05, 0};
    // These limits exclude columns 0x28 to 0x2F, which the window selects, so clamping to them
    // would change the result.
    s.limits = {0, 0, 3, 3};
    clear_target();
    draw(sprite_vertices(s), window);
    const std::vector<uint16_t> a = pack(0, 0, 256, 1);
    for (int k = 0; k < 256; ++k) ASSERT_EQ(a[k], 0x100 + ((k & 7) | 0x28)) << k;
    // Without a window, u 5 reads column 10 and u 200 reads column 20.
    s.limits = {10, 0, 20, 0};
    clear_target();
    draw(sprite_vertices(s));
    const std::vector<uint16_t> b = pack(0, 0, 256, 1);
    for (int k = 0; k < 256; ++k) ASSERT_EQ(b[k], 0x100 + std::clamp(k, 10, 20)) << k;
}

TEST_F(GlShaders, ATextureSmallerThanThePositionReadsZero) {
    std::vector<uint16_t> small(64 * 64, 0);
    small[10 * 64 + 10] = 0x1357;
    small[10 * 64 + 63] = 0x2468;
    const GLuint tex = new_texture();
    p_glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    p_glTexImage2D(GL_TEXTURE_2D, 0, GL_R16UI, 64, 64, 0, GL_RED_INTEGER, GL_UNSIGNED_SHORT, small.data());
    p_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    TexUniforms u;
    // The small texture serves as both VRAM and palette for this draw.
    u.vram = tex;
    clear_target();
    Sprite s;
    s.w = 100;
    s.uw = 100;
    s.v = 10;
    draw(sprite_vertices(s), u);
    const std::vector<uint16_t> row = pack(0, 0, 100, 1);
    for (int k = 0; k < 100; ++k) {
        // Columns 64 to 99 lie outside the texture and must come back as transparent. Wrapping
        // would repeat 0x1357 at column 74, and clamping to the edge would repeat 0x2468 from
        // column 64 on.
        const uint16_t want = k == 10 ? 0x1357 : k == 63 ? 0x2468 : kUntouched;
        ASSERT_EQ(row[k], want) << k;
    }
}

// An 8x8 texture whose inner 4x4 is one colour and whose border is 0,
// magnified four times with bilinear filtering: every drawn pixel has the
// colour exactly (the zero neighbours carry no weight), and exactly the
// pixels whose nearest texel is 0 are discarded.
TEST_F(GlShaders, ZeroNeighboursDoNotDarkenABilinearEdge) {
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x) at(x, y) = 0x5EF7;
    upload_vram();
    clear_target();
    Sprite s;
    s.w = s.h = 32;
    // 8 texels across 32 pixels make 4 pixels per texel.
    s.uw = s.vh = 8;
    TexUniforms u;
    u.filter = 1;
    draw(sprite_vertices(s), u);
    const std::vector<uint16_t> out = pack(0, 0, 32, 32);
    int drawn = 0, edge = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Works out on the CPU which texel is nearest to pixel p. The offset s_shift_hr comes
            // from the renderer itself, so the expected border follows its value.
            auto nearest = [](int p) {
                const float uv = (float(p) + 1.0f / 64) * 8.0f / 32.0f + s_shift_hr;
                return int(std::floor(uv));
            };
            const int iu = nearest(x), iv = nearest(y);
            const bool inside = iu >= 2 && iu < 6 && iv >= 2 && iv < 6;
            const uint16_t w = out[size_t(y) * 32 + size_t(x)];
            ASSERT_EQ(w, inside ? 0x5EF7 : kUntouched) << x << "," << y;
            drawn += inside;
            edge += inside && (iu == 2 || iu == 5 || iv == 2 || iv == 5);
        }
    }
    // Four texels at 4 pixels each give 16 pixels in both directions.
    EXPECT_EQ(drawn, 16 * 16);
    // Makes sure that pixels next to the zero border were among those compared. Without them the
    // loop would show nothing about the weight of zero neighbours.
    EXPECT_GT(edge, 0);

    // Two colours side by side do blend.
    std::fill(vram.begin(), vram.end(), 0);
    // Pure red beside pure blue: a pixel holding both channels can only come from mixing the two.
    at(2, 0) = 0x001F;
    at(3, 0) = 0x7C00;
    upload_vram();
    clear_target();
    s.w = 32;
    s.h = 1;
    s.uw = 8;
    // A zero span keeps v at 0 across the single row drawn.
    s.vh = 0;
    draw(sprite_vertices(s), u);
    const std::vector<uint16_t> row = pack(0, 0, 32, 1);
    int mixed = 0;
    // The untouched colour has to be excluded first, because magenta itself has both red and blue.
    for (uint16_t w : row) mixed += w != kUntouched && (w & 0x1F) && (w >> 10 & 0x1F);
    EXPECT_GT(mixed, 0);
}

// Words with bit 15, words without and transparent ones: pass 1 draws only
// the first kind's complement, pass 2 only the first kind; together each
// non-transparent texel exactly once.
TEST_F(GlShaders, TheTwoSemiPassesCoverEachTexelOnce) {
    // Non-transparent words carry their column in the low bits, so the checks below also catch a
    // texel taken from the wrong place. None of them can equal kUntouched, since the largest is
    // below 0x8100.
    for (int x = 0; x < 256; ++x) {
        const int kind = x % 3;
        at(x, 0) = kind == 0 ? 0 : kind == 1 ? uint16_t(0x8000 | x) : uint16_t(x);
    }
    upload_vram();
    Sprite s;
    s.w = 256;
    s.uw = 256;
    // The sprite is drawn 1:1, where bilinear filtering must return the texel itself, so both
    // filters share the same expectations.
    for (int filter : {0, 1}) {
        SCOPED_TRACE(filter ? "bilinear" : "nearest");
        std::vector<uint16_t> passes[2];
        for (int pass : {1, 2}) {
            // The passes are read back separately. Without this clear, pixels from pass 1 would
            // still be there when pass 2 is read.
            clear_target();
            TexUniforms u;
            u.semipass = pass;
            u.filter = filter;
            draw(sprite_vertices(s), u);
            passes[pass - 1] = pack(0, 0, 256, 1);
        }
        for (int x = 0; x < 256; ++x) {
            const bool one = passes[0][x] != kUntouched, two = passes[1][x] != kUntouched;
            const int kind = x % 3;
            EXPECT_FALSE(one && two) << x;
            EXPECT_EQ(one || two, kind != 0) << x;
            // Ties pass 2 to the words with bit 15. With the two checks above, that leaves the
            // words without it to pass 1.
            EXPECT_EQ(two, kind == 1) << x;
            if (one) {
                EXPECT_EQ(passes[0][x], x) << x;
            }
            if (two) {
                EXPECT_EQ(passes[1][x], 0x8000 | x) << x;
            }
        }
    }
}

TEST_F(GlShaders, AVertexColourOfAHalfKeepsTexelsAndOneDoublesThem) {
    // Column 0 stays 0x0000 and is expected to be discarded, so the greys begin at 1.
    for (int k = 1; k < 32; ++k) at(k, 0) = grey(k);
    at(32, 0) = uint16_t(3 | 17 << 5 | 30 << 10);
    upload_vram();
    Sprite s;
    s.w = 33;
    s.uw = 33;
    // The sprite default is raw, which would leave the vertex colour out of the result.
    s.raw = 0;
    for (float colour : {0.5f, 1.0f}) {
        SCOPED_TRACE(colour);
        s.colour = colour;
        clear_target();
        draw(sprite_vertices(s));
        const std::vector<uint16_t> w = pack(0, 0, 33, 1);
        EXPECT_EQ(w[0], kUntouched);
        for (int k = 1; k < 32; ++k) {
            // The factor is twice the vertex colour, held at 31: at colour 1.0 a level of 12
            // becomes 24, while 20 would be 40 and becomes 31.
            const int c = colour == 0.5f ? k : std::min(2 * k, 31);
            EXPECT_EQ(w[k], grey(c)) << k;
        }
        // The channels saturate independently: 3 doubles to 6, while 17 and 30 both stop at 31.
        const uint16_t mixed =
            colour == 0.5f ? uint16_t(3 | 17 << 5 | 30 << 10) : uint16_t(6 | 31 << 5 | 31 << 10);
        EXPECT_EQ(w[32], mixed);
    }
}

// Blending source x 1 + destination x the second output's alpha over a
// destination of 102/255 grey: average for code 1, quarter added for code
// 4, added for code 2; texels without bit 15 are not blended.
TEST_F(GlShaders, TheDualSourceFactorAndColour) {
    // Two texels of the same grey that differ in bit 15 alone, so any difference between the two
    // pixels comes from that bit.
    at(0, 0) = uint16_t(0x8000 | grey(20));
    at(1, 0) = grey(20);
    upload_vram();
    struct Row {
        int semi;
        double source, destination;  // factors of each texel with bit 15
    };
    const Row rows[] = {{1, 0.5, 0.5}, {4, 0.25, 1.0}, {2, 1.0, 1.0}};
    // Both as fractions of full intensity: about 0.645 for the texel and 0.4 for the destination.
    const double c = 20.0 / 31.0, d = 102.0 / 255.0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.semi);
        // The destination alpha starts at 0, so the 255 expected in the first pixel must have been
        // written by the draw.
        clear_target(float(d), float(d), float(d), 0.0f);
        p_glEnable(GL_BLEND);
        // The destination colour is scaled by the alpha of the shader's second output, which lets
        // the factor differ per texel within one draw. Alpha uses ONE and ZERO, so the mask bit
        // replaces the old value and is not blended.
        p_glBlendFuncSeparate(GL_ONE, GL_SRC1_ALPHA, GL_ONE, GL_ZERO);
        p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        Sprite s;
        s.w = 2;
        s.uw = 2;
        // The blend code travels in the vertices; the semimode uniform stays at 4 for the three
        // rows.
        s.semi = row.semi;
        TexUniforms u;
        u.semimode = 4;
        draw(sprite_vertices(s), u);
        p_glDisable(GL_BLEND);
        p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
        const std::vector<uint8_t> px = read_rgba(0, 0, 2, 1);
        // Code 1 gives 0.323 + 0.2 = 0.523, about 133 of 255. Code 4 gives 0.161 + 0.4 = 0.561,
        // about 143. Code 2 sums to 1.045 and saturates at 255.
        const double blended = std::min(1.0, c * row.source + d * row.destination) * 255.0;
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_NEAR(px[size_t(ch)], blended, 1.0) << ch;
            EXPECT_NEAR(px[4 + size_t(ch)], c * 255.0, 1.0) << "no bit 15: the texel as it is";
        }
        EXPECT_EQ(px[3], 255) << "the semi bit is the mask bit";
        EXPECT_EQ(px[7], 0);
    }
}

// The blit reads texel (p / u_src_div + u_src_off) exactly; the pass
// filter and the mask-set flag act on alpha.
TEST_F(GlShaders, TheBlitFetchesExactlyWithItsDivisorAndOffset) {
    // Red and green hold a texel's own column and row times 16, so a result tells which texel was
    // fetched. Alpha alternates between 0 and 255 like a chessboard, which gives the pass filter
    // both kinds to sort.
    std::vector<uint8_t> bytes;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            bytes.insert(bytes.end(), {uint8_t(x * 16), uint8_t(y * 16), 7, uint8_t((x + y) & 1 ? 255 : 0)});
    const GLuint src = rgba_texture(16, 16, bytes);
    // Two triangles covering 16x16 pixels, as x, y pairs.
    const float quad[] = {0, 0, 16, 0, 0, 16, 16, 0, 16, 16, 0, 16};
    struct Row {
        int pass, maskset;
    };
    // Pass 0 copies both kinds of texel, pass 1 those without the mask bit and pass 2 those with
    // it.
    for (const Row &row : {Row{0, 0}, Row{1, 0}, Row{2, 1}}) {
        SCOPED_TRACE(row.pass * 10 + row.maskset);
        // Also leaves the VRAM target bound, and the blit and the read-back below rely on that.
        clear_target();
        p_glViewport(0, 0, 1024, 512);
        p_glUseProgram(s_blit_prog);
        p_glActiveTexture(GL_TEXTURE0);
        p_glBindTexture(GL_TEXTURE_2D, src);
        p_glUniform1i(s_uBlitSrc, 0);
        p_glUniform1i(s_uBlitPass, row.pass);
        p_glUniform1i(s_uBlitMaskSet, row.maskset);
        p_glUniform1i(s_uBlitDiv, 2);
        p_glUniform2i(s_uBlitOff, 3, 1);
        p_glBindVertexArray(s_blit_vao);
        p_glBindBuffer(GL_ARRAY_BUFFER, s_blit_vbo);
        p_glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
        p_glDrawArrays(GL_TRIANGLES, 0, 6);
        p_glBindVertexArray(0);
        p_glUseProgram(0);
        // One column and one row more than the quad covers, to show that the blit stops at its
        // edge.
        const std::vector<uint8_t> px = read_rgba(0, 0, 17, 17);
        for (int y = 0; y < 17; ++y) {
            for (int x = 0; x < 17; ++x) {
                const uint8_t *p = &px[(size_t(y) * 17 + size_t(x)) * 4];
                // Pixel (5, 9) reads texel (5 / 2 + 3, 9 / 2 + 1) = (5, 5). The largest position,
                // (10, 8), is still inside the source.
                const int tx = x / 2 + 3, ty = y / 2 + 1;
                const bool bit15 = (tx + ty) & 1;
                const bool drawn = x < 16 && y < 16 && !(row.pass == 1 && bit15) && !(row.pass == 2 && !bit15);
                if (!drawn) {
                    // Red 255 identifies the clear colour, since the blit writes at most 10 * 16 =
                    // 160.
                    ASSERT_EQ(p[0], 255) << x << "," << y;
                    ASSERT_EQ(p[1], 0) << x << "," << y;
                    continue;
                }
                ASSERT_EQ(p[0], tx * 16) << x << "," << y;
                ASSERT_EQ(p[1], ty * 16) << x << "," << y;
                ASSERT_EQ(p[2], 7);
                ASSERT_EQ(p[3], bit15 || row.maskset ? 255 : 0) << x << "," << y;
            }
        }
    }
}

// Alpha 128/255 marks, 127/255 and 0 do not; the source is read at the
// fragment position less u_off.
TEST_F(GlShaders, TheStencilProgramMarksExactlyTheMaskPixels) {
    std::vector<uint8_t> bytes;
    // 128 and 127 are the byte values on either side of one half, so the threshold is tested as
    // closely as 8 bits allow.
    auto alpha = [](int x, int y) { return (x + y) % 3 == 0 ? 128 : (x + y) % 3 == 1 ? 127 : 0; };
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) bytes.insert(bytes.end(), {9, 9, 9, uint8_t(alpha(x, y))});
    const GLuint src = rgba_texture(16, 16, bytes);
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    p_glDisable(GL_SCISSOR_TEST);
    // glClear honours the stencil write mask, so the mask must be open for the buffer to be reset
    // completely.
    p_glStencilMask(0xFF);
    p_glClearStencil(0);
    p_glClear(GL_STENCIL_BUFFER_BIT);
    p_glViewport(0, 0, 1024, 512);
    p_glEnable(GL_SCISSOR_TEST);
    // The three vertices drawn below have no vertex data and are not limited to the source's area,
    // so the scissor confines the marks to its 16x16 pixels.
    p_glScissor(100, 50, 16, 16);
    p_glEnable(GL_STENCIL_TEST);
    gl.StencilFunc(GL_ALWAYS, 1, 0xFF);
    // A fragment that survives writes the reference 1; a discarded one leaves the cleared 0.
    gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    // Colour writes are off while marking, so the draw changes the stencil buffer alone. They are
    // switched on again after it.
    gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    p_glUseProgram(s_stencil_prog);
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, src);
    p_glUniform1i(s_uStencilSrc, 0);
    // The same origin as the scissor, so the fragment at (100, 50) reads texel (0, 0).
    p_glUniform2i(s_uStencilOff, 100, 50);
    p_glBindVertexArray(s_empty_vao);
    p_glDrawArrays(GL_TRIANGLES, 0, 3);
    p_glBindVertexArray(0);
    p_glUseProgram(0);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    p_glDisable(GL_STENCIL_TEST);
    p_glDisable(GL_SCISSOR_TEST);
    std::vector<uint8_t> stencil(18 * 18);
    // Rows are 18 bytes long. The default alignment of 4 would pad them to 20, which would shift
    // the rows and run past the end of the vector.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    p_glReadPixels(99, 49, 18, 18, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 18; ++x) {
            // The read-back starts one pixel before the marked square, so index 0 is position -1
            // and belongs to a border that must stay 0.
            const int sx = x - 1, sy = y - 1;
            const bool inside = sx >= 0 && sx < 16 && sy >= 0 && sy < 16;
            ASSERT_EQ(stencil[size_t(y) * 18 + size_t(x)], inside && alpha(sx, sy) == 128 ? 1 : 0)
                << sx << "," << sy;
        }
    }
}

// The present program into a 16x16 target: the rectangle's first row at
// the top; scanlines at a magnification of at most 1 and a gamma of 1 leave
// the picture as it is, a magnification of 2 or another gamma do not.
TEST_F(GlShaders, ThePresentStageLeavesAnUnmagnifiedPictureAlone) {
    std::vector<uint8_t> bytes;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            bytes.insert(bytes.end(), {uint8_t(x * 15), uint8_t(y * 15), uint8_t(100 + x + y), 255});
    const GLuint src = rgba_texture(16, 16, bytes);
    const GLuint target = new_texture();
    p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLuint fbo = 0;
    ASSERT_EQ(make_fbo(&fbo, target, 0), 1);
    struct Row {
        int sharp;
        float scanline_scale, gamma;
        bool unchanged;
    };
    // The third row asks for sharpening at a scale of 1, which must not alter the picture either.
    const Row rows[] = {{0, 1.0f, 1.0f, true},  {0, 0.5f, 1.0f, true}, {3, 1.0f, 1.0f, true},
                        {0, 2.0f, 1.0f, false}, {0, 1.0f, 2.2f, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.sharp) + " " + std::to_string(row.scanline_scale) + " " +
                     std::to_string(row.gamma));
        p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        p_glViewport(0, 0, 16, 16);
        p_glUseProgram(s_present_prog);
        p_glActiveTexture(GL_TEXTURE0);
        p_glBindTexture(GL_TEXTURE_2D, src);
        p_glUniform1i(s_present_uTex, 0);
        present_set_uv(0, 0, 1, 1, 0, 0);
        p_glUniform2f(s_present_uTexSize, 16, 16);
        p_glUniform2f(s_present_uSharpScale, 1, 1);
        p_glUniform1i(s_present_uSharp, row.sharp);
        p_glUniform1f(s_present_uGamma, row.gamma);
        // Scanlines are on at strength 0.8 in these rows, so an unchanged picture shows that the
        // scale suppresses them, not the switch.
        p_glUniform1i(s_present_uScanline, 1);
        p_glUniform1f(s_present_uScanlineStrength, 0.8f);
        p_glUniform1f(s_present_uScanlineLines, 8);
        p_glUniform1f(s_present_uScanlineScale, row.scanline_scale);
        p_glBindVertexArray(s_present_vao);
        p_glDrawArrays(GL_TRIANGLES, 0, 3);
        p_glBindVertexArray(0);
        p_glUseProgram(0);
        const std::vector<uint8_t> px = read_rgba(0, 0, 16, 16);
        int differing = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // Read-back row y is the target's y-th row from the bottom.
                const uint8_t *got = &px[(size_t(y) * 16 + size_t(x)) * 4];
                // The source's first row appears at the top of the target while GL reads from the
                // bottom, so read-back row 0 is compared with source row 15.
                const uint8_t *want = &bytes[(size_t(15 - y) * 16 + size_t(x)) * 4];
                bool same = true;
                // One step of tolerance per channel absorbs rounding in the shader and in the
                // 8-bit target.
                for (int ch = 0; ch < 4; ++ch) same = same && std::abs(int(got[ch]) - int(want[ch])) <= 1;
                differing += !same;
            }
        }
        // 16 pixels are one row of the 256, so the effect has to reach beyond a single row to
        // count.
        if (row.unchanged)
            EXPECT_EQ(differing, 0);
        else
            EXPECT_GT(differing, 16);
    }
}

// Frame blending: mode 0 mixes at u_alpha; mode 1 snaps pixels that changed
// strongly to the nearer frame.
TEST_F(GlShaders, FrameBlendingMixesOrSnaps) {
    // The previous frame is black. The current one changes strongly in its left column (200) and
    // slightly in its right (10), so one draw covers both cases.
    const std::vector<uint8_t> prev(4 * 4, 0), curr = {200, 200, 200, 255, 10, 10, 10, 255,
                                                        200, 200, 200, 255, 10, 10, 10, 255};
    std::vector<uint8_t> prev_bytes = prev;
    // Both frames are opaque, which leaves colour as their one difference.
    for (int i = 3; i < 16; i += 4) prev_bytes[size_t(i)] = 255;
    const GLuint a = rgba_texture(2, 2, prev_bytes), b = rgba_texture(2, 2, curr);
    const GLuint target = new_texture();
    p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLuint fbo = 0;
    ASSERT_EQ(make_fbo(&fbo, target, 0), 1);
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        p_glViewport(0, 0, 2, 2);
        p_glUseProgram(s_interp_prog);
        p_glActiveTexture(GL_TEXTURE0);
        p_glBindTexture(GL_TEXTURE_2D, a);
        p_glActiveTexture(GL_TEXTURE1);
        p_glBindTexture(GL_TEXTURE_2D, b);
        // Leaves unit 0 active again, as the other draws expect to bind their texture there.
        p_glActiveTexture(GL_TEXTURE0);
        p_glUniform1i(s_interp_uPrev, 0);
        p_glUniform1i(s_interp_uCurr, 1);
        p_glUniform1f(s_interp_uAlpha, 0.25f);
        p_glUniform1i(s_interp_uBlendMode, mode);
        p_glUniform4f(s_interp_uUvRect, 0, 0, 1, 1);
        // A gamma of 1, with scanlines off below, keeps the result down to the mixing alone.
        p_glUniform1f(s_interp_uGamma, 1);
        p_glUniform1i(s_interp_uScanline, 0);
        p_glBindVertexArray(s_present_vao);
        p_glDrawArrays(GL_TRIANGLES, 0, 3);
        p_glBindVertexArray(0);
        p_glUseProgram(0);
        const std::vector<uint8_t> px = read_rgba(0, 0, 2, 2);
        // Texture row 0 is at the top: read-back row 1.
        const int strong = px[(1 * 2 + 0) * 4], slight = px[(1 * 2 + 1) * 4];
        // 10 * 0.25 = 2.5 in both modes: the change is 10 / 255, about 0.04, too small to snap.
        EXPECT_NEAR(slight, 2.5, 1.0) << "a change below 0.08 blends";
        // Mode 0 gives 200 * 0.25 = 50. In mode 1 the change of about 0.78 snaps, and at 0.25 the
        // nearer frame is the previous one, which is black.
        EXPECT_NEAR(strong, mode == 0 ? 50.0 : 0.0, 1.0);
    }
}

}  // namespace
