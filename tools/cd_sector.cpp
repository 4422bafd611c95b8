// Raw Mode 2 sector writing (see cd_sector.h).
#include "tools/cd_sector.h"

#include <array>
#include <cstring>

namespace {

// The EDC polynomial, bit-reversed for LSB-first processing.
constexpr uint32_t kEdcPolynomial = 0xD8018001u;

constexpr std::array<uint32_t, 256> make_edc_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t crc = i;
        for (int bit = 0; bit < 8; bit++) crc = (crc >> 1) ^ ((crc & 1) ? kEdcPolynomial : 0);
        table[i] = crc;
    }
    return table;
}
constexpr std::array<uint32_t, 256> s_edc_table = make_edc_table();

// GF(2^8) with the field polynomial x^8+x^4+x^3+x^2+1. s_ecc_mul_a[x] is
// x * alpha; s_ecc_div_a1[x * (alpha + 1)] is x, the division by alpha + 1
// that solves for the first parity symbol.
struct EccTables {
    std::array<uint8_t, 256> mul_a{};
    std::array<uint8_t, 256> div_a1{};
};

constexpr EccTables make_ecc_tables() {
    EccTables t;
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t doubled = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
        t.mul_a[i] = uint8_t(doubled);
        t.div_a1[i ^ doubled] = uint8_t(i);
    }
    return t;
}
constexpr EccTables s_ecc = make_ecc_tables();

// One set of parity vectors. The 2,064 bytes from the address to the EDC (and
// for Q also the P parity) are a matrix of 16-bit words, 43 per row, with the
// two bytes of a word coded separately. Vector `major` takes `minor_count`
// bytes, starting at (major / 2) * major_step + (major % 2) and advancing by
// `minor_step` modulo `size`. Its two parity bytes p0, p1 make the sum of all
// symbols and the sum of symbol k times alpha^(n-1-k) zero (n = minor_count + 2);
// they are stored at `major` and `major + major_count` of `parity`.
void ecc_compute(const uint8_t *src, size_t major_count, size_t minor_count, size_t major_step,
                 size_t minor_step, size_t size, uint8_t *parity) {
    for (size_t major = 0; major < major_count; major++) {
        size_t index = (major >> 1) * major_step + (major & 1);
        uint8_t weighted = 0, sum = 0;
        for (size_t minor = 0; minor < minor_count; minor++) {
            uint8_t symbol = src[index];
            index += minor_step;
            if (index >= size) index -= size;
            sum ^= symbol;
            weighted = s_ecc.mul_a[weighted ^ symbol];
        }
        // weighted = sum of symbol k * alpha^(minor_count - k); the two
        // conditions give p0 = (alpha * weighted + sum) / (alpha + 1), p1 = sum + p0.
        uint8_t p0 = s_ecc.div_a1[s_ecc.mul_a[weighted] ^ sum];
        parity[major] = p0;
        parity[major + major_count] = p0 ^ sum;
    }
}

void write_sync_and_header(uint8_t *sector, uint32_t lba, const CdSubheader &sh) {
    sector[0] = 0x00;
    std::memset(sector + 1, 0xFF, 10);
    sector[11] = 0x00;
    cd_sector_lba_to_bcd_msf(lba, sector + 12);
    sector[15] = 2;
    const uint8_t bytes[4] = {sh.file, sh.channel, sh.submode, sh.coding};
    std::memcpy(sector + 16, bytes, 4);
    std::memcpy(sector + 20, bytes, 4);
}

void put_le32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

uint8_t to_bcd(uint32_t v) { return uint8_t((v / 10) << 4 | (v % 10)); }

} // namespace

uint32_t cd_sector_edc(const uint8_t *bytes, size_t length) {
    uint32_t crc = 0;
    for (size_t i = 0; i < length; i++) crc = (crc >> 8) ^ s_edc_table[(crc ^ bytes[i]) & 0xFF];
    return crc;
}

void cd_sector_lba_to_bcd_msf(uint32_t lba, uint8_t msf[3]) {
    uint32_t frames = lba + kCdLeadInFrames;
    msf[0] = to_bcd(frames / (75 * 60));
    msf[1] = to_bcd(frames / 75 % 60);
    msf[2] = to_bcd(frames % 75);
}

void cd_sector_mode2_ecc(uint8_t sector[kCdRawSectorSize]) {
    uint8_t address[4];
    std::memcpy(address, sector + 12, 4);
    std::memset(sector + 12, 0, 4);
    uint8_t *body = sector + 12;
    ecc_compute(body, 86, 24, 2, 86, 2064, sector + 2076);   // P: 86 columns of 24
    ecc_compute(body, 52, 43, 86, 88, 2236, sector + 2248);  // Q: 52 diagonals of 43
    std::memcpy(sector + 12, address, 4);
}

void cd_sector_write_mode2_form1(uint8_t sector[kCdRawSectorSize], uint32_t lba,
                                 const CdSubheader &subheader, const uint8_t data[kCdForm1DataSize]) {
    CdSubheader sh = subheader;
    sh.submode &= uint8_t(~kCdSubmodeForm2);
    write_sync_and_header(sector, lba, sh);
    std::memcpy(sector + 24, data, kCdForm1DataSize);
    put_le32(sector + 2072, cd_sector_edc(sector + 16, 8 + kCdForm1DataSize));
    cd_sector_mode2_ecc(sector);
}

void cd_sector_write_mode2_form2(uint8_t sector[kCdRawSectorSize], uint32_t lba,
                                 const CdSubheader &subheader, const uint8_t data[kCdForm2DataSize]) {
    CdSubheader sh = subheader;
    sh.submode |= kCdSubmodeForm2;
    write_sync_and_header(sector, lba, sh);
    std::memcpy(sector + 24, data, kCdForm2DataSize);
    put_le32(sector + 2348, cd_sector_edc(sector + 16, 8 + kCdForm2DataSize));
}
