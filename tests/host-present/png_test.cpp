// The PNG writer: the stored deflate blocks of its zlib stream, its
// checksums against zlib's, the decoded picture, and what a failed write
// leaves behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <stb_image.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/png_write.h"
#include "host/present_shot.h"
#include "tests/support/scratch_dir.h"

namespace {

// Encodes generated RGB pictures to memory, takes the bytes apart with an independent reader, and
// compares the result with the input, zlib and stb_image. A picture from picture() goes through
// encode(), and parse() then walks the chunks, joins the IDAT data and unpacks its stored blocks
// back into filtered rows. The failure tests write to real files while a process-wide size limit
// is held in an inner scope, so the limit is gone before the files left behind are examined.
uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// ok turns true only once each check has passed. On a failure, why names the check that stopped
// the parse, and the other fields keep what was read up to there.
struct ParsedPng {
    bool ok = false;
    std::string why;
    std::vector<std::string> chunks;
    std::vector<uint32_t> blocks;  // stored block lengths
    std::vector<uint8_t> raw;      // the inflated image data
    uint32_t width = 0, height = 0;
};

// Reads the file's structure, checking every CRC and the Adler-32 with
// zlib's own functions.
ParsedPng parse(const std::vector<uint8_t> &png) {
    ParsedPng out;
    static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 8 || std::memcmp(png.data(), kSig, 8) != 0) return out.why = "signature", out;
    size_t at = 8;
    std::vector<uint8_t> z;
    // A chunk takes 12 bytes besides its data: length, type and CRC, 4 each. A tail shorter than
    // that ends the loop and is reported by the size check after it.
    while (at + 12 <= png.size()) {
        const uint32_t len = be32(&png[at]);
        if (at + 12 + len > png.size()) return out.why = "chunk past the end", out;
        const std::string type(reinterpret_cast<const char *>(&png[at + 4]), 4);
        // The CRC covers the type and the data but not the length field, hence the start at offset
        // 4 and the 4 + len bytes.
        const uint32_t crc = uint32_t(crc32(0, &png[at + 4], 4 + len));
        if (crc != be32(&png[at + 8 + len])) return out.why = type + " CRC", out;
        out.chunks.push_back(type);
        if (type == "IHDR") {
            out.width = be32(&png[at + 8]);
            out.height = be32(&png[at + 12]);
            // After the two sizes come bit depth 8, colour type 2 (RGB), then compression, filter
            // and interlace methods, which must all be 0.
            if (len != 13 || png[at + 16] != 8 || png[at + 17] != 2 || png[at + 18] || png[at + 19] || png[at + 20])
                return out.why = "IHDR fields", out;
        }
        // The zlib stream may be split over several IDAT chunks, so their data is joined before
        // any of it is interpreted.
        if (type == "IDAT") z.insert(z.end(), &png[at + 8], &png[at + 8 + len]);
        at += 12 + len;
    }
    if (at != png.size()) return out.why = "bytes after the chunks", out;
    if (z.size() < 6 || z[0] != 0x78 || z[1] != 0x01) return out.why = "zlib header", out;
    size_t p = 2;
    for (;;) {
        if (p + 5 > z.size()) return out.why = "block header past the end", out;
        const uint8_t head = z[p];
        // Deflate stores these lengths low byte first, unlike the big-endian PNG fields. The
        // second is the complement of the first: 4 is stored as 0x0004 and 0xFFFB, whose XOR is
        // 0xFFFF.
        const uint32_t len = z[p + 1] | z[p + 2] << 8, nlen = z[p + 3] | z[p + 4] << 8;
        if ((head & 6) != 0 || (len ^ nlen) != 0xFFFF) return out.why = "stored block header", out;
        out.blocks.push_back(len);
        out.raw.insert(out.raw.end(), &z[p + 5], &z[p + 5 + len]);
        p += 5 + len;
        // Bit 0 marks the last block; exactly the four Adler-32 bytes must follow it.
        if (head & 1) break;
    }
    if (p + 4 != z.size()) return out.why = "stream size", out;
    if (be32(&z[p]) != uint32_t(adler32(1, out.raw.data(), uInt(out.raw.size())))) return out.why = "Adler-32", out;
    out.ok = true;
    return out;
}

std::vector<uint8_t> picture(int w, int h) {
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    // The i / 7 term keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte 256 is
    // 36, so shifted or swapped data shows up in a comparison.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 31 + i / 7);
    return rgb;
}

std::vector<uint8_t> encode(const std::vector<uint8_t> &rgb, int w, int h, int *result) {
    char *data = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&data, &size);
    *result = png_write_rgb(f, rgb.data(), w, h);
    // The memory stream's pointer and size are only settled by a flush or close, so the close must
    // come before the copy. The buffer then belongs to the caller, which frees it.
    std::fclose(f);
    std::vector<uint8_t> out(data, data + size);
    std::free(data);
    return out;
}

TEST(PngWrite, StoredBlocksOfAtMost65535Bytes) {
    struct Case {
        int w, h;
        std::vector<uint32_t> blocks;
    } const cases[] = {
        {1, 1, {4}},                // filter byte and one pixel
        {1456, 15, {65535}},        // raw 15 x 4,369 = 65,535
        {1, 16384, {65535, 1}},     // raw 65,536
        {640, 480, {65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535,
                    65535, 65535, 4590}},  // 480 x 1,921 = 922,080
        {3, 2, {20}},
    };
    // Blocks are cut from the whole raw stream, regardless of rows. A raw size of exactly 65,535
    // must give one block with no empty one after it, and one byte more gives a second block of
    // length 1.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const std::vector<uint8_t> rgb = picture(c.w, c.h);
        int result = 0;
        const std::vector<uint8_t> png = encode(rgb, c.w, c.h, &result);
        EXPECT_EQ(result, 1);
        const ParsedPng parsed = parse(png);
        ASSERT_TRUE(parsed.ok) << parsed.why;
        EXPECT_EQ(parsed.chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
        EXPECT_EQ(parsed.blocks, c.blocks);
        EXPECT_EQ(parsed.width, uint32_t(c.w));
        EXPECT_EQ(parsed.height, uint32_t(c.h));
        // Each row: filter byte 0 and the row's bytes.
        std::vector<uint8_t> raw;
        for (int y = 0; y < c.h; ++y) {
            raw.push_back(0);
            raw.insert(raw.end(), rgb.begin() + size_t(y) * c.w * 3, rgb.begin() + size_t(y + 1) * c.w * 3);
        }
        EXPECT_EQ(parsed.raw, raw);
        // 8 signature + 25 IHDR + 12 + stream + 12 IEND; the stream is raw + 5 a block + 6.
        EXPECT_EQ(png.size(), 57 + raw.size() + 5 * c.blocks.size() + 6);

        int w = 0, h = 0, n = 0;
        unsigned char *decoded = stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &n, 3);
        ASSERT_NE(decoded, nullptr) << stbi_failure_reason();
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(std::memcmp(decoded, rgb.data(), rgb.size()), 0);
        stbi_image_free(decoded);
    }
}

TEST(PngWrite, ChecksumsEqualZlibs) {
    std::vector<uint8_t> data(200000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(0xFF - (i * 7 % 251));
    // 5,552 is the longest run of bytes zlib's Adler-32 sums before it must reduce them to stay
    // within 32 bits, so the lengths sit around one and two such runs.
    for (size_t n : {0, 1, 5551, 5552, 5553, 11104, 65536, 200000}) {
        EXPECT_EQ(png_crc32(0, data.data(), n), uint32_t(crc32(0, data.data(), uInt(n)))) << n;
        EXPECT_EQ(png_adler32(1, data.data(), n), uint32_t(adler32(1, data.data(), uInt(n)))) << n;
    }
    // All 0xFF bytes: the sums grow fastest.
    std::vector<uint8_t> ones(100000, 0xFF);
    EXPECT_EQ(png_adler32(1, ones.data(), ones.size()), uint32_t(adler32(1, ones.data(), uInt(ones.size()))));
    // A CRC returned for the first 1,000 bytes is the starting value for the next 500, and must
    // equal one pass over all 1,500.
    EXPECT_EQ(png_crc32(png_crc32(0, data.data(), 1000), data.data() + 1000, 500),
              uint32_t(crc32(0, data.data(), 1500))) << "in pieces";
}

TEST(PngWrite, NothingIsWrittenForAnEmptyPicture) {
    const std::vector<uint8_t> rgb(12, 0);
    for (auto [w, h] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-1, 4}}) {
        // Starts at 1 so that the 0 expected below must come from the call.
        int result = 1;
        EXPECT_TRUE(encode(rgb, w, h, &result).empty());
        EXPECT_EQ(result, 0);
    }
    EXPECT_EQ(png_write_rgb(nullptr, rgb.data(), 1, 1), 0);
}

// A file-size limit makes every write past it fail with EFBIG (the signal
// it would send ignored), as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        // The default action of SIGXFSZ ends the process, so it is ignored before the limit drops.
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old_;
        // Only the soft limit changes. The hard limit stays as it was, which lets the destructor
        // raise the soft one again without privileges.
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() {
        // The limit goes back first; with the handler restored earlier, a write in between could
        // still end the process.
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    sighandler_t old_handler_{};
};

TEST(PngWrite, AFailedWriteAnswers0) {
    ScratchDir dir("png_write");
    ASSERT_TRUE(dir.ok());
    const std::vector<uint8_t> rgb = picture(100, 100);
    const std::string path = dir.file("limited.png");
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    {
        FileSizeLimit limit(4096);
        // The file would be 30,168 bytes (100 rows of 301, plus 68). The 0 must come from the call
        // itself, because the stream is closed only after the limit is lifted.
        EXPECT_EQ(png_write_rgb(f, rgb.data(), 100, 100), 0);
    }
    std::fclose(f);
}

TEST(ScreenshotFile, AWholeFileOrNothing) {
    ScratchDir dir("shot_file");
    ASSERT_TRUE(dir.ok());
    const std::vector<uint8_t> rgb = picture(100, 100);
    const std::string path = dir.file("shot.png");
    {
        FileSizeLimit limit(4096);
        EXPECT_EQ(present_shot_write_png(path.c_str(), rgb.data(), 100, 100), 0);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "no file and no temporary file";

    ASSERT_EQ(present_shot_write_png(path.c_str(), rgb.data(), 100, 100), 1);
    int w = 0, h = 0, n = 0;
    unsigned char *decoded = stbi_load(path.c_str(), &w, &h, &n, 3);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(std::memcmp(decoded, rgb.data(), rgb.size()), 0);
    stbi_image_free(decoded);

    // A failed attempt over an existing screenshot leaves it as it was.
    const std::string before = dir.read("shot.png");
    {
        FileSizeLimit limit(4096);
        // A 90 x 90 picture still needs 24,458 bytes, well over the limit, and differs from the
        // 100 x 100 one already there, so a replaced file would not compare equal.
        EXPECT_EQ(present_shot_write_png(path.c_str(), picture(90, 90).data(), 90, 90), 0);
    }
    EXPECT_EQ(dir.read("shot.png"), before);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_EQ(present_shot_write_png(dir.file("missing/dir.png").c_str(), rgb.data(), 100, 100), 0);
}

}  // namespace
