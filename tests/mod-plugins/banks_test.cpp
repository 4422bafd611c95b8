// Texture banks: the 16-bit index, the size refusals, redefinitions, the
// resolver with its re-entry guard and the batching rule; packet arenas in
// the GPU-DMA pool, the bank of a packet lying whole in one, and the
// precision record after it. Banks and arenas last for the process, so
// every test uses bank numbers of its own and the arenas are made once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/memory.h"
#include "modrt/mod_plugin_api.h"
#include "modrt/mod_texture_banks.h"
#include "tests/support/zero_bios.h"

namespace {

// Texel i is seed + 7 * i cut to 16 bits, so a seed of 11 gives 11, 18, 25 and so on. The same
// seed and size rebuild the same picture, and neighbouring texels differ, which lets a shifted or
// partial copy show up in a comparison.
std::vector<uint16_t> s_texels(uint32_t width, uint32_t height, uint16_t seed) {
    std::vector<uint16_t> t(size_t(width) * height);
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint16_t>(seed + i * 7);
    return t;
}

// Defining 0x10001 must create bank 1, and asking for 0x20001 must return the very same pointer,
// so the upper half of the index plays no part in either call.
TEST(TextureBanks, TheIndexCountsAs16Bits) {
    const std::vector<uint16_t> t = s_texels(3, 2, 11);
    EXPECT_EQ(psx_mod_define_texture_bank(0x10001u, 3, 2, t.data()), 1);
    uint32_t w = 9, h = 9;
    const uint16_t *p = mod_texture_bank_pixels(1, &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(std::memcmp(p, t.data(), t.size() * 2), 0);
    EXPECT_EQ(mod_texture_bank_pixels(0x20001u, &w, &h), p);
    EXPECT_NE(p, t.data());  // a copy
    // The bank exists here, so these two null results come from the missing output pointer alone.
    EXPECT_EQ(mod_texture_bank_pixels(1, nullptr, &h), nullptr);
    EXPECT_EQ(mod_texture_bank_pixels(1, &w, nullptr), nullptr);
}

TEST(TextureBanks, BadArgumentsAreRefused) {
    // The buffer is one texel larger each way than the largest bank, so even the oversized cases
    // below have enough texels behind their pointer.
    const std::vector<uint16_t> t = s_texels(1025, 513, 1);
    struct Case {
        uint32_t index, width, height;
        bool texels;
    };
    // Each row breaks one rule. 0x10000 belongs with index 0 because its low 16 bits are zero;
    // 1025 and 513 are one past the largest width and height.
    const Case cases[] = {{0, 4, 4, true},      {0x10000u, 4, 4, true}, {20, 4, 4, false}, {21, 1025, 1, true},
                          {22, 1, 513, true},   {23, 0, 4, true},       {24, 4, 0, true}};
    for (const Case &c : cases) {
        EXPECT_EQ(psx_mod_define_texture_bank(c.index, c.width, c.height, c.texels ? t.data() : nullptr), 0)
            << c.index;
        uint32_t w = 9, h = 9;
        EXPECT_EQ(mod_texture_bank_pixels(c.index, &w, &h), nullptr);
        if (c.index & 0xFFFFu) {  // an undefined bank reads as 0 x 0; index 0 leaves the outputs
            EXPECT_EQ(w, 0u);
            EXPECT_EQ(h, 0u);
        }
    }
    uint32_t w = 9, h = 9;
    EXPECT_EQ(mod_texture_bank_pixels(0, &w, &h), nullptr);
    EXPECT_EQ(psx_mod_define_texture_bank(25, 1024, 512, t.data()), 1);  // the largest size
}

TEST(TextureBanks, OnlyAnIdenticalRedefinitionIsAccepted) {
    std::vector<uint16_t> t = s_texels(8, 4, 5);
    const std::vector<uint16_t> first = t;
    ASSERT_EQ(psx_mod_define_texture_bank(5, 8, 4, t.data()), 1);
    EXPECT_EQ(psx_mod_define_texture_bank(5, 8, 4, t.data()), 1);
    // One flipped bit in one texel, with the size unchanged, is enough for a refusal.
    t[17] ^= 1;
    EXPECT_EQ(psx_mod_define_texture_bank(5, 8, 4, t.data()), 0);
    // The same 32 texels as 4 x 8 instead of 8 x 4 are refused too, so the shape counts as well as
    // the contents. The lookup below then checks that neither refused call touched the stored
    // bank.
    EXPECT_EQ(psx_mod_define_texture_bank(5, 4, 8, first.data()), 0);
    uint32_t w = 0, h = 0;
    const uint16_t *p = mod_texture_bank_pixels(5, &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 8u);
    EXPECT_EQ(h, 4u);
    EXPECT_EQ(std::vector<uint16_t>(p, p + 32), first);
}

int s_resolver_calls = 0;
// Starts as a non-null marker, so finding nullptr later proves that the nested lookup really ran
// and came back empty.
const uint16_t *s_nested = reinterpret_cast<const uint16_t *>(1);
// Bank 300 is left undefined on purpose, after the nested request for 301. Any other bank gets a 2
// x 2 picture seeded with its own number, so its first texel tells which bank was asked for.
void s_resolver(uint32_t bank) {
    ++s_resolver_calls;
    if (bank == 300) {  // asks for another missing bank while resolving
        uint32_t w = 9, h = 9;
        s_nested = mod_texture_bank_pixels(301, &w, &h);
        return;
    }
    const std::vector<uint16_t> t = s_texels(2, 2, static_cast<uint16_t>(bank));
    psx_mod_define_texture_bank(bank, 2, 2, t.data());
}

TEST(TextureBanks, TheResolverDefinesAMissingBankOnceAndCannotRecurse) {
    uint32_t w = 0, h = 0;
    // This first failure must not be remembered: the same bank is found below once a resolver is
    // in place.
    EXPECT_EQ(mod_texture_bank_pixels(200, &w, &h), nullptr);  // no resolver
    psx_mod_set_texture_bank_resolver(s_resolver);
    const uint16_t *p = mod_texture_bank_pixels(200, &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 200u);
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(s_resolver_calls, 1);
    EXPECT_EQ(mod_texture_bank_pixels(200, &w, &h), p);
    EXPECT_EQ(s_resolver_calls, 1);

    // The resolver runs for 300 but defines nothing, so the outer lookup still fails and reports a
    // size of 0 x 0. The nested lookup has its own w and h, so these zeros come from the outer
    // call.
    EXPECT_EQ(mod_texture_bank_pixels(300, &w, &h), nullptr);
    EXPECT_EQ(s_nested, nullptr);
    EXPECT_EQ(s_resolver_calls, 2);  // the nested request did not call it again
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(h, 0u);
    // The resolver is shared by the whole process; left in place, it would answer lookups of
    // missing banks in other tests.
    psx_mod_set_texture_bank_resolver(nullptr);
    EXPECT_EQ(mod_texture_bank_pixels(301, &w, &h), nullptr);
    EXPECT_EQ(s_resolver_calls, 2);
}

TEST(TextureBanks, BatchingNeedsTheSwitchABoundBankNoMaskTestAndModes013) {
    struct Case {
        int batching, bound, mask, mode, result;
    };
    // The first three rows are the accepted ones, modes 0, 1 and 3. Each later row differs from an
    // accepted row in one column, so its 0 can be put down to that column.
    const Case cases[] = {{1, 1, 0, 0, 1}, {1, 1, 0, 1, 1}, {1, 1, 0, 3, 1}, {1, 1, 0, 2, 0}, {1, 1, 1, 0, 0},
                          {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {1, 1, 0, 4, 0}, {1, 1, 0, -1, 0}};
    for (const Case &c : cases) {
        psx_mod_set_texture_bank_batching(c.batching);
        EXPECT_EQ(mod_texture_bank_batchable(c.bound, c.mask, c.mode), c.result)
            << c.batching << c.bound << c.mask << c.mode;
    }
    // The switch outlives the test, so it is left off.
    psx_mod_set_texture_bank_batching(0);
}

// ---- packets ------------------------------------------------------------------------

// A nine-word shaded textured triangle with the bank's bytes 15 and 27.
std::vector<uint32_t> s_packet(uint32_t command, uint32_t bank) {
    // The bank's low byte is the top byte of word 3 and its high byte the top byte of word 6. Bank
    // 0x1234 therefore gives 0x34405060 and 0x12708090.
    return {command << 24 | 0x102030u, 0x00100010u, 0x00000000u, (bank & 0xFFu) << 24 | 0x405060u,
            0x00100040u, 0x00000040u, (bank >> 8 & 0xFFu) << 24 | 0x708090u, 0x00400010u, 0x00004000u};
}

void s_store(uint32_t address, const std::vector<uint32_t> &words) {
    for (size_t i = 0; i < words.size(); ++i) psx_mod_write_word(address + 4 * uint32_t(i), words[i]);
}

// Copies the float's bit pattern instead of converting its value, so NaN and infinity can be
// stored as guest words too.
uint32_t s_bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// The magic and nine floats after the packet at address.
void s_store_record(uint32_t address, const std::vector<float> &values) {
    // The packet takes 9 * 4 = 36 bytes, so the magic is at offset 36 and the floats run from 40
    // to 75.
    psx_mod_write_word(address + 36, 0x48545031u);
    for (size_t i = 0; i < values.size(); ++i) psx_mod_write_word(address + 40 + 4 * uint32_t(i), s_bits(values[i]));
}

// The order of the steps matters, because arenas cannot be given back: the lookup without an arena
// comes first, and using up the remaining places comes last.
TEST(TexturePackets, BanksAndPrecisionRecordsComeOnlyFromWholePacketsInArenas) {
    const std::string bios = zero_bios_file();
    ASSERT_FALSE(bios.empty());
    memory_init(bios.c_str());
    std::vector<uint32_t> words = s_packet(0x36, 0x1234);
    EXPECT_EQ(mod_texture_packet_bank(0x80800000u, words.data(), 9), 0u);  // no arena yet

    EXPECT_EQ(psx_mod_alloc_texture_packet_memory(39, 4), 0u);
    const uint32_t arena = psx_mod_alloc_texture_packet_memory(80, 16);
    ASSERT_NE(arena, 0u);
    EXPECT_EQ(arena & 0xFFF00000u, 0x80800000u);
    s_store(arena, words);

    struct Case {
        const char *name;
        uint32_t source;
        std::vector<uint32_t> words;
        int count;
        uint32_t bank;
    };
    // The arena has 80 bytes and a packet 36, so 80 - 36 = 44 is the last offset where it fits; at
    // 48 it would need 84. The 0x34 and 0x37 rows expect banks that differ from the packet stored
    // in the arena, so the bank is read from the words passed in, and the source address only
    // decides whether they count.
    const std::vector<Case> cases = {
        {"0x36 at the arena's start", arena, words, 9, 0x1234},
        {"its physical address", arena & 0x1FFFFFFFu, words, 9, 0x1234},
        {"its KSEG1 address", (arena & 0x1FFFFFFFu) | 0xA0000000u, words, 9, 0x1234},
        {"0x34", arena, s_packet(0x34, 0x00FF), 9, 0x00FF},
        {"0x37", arena, s_packet(0x37, 0xFF00), 9, 0xFF00},
        {"the last word at the arena's end", arena + 44, words, 9, 0x1234},
        {"the last word 4 bytes past the end", arena + 48, words, 9, 0},
        {"before the arena", arena - 4, words, 9, 0},
        {"outside every arena", 0x80100000u, words, 9, 0},
        {"a 0x2C packet", arena, s_packet(0x2C, 0x1234), 9, 0},
        {"a 0x38 packet", arena, s_packet(0x38, 0x1234), 9, 0},
        {"a 7-word count", arena, words, 7, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(mod_texture_packet_bank(c.source, c.words.data(), c.count), c.bank) << c.name;
    EXPECT_EQ(mod_texture_packet_bank(arena, nullptr, 9), 0u);

    // Precision records.
    struct Record {
        const char *name;
        std::vector<float> values;
        bool magic;
        int result;
        int written;  // outputs written, weights first
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Values are checked and written one at a time, and the first bad one ends the call. With
    // 2048.5 as the seventh value, six outputs are already written. A weight must be above 0 and
    // at most 1; a position may be -2048 or 2048 exactly but not beyond.
    const std::vector<Record> records = {
        {"in range", {0.5f, 1.0f, 0.25f, -10.5f, 20.0f, 2048.0f, -2048.0f, 0.0f, 7.75f}, true, 1, 9},
        {"no magic", {0.5f, 1.0f, 0.25f, 1, 2, 3, 4, 5, 6}, false, 0, 0},
        {"weight 0.0", {0.5f, 0.0f, 0.25f, 1, 2, 3, 4, 5, 6}, true, 0, 1},
        {"weight NaN", {nan, 1.0f, 0.25f, 1, 2, 3, 4, 5, 6}, true, 0, 0},
        {"weight above 1", {0.5f, 1.0f, 1.0001f, 1, 2, 3, 4, 5, 6}, true, 0, 2},
        {"negative weight", {-0.5f, 1.0f, 0.5f, 1, 2, 3, 4, 5, 6}, true, 0, 0},
        {"position 2048.5", {0.5f, 1.0f, 0.25f, 1, 2, 3, 2048.5f, 5, 6}, true, 0, 6},
        {"position -2048.5", {0.5f, 1.0f, 0.25f, 1, 2, 3, 4, 5, -2048.5f}, true, 0, 8},
        {"position infinite", {0.5f, 1.0f, 0.25f, inf, 2, 3, 4, 5, 6}, true, 0, 3},
    };
    for (const Record &r : records) {
        s_store_record(arena, r.values);
        // Only the magic changes; the nine floats stay valid, so the refusal can come from nothing
        // else.
        if (!r.magic) psx_mod_write_word(arena + 36, 0x48545030u);
        // -7 is not a valid weight and is in none of the rows, so an output still holding it was
        // not written.
        float q[3] = {-7, -7, -7}, pos[6] = {-7, -7, -7, -7, -7, -7};
        EXPECT_EQ(mod_texture_packet_precision(arena, q, pos), r.result) << r.name;
        for (int i = 0; i < 9; ++i) {
            const float got = i < 3 ? q[i] : pos[i - 3];
            if (i < r.written) EXPECT_EQ(got, r.values[i]) << r.name << " value " << i;
            else EXPECT_EQ(got, -7.0f) << r.name << " value " << i << " kept";
        }
    }
    s_store_record(arena, {0.5f, 1.0f, 0.25f, 1, 2, 3, 4, 5, 6});
    float q[3], pos[6];
    EXPECT_EQ(mod_texture_packet_precision(arena + 4, q, pos), 0);  // the record would pass the arena's end
    EXPECT_EQ(mod_texture_packet_precision(0x80100000u, q, pos), 0);

    // A 76-byte arena holds the record but is too short for precision data.
    const uint32_t short_arena = psx_mod_alloc_texture_packet_memory(76, 4);
    ASSERT_NE(short_arena, 0u);
    s_store(short_arena, words);
    s_store_record(short_arena, {0.5f, 1.0f, 0.25f, 1, 2, 3, 4, 5, 6});
    // The record ends exactly at 36 + 4 + 36 = 76 bytes. The bank lookup needs only the 36-byte
    // packet, while precision is refused here although the 80-byte arena passed.
    EXPECT_EQ(mod_texture_packet_bank(short_arena, words.data(), 9), 0x1234u);
    EXPECT_EQ(mod_texture_packet_precision(short_arena, q, pos), 0);

    // Sixteen arenas at most.
    for (int i = 2; i < 16; ++i) EXPECT_NE(psx_mod_alloc_texture_packet_memory(40, 4), 0u) << i;
    // Two arenas existed before the loop, which adds fourteen, so this is a request for a
    // seventeenth. The refused 39-byte request took no place.
    EXPECT_EQ(psx_mod_alloc_texture_packet_memory(40, 4), 0u);
    EXPECT_EQ(mod_texture_packet_bank(arena, words.data(), 9), 0x1234u);
}

}  // namespace
