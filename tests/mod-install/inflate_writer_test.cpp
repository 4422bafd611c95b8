// The DEFLATE decoder over streams the bit writer makes: valid ones decode
// to the writer's bytes and to what zlib's inflate gives; malformed ones are
// refused by the decoder and, inside an archive, with the inflate message.
#include <gtest/gtest.h>

#include <functional>

#include "modpkg/mod_inflate.h"
#include "tests/mod-install/install_support.h"
#include "tests/support/deflate_bit_writer.h"
#include "tests/support/zlib_raw.h"

using namespace mod_install;
using LS = DeflateBitWriter::LengthSymbol;

namespace {

// A complete literal/length code of 286 lengths (0..225 at 8 bits, 226..285
// at 9) and a complete distance code of 30 (0 and 1 at 4 bits, the rest 5).
std::vector<uint8_t> full_literals() {
    // The lengths fill the code space exactly: 226/256 + 60/512 = 1. Changing a single length
    // makes the code incomplete or over-subscribed, which one of the malformed cases does on
    // purpose.
    std::vector<uint8_t> l(286, 8);
    for (int i = 226; i < 286; ++i) l[i] = 9;
    return l;
}
std::vector<uint8_t> full_distances() {
    // Complete as well: 2/16 + 28/32 = 1.
    std::vector<uint8_t> d(30, 5);
    d[0] = d[1] = 4;
    return d;
}

// 32 KiB of literals, then every length code at its shortest and longest
// length and every distance code at its shortest and longest distance.
void every_code(DeflateBitWriter &w) {
    // The full 32 KiB has to be there before the first match, since the largest distance is 32768.
    // The i / 256 term shifts the pattern in each run of 256 bytes; without it the data would
    // repeat every 256 bytes and a distance wrong by a multiple of that would go unnoticed.
    for (int i = 0; i < 32768; ++i) w.literal(static_cast<uint8_t>((i * 7 + i / 256) & 0xFF));
    for (int s = 0; s < 29; ++s) {
        // For s = 8, symbol 265 with one extra bit, the lengths are 11 and 12. The general formula
        // would give 227 + 32 - 1 = 258 for s = 27, hence its own branch below.
        const unsigned shortest = DeflateBitWriter::kLengthBase[s];
        // 284 codes 227 to 257; 258 has 285 of its own.
        const unsigned longest =
            s == 28 ? 258 : s == 27 ? 257 : shortest + (1u << DeflateBitWriter::kLengthExtra[s]) - 1;
        // Here the distance is below the length for every s, starting with length 3 at distance 1,
        // so the copy reads bytes it has just written.
        w.match(shortest, 1 + s);
        w.match(longest, 100 + s);
    }
    for (int s = 0; s < 30; ++s) {
        const unsigned shortest = DeflateBitWriter::kDistBase[s];
        // The last code, s = 29, gives 24577 + 8192 - 1 = 32768, the whole window.
        const unsigned longest = shortest + (1u << DeflateBitWriter::kDistExtra[s]) - 1;
        w.match(3, shortest);
        w.match(258, longest);
    }
}

// One stream to build. The function fills a fresh writer, which keeps both the compressed bytes
// and the output they stand for; size_change makes the announced size wrong while the stream
// itself stays well formed.
struct Case {
    const char *name;
    std::function<void(DeflateBitWriter &)> write;
    int size_change = 0;  // expected size = writer's output + this
};

// Streams that both decoders must take: the test also compares zlib's result, so a stream zlib
// refuses belongs in accepted_cases instead.
const std::vector<Case> &valid_cases() {
    static const std::vector<Case> list = {
        {"stored blocks of 0 and 65535 bytes",
         [](DeflateBitWriter &w) {
             // A stored block's length has 16 bits, so 65535 is the most it can hold. Empty blocks
             // on both sides check that a length of 0 neither ends the stream early nor upsets the
             // final flag.
             w.stored_block(false, {});
             w.stored_block(false, random_bytes(65535, 1));
             w.stored_block(true, {});
         }},
        {"fixed block with every length and distance code",
         [](DeflateBitWriter &w) {
             w.fixed_block(true);
             every_code(w);
             w.end_of_block();
         }},
        {"dynamic block with every length and distance code",
         [](DeflateBitWriter &w) {
             w.dynamic_block(true, full_literals(), full_distances());
             every_code(w);
             w.end_of_block();
         }},
        {"dynamic block sending 16, 17 and 18 at their shortest and longest",
         [](DeflateBitWriter &w) {
             // 0..9 at 8 bits, 10..171 unused, 172..215 at 6, 216..285 at 8.
             std::vector<LS> symbols = {{8}, {16, 0}, {16, 3}, {17, 0}, {17, 7}, {18, 0}, {18, 127}};
             // The symbols above send the first 172 lengths: 8 once, then 16 repeats it 3 and 6
             // times, which makes 0..9; 17 sends 3 and 10 zeros and 18 sends 11 and 138, together
             // 162, which makes 10..171. This table must spell out the same lengths. The code is
             // complete: 10/256 + 44/64 + 70/256 = 1.
             std::vector<uint8_t> lit(286, 0);
             for (int i = 0; i < 10; ++i) lit[i] = 8;
             for (int i = 172; i < 286; ++i) {
                 lit[i] = i < 216 ? 6 : 8;
                 symbols.push_back({lit[i]});
             }
             for (uint8_t d : full_distances()) symbols.push_back({d});
             w.dynamic_block_symbols(true, lit, full_distances(), symbols);
             // Only literals 0..9 and 172..255 have a code in this block, so other byte values
             // cannot be written here.
             for (int i = 0; i < 10; ++i) w.literal(static_cast<uint8_t>(i));
             w.match(3, 1);
             w.match(258, 10);
             w.end_of_block();
         }},
        {"two fixed blocks and bytes after the final one",
         [](DeflateBitWriter &w) {
             w.fixed_block(false);
             w.literal('a');
             w.end_of_block();
             w.fixed_block(true);
             // The match copies the 'a' of the previous block: the window carries over block
             // boundaries.
             w.match(5, 1);
             w.end_of_block();
             // Bytes behind the final block are not an error for the decoder; they must be left
             // alone and not read as another block.
             w.raw({0xDE, 0xAD});
         }},
    };
    return list;
}

// Accepted by the decoder, though zlib refuses some of them.
const std::vector<Case> &accepted_cases() {
    // The case without distance codes must stay last, because the test hands
    // accepted_cases().back() to zlib and expects success.
    static const std::vector<Case> list = {
        {"incomplete literal/length code and one distance code of length 1",
         [](DeflateBitWriter &w) {
             // End of block gets the code 0 and 'a' the code 10, which uses 1/2 + 1/4 of the code
             // space; nothing starts with 11. The single distance code leaves half of its space
             // unused too.
             std::vector<uint8_t> lit(257, 0);
             lit[256] = 1;
             lit['a'] = 2;
             w.dynamic_block(true, lit, {1});
             w.literal('a');
             w.end_of_block();
         }},
        {"HLIT of 288 with 286 and 287 unused",
         [](DeflateBitWriter &w) {
             // The two zero lengths add no codes, so the code stays complete; only the count goes
             // beyond the 286 symbols that have a meaning.
             std::vector<uint8_t> lit = full_literals();
             lit.push_back(0);
             lit.push_back(0);
             w.dynamic_block(true, lit, full_distances());
             w.literal('x');
             w.match(40, 1);
             w.end_of_block();
         }},
        {"a block of literals without distance codes",
         [](DeflateBitWriter &w) {
             // Zero lengths for all distances are fine as long as the block holds no match. The
             // malformed list has the counterpart, where a length symbol follows.
             w.dynamic_block(true, full_literals(), {0, 0});
             for (int i = 0; i < 300; ++i) w.literal(static_cast<uint8_t>(i));
             w.end_of_block();
         }},
    };
    return list;
}

const std::vector<Case> &invalid_cases() {
    // Every stream here must fail in zlib as well as in the decoder. Most cases end in zero bits
    // as filler, so that the fault itself is met before the input runs out.
    static const std::vector<Case> list = {
        {"block type 3", [](DeflateBitWriter &w) { w.block_header(true, 3), w.bits(0, 16); }},
        {"stored NLEN not the complement", [](DeflateBitWriter &w) { w.stored_block(true, {1, 2, 3}, 0xFFFF); }},
        {"over-subscribed literal/length code",
         [](DeflateBitWriter &w) {
             // One length shortened from 8 to 7 bits raises the sum from 256/256 to 257/256.
             std::vector<uint8_t> lit = full_literals();
             lit[0] = 7;
             w.dynamic_block(true, lit, full_distances());
             w.bits(0, 32);
         }},
        {"all-zero literal/length code",
         [](DeflateBitWriter &w) {
             // The two repeats send 138 and 11 + 108 = 119 zeros, exactly the 257 literal/length
             // entries, and the last symbol is the one distance length. Not even end of block has
             // a code.
             w.dynamic_block_raw(true, 257, 1, {{18, 127}, {18, 108}, {0}});
             w.bits(0, 32);
         }},
        {"16 as the first code length",
         [](DeflateBitWriter &w) {
             // Symbol 16 repeats the previous length, and there is none yet.
             w.dynamic_block_raw(true, 257, 1, {{16, 0}});
             w.bits(0, 32);
         }},
        {"repeat past HLIT + HDIST",
         [](DeflateBitWriter &w) {
             // The header announces 257 + 1 = 258 lengths, but the symbols send 1 + 138 + 138 =
             // 277.
             w.dynamic_block_raw(true, 257, 1, {{8}, {18, 127}, {18, 127}});
             w.bits(0, 32);
         }},
        {"literal/length symbol 286",
         [](DeflateBitWriter &w) {
             w.fixed_block(true);
             w.literal('a');
             // The fixed code assigns bit patterns to 286 and 287, so the symbol decodes without
             // trouble and has to be refused by its value.
             w.symbol(286);
             w.bits(0, 16);
         }},
        {"literal/length symbol 287",
         [](DeflateBitWriter &w) {
             w.fixed_block(true);
             w.literal('a');
             w.symbol(287);
             w.bits(0, 16);
         }},
        {"distance symbol 30",
         [](DeflateBitWriter &w) {
             w.fixed_block(true);
             w.literal('a');
             // Symbol 257 is length 3 without extra bits, so the distance symbol follows at once.
             // In the fixed code 30 and 31 have patterns of five bits but no distance.
             w.symbol(257);
             w.distance_symbol(30);
             w.bits(0, 16);
         }},
        {"distance symbol 31",
         [](DeflateBitWriter &w) {
             w.fixed_block(true);
             w.literal('a');
             w.symbol(257);
             w.distance_symbol(31);
             w.bits(0, 16);
         }},
        {"distance 1 at the first byte",
         [](DeflateBitWriter &w) {
             w.fixed_block(true);
             // No output exists yet, so even the smallest distance points before its start.
             w.match(3, 1);
             w.end_of_block();
         }},
        {"a distance under an all-zero distance code",
         [](DeflateBitWriter &w) {
             w.dynamic_block(true, full_literals(), {0});
             w.literal('a');
             // The literal decodes normally; the refusal is due only when this length symbol asks
             // for a distance.
             w.symbol(257);
             w.bits(0, 16);
         }},
        {"input ending early",
         [](DeflateBitWriter &w) {
             w.fixed_block(true);
             // The 50 literals already reach the expected size, so only the missing end of block
             // is wrong. Header and literals take 3 + 400 bits, leaving 5 bits of padding in the
             // last byte, too few for the 7 zero bits of an end-of-block code.
             for (int i = 0; i < 50; ++i) w.literal('q');
         }},
        {"one byte short of the expected size",
         [](DeflateBitWriter &w) {
             w.fixed_block(true);
             w.literal('a');
             // The stream makes 1 + 20 = 21 bytes. This case announces 22 and the next one, with
             // the same stream, 20.
             w.match(20, 1);
             w.end_of_block();
         },
         +1},
        {"one byte past the expected size",
         [](DeflateBitWriter &w) {
             w.fixed_block(true);
             w.literal('a');
             w.match(20, 1);
             w.end_of_block();
         },
         -1},
    };
    return list;
}

size_t expected_size(const DeflateBitWriter &w, const Case &c) {
    // The sum is taken in a signed type because the change may be negative; a case with -1 needs
    // at least one byte of output.
    return static_cast<size_t>(static_cast<long>(w.output().size()) + c.size_change);
}

TEST(ModInflateWriter, ValidStreamsMatchTheWriterAndZlib) {
    for (const Case &c : valid_cases()) {
        DeflateBitWriter w;
        c.write(w);
        Bytes out;
        // The size passed is the exact output size, which the decoder needs beforehand. A failed
        // ASSERT ends the test, so the cases after it do not run.
        ASSERT_TRUE(TolvaneV4::inflate_deflate(w.bytes().data(), w.bytes().size(), w.output().size(), out)) << c.name;
        EXPECT_TRUE(out == w.output()) << c.name;
        // zlib serves as an independent judge: a mistake shared by the writer and the decoder
        // would pass the comparison above.
        const ZlibInflated z = zlib_inflate_raw(w.bytes(), w.output().size());
        EXPECT_TRUE(z.ended) << c.name;
        EXPECT_TRUE(z.bytes == w.output()) << c.name;
    }
}

TEST(ModInflateWriter, AcceptedStreamsDecodeToTheWritersBytes) {
    for (const Case &c : accepted_cases()) {
        DeflateBitWriter w;
        c.write(w);
        Bytes out;
        ASSERT_TRUE(TolvaneV4::inflate_deflate(w.bytes().data(), w.bytes().size(), w.output().size(), out)) << c.name;
        EXPECT_TRUE(out == w.output()) << c.name;
    }
    // zlib's inflate takes the block of literals without distance codes too.
    DeflateBitWriter w;
    accepted_cases().back().write(w);
    const ZlibInflated z = zlib_inflate_raw(w.bytes(), w.output().size());
    EXPECT_TRUE(z.ended && z.bytes == w.output());
}

TEST(ModInflateWriter, MalformedStreamsAreRefused) {
    for (const Case &c : invalid_cases()) {
        DeflateBitWriter w;
        c.write(w);
        Bytes out;
        EXPECT_FALSE(TolvaneV4::inflate_deflate(w.bytes().data(), w.bytes().size(), expected_size(w, c), out))
            << c.name;
        // zlib refuses each of them too.
        const ZlibInflated z = zlib_inflate_raw(w.bytes(), expected_size(w, c));
        // Both halves are needed: where one byte is missing zlib ends the stream properly, but
        // with 21 bytes instead of 22, so only the size tells it apart.
        EXPECT_FALSE(z.ended && z.bytes.size() == expected_size(w, c)) << c.name;
    }
}

TEST(ModInflateWriter, MalformedStreamsInsideAnArchiveGiveTheInflateMessage) {
    for (const Case &c : invalid_cases()) {
        // A new mods root for each case, so that the staging check at the end concerns this
        // installation alone.
        ModsRoot mods;
        DeflateBitWriter w;
        c.write(w);
        Bytes content = w.output();
        // Cuts the content or adds a zero byte, so that the cases with a size change keep their
        // wrong size inside the archive; for the others nothing changes.
        content.resize(expected_size(w, c));
        ZipWriter zip;
        zip.add(ZipWriterEntry::bytes("data/stream.bin", content).stream(w.bytes()));
        zip.add(ZipWriterEntry::text("manifest.toml", manifest()));
        TolvaneV4::ModPackageManager manager(mods.root());
        std::string error;
        EXPECT_FALSE(manager.install_archive(mods.write_archive("bad.tolmod", zip.bytes()), nullptr, nullptr, &error));
        EXPECT_EQ(error, "cannot inflate ZIP entry: data/stream.bin") << c.name;
        // The folder itself must still exist, since is_empty throws for a missing path.
        EXPECT_TRUE(std::filesystem::is_empty(mods.root() / ".staging")) << c.name;
    }
}

TEST(ModInflateWriter, CodesFollowTheCanonicalRule) {
    // Over-subscribed: three codes of one bit.
    const uint8_t three[] = {1, 1, 1};
    TolvaneV4::DeflateHuffman code;
    EXPECT_FALSE(TolvaneV4::build_huffman(three, 3, code));
    const uint8_t zeros[] = {0, 0, 0};
    // A code without any symbol is refused here, yet inflate_deflate accepts a literals-only block
    // whose distance lengths are all zero. A false result for the distance code therefore does not
    // by itself make a stream malformed.
    EXPECT_FALSE(TolvaneV4::build_huffman(zeros, 3, code));
    const uint8_t too_long[] = {16, 1};
    // DEFLATE codes have at most 15 bits.
    EXPECT_FALSE(TolvaneV4::build_huffman(too_long, 2, code));
    // Lengths 2, 1, 3, 3 give the codes 10, 0, 110, 111 (RFC 1951 3.2.2);
    // a 15-bit code is decoded past the lookup table.
    const uint8_t lengths[] = {2, 1, 3, 3};
    // The same object has been through three refused builds, so this also shows that a build does
    // not depend on what an earlier one left.
    ASSERT_TRUE(TolvaneV4::build_huffman(lengths, 4, code));
    DeflateBitWriter w;
    // Written in symbol order, 0 to 3, which is the order the loop below expects.
    w.code(0b10, 2), w.code(0b0, 1), w.code(0b110, 3), w.code(0b111, 3);
    TolvaneV4::DeflateBits bits(w.bytes().data(), w.bytes().size());
    unsigned symbol = 99;
    for (unsigned want : {0u, 1u, 2u, 3u}) {
        ASSERT_TRUE(TolvaneV4::decode_symbol(bits, code, symbol));
        EXPECT_EQ(symbol, want);
    }
    // Symbol i gets length i + 1 and symbol 15 shares the length 15 with symbol 14, which
    // completes the code. Each code is a run of ones closed by a zero, except the last: 14 is
    // 0x7FFE and 15 is 0x7FFF.
    std::vector<uint8_t> deep(16);
    for (int i = 0; i < 15; ++i) deep[i] = static_cast<uint8_t>(i + 1);
    deep[15] = 15;
    ASSERT_TRUE(TolvaneV4::build_huffman(deep.data(), deep.size(), code));
    DeflateBitWriter d;
    // Two codes of 15 bits make 30, so the fourth byte has two bits left over.
    d.code(0x7FFF, 15), d.code(0x7FFE, 15);
    TolvaneV4::DeflateBits deep_bits(d.bytes().data(), d.bytes().size());
    ASSERT_TRUE(TolvaneV4::decode_symbol(deep_bits, code, symbol));
    EXPECT_EQ(symbol, 15u);
    ASSERT_TRUE(TolvaneV4::decode_symbol(deep_bits, code, symbol));
    EXPECT_EQ(symbol, 14u);
    // The two padding bits of the last byte are two codes "0"; then the
    // input is used up.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(TolvaneV4::decode_symbol(deep_bits, code, symbol));
        EXPECT_EQ(symbol, 0u);
    }
    EXPECT_FALSE(TolvaneV4::decode_symbol(deep_bits, code, symbol));
}

}  // namespace
