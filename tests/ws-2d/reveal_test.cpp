// Margin reveals on the wide surface of a native-wide frame (O = 53), for
// packets in guest RAM that the command taggers named: a mask strip at a
// picture edge continued to the surface's edge, a textured rectangle that
// clears both margins of its rows, a repeating textured rectangle repeated
// into both margins. Untagged packets, or packets whose words changed,
// draw only themselves.
#include <utility>
#include <vector>

#include "gpu/gpu_sw_renderer.h"
#include "ws_2d_fixture.h"

namespace {

using ws_2d_test::put;
using ws_test::gp0;
using ws_test::xy;

constexpr uint32_t kPacket = 0x80070000u;

class Reveal : public ws_2d_test::Ws2dTest {
protected:
    void SetUp() override {
        Ws2dTest::SetUp();
        native_wide();
        ASSERT_NE(g_wide_cur, nullptr);
        ASSERT_EQ(g_wide_w, 426);
    }
    // The packet in RAM (header and command) and its command sent to GP0
    // from there, as a linked-list DMA sends it.
    static void place(const std::vector<uint32_t> &words) {
        put(kPacket, uint32_t(words.size()) << 24 | 0xFFFFFF);
        for (size_t i = 0; i < words.size(); ++i) put(kPacket + 4 + 4 * uint32_t(i), words[i]);
    }
    static void draw(const std::vector<uint32_t> &words) {
        uint32_t a = kPacket + 4;
        for (uint32_t w : words) {
            gpu_set_gp0_source(a);
            gpu_write_gp0(w);
            a += 4;
        }
    }
    static uint16_t at(int x, int y) { return g_wide_cur[size_t(y) * size_t(g_wide_w) + size_t(x)]; }
    // First and last column of row y holding colour c (-1 when none), and
    // whether they are one run.
    static std::pair<int, int> run(int y, uint16_t c, bool *one = nullptr) {
        int first = -1, last = -1, runs = 0;
        for (int x = 0; x < g_wide_w; ++x) {
            if (at(x, y) != c) continue;
            if (first < 0 || last != x - 1) ++runs;
            if (first < 0) first = x;
            last = x;
        }
        if (one) *one = runs == 1;
        return {first, last};
    }
};

// Full-height strips (240 rows) of red.
const std::vector<uint32_t> kLeftStrip = {0x280000F8u, xy(-10, 0), xy(20, 0), xy(-10, 240), xy(20, 240)};
const std::vector<uint32_t> kRightStrip = {0x280000F8u, xy(300, 0), xy(330, 0), xy(300, 240), xy(330, 240)};

TEST_F(Reveal, AMaskStripIsContinuedToTheSurfacesEdge) {
    place(kLeftStrip);
    draw(kLeftStrip);
    EXPECT_EQ(run(100, 0x001F), std::make_pair(43, 72)) << "untagged: the strip alone, -10 + 53 .. 19 + 53";
    gpu_ws_tag_screen_mask_quad(kPacket);
    draw(kLeftStrip);
    bool one = false;
    EXPECT_EQ(run(100, 0x001F, &one), std::make_pair(0, 72)) << "the margin up to the strip";
    EXPECT_TRUE(one);

    place(kRightStrip);
    gpu_ws_tag_screen_mask_quad(kPacket);
    draw(kRightStrip);
    EXPECT_EQ(run(200, 0x001F).second, 425) << "330 .. 373, on the surface + 53";
    EXPECT_EQ(at(353, 200), 0x001F);
    EXPECT_EQ(at(352, 200), 0) << "x 299";
}

TEST_F(Reveal, AMaskNeedsAFullHeightStripAndItsOwnWords) {
    // A strip 239 rows high, tagged: no margin.
    std::vector<uint32_t> shorter = kLeftStrip;
    shorter[3] = xy(-10, 239);
    shorter[4] = xy(20, 239);
    place(shorter);
    gpu_ws_tag_screen_mask_quad(kPacket);
    draw(shorter);
    EXPECT_EQ(run(100, 0x001F).first, 43);
    // The tagged words changed before they were drawn (another colour).
    place(kLeftStrip);
    gpu_ws_tag_screen_mask_quad(kPacket);
    std::vector<uint32_t> recoloured = kLeftStrip;
    recoloured[0] = 0x2800F800u;  // green
    draw(recoloured);
    EXPECT_EQ(run(100, 0x03E0).first, 43);
    // Only flat quads are tagged.
    const std::vector<uint32_t> shaded = {0x380000F8u, xy(-10, 0), 0xF8, xy(20, 0), 0xF8, xy(-10, 240), 0xF8, xy(20, 240)};
    ws_tags_clear();
    place(shaded);
    gpu_ws_tag_screen_mask_quad(kPacket);
    EXPECT_FALSE(ws_screen_mask_tags[(0x70000u >> 2) & 0xFFF].valid);
}

// A 15-bit texture at (512, 0) whose texel u is u % 31 + 1 in red (never
// the transparent 0), drawn raw.
class TexturedReveal : public Reveal {
protected:
    void SetUp() override {
        Reveal::SetUp();
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 256; ++u) g_vram[size_t(v) * 1024 + 512 + size_t(u)] = uint16_t(u % 31 + 1);
        gp0(0xE1000108u);  // texture page (512, 0), 15-bit
    }
};

// A raw textured rectangle: u, v 0, w x h at (x, y).
std::vector<uint32_t> textured_rect(int x, int y, int w, int h) {
    return {0x65808080u, xy(x, y), 0, xy(w, h)};
}

TEST_F(TexturedReveal, ATaggedRectangleClearsBothMarginsOfItsRows) {
    gr_wide_clear(0, 0, 512, 0x7FFF);
    const std::vector<uint32_t> rect = textured_rect(100, 50, 16, 10);
    place(rect);
    gpu_ws_tag_black_reveal_rect(kPacket);
    draw(rect);
    for (int x : {0, 52, 373, 425}) {
        EXPECT_EQ(at(x, 50), 0) << x;
        EXPECT_EQ(at(x, 59), 0) << x;
        EXPECT_EQ(at(x, 49), 0x7FFF) << x;
        EXPECT_EQ(at(x, 60), 0x7FFF) << x;
    }
    EXPECT_EQ(at(53, 55), 0x7FFF) << "the picture keeps its pixels";
    EXPECT_EQ(at(153, 55), 1) << "the rectangle itself, texel 0";
    // Rows outside the draw area are not cleared.
    gr_wide_clear(0, 0, 512, 0x7FFF);
    draw(textured_rect(100, 235, 16, 10));
    EXPECT_EQ(at(0, 239), 0x7FFF) << "the changed words are another command";
    const std::vector<uint32_t> low = textured_rect(100, 235, 16, 10);
    place(low);
    gpu_ws_tag_black_reveal_rect(kPacket);
    draw(low);
    EXPECT_EQ(at(0, 239), 0);
    EXPECT_EQ(at(0, 240), 0x7FFF);
    // Only free-size textured rectangles are tagged.
    const std::vector<uint32_t> sprite = {0x7D808080u, xy(100, 50), 0};
    place(sprite);
    gpu_ws_tag_black_reveal_rect(kPacket);
    gr_wide_clear(0, 0, 512, 0x7FFF);
    draw(sprite);
    EXPECT_EQ(at(0, 55), 0x7FFF);
}

TEST_F(TexturedReveal, ARepeatingRectangleIsRepeatedIntoBothMargins) {
    const std::vector<uint32_t> rect = textured_rect(0, 20, 32, 2);
    place(rect);
    draw(rect);
    EXPECT_EQ(run(20, 1).first, 53) << "untagged: itself alone";
    EXPECT_EQ(at(52, 20), 0);
    gpu_ws_tag_repeat_rect(kPacket, 32);
    draw(rect);
    // Column c shows picture x = c - 53; in the margins the copies at
    // x = 32 k give texel x mod 32, in the picture only [0, 32) is drawn.
    int wrong = 0;
    for (int c = 0; c < 426; ++c) {
        const int x = c - 53;
        const bool drawn = x < 0 || x >= 320 || x < 32;
        const uint16_t want = drawn ? uint16_t((((x % 32) + 32) % 32) % 31 + 1) : 0;
        if (at(c, 20) != want && ++wrong <= 5) ADD_FAILURE() << "column " << c << ": " << at(c, 20);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(at(0, 22), 0) << "its two rows only";
}

TEST_F(TexturedReveal, RepeatTagsNeedARectangleThatFitsItsTexturePage) {
    const uint32_t slot = (0x70000u >> 2) & 0xFF;
    auto tagged = [&](const std::vector<uint32_t> &words, int period) {
        place(words);
        gpu_ws_tag_repeat_rect(kPacket, period);
        const bool v = ws_repeat_rect_tags[slot].valid;
        ws_tags_clear();
        return v;
    };
    EXPECT_TRUE(tagged(textured_rect(0, 0, 256, 1), 1));
    EXPECT_TRUE(tagged(textured_rect(0, 0, 1, 511), 4096));
    EXPECT_FALSE(tagged(textured_rect(0, 0, 257, 1), 32)) << "wider than 256";
    EXPECT_FALSE(tagged({0x65808080u, 0, 0x10, xy(250, 1)}, 32)) << "past u 255";
    EXPECT_FALSE(tagged(textured_rect(0, 0, 0, 1), 32)) << "no width";
    EXPECT_FALSE(tagged(textured_rect(0, 0, 8, 0), 32)) << "no height";
    EXPECT_FALSE(tagged(textured_rect(0, 0, 8, 1), 0)) << "period 0";
    EXPECT_FALSE(tagged(textured_rect(0, 0, 8, 1), 4097)) << "period past 4096";
    place(textured_rect(0, 0, 8, 1));
    gpu_ws_tag_repeat_rect(kPacket, 40);
    EXPECT_EQ(ws_repeat_rect_tags[slot].repeat_width, 40u);
}

}  // namespace
