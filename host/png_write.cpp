// The uncompressed PNG writer.
#include "host/png_write.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Turns an RGB buffer into a PNG by wrapping the raw rows, not by compressing them. png_write_rgb
// works out the exact stream size, fills one buffer with block headers, filter bytes, pixels and
// the running checksum, then sends the signature and three chunks to the file through png_chunk.
// Size and memory are settled before the first write, but a failing write can leave a partial file
// behind.
constexpr size_t kStoredBlockMax = 65535;
// Adler-32 sums stay below 2^32 for this many bytes between reductions.
constexpr size_t kAdlerRun = 5552;
// The largest prime below 65536, so both reduced sums fit in 16 bits and can be packed into one
// word.
constexpr uint32_t kAdlerMod = 65521;
// A chunk's length field holds at most 2^31 - 1.
constexpr uint64_t kChunkMax = 0x7FFFFFFFu;

const std::array<uint32_t, 256> &crc_table() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // Eight steps of the bit-reversed CRC polynomial. For n = 128 seven plain shifts leave
            // 1, and the eighth step gives 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

void put_be32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

bool write_all(FILE *f, const void *data, size_t size) { return std::fwrite(data, 1, size, f) == size; }

}  // namespace

int png_chunk(FILE *file, const char type[4], const uint8_t *data, unsigned long length) {
    if (!file || !type || length > kChunkMax || (length && !data)) return 0;
    uint8_t head[8];
    put_be32(head, uint32_t(length));
    std::memcpy(head + 4, type, 4);
    // The CRC covers the type and the data but not the length, so it starts four bytes into head.
    uint32_t crc = png_crc32(0, head + 4, 4);
    // With length 0 the loop inside does not run, so a null data pointer, as passed for IEND, is
    // not read.
    crc = png_crc32(crc, data, size_t(length));
    uint8_t tail[4];
    put_be32(tail, crc);
    return write_all(file, head, 8) && (length == 0 || write_all(file, data, size_t(length))) && write_all(file, tail, 4)
               ? 1
               : 0;
}

// Start with 0. The inversion on entry undoes the one on exit, so passing an earlier result
// continues the same checksum over further data.
uint32_t png_crc32(uint32_t crc, const uint8_t *data, size_t size) {
    const std::array<uint32_t, 256> &t = crc_table();
    uint32_t c = ~crc;
    for (size_t i = 0; i < size; ++i) c = t[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

// Start with 1, not 0. From 1 the single byte 97 makes both sums 98 and the result 0x00620062. A
// previous result can be passed in to continue.
uint32_t png_adler32(uint32_t adler, const uint8_t *data, size_t size) {
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (size > 0) {
        const size_t run = size < kAdlerRun ? size : kAdlerRun;
        for (size_t i = 0; i < run; ++i) {
            a += data[i];
            b += a;
        }
        a %= kAdlerMod;
        b %= kAdlerMod;
        data += run;
        size -= run;
    }
    return b << 16 | a;
}

int png_write_rgb(FILE *file, const uint8_t *rgb, int width, int height) {
    if (!file || !rgb || width <= 0 || height <= 0) return 0;
    const uint64_t row = 1 + 3 * uint64_t(width);
    const uint64_t raw = row * uint64_t(height);
    const uint64_t blocks = (raw + kStoredBlockMax - 1) / kStoredBlockMax;
    // Five header bytes per block, two for the zlib header and four for the Adler-32. At 640 x 480
    // a row is 1921 bytes, raw is 922,080, blocks is 15 and stream is 922,161. Even the largest
    // int sizes stay below 2^64, so the limit check sees the true size.
    const uint64_t stream = raw + 5 * blocks + 6;
    if (stream > kChunkMax) return 0;

    // The whole zlib stream, built before anything is written.
    std::unique_ptr<uint8_t[]> z(new (std::nothrow) uint8_t[size_t(stream)]);
    if (!z) return 0;
    uint8_t *out = z.get();
    *out++ = 0x78;  // deflate, 32 KiB window
    *out++ = 0x01;  // no preset dictionary, fastest (the check bits make 0x7801 a multiple of 31)
    uint64_t left = raw;  // raw bytes still to place
    uint64_t x = 0, y = 0;  // position in the raw image: byte x of row y
    uint32_t adler = 1;
    while (left > 0) {
        const uint16_t len = uint16_t(left < kStoredBlockMax ? left : kStoredBlockMax);
        left -= len;
        *out++ = left == 0 ? 1 : 0;  // BFINAL, BTYPE 00 (stored)
        *out++ = uint8_t(len);
        *out++ = uint8_t(len >> 8);
        *out++ = uint8_t(~len);
        *out++ = uint8_t(~len >> 8);
        uint8_t *payload = out;
        for (uint32_t k = len; k > 0;) {
            if (x == 0) {
                *out++ = 0;  // filter type None
                ++x;
                --k;
                continue;
            }
            // A block may end inside a row, and x and y carry over into the next one. With rows of
            // 1921 bytes the first block holds 34 whole rows and 221 bytes of the next, so the
            // second block resumes at x = 221.
            const uint64_t n = std::min<uint64_t>(k, row - x);
            // The source has no filter bytes, hence a row length of row - 1 and a column of x - 1.
            std::memcpy(out, rgb + y * (row - 1) + (x - 1), size_t(n));
            out += n;
            k -= uint32_t(n);
            x += n;
            if (x == row) x = 0, ++y;
        }
        // Only the payload is summed; the five header bytes of each block are not part of the raw
        // image.
        adler = png_adler32(adler, payload, len);
    }
    put_be32(out, adler);

    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t ihdr[13];
    put_be32(ihdr, uint32_t(width));
    put_be32(ihdr + 4, uint32_t(height));
    ihdr[8] = 8;   // bits per channel
    ihdr[9] = 2;   // truecolour
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // adaptive filtering
    ihdr[12] = 0;  // no interlace
    const bool ok = write_all(file, kSignature, sizeof kSignature) && png_chunk(file, "IHDR", ihdr, sizeof ihdr) &&
                    png_chunk(file, "IDAT", z.get(), stream) && png_chunk(file, "IEND", nullptr, 0);
    // The flush brings out errors of writes that were still buffered, which would otherwise go
    // unnoticed here.
    return ok && std::fflush(file) == 0 && !std::ferror(file) ? 1 : 0;
}
