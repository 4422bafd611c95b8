// The value grammars and small rules of the manifest reader on their own:
// ids, SHA-256 texts, hex bytes, encoding and predicate names, the range
// fit of an option over an encoding, and the linked LUI/ORI guard.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "modpkg/mod_manifest_internal.h"

using namespace TolvaneV4;

namespace {

// The rows fix the id grammar: 1 to 96 characters from lower-case letters, digits, dot, underscore
// and hyphen, with no dot at either end. A dot inside may be doubled, and a hyphen or underscore
// may stand first. Length is probed on both sides of the limit, 96 accepted and 97 refused.
TEST(ModManifestValues, Ids) {
    const struct {
        std::string id;
        bool valid;
    } cases[] = {
        {"a", true},        {std::string(96, 'z'), true}, {std::string(97, 'z'), false}, {"a.b-c_9", true},
        {"0", true},        {"", false},                  {".a", false},                  {"a.", false},
        {"aB", false},      {"a b", false},               {"a/b", false},                 {"é", false},
        {"-lead", true},    {"_", true},                  {".", false},                   {"a..b", true},
    };
    // The quotes in the failure text keep the empty id visible.
    for (const auto &c : cases) EXPECT_EQ(valid_id(c.id), c.valid) << "'" << c.id << "'";
}

// A hash text is exactly 64 lower-case hex digits. 63 and 65 probe the length, 'F' the case, and
// 'g' the first letter past the hex digits.
TEST(ModManifestValues, Sha256Texts) {
    EXPECT_TRUE(valid_sha256(std::string(64, 'f')));
    EXPECT_TRUE(valid_sha256("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(valid_sha256(std::string(63, 'f')));
    EXPECT_FALSE(valid_sha256(std::string(65, 'f')));
    EXPECT_FALSE(valid_sha256(std::string(64, 'F')));
    EXPECT_FALSE(valid_sha256(std::string(64, 'g')));
    EXPECT_FALSE(valid_sha256(""));
}

TEST(ModManifestValues, HexBytes) {
    const ModBytes dead = {0xDE, 0xAD, 0xBE, 0xEF};
    // Spaces, underscores, tabs and line breaks are skipped wherever they stand, even between the
    // two digits of a byte, and both letter cases are read.
    for (const char *text : {"DE AD_be ef", "deadbeef", "d e a d b e e f", "_de\nad\r\nbe\tef_", "DEADBEEF"}) {
        ModBytes out;
        EXPECT_TRUE(parse_hex_bytes(text, out)) << text;
        EXPECT_EQ(out, dead) << text;
    }
    // Starts filled so that the empty results below prove that a successful parse replaces the old
    // content. Text without any digit is a success with zero bytes.
    ModBytes out = {1, 2};
    EXPECT_TRUE(parse_hex_bytes("", out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(parse_hex_bytes(" _ ", out));
    EXPECT_TRUE(out.empty());
    // A refused text must leave out as it was, so the 7 has to survive all five. "abc" and "a"
    // have an odd number of digits; the others hold a character that is neither digit nor
    // separator.
    out = {7};
    for (const char *text : {"abc", "0x12", "zz", "1-2", "a"}) {
        EXPECT_FALSE(parse_hex_bytes(text, out)) << text;
        EXPECT_EQ(out, ModBytes{7}) << text;
    }
}

TEST(ModManifestValues, EncodingAndPredicateNames) {
    const struct {
        const char *name;
        ModValueEncoding encoding;
        size_t width;
    } encodings[] = {{"u8", ModValueEncoding::u8, 1},
                     {"u16le", ModValueEncoding::u16le, 2},
                     {"u32le", ModValueEncoding::u32le, 4},
                     {"mips_lui_ori_u32", ModValueEncoding::mips_lui_ori_u32, 8}};
    // The width is asked of the parsed value, so each row ties name, encoding and byte count
    // together. The LUI/ORI form takes 8 bytes because it spans two 4-byte instructions.
    for (const auto &e : encodings) {
        ModValueEncoding out = ModValueEncoding::u8;
        EXPECT_TRUE(parse_value_encoding(e.name, out)) << e.name;
        EXPECT_EQ(int(out), int(e.encoding)) << e.name;
        EXPECT_EQ(mod_encoding_width(out), e.width) << e.name;
    }
    // Holds something other than the first encoding, so a refused name that reset it would show.
    ModValueEncoding untouched = ModValueEncoding::u32le;
    for (const char *bad : {"U8", "u16", "u16be", " u8", ""}) EXPECT_FALSE(parse_value_encoding(bad, untouched)) << bad;
    EXPECT_EQ(int(untouched), int(ModValueEncoding::u32le));

    // The position in this array is the expected numeric value of the enumerator, from eq as 0 to
    // ge as 5. Reordering the enum breaks the test.
    const char *ops[] = {"eq", "ne", "lt", "le", "gt", "ge"};
    for (int i = 0; i < 6; i++) {
        ModIntegerPredicateOp out = ModIntegerPredicateOp::eq;
        EXPECT_TRUE(parse_integer_predicate_op(ops[i], out)) << ops[i];
        EXPECT_EQ(int(out), i) << ops[i];
    }
    ModIntegerPredicateOp op = ModIntegerPredicateOp::gt;
    for (const char *bad : {"EQ", "==", "gte", ""}) EXPECT_FALSE(parse_integer_predicate_op(bad, op)) << bad;
    EXPECT_EQ(int(op), int(ModIntegerPredicateOp::gt));
}

TEST(ModManifestValues, RangeFitsEncoding) {
    // The ends of int64_t reach sums that cannot be represented; those must be refused, not
    // wrapped. The last row does not overflow at min: lo plus hi is -1, which is below zero and so
    // refused too.
    const int64_t lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
    const struct {
        int64_t min, max;
        ModValueEncoding encoding;
        int64_t addend;
        bool fits;
    } cases[] = {
        {0, 255, ModValueEncoding::u8, 0, true},
        {0, 255, ModValueEncoding::u8, 1, false},
        {0, 255, ModValueEncoding::u8, -1, false},
        {1, 256, ModValueEncoding::u8, -1, true},
        {0, 65535, ModValueEncoding::u16le, 0, true},
        {0, 65536, ModValueEncoding::u16le, 0, false},
        {0, 0xFFFFFFFF, ModValueEncoding::u32le, 0, true},
        {0, 0xFFFFFFFF, ModValueEncoding::mips_lui_ori_u32, 1, false},
        {-5, 5, ModValueEncoding::u32le, 5, true},
        {0, hi, ModValueEncoding::u32le, 1, false},  // max plus the addend overflows
        {lo, 0, ModValueEncoding::u32le, -1, false}, // min plus the addend overflows
        {lo, 0, ModValueEncoding::u32le, hi, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(option_range_fits_encoding(c.min, c.max, c.encoding, c.addend), c.fits)
            << c.min << ".." << c.max << " + " << c.addend << " as " << int(c.encoding);
}

// Each row is two little-endian MIPS words: 00 00 08 3C is 0x3C080000, lui t0. A linked pair is a
// lui with no source register, followed by an ori that reads and writes that same register, which
// must not be register 0. The immediates do not matter, as the second row with 0x1234 and 0x5678
// shows.
TEST(ModManifestValues, LinkedLuiOri) {
    const struct {
        uint8_t bytes[8];
        bool linked;
    } cases[] = {
        {{0x00, 0x00, 0x08, 0x3C, 0x00, 0x00, 0x08, 0x35}, true},   // lui t0 / ori t0, t0
        {{0x34, 0x12, 0x1F, 0x3C, 0x78, 0x56, 0xFF, 0x37}, true},   // lui ra / ori ra, ra
        {{0x00, 0x00, 0x08, 0x3C, 0x00, 0x00, 0x09, 0x35}, false},  // ori into t1
        {{0x00, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x34}, false},  // register 0
        {{0x00, 0x00, 0x28, 0x3C, 0x00, 0x00, 0x08, 0x35}, false},  // lui with a source register
        {{0x00, 0x00, 0x08, 0x3C, 0x00, 0x00, 0x08, 0x25}, false},  // addiu, not ori
        {{0x00, 0x00, 0x08, 0x24, 0x00, 0x00, 0x08, 0x35}, false},  // addiu, not lui
    };
    for (const auto &c : cases) EXPECT_EQ(mod_linked_lui_ori(c.bytes), c.linked);
}

}  // namespace
