// The emoji scanner over one table of texts: which sequences it finds,
// where they start and how long they are; the UTF-8 decoder's answers and
// the scan's refusals.
#include <gtest/gtest.h>

#include "emoji_text.h"

namespace emoji_test {
namespace {

// Runs the emoji scanner, its single-element measure and the UTF-8 decoder over fixed texts and
// compares what they answer. Scan rows build their bytes with u8() and go through sequences(),
// which restarts each scan where the last match ended, so a row lists its spans in text order.
// Starts and lengths count bytes, not code points: U+2764 with U+FE0F is 3 + 3 = 6. The other
// tests call the functions directly, to reach offsets, null pointers and cut lengths that the
// table cannot express.
struct ScanCase {
    const char *name;
    std::string text;
    Spans expected;
};

// Has to stay above kScans, which copies it: globals of one file are initialised in the order they
// are defined.
const std::string kPlain = "ab";

// In "text around", "ab" fills bytes 0-1, U+1F600 bytes 2-5 and "cd" bytes 6-7, so U+2B50 starts
// at 8 and takes 3. In "heart, joiner, fire" the heart lacks its selector and is no emoji, so only
// the fire is found, after 3 + 3 bytes.
const ScanCase kScans[] = {
    {"U+2764 alone", u8({0x2764}), {}},
    {"U+2764 with the selector", u8({0x2764, 0xFE0F}), {{0, 6}}},
    {"U+261D with a modifier: the modifier alone", u8({0x261D, 0x1F3FD}), {{3, 4}}},
    {"U+261D, selector, modifier", u8({0x261D, 0xFE0F, 0x1F3FD}), {{0, 10}}},
    {"a default emoji with selector and modifier", u8({0x1F44D, 0xFE0F, 0x1F3FB}), {{0, 11}}},
    {"number sign alone", "#", {}},
    {"x with the keycap", u8({'x', 0x20E3}), {}},
    {"number sign keycap", u8({'#', 0x20E3}), {{0, 4}}},
    {"asterisk, selector, keycap", u8({'*', 0xFE0F, 0x20E3}), {{0, 7}}},
    {"digit with a selector but no keycap", u8({'7', 0xFE0F}), {}},
    {"regional indicators J P U", u8({ri('J'), ri('P'), ri('U')}), {{0, 8}, {8, 4}}},
    {"a regional indicator takes no modifier", u8({ri('J'), 0x1F3FB}), {{0, 4}, {4, 4}}},
    {"black flag with tags and no cancel tag", u8({0x1F3F4, 0xE0067, 0xE0062}), {{0, 4}}},
    {"black flag with a tag run", u8({0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067, 0xE007F}), {{0, 28}}},
    {"black flag with only the cancel tag", u8({0x1F3F4, 0xE007F}), {{0, 4}}},
    {"family with two joiners", u8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467}), {{0, 18}}},
    {"a joiner at the end", u8({0x1F468, 0x200D}), {{0, 4}}},
    {"a joiner before plain text", u8({0x1F468, 0x200D, 'a'}), {{0, 4}}},
    {"heart, joiner, fire", u8({0x2764, 0x200D, 0x1F525}), {{6, 4}}},
    {"two modifiers", u8({0x1F3FB, 0x1F3FC}), {{0, 4}, {4, 4}}},
    {"text around", "ab" + u8({0x1F600}) + "cd" + u8({0x2B50}), {{2, 4}, {8, 3}}},
    {"a stray continuation byte", "\x80" + u8({0x1F600}), {{1, 4}}},
    {"a cut 4-byte sequence", "\xF0\x9F\x98" + u8({0x1F600}), {{3, 4}}},
    {"a 4-byte lead at the end", u8({0x1F600}) + "\xF0", {{0, 4}}},
    {"plain text", kPlain, {}},
    {"the replacement character itself", u8({0xFFFD, 0x1F600}), {{3, 4}}},
};

TEST(EmojiScan, FindsTheSequencesOfEveryCase) {
    for (const ScanCase &c : kScans) {
        SCOPED_TRACE(c.name);
        // sequences() moves on by start + length, so a zero-length match at the same offset would
        // hang here rather than fail.
        EXPECT_EQ(sequences(c.text), c.expected);
    }
}

TEST(EmojiScan, StartsAtTheOffsetAndRefusesNullPointers) {
    const std::string text = u8({0x1F600, 'a', 0x1F601});
    // 99 is neither expected answer, so a scan that returned 1 without writing its outputs would
    // be noticed.
    size_t start = 99, length = 99;
    // Offset 1 falls inside the first emoji (bytes 0-3); its leftover continuation bytes and the
    // "a" at 4 are passed over.
    ASSERT_EQ(vorlin_emoji_scan(text.data(), text.size(), 1, &start, &length), 1);
    EXPECT_EQ(start, 5u);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(vorlin_emoji_scan(text.data(), text.size(), text.size(), &start, &length), 0);
    EXPECT_EQ(vorlin_emoji_scan(text.data(), text.size(), 100, &start, &length), 0);
    EXPECT_EQ(vorlin_emoji_scan(nullptr, 4, 0, &start, &length), 0);
    EXPECT_EQ(vorlin_emoji_scan(text.data(), text.size(), 0, nullptr, &length), 0);
    EXPECT_EQ(vorlin_emoji_scan(text.data(), text.size(), 0, &start, nullptr), 0);
    // The length bounds the scan: the emoji past it is not seen.
    EXPECT_EQ(vorlin_emoji_scan(text.data(), 3, 0, &start, &length), 0);
}

TEST(EmojiScan, ElementsAreMeasuredAtTheirStart) {
    const std::string flag = u8({ri('J'), ri('P')});
    const auto *s = reinterpret_cast<const unsigned char *>(flag.data());
    EXPECT_EQ(vorlin_emoji_scan_element(s, flag.size()), 8u);
    EXPECT_EQ(vorlin_emoji_scan_element(s, 4), 4u) << "the pair is cut by the length";
    // One byte in, the text begins with a continuation byte, so no element starts there.
    EXPECT_EQ(vorlin_emoji_scan_element(s + 1, flag.size() - 1), 0u);
    const std::string zwj = u8({0x1F468, 0x200D, 0x1F469});
    EXPECT_EQ(vorlin_emoji_scan_element(reinterpret_cast<const unsigned char *>(zwj.data()), zwj.size()), 4u)
        << "joined elements are the scan's";
}

struct DecodeCase {
    const char *name;
    // Written as raw escapes because u8() cannot produce stray or cut sequences.
    std::string bytes;
    uint32_t code_point;
    int consumed;
};

// For two bytes, C3 A9 gives 0x03 << 6 | 0x29 = 0xE9. Malformed input answers U+FFFD and consumes
// one byte, so a caller can go on at the next.
const DecodeCase kDecodes[] = {
    {"ASCII", "A", 'A', 1},
    {"two bytes", "\xC3\xA9", 0xE9, 2},
    {"three bytes", "\xE2\x9D\xA4", 0x2764, 3},
    {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
    {"overlong forms are not checked", "\xC0\x80", 0, 2},
    {"nor surrogates", "\xED\xA0\x80", 0xD800, 3},
    {"a stray continuation byte", "\x80", 0xFFFD, 1},
    {"a wrong continuation byte", "\xE2\x41\xA4", 0xFFFD, 1},
    {"a cut sequence", "\xF0\x9F\x98", 0xFFFD, 1},
    {"a byte no sequence begins with", "\xF8\x80\x80\x80\x80", 0xFFFD, 1},
};

TEST(EmojiScan, Utf8DecodingAnswersCodePointAndLength) {
    for (const DecodeCase &c : kDecodes) {
        SCOPED_TRACE(c.name);
        // Fresh for each row, so an answer left from the row before cannot pass.
        uint32_t cp = 0;
        EXPECT_EQ(vorlin_emoji_utf8_decode(reinterpret_cast<const unsigned char *>(c.bytes.data()), c.bytes.size(), &cp),
                  c.consumed);
        EXPECT_EQ(cp, c.code_point);
    }
}

}  // namespace
}  // namespace emoji_test
