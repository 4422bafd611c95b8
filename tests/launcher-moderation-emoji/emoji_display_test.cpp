// The pages' display text over the atlas globals: without a sprite size
// the text as it is (cut to the buffer); with the test's flag sheet and
// 18-pixel sprites a flag becomes one glyph with a ready sprite and the
// atlas marked, found again in the lookup the next time; a sequence this
// build cannot render stays as its bytes and is not rendered again; past
// 1,024 sprites or the byte budget new sequences stay text.
#include <gtest/gtest.h>

#include <cstring>

#include "launcher/launcher_shell_pages.h"
#include "tests/launcher-moderation-emoji/emoji_atlas.h"
#include "tests/support/scratch_dir.h"

namespace emoji_test {
namespace {

class EmojiDisplay : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        ASSERT_TRUE(load_test_sheet(scratch.file("flags.png")));
        atlas_reset();
    }
    void TearDown() override { atlas_reset(); }

    static std::string shown(const std::string &text, size_t capacity = 256) {
        std::vector<char> out(capacity, '\x7F');
        emoji_display(text.c_str(), out.data(), capacity);
        return std::string(out.data());
    }

    ScratchDir scratch{"emoji_display"};
};

TEST_F(EmojiDisplay, WithoutASpriteSizeTheTextIsItsOwnDisplayCutToTheBuffer) {
    const std::string heart = u8({0x2764, 0xFE0F});
    const std::string texts[] = {"", "plain name", "ab" + flag('J', 'P'), heart + " and " + flag('F', 'R') + "!",
                                 u8({0x1F468, 0x200D, 0x1F469}) + "x"};
    for (const std::string &text : texts)
        for (size_t capacity : {size_t(1), size_t(2), size_t(4), size_t(7), size_t(64)})
            EXPECT_EQ(shown(text, capacity), text.substr(0, capacity - 1)) << text << " in " << capacity;
    EXPECT_TRUE(g_emoji_sprites.empty());
    EXPECT_TRUE(g_emoji_lookup.empty());
    EXPECT_FALSE(g_emoji_atlas_dirty);
    char one = 'x';
    emoji_display(nullptr, &one, 1);
    EXPECT_EQ(one, 0);
}

TEST_F(EmojiDisplay, AFlagBecomesOneGlyphWithAReadySpriteAndIsFoundAgain) {
    g_emoji_px = 18;
    EXPECT_EQ(shown("hi " + flag('J', 'P') + " there"), "hi " + glyph(0) + " there");
    ASSERT_EQ(g_emoji_sprites.size(), 1u);
    const EmojiSprite &jp = g_emoji_sprites[0];
    EXPECT_EQ(jp.text, flag('J', 'P'));
    EXPECT_EQ(jp.code_point, 0xF0000u);
    EXPECT_TRUE(jp.ready);
    EXPECT_EQ(jp.height, 18);
    EXPECT_EQ(jp.width, 18);
    EXPECT_EQ(jp.glyph_rect, -1);
    ASSERT_EQ(jp.pixels.size(), 18u * 18u * 4u);
    EXPECT_EQ(jp.pixels[0], kJapanColour.r);
    EXPECT_EQ(jp.pixels[1], kJapanColour.g);
    EXPECT_EQ(jp.pixels[2], kJapanColour.b);
    EXPECT_EQ(jp.pixels[3], 255);
    EXPECT_TRUE(g_emoji_atlas_dirty);
    EXPECT_EQ(g_emoji_sprite_bytes, 18u * 18u * 4u);

    g_emoji_atlas_dirty = false;
    EXPECT_EQ(shown(flag('J', 'P') + flag('J', 'P')), glyph(0) + glyph(0));
    EXPECT_EQ(g_emoji_sprites.size(), 1u);
    EXPECT_FALSE(g_emoji_atlas_dirty);

    // The glyph goes whole or not at all: "ab" and the end in 4 bytes.
    EXPECT_EQ(shown("ab" + flag('J', 'P') + "cd", 4), "ab");
    EXPECT_EQ(shown("ab" + flag('J', 'P') + "cd", 7), "ab" + glyph(0));
    EXPECT_EQ(shown("ab" + flag('J', 'P') + "cd", 8), "ab" + glyph(0) + "c");
    // A second flag takes the next code point.
    EXPECT_EQ(shown(flag('F', 'R') + flag('J', 'P')), glyph(1) + glyph(0));
    EXPECT_EQ(g_emoji_sprites[1].code_point, 0xF0001u);
}

TEST_F(EmojiDisplay, ASequenceThisBuildCannotRenderStaysTextAndIsLookedUpOnce) {
    g_emoji_px = 18;
    const std::string heart = u8({0x2764, 0xFE0F}), family = u8({0x1F468, 0x200D, 0x1F469});
    const std::string text = "a" + heart + "b" + family + flag('U', 'S');
    EXPECT_EQ(shown(text), text);
    ASSERT_EQ(g_emoji_sprites.size(), 3u);  // the heart, the family, the flag the sheet lacks
    for (const EmojiSprite &sprite : g_emoji_sprites) {
        EXPECT_FALSE(sprite.ready) << sprite.text;
        EXPECT_EQ(g_emoji_lookup.count(sprite.text), 1u) << sprite.text;
    }
    EXPECT_FALSE(g_emoji_atlas_dirty);
    EXPECT_EQ(g_emoji_sprite_bytes, 0u);
    EXPECT_EQ(shown(text), text);
    EXPECT_EQ(g_emoji_sprites.size(), 3u);
    // Cut to the room left, bytes as they are.
    EXPECT_EQ(shown("a" + heart, 4), ("a" + heart).substr(0, 3));
}

TEST_F(EmojiDisplay, PastTheSpriteCountOrTheByteBudgetNewSequencesStayText) {
    struct Case {
        size_t sprites;
        uint64_t bytes;
        bool sprite;
    } cases[] = {
        {1023, 0, true},
        {1024, 0, false},
        {0, kEmojiSpriteBudget, true},
        {0, kEmojiSpriteBudget + 1, false},
    };
    for (const Case &c : cases) {
        atlas_reset();
        g_emoji_px = 18;
        for (size_t i = 0; i < c.sprites; i++) {
            EmojiSprite filler;
            filler.text = "filler" + std::to_string(i);
            filler.code_point = 0xF0000u + uint32_t(i);
            g_emoji_lookup[filler.text] = int(i);
            g_emoji_sprites.push_back(filler);
        }
        g_emoji_sprite_bytes = c.bytes;
        const std::string out = shown("x" + flag('J', 'P'));
        const std::string what = std::to_string(c.sprites) + " sprites, " + std::to_string(c.bytes) + " bytes";
        if (c.sprite) {
            EXPECT_EQ(out, "x" + glyph(uint32_t(c.sprites))) << what;
            EXPECT_TRUE(g_emoji_atlas_dirty) << what;
            EXPECT_EQ(g_emoji_sprites.size(), c.sprites + 1) << what;
        } else {
            EXPECT_EQ(out, "x" + flag('J', 'P')) << what;
            EXPECT_FALSE(g_emoji_atlas_dirty) << what;
            EXPECT_EQ(g_emoji_sprites.size(), c.sprites) << what;
            EXPECT_EQ(g_emoji_lookup.count(flag('J', 'P')), 0u) << what;
            EXPECT_EQ(g_emoji_sprite_bytes, c.bytes) << what;
        }
    }
}

}  // namespace
}  // namespace emoji_test
