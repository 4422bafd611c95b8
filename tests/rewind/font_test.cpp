// The overlays' font and image contract: glyph rows, the fallback, the
// short character set of the strip and the menu, drawing with clipping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "state/overlay_font.h"

TEST(OverlayFont, GlyphsAndTheFallback) {
    const uint8_t a[8] = {0x0C, 0x1E, 0x33, 0x33, 0x3F, 0x33, 0x33, 0x00};
    EXPECT_EQ(std::memcmp(overlay_font_glyph('A'), a, 8), 0);
    const uint8_t *question = overlay_font_glyph('?');
    for (int c : {31, 127, 0, 255, -1, 1000}) EXPECT_EQ(overlay_font_glyph(c), question) << c;
    for (int c = 32; c <= 126; ++c) {
        if (c != '?') {
            EXPECT_NE(overlay_font_glyph(c), question) << c;
        }
    }
    const uint8_t space[8] = {};
    EXPECT_EQ(std::memcmp(overlay_font_glyph(' '), space, 8), 0);

    const struct {
        int c, drawn;
    } short_set[] = {{'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {' ', ' '}, {'Z', 'Z'}, {'[', '?'},
                     {'{', '?'}, {'~', '?'}, {'`', '?'}, {31, '?'},  {'0', '0'}};
    for (const auto &s : short_set) EXPECT_EQ(overlay_font_short_char(s.c), s.drawn) << s.c;
}

// "Aa{" drawn at (2, 1) into 32 x 10: each set glyph bit one pixel, bit 0
// leftmost; in the short set 'a' is drawn as 'A' and '{' as '?'; a glyph
// past the edge is clipped.
TEST(OverlayFont, DrawingTextIntoAnImage) {
    const int w = 28, h = 10;
    for (int short_set : {0, 1}) {
        std::vector<uint32_t> img(size_t(w * h), 0u);
        overlay_font_draw(img.data(), w, h, 2, 1, "Aa{", 0xFF123456u, short_set);
        const char drawn[3] = {'A', short_set ? 'A' : 'a', short_set ? '?' : '{'};
        for (int i = 0; i < 3; ++i) {
            const uint8_t *g = overlay_font_glyph(drawn[i]);
            for (int row = 0; row < 8; ++row)
                for (int col = 0; col < 8; ++col) {
                    const int x = 2 + 8 * i + col, y = 1 + row;
                    if (x >= w) continue;
                    EXPECT_EQ(img[size_t(y * w + x)], ((g[row] >> col) & 1u) ? 0xFF123456u : 0u)
                        << short_set << " char " << i << " at " << x << "," << y;
                }
        }
        for (int x = 0; x < w; ++x) EXPECT_EQ(img[size_t(9 * w + x)], 0u);  // nothing below the glyphs
    }
    overlay_font_draw(nullptr, w, h, 0, 0, "A", 1, 0);
    std::vector<uint32_t> img(4, 0u);
    overlay_font_draw(img.data(), 2, 2, -6, -6, "A", 1, 0);  // entirely off the image
    overlay_font_draw(img.data(), 2, 2, 0, 0, nullptr, 1, 0);
    EXPECT_EQ(overlay_font_text_width("REWIND"), 48);
    EXPECT_EQ(overlay_font_text_width(nullptr), 0);
}

TEST(OverlayImage, NothingToShow) {
    const uint32_t marker = 0;
    const uint32_t *pixels = &marker;
    int width = 5, height = 6;
    EXPECT_EQ(overlay_image_none(&pixels, &width, &height), 0);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(overlay_image_none(nullptr, &width, nullptr), 0);
    EXPECT_EQ(overlay_image_none(nullptr, nullptr, nullptr), 0);
}
