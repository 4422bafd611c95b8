// The key hash, the hexadecimal fields and the three Shift-JIS encoders,
// against the bytes Python's shift_jis codec gives (xlate_expect.h, written
// by expect_gen.py at build time).
#include <gtest/gtest.h>
#include <stdlib.h>

#include "xlate_expect.h"
#include "xlate_world.h"

namespace {

using namespace xw;

// The vector starts empty, so a comparison sees just the bytes of this one text.
std::vector<uint8_t> transcode(const std::string &text) {
    std::vector<uint8_t> out;
    tx::sj_transcode(text, out);
    return out;
}

class Encoders : public World {};

TEST_F(Encoders, FixtureKeysMatchFnv1aWithTheModulesBasis) {
    // An empty generated list would let the loop below pass without checking anything.
    ASSERT_GE(xlate_expect::kFixtureKeys.size(), 5u);
    for (const auto &k : xlate_expect::kFixtureKeys) {
        SCOPED_TRACE(k.src_hex);
        EXPECT_EQ(tx::key_hash(tx::hex_to_bytes(k.src_hex)), k.key);
    }
    // With no bytes to mix in, FNV-1a returns its basis unchanged. The literal on the next line
    // pins that value apart from the generated header.
    EXPECT_EQ(tx::key_hash(nullptr, 0), xlate_expect::kEmptyKey);
    EXPECT_EQ(tx::key_hash(nullptr, 0), 0x14650FB0739D0383ull);
}

TEST_F(Encoders, HexFields) {
    struct Case {
        const char *text;
        std::vector<uint8_t> bytes;
    };
    // One bad pair empties the whole result, not just its own byte: "82 60" splits into "82" and "
    // 6" and gives nothing, although 0x82 was readable. A lone last character forms no pair and so
    // is not checked: "82608" gives 82 60.
    const std::vector<Case> bytes_cases = {
        {"", {}},          {"8", {}},           {"82", {0x82}},        {"82a0FF", {0x82, 0xA0, 0xFF}},
        {"82 60", {}},     {"0x8260", {}},      {"82608", {0x82, 0x60}}, {"8g", {}},
        {"8260:", {0x82, 0x60}},  // the unpaired last character is ignored, whatever it is
    };
    for (const Case &c : bytes_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tx::hex_to_bytes(c.text), c.bytes);
    }
    // Halfwords are read low byte first: the bytes 34 12 become 0x1234.
    EXPECT_EQ(tx::hex_to_halfwords("3412"), std::vector<uint16_t>{0x1234});
    EXPECT_EQ(tx::hex_to_halfwords("ff7f0080"), (std::vector<uint16_t>{0x7FFF, 0x8000}));
    EXPECT_TRUE(tx::hex_to_halfwords("341256").empty());  // an odd byte count
    EXPECT_TRUE(tx::hex_to_halfwords("").empty());
}

TEST_F(Encoders, TranscodeLeadByteFirst) {
    for (const auto &e : xlate_expect::kTranscode) {
        SCOPED_TRACE(e.utf8);
        EXPECT_EQ(transcode(e.utf8), e.bytes);
    }
    EXPECT_EQ(transcode("a\xE3"), xlate_expect::kLoneE3);  // a cut-off sequence is one space
    // A four-byte UTF-8 character is not decoded as one: its four bytes each become a full-width
    // space, 0x8140, so eight bytes come out.
    EXPECT_EQ(transcode("\xF0\x9F\x98\x80"), (std::vector<uint8_t>{0x81, 0x40, 0x81, 0x40, 0x81, 0x40, 0x81, 0x40}));
    EXPECT_EQ(transcode("\f\r"), (std::vector<uint8_t>{0x0C, 0x0D}));
}

TEST_F(Encoders, TranscodeTrailByteFirstWithPsxXlateLe) {
    // This has to come before the first transcode of the test, because the setting is looked up
    // once and then kept.
    setenv("PSX_XLATE_LE", "1", 1);
    for (const auto &e : xlate_expect::kTranscodeLe) {
        SCOPED_TRACE(e.utf8);
        EXPECT_EQ(transcode(e.utf8), e.bytes);
    }
    unsetenv("PSX_XLATE_LE");
    // The variable is gone, yet the trail byte still comes first. Entry 0 of the generated list
    // must stay the text "Hi!" for this comparison to hold.
    EXPECT_EQ(transcode("Hi!"), xlate_expect::kTranscodeLe[0].bytes);  // read once
}

TEST_F(Encoders, MessageAndGlyphEncoders) {
    EXPECT_EQ(tx::sj_encode_message(xlate_expect::kMessageAnb.utf8), xlate_expect::kMessageAnb.bytes);
    // In a message these controls become the halfwords 0xFC30 and 0xFC10, low byte first, where
    // sj_transcode leaves them as single bytes.
    EXPECT_EQ(tx::sj_encode_message("\f\r"), (std::vector<uint8_t>{0x30, 0xFC, 0x10, 0xFC}));
    // The second argument is a size in bytes, two to a character: 4 has room for two of the three
    // letters, while 8 leaves two bytes to fill after them.
    EXPECT_EQ(tx::sj_encode_glyph_label("ABC", 4), xlate_expect::kGlyphAbc4.bytes);
    EXPECT_EQ(tx::sj_encode_glyph_label("ABC", 8), xlate_expect::kGlyphAbc8.bytes);
    EXPECT_TRUE(tx::sj_encode_glyph_label("ABC", 0).empty());
    EXPECT_EQ(tx::sj_encode_glyph_label("\n", 2), (std::vector<uint8_t>{0x40, 0x81}));  // controls are spaces
}

TEST_F(Encoders, PunctuationTableMatchesTheCodec) {
    // ASCII has 32 punctuation characters; the eight without a code of their own are tested with
    // the space below.
    ASSERT_EQ(xlate_expect::kPunctuation.size(), 24u);
    for (const auto &p : xlate_expect::kPunctuation) {
        SCOPED_TRACE(std::string(1, p.ascii));
        // The table is indexed from '!', 0x21, which is therefore entry 0.
        EXPECT_EQ(tx::sj_punctuation_code(p.ascii - 0x21), p.code);
        EXPECT_EQ(tx::sj_map_code_point(uint8_t(p.ascii)), p.code);
        // Full-width forms lie 0xFEE0 above ASCII: '!' at 0x21 becomes U+FF01.
        EXPECT_EQ(tx::sj_map_code_point(uint8_t(p.ascii) + 0xFEE0u), p.code);  // its full-width form
    }
    for (char c : std::string("#\\^ `{|}~")) EXPECT_EQ(tx::sj_map_code_point(uint8_t(c)), 0x8140) << c;
    EXPECT_EQ(tx::sj_map_code_point(0x3042), 0x8140);  // kana have no place here
    EXPECT_EQ(tx::sj_map_code_point('0'), 0x824F);
    EXPECT_EQ(tx::sj_map_code_point('z'), 0x829A);
}

}  // namespace
