// The SPU's snapshot record (machine snapshot section 9, with sound RAM as
// section 10): a restored SPU renders what the saved one goes on to render,
// bit for bit; records of the wrong length or with fields the SPU uses as
// indexes out of range are refused and change nothing; the part digests.
#include "spu_test_util.h"

#include <random>

using namespace spu_test;

namespace {

// Loads the SPU with work, takes its 3120-byte record and checks what reading back an intact or
// altered record does to the live state. The record is 512 bytes, then 24 voice records of 106
// bytes (512 to 3055), then 64 bytes with the capture position at 3104. Tests reach a field by
// adding these offsets and overwriting it in a copy. Refusals are checked by taking the record
// again and comparing it with the earlier one. The SPU is shared state, so the fixture initialises
// it before each test.
constexpr size_t kVoice = 512, kVoiceBytes = 106, kIndex = 74, kPhase = 93, kCapture = 3104;

void put_le(std::vector<uint8_t> &b, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Voices at several pitches in every envelope phase (one released), a
// noise voice, sweeping volumes, reverb writing a 64 KiB work area.
void busy_spu() {
    std::mt19937 rng(5);
    for (int k = 0; k < 8; ++k) {
        Nibbles n{};
        for (int &v : n) v = int(rng() % 16);
        // Only the last block ends the loop: voices start in blocks 0 to 3, run on through block 7
        // and jump back to 0x1000.
        const uint8_t flags = k == 7 ? (kLoopEnd | kLoopRepeat) : 0;
        put_block(0x1000 + 16 * k, adpcm_block(int(rng() % 5), int(rng() % 13), flags, n));
    }
    const uint16_t adsr[][2] = {{0x00FF, 0x1FC0}, {0x8A48, 0xD00A}, {0x2F3C, 0x4D45}, {0x10F0, 0x8C88}};
    for (int v = 0; v < 12; ++v) {
        setup_voice(v, 0x1000 + 16 * (v % 4), uint16_t(0x0400 + 0x0731 * v), 0x1000);
        // Must follow setup_voice, which writes its own envelope to the same two registers.
        put(voice(v, kAdsrLo), adsr[v % 4][0]);
        put(voice(v, kAdsrHi), adsr[v % 4][1]);
    }
    put(voice(2, kVolL), 0x8020);
    put(voice(5, kVolR), 0xF010);
    put(kMainL, 0x3000);
    put(kMainR, 0xC018);
    put(kNoise, 1u << 4);
    put(kReverbIn, 0x0FFF);
    // The mask keeps address offsets, in 8-byte units, below 0x10000 bytes. With the base at
    // 0xE000 * 8 = 0x70000, reverb writes stay clear of the ADPCM blocks at 0x1000.
    for (uint32_t off = 0x1C0; off < 0x200; off += 2) put(off, uint16_t(rng() & 0x1FFF));
    put(0x184, 0x3000);
    put(0x186, 0x3000);
    put(kMbase, 0xE000);
    put(kCnt, kEnable | kReverbWrite | 0x2400);
    put(kKeyOnLo, 0x0FFF);
}

TEST_F(SpuWorld, RestoredStateRendersTheSamePcm) {
    busy_spu();
    render(700);
    key_off(3);
    render(301);  // odd: the save falls inside a reverb pair
    const std::vector<uint8_t> saved = snapshot();
    // The record does not carry sound RAM, and reverb keeps writing to it, so it is copied before
    // rendering goes on.
    const std::vector<uint8_t> sound(spu_get_ram(), spu_get_ram() + spu_get_ram_bytes());
    std::vector<int16_t> first;
    for (int chunk = 0; chunk < 4; ++chunk) {
        const std::vector<int16_t> c = render(2048);
        first.insert(first.end(), c.begin(), c.end());
    }

    // Wipes the live state, so a match can only come from the record and the RAM copy.
    spu_init();
    ASSERT_EQ(spu_snapshot_read(saved.data(), uint32_t(saved.size())), 1);
    std::memcpy(spu_get_ram_ptr(), sound.data(), sound.size());
    EXPECT_EQ(snapshot(), saved);
    std::vector<int16_t> second;
    for (int chunk = 0; chunk < 4; ++chunk) {
        const std::vector<int16_t> c = render(2048);
        second.insert(second.end(), c.begin(), c.end());
    }
    EXPECT_EQ(first, second);
    // Two silent runs would also compare equal, so over 1000 of the 16384 samples must be beyond
    // +-1000.
    int loud = 0;
    for (int16_t s : first) loud += s > 1000 || s < -1000;
    EXPECT_GT(loud, 1000) << "the state was worth saving";
    EXPECT_EQ(spu_snapshot_refusal(), nullptr);
}

TEST_F(SpuWorld, WrongLengthsAreRefused) {
    busy_spu();
    render(100);
    const std::vector<uint8_t> before = snapshot();
    std::vector<uint8_t> other = before;
    // Makes the copy differ from the live state, so a refused read that still stored bytes would
    // show in the comparison below.
    other[0] ^= 0xFF;
    EXPECT_EQ(spu_snapshot_read(other.data(), 3119), 0);
    EXPECT_STREQ(spu_snapshot_refusal(), "the record is 3119 bytes, not 3120");
    EXPECT_EQ(spu_snapshot_read(nullptr, 3120), 0);
    other.push_back(0);
    EXPECT_EQ(spu_snapshot_read(other.data(), 3121), 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(spu_snapshot_bytes(), 3120u);
}

struct BadField {
    const char *name;
    size_t at;
    int bytes;
    uint32_t value;
    const char *reason;
};
void PrintTo(const BadField &c, std::ostream *os) { *os << c.name; }

// Voice 5's index lies at 512 + 5 * 106 + 74 = 1116. For the capture position, 0x400 is even and
// breaks only the range, 0x3 breaks only the evenness, and 0x401 breaks both.
const BadField kBad[] = {
    {"index_minus_1", kVoice + 5 * kVoiceBytes + kIndex, 4, 0xFFFFFFFFu, "voice 5's sample index -1 is outside 0-28"},
    {"index_29", kVoice + 23 * kVoiceBytes + kIndex, 4, 29, "voice 23's sample index 29 is outside 0-28"},
    {"index_huge", kVoice + 0 * kVoiceBytes + kIndex, 4, 0x40000000u,
     "voice 0's sample index 1073741824 is outside 0-28"},
    {"phase_4", kVoice + 0 * kVoiceBytes + kPhase, 1, 4, "voice 0's envelope phase 4 is not one of 0-3"},
    {"phase_255", kVoice + 11 * kVoiceBytes + kPhase, 1, 255, "voice 11's envelope phase 255 is not one of 0-3"},
    {"capture_0x401", kCapture, 4, 0x401, "the capture position 0x401 is not an even offset up to 0x3FE"},
    {"capture_0x400", kCapture, 4, 0x400, "the capture position 0x400 is not an even offset up to 0x3FE"},
    {"capture_odd", kCapture, 4, 0x3, "the capture position 0x3 is not an even offset up to 0x3FE"},
};

class SnapshotRefusal : public SpuWorld, public ::testing::WithParamInterface<BadField> {};

TEST_P(SnapshotRefusal, RefusedWithTheLiveStateUnchanged) {
    const BadField &c = GetParam();
    busy_spu();
    render(100);
    const std::vector<uint8_t> before = snapshot();
    std::vector<uint8_t> bad = before;
    // Byte 1000 is offset 64 of voice 4's record, inside its decoded samples, where any value is
    // valid.
    bad[1000] ^= 0x5A;  // a valid change elsewhere, which must not land either
    put_le(bad, c.at, c.value, c.bytes);
    EXPECT_EQ(spu_snapshot_read(bad.data(), uint32_t(bad.size())), 0);
    EXPECT_STREQ(spu_snapshot_refusal(), c.reason);
    EXPECT_EQ(snapshot(), before);
    render(100);  // and it goes on as it was
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, SnapshotRefusal, ::testing::ValuesIn(kBad),
                         [](const ::testing::TestParamInfo<BadField> &i) { return std::string(i.param.name); });

// The edges themselves are states the SPU holds.
TEST_F(SpuWorld, IndexPhaseAndCaptureAtTheirLimitsAreAccepted) {
    std::vector<uint8_t> b = snapshot();
    // Index 28 is one past the last of the 28 decoded samples: the block is used up.
    put_le(b, kVoice + kIndex, 28, 4);
    put_le(b, kVoice + kPhase, 3, 1);
    put_le(b, kVoice + 23 * kVoiceBytes + kIndex, 0, 4);
    put_le(b, kCapture, 0x3FE, 4);
    EXPECT_EQ(spu_snapshot_read(b.data(), uint32_t(b.size())), 1);
    EXPECT_EQ(snapshot(), b);
    put(kCnt, kEnable);
    // Two frames step the capture position from 0x3FE round to 0x000, then to 0x002.
    render(2);
    SpuGlobalState g;
    spu_get_global_state(&g);
    EXPECT_EQ(g.capture_pos, 0x002u);
}

// Standard CRC-32 (reflected 0xEDB88320, all ones in, inverted out), bit by
// bit.
uint32_t crc32_of(const uint8_t *p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

TEST_F(SpuWorld, PartDigestsAreCrc32OfTheRecordsParts) {
    busy_spu();
    render(333);
    const std::vector<uint8_t> b = snapshot();
    uint32_t d[3] = {};
    spu_snapshot_part_digests(d);
    // The three parts cover the record without gaps: 512 + 2544 (24 voices of 106) + 64 = 3120.
    EXPECT_EQ(d[0], crc32_of(b.data(), 512));
    EXPECT_EQ(d[1], crc32_of(b.data() + 512, 3056 - 512));
    EXPECT_EQ(d[2], crc32_of(b.data() + 3056, 64));
    EXPECT_NE(d[0], d[1]);
}

}  // namespace
