// The raw Mode 2 sector writer against the independent model in
// cd_reference.h: sync, BCD address, subheaders, EDC and the P/Q parity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cd_reference.h"
#include "tools/cd_sector.h"

namespace {

// Compares the sector writer's EDC, addresses and whole 2352-byte sectors with values worked out
// separately by the reference model. Payloads come from a seeded generator, so a failure repeats
// with the same bytes. The model is tested as well: its CRC against a published check value, and
// its parity checker against sectors with one bit flipped. Several tests fill the output buffer
// with a nonzero byte first, so a byte the writer skips shows up.
std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto &b : v) b = uint8_t(rng());
    return v;
}

// The top byte is widened before its shift, since a value of 0x80 or more shifted by 24 would not
// fit in an int.
uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Ties the model to an outside value; the comparisons below would prove little if both sides
// shared a mistake.
TEST(CdReference, EdcMatchesTheCatalogueCheckValue) {
    // The CRC catalogue's check input for CRC-32/CD-ROM-EDC.
    const char *check = "123456789";
    EXPECT_EQ(cdref::edc(reinterpret_cast<const uint8_t *>(check), 9), 0x6EC2EDC4u);
}

TEST(CdSector, EdcEqualsTheBitSerialCrc) {
    EXPECT_EQ(cd_sector_edc(reinterpret_cast<const uint8_t *>("123456789"), 9), 0x6EC2EDC4u);
    // 2056 and 2332 are the lengths used in real sectors: 8 subheader bytes plus 2048 data bytes
    // for Form 1, or plus 2324 for Form 2. The short lengths cover empty input and both sides of
    // 8.
    for (size_t n : {0u, 1u, 7u, 8u, 2056u, 2332u}) {
        std::vector<uint8_t> data = random_bytes(n, uint32_t(n) + 1);
        EXPECT_EQ(cd_sector_edc(data.data(), n), cdref::edc(data.data(), n)) << n;
    }
}

struct MsfCase {
    uint32_t lba;
    uint8_t m, s, f;
};

class Address : public testing::TestWithParam<MsfCase> {};

TEST_P(Address, IsBcdOfTheLbaPlusTheLeadIn) {
    const MsfCase &c = GetParam();
    uint8_t msf[3];
    cd_sector_lba_to_bcd_msf(c.lba, msf);
    EXPECT_EQ(msf[0], c.m);
    EXPECT_EQ(msf[1], c.s);
    EXPECT_EQ(msf[2], c.f);
}

// The address counts 75 frames a second after adding 150. LBA 74 gives 224 frames, or 00:02:74,
// and 75 rolls over to 00:03:00; 4350 gives 4500 frames, exactly one minute. 449849 gives 449999,
// which is 99:59:74, the highest address two BCD digits per field can hold.
INSTANTIATE_TEST_SUITE_P(CdSector, Address,
                         testing::Values(MsfCase{0, 0x00, 0x02, 0x00}, MsfCase{16, 0x00, 0x02, 0x16},
                                         MsfCase{74, 0x00, 0x02, 0x74}, MsfCase{75, 0x00, 0x03, 0x00},
                                         MsfCase{4350, 0x01, 0x00, 0x00},
                                         MsfCase{449849, 0x99, 0x59, 0x74}),
                         [](const testing::TestParamInfo<MsfCase> &info) {
                             return "lba_" + std::to_string(info.param.lba);
                         });

// The whole sector as the format describes it, built with the reference.
std::vector<uint8_t> reference_form1(uint32_t lba, const CdSubheader &sh, const uint8_t *data) {
    std::vector<uint8_t> s(2352, 0);
    // Bytes 0 and 11 of the sync pattern stay 0 from the initial fill.
    for (int i = 1; i <= 10; i++) s[i] = 0xFF;
    uint32_t frames = lba + 150;
    auto bcd = [](uint32_t v) { return uint8_t((v / 10) * 16 + v % 10); };
    s[12] = bcd(frames / 4500);
    s[13] = bcd(frames / 75 % 60);
    s[14] = bcd(frames % 75);
    s[15] = 2;
    // Form 1 always has the 0x20 bit clear, whatever the caller passes. The four bytes are then
    // stored twice.
    const uint8_t subheader[4] = {sh.file, sh.channel, uint8_t(sh.submode & ~0x20), sh.coding};
    std::memcpy(&s[16], subheader, 4);
    std::memcpy(&s[20], subheader, 4);
    std::memcpy(&s[24], data, 2048);
    // Covers bytes 16 to 2071, both subheader copies and the data, and is stored low byte first.
    // It must be in place before ecc_mode2 runs, because the parity covers the EDC bytes too.
    uint32_t edc = cdref::edc(&s[16], 2056);
    for (int i = 0; i < 4; i++) s[2072 + i] = uint8_t(edc >> (8 * i));
    cdref::ecc_mode2(s.data());
    return s;
}

TEST(CdSector, Form1SectorEqualsTheReference) {
    for (uint32_t seed = 1; seed <= 8; seed++) {
        std::vector<uint8_t> data = random_bytes(2048, seed);
        // Odd seeds add the bits 0x81 to the submode, so other submode bits are shown to pass
        // through unchanged.
        CdSubheader sh{uint8_t(seed), uint8_t(seed * 3), uint8_t(kCdSubmodeData | (seed & 1 ? 0x81 : 0)), 0};
        uint32_t lba = seed * 977;
        std::vector<uint8_t> sector(2352, 0xCC);
        cd_sector_write_mode2_form1(sector.data(), lba, sh, data.data());
        std::vector<uint8_t> expect = reference_form1(lba, sh, data.data());
        ASSERT_EQ(sector, expect) << "seed " << seed;
        EXPECT_TRUE(cdref::ecc_mode2_consistent(sector.data()));
    }
}

TEST(CdSector, ReferenceCheckerNoticesAnAlteredByte) {
    std::vector<uint8_t> data = random_bytes(2048, 99);
    std::vector<uint8_t> sector(2352);
    cd_sector_write_mode2_form1(sector.data(), 20, CdSubheader{0, 0, kCdSubmodeData, 0}, data.data());
    ASSERT_TRUE(cdref::ecc_mode2_consistent(sector.data()));
    // One offset for each kind of byte: first and middle data, last EDC byte, first P byte, then a
    // middle and the last Q byte (Q starts at 2248).
    for (size_t at : {24u, 1000u, 2075u, 2076u, 2300u, 2351u}) {
        std::vector<uint8_t> bad = sector;
        bad[at] ^= 0x10;
        EXPECT_FALSE(cdref::ecc_mode2_consistent(bad.data())) << at;
    }
}

TEST(CdSector, Mode2EccDoesNotDependOnTheAddress) {
    std::vector<uint8_t> data = random_bytes(2048, 5);
    std::vector<uint8_t> a(2352), b(2352);
    CdSubheader sh{1, 2, kCdSubmodeData, 0};
    cd_sector_write_mode2_form1(a.data(), 0, sh, data.data());
    cd_sector_write_mode2_form1(b.data(), 123456, sh, data.data());
    // Makes sure the two headers really differ; otherwise the equality below would prove nothing.
    // EDC and parity still match because the EDC starts at byte 16 and the parity is computed with
    // the header zeroed.
    EXPECT_NE(std::memcmp(&a[12], &b[12], 3), 0);
    EXPECT_EQ(std::memcmp(&a[2072], &b[2072], 2352 - 2072), 0);
}

// The CRC register starts at 0 and is not inverted, so zero input leaves it 0, and the parity of
// zero symbols is 0. The check starts at byte 16 because the sync and header before it are not
// zero.
TEST(CdSector, ZeroSectorHasZeroEdcAndParity) {
    std::vector<uint8_t> zeros(2048, 0), sector(2352, 0xEE);
    cd_sector_write_mode2_form1(sector.data(), 0, CdSubheader{0, 0, 0, 0}, zeros.data());
    EXPECT_TRUE(std::all_of(sector.begin() + 16, sector.end(), [](uint8_t v) { return v == 0; }));
}

TEST(CdSector, Form1ClearsTheForm2Bit) {
    std::vector<uint8_t> data = random_bytes(2048, 6);
    std::vector<uint8_t> sector(2352);
    CdSubheader sh{0, 0, uint8_t(kCdSubmodeData | kCdSubmodeForm2), 0};
    cd_sector_write_mode2_form1(sector.data(), 30, sh, data.data());
    EXPECT_EQ(sector[18], kCdSubmodeData);
    EXPECT_EQ(sector[22], kCdSubmodeData);
    EXPECT_EQ(sector, reference_form1(30, sh, data.data()));
}

TEST(CdSector, Form2SectorHasItsEdcAndNoParity) {
    std::vector<uint8_t> data = random_bytes(2324, 7);
    std::vector<uint8_t> sector(2352, 0xCC);
    CdSubheader sh{1, 1, uint8_t(kCdSubmodeAudio | kCdSubmodeRealTime), 0x01};
    cd_sector_write_mode2_form2(sector.data(), 300, sh, data.data());
    const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    EXPECT_EQ(std::memcmp(sector.data(), sync, 12), 0);
    EXPECT_EQ(sector[12], 0x00);  // 450 frames: 00:06:00
    EXPECT_EQ(sector[13], 0x06);
    EXPECT_EQ(sector[14], 0x00);
    EXPECT_EQ(sector[15], 2);
    const uint8_t subheader[4] = {1, 1, 0x64, 0x01};  // the Form 2 bit is set
    EXPECT_EQ(std::memcmp(&sector[16], subheader, 4), 0);
    EXPECT_EQ(std::memcmp(&sector[20], subheader, 4), 0);
    EXPECT_EQ(std::memcmp(&sector[24], data.data(), 2324), 0);
    // The EDC covers 2332 bytes from byte 16 and so ends at 2348; its four bytes fill the sector
    // to 2352, leaving no room for parity.
    EXPECT_EQ(le32(&sector[2348]), cdref::edc(&sector[16], 8 + 2324));
}

} // namespace
