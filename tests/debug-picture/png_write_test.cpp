// The PNG writer against bytes the test assembles itself: a 1 x 1 image
// byte for byte, the stored-block split at 65,535 bytes, a larger image
// decoded through zlib, and the exported chunk writer.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/png_write.h"
#include "png_read.h"

namespace {

// Runs the writer into a memory stream and returns what it wrote. The stream has to be closed
// before data and size are read, because open_memstream brings them up to date on flush or close.
// The buffer is the caller's to free, and the copy goes by size since a PNG contains zero bytes.
std::string encode(const std::vector<uint8_t> &rgb, int w, int h) {
    char *data = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&data, &size);
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(png_write_rgb(f, rgb.data(), w, h), 1);
    std::fclose(f);
    std::string out(data, size);
    std::free(data);
    return out;
}

// Appends v with its most significant byte first, the order of PNG's integers and of the Adler-32
// at the end of a zlib stream.
void put32(std::string &s, uint32_t v) {
    for (int k = 3; k >= 0; --k) s.push_back(char(v >> (8 * k)));
}

// Builds the expected chunk independently of the writer. The length counts the data alone while
// the CRC runs over type and data, so an empty IEND has length 0 and a CRC over its four letters.
std::string chunk(const char *type, const std::string &data) {
    std::string c;
    put32(c, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    c += body;
    put32(c, uint32_t(crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size()))));
    return c;
}

TEST(PngWrite, OnePixelIsByteExact) {
    struct Case {
        uint8_t r, g, b;
    };
    for (const Case c : {Case{0, 0, 0}, Case{255, 128, 7}, Case{255, 255, 255}}) {
        std::string expect("\x89PNG\r\n\x1A\n", 8);
        std::string ihdr;
        put32(ihdr, 1);
        put32(ihdr, 1);
        // Bit depth 8 and colour type 2 (RGB), then zeros for compression, filter and interlace.
        // The length 5 is given because a plain literal would end at the first zero byte.
        ihdr += std::string("\x08\x02\x00\x00\x00", 5);
        expect += chunk("IHDR", ihdr);
        // zlib header, one final stored block of 4 bytes (filter 0, R, G, B),
        // the Adler-32: b = 4 x 1 + 3R + 2G + B sums, a = 1 + R + G + B.
        std::string idat("\x78\x01\x01\x04\x00\xFB\xFF", 7);
        idat += std::string{char(0), char(c.r), char(c.g), char(c.b)};
        const uint32_t a = 1u + c.r + c.g + c.b;
        // b adds up the running value of a after each of the four bytes. For 255, 128, 7: a = 391
        // and b = 1 + 256 + 384 + 391 = 1,032. White gives the largest sums, 766 and 1,534, so the
        // modulus 65,521 of Adler-32 doesn't come into play.
        const uint32_t b = 1u + (1u + c.r) + (1u + c.r + c.g) + a;
        put32(idat, b << 16 | a);
        // 7 bytes of headers, 4 of data and 4 of checksum.
        ASSERT_EQ(idat.size(), 15u);
        expect += chunk("IDAT", idat);
        expect += chunk("IEND", "");
        EXPECT_EQ(encode({c.r, c.g, c.b}, 1, 1), expect) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

// The IDAT data: the zlib header, then the stored blocks' headers.
std::vector<uint32_t> stored_blocks(const std::string &png) {
    const auto *p = reinterpret_cast<const uint8_t *>(png.data());
    size_t at = 8 + 25;  // signature, IHDR
    const uint32_t len = png_read::be32(p + at);
    EXPECT_EQ(png.substr(at + 4, 4), "IDAT");
    const uint8_t *z = p + at + 8;
    std::vector<uint32_t> blocks;
    // Skips the two bytes of the zlib header.
    size_t k = 2;
    // A stored block has a 5-byte header: the flag byte, the length and its complement, both low
    // byte first. The 4 checksum bytes left at the end are too few to be taken for another header.
    while (k + 5 <= len) {
        const uint32_t n = z[k + 1] | uint32_t(z[k + 2]) << 8;
        // The second length field is the bitwise complement of the first: a block of 4 bytes has
        // 04 00 and then FB FF.
        EXPECT_EQ((z[k + 3] | uint32_t(z[k + 4]) << 8), (~n & 0xFFFFu));
        blocks.push_back(n);
        const bool last = z[k] == 1;
        k += 5 + n;
        if (last) break;
    }
    // Past the final block just the 4-byte Adler-32 may remain, so a missing final flag or stray
    // bytes show up here.
    EXPECT_EQ(k + 4, len);
    return blocks;
}

TEST(PngWrite, StoredBlocksSplitAt65535Bytes) {
    // Filtered data of (1 + 3w) x h bytes: 4,369 x 15 = 65,535 and
    // 16,384 x 4 = 65,536.
    struct Exact {
        int w, h;
        std::vector<uint32_t> blocks;
    };
    for (const Exact &c : {Exact{1456, 15, {65535}}, Exact{5461, 4, {65535, 1}}}) {
        ASSERT_EQ((1 + 3 * c.w) * c.h, c.blocks.size() == 1 ? 65535 : 65536);
        std::vector<uint8_t> rgb(size_t(c.w) * c.h * 3);
        // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, so a
        // byte lost or doubled where two blocks meet shifts the rest and fails the comparison.
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7);
        const std::string png = encode(rgb, c.w, c.h);
        EXPECT_EQ(stored_blocks(png), c.blocks) << c.w << "x" << c.h;
        const png_read::Image img = png_read::decode(png);
        ASSERT_TRUE(img.ok) << img.error;
        EXPECT_EQ(img.rgb, rgb);
    }
}

TEST(PngWrite, ImageDecodesThroughZlib) {
    const int w = 37, h = 19;
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Red follows x, green follows y and blue mixes both, so swapped channels or axes
            // change the picture. The largest values, 36 x 7 = 252 and 18 x 13 = 234, stay within
            // a byte.
            uint8_t *p = &rgb[(size_t(y) * w + x) * 3];
            p[0] = uint8_t(x * 7);
            p[1] = uint8_t(y * 13);
            p[2] = uint8_t(x ^ y);
        }
    const png_read::Image img = png_read::decode(encode(rgb, w, h));
    ASSERT_TRUE(img.ok) << img.error;
    EXPECT_EQ(img.width, 37u);
    EXPECT_EQ(img.height, 19u);
    EXPECT_EQ(img.rgb, rgb);
}

TEST(PngWrite, ChunkWriterAndRefusals) {
    char *data = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&data, &size);
    ASSERT_NE(f, nullptr);
    const uint8_t bytes[3] = {1, 2, 3};
    EXPECT_EQ(png_chunk(f, "tEXt", bytes, 3), 1);
    // The refusal has to come before the data is read, as bytes holds three. It must also leave
    // the stream alone: the comparison below expects the first chunk and nothing after it.
    EXPECT_EQ(png_chunk(f, "tEXt", bytes, 0x80000000ul), 0);  // beyond a chunk's length field
    std::fclose(f);
    EXPECT_EQ(std::string(data, size), chunk("tEXt", std::string("\x01\x02\x03", 3)));
    std::free(data);
    const uint8_t px[3] = {0, 0, 0};
    EXPECT_EQ(png_write_rgb(nullptr, px, 1, 1), 0);
    FILE *g = std::tmpfile();
    EXPECT_EQ(png_write_rgb(g, px, 0, 1), 0);
    std::fclose(g);
}

}  // namespace
