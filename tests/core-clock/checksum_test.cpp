// CRC-32 and SHA-256 against published vectors and digests made with
// independent tools (zlib's crc32 and sha256sum), recorded once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/crc32.h"
#include "core/psx_sha256.h"

namespace {

// Checks the CRC-32 and SHA-256 routines against fixed answers, both for whole messages and for
// messages fed in pieces. Digests are compared as lowercase hex text, so a mismatch prints
// readably. A 1,000-byte pattern is shared by the long-input tests, and each chunked run must end
// on the same value as the one-call run. One CRC test also runs the calculation on two threads at
// once.
std::string hex(const uint8_t *d, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += kDigits[d[i] >> 4];
        s += kDigits[d[i] & 15];
    }
    return s;
}

std::string sha256_hex(const std::string &m) {
    uint8_t out[32];
    psx_sha256_compute(m.data(), m.size(), out);
    return hex(out, 32);
}

// bytes(range(256)) * 4, the first 1,000: crosses every chunk boundary.
std::vector<uint8_t> pattern1000() {
    std::vector<uint8_t> v(1000);
    // The cast wraps at 256, so the last byte, index 999, is 999 - 768 = 231.
    for (size_t i = 0; i < v.size(); ++i) v[i] = (uint8_t)i;
    return v;
}

TEST(Crc32, StandardCheckValues) {
    EXPECT_EQ(crc32_compute("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32_compute("The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
    std::vector<uint8_t> p = pattern1000();
    EXPECT_EQ(crc32_compute(p.data(), p.size()), 0x74E3FB41u);  // zlib.crc32
}

TEST(Crc32, EmptyInput) {
    EXPECT_EQ(crc32_compute("", 0), 0u);
    EXPECT_EQ(crc32_compute(nullptr, 0), 0u);
    EXPECT_EQ(crc32_update(0, "", 0), 0u);
    // An empty update hands back the running value unchanged, with no inversion, and a null
    // pointer is accepted when the length is 0.
    EXPECT_EQ(crc32_update(0x12345678, nullptr, 0), 0x12345678u);
}

TEST(Crc32, ChainedUpdatesEqualOneCall) {
    // crc32_update works on the raw register: the caller seeds it with all ones and inverts once
    // at the end. Inverting between the two pieces would break the chain.
    EXPECT_EQ(~crc32_update(crc32_update(0xFFFFFFFFu, "1234", 4), "56789", 5), 0xCBF43926u);
    std::vector<uint8_t> p = pattern1000();
    uint32_t whole = crc32_update(0xFFFFFFFFu, p.data(), p.size());
    // 7, 8 and 9 straddle the 8-byte step, and 999 leaves a single byte for the second call.
    for (size_t cut : {1u, 7u, 8u, 9u, 63u, 500u, 999u}) {
        uint32_t c = crc32_update(0xFFFFFFFFu, p.data(), cut);
        c = crc32_update(c, p.data() + cut, p.size() - cut);
        EXPECT_EQ(c, whole) << "split at " << cut;
    }
    // Byte by byte (the table-0 tail path only) agrees with the 8-byte path.
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t b : p) c = crc32_update(c, &b, 1);
    EXPECT_EQ(c, whole);
}

TEST(Crc32, SafeFromTwoThreadsAtOnce) {
    std::vector<uint8_t> p = pattern1000();
    // Each thread writes only its own slot, and the slots are read after both joins, so the test
    // adds no race of its own.
    uint32_t results[2] = {};
    std::thread a([&] {
        for (int i = 0; i < 2000; ++i) results[0] = crc32_compute(p.data(), p.size());
    });
    std::thread b([&] {
        for (int i = 0; i < 2000; ++i) results[1] = crc32_compute(p.data(), p.size());
    });
    a.join();
    b.join();
    EXPECT_EQ(results[0], 0x74E3FB41u);
    EXPECT_EQ(results[1], 0x74E3FB41u);
}

TEST(Sha256, Fips180Examples) {
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Sha256, PaddingBoundaries) {
    // 55 bytes: the length still fits the block; 56: it needs one more; 64: a
    // whole block of data. Digests from sha256sum.
    EXPECT_EQ(sha256_hex(std::string(55, 'a')), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318");
    // Padding needs a 0x80 byte and an 8-byte length: 55 + 9 = 64 fills one block, while 56 + 9 =
    // 65 spills into a second.
    EXPECT_EQ(sha256_hex(std::string(56, 'a')), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
    EXPECT_EQ(sha256_hex(std::string(64, 'a')), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
}

TEST(Sha256, UpdatesInPiecesEqualOneCall) {
    std::vector<uint8_t> p = pattern1000();
    const std::string expected = "a8af099bf2e878609558dbf69d8f88f4a31040a8cf84b549a0cfa912f12ffc3f";  // sha256sum
    uint8_t out[32];
    psx_sha256_compute(p.data(), p.size(), out);
    EXPECT_EQ(hex(out, 32), expected);
    // 63, 64 and 65 straddle the 64-byte block, so data is left over, used up exactly or carried
    // across. With 333 the fourth piece is the 1 byte left after 999.
    for (size_t piece : {1u, 3u, 55u, 63u, 64u, 65u, 333u}) {
        PsxSha256Ctx ctx;
        psx_sha256_init(&ctx);
        for (size_t at = 0; at < p.size(); at += piece) psx_sha256_update(&ctx, p.data() + at, std::min(piece, p.size() - at));
        // An empty update just before the final step must not disturb the buffered bytes or the
        // length count.
        psx_sha256_update(&ctx, nullptr, 0);
        psx_sha256_final(&ctx, out);
        EXPECT_EQ(hex(out, 32), expected) << "pieces of " << piece;
    }
}

}  // namespace
