// The debug-picture tests' PNG reader: the test's own chunk walk over a
// file of the uncompressed writer (signature, IHDR, IDAT chunks, IEND; every
// CRC checked with zlib's crc32) and zlib's uncompress for the image data,
// giving back the RGB rows without their filter bytes.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace png_read {

// Result of decode. A failed decode leaves ok false and the reason in error; width, height and
// even rgb may already be filled by then, so callers check ok before they use the pixels. The
// accessors index rgb without a bounds check and need x < width and y < height.
struct Image {
    bool ok = false;
    std::string error;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // 3 x width x height
    uint8_t r(uint32_t x, uint32_t y) const { return rgb[(size_t(y) * width + x) * 3]; }
    uint8_t g(uint32_t x, uint32_t y) const { return rgb[(size_t(y) * width + x) * 3 + 1]; }
    uint8_t b(uint32_t x, uint32_t y) const { return rgb[(size_t(y) * width + x) * 3 + 2]; }
};

inline uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

inline Image decode(const std::string &bytes) {
    Image img;
    static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
    if (bytes.size() < 8 || std::memcmp(p, kSig, 8) != 0) {
        img.error = "no signature";
        return img;
    }
    std::vector<uint8_t> z;
    size_t at = 8;
    bool end = false;
    while (!end) {
        // Twelve bytes are the smallest chunk: length, type and CRC of four bytes each around no
        // data, which is the form IEND takes.
        if (at + 12 > bytes.size()) {
            img.error = "cut chunk";
            return img;
        }
        const uint32_t len = be32(p + at);
        if (at + 12 + len > bytes.size()) {
            img.error = "cut chunk data";
            return img;
        }
        const std::string type(bytes.data() + at + 4, 4);
        // The CRC covers the type and the data but not the length field, hence the start at + 4
        // and len + 4 bytes.
        const uint32_t crc = uint32_t(crc32(0, p + at + 4, len + 4));
        if (crc != be32(p + at + 8 + len)) {
            img.error = "bad CRC in " + type;
            return img;
        }
        const uint8_t *data = p + at + 8;
        if (type == "IHDR") {
            img.width = be32(data);
            img.height = be32(data + 4);
            if (len != 13 || data[8] != 8 || data[9] != 2) {
                img.error = "not 8-bit truecolour";
                return img;
            }
        } else if (type == "IDAT") {
            // One zlib stream may be spread over several IDAT chunks, so their data is joined here
            // and inflated once after the walk.
            z.insert(z.end(), data, data + len);
        } else if (type == "IEND") {
            end = true;
        }
        at += 12 + len;
    }
    // Every stored row starts with its filter byte: a width of 2 gives 7 bytes in raw and 6 in
    // rgb.
    const size_t row = 1 + 3 * size_t(img.width);
    std::vector<uint8_t> raw(row * img.height);
    uLongf got = uLongf(raw.size());
    // A stream that inflates to fewer bytes than the header promises still returns Z_OK, so the
    // count is compared as well.
    if (uncompress(raw.data(), &got, z.data(), uLong(z.size())) != Z_OK || got != raw.size()) {
        img.error = "zlib stream";
        return img;
    }
    img.rgb.resize(3 * size_t(img.width) * img.height);
    for (uint32_t y = 0; y < img.height; ++y) {
        // Filter type 0 means the bytes are the samples themselves. Other filter types are
        // refused, since nothing here undoes them.
        if (raw[y * row] != 0) {
            img.error = "filtered row";
            return img;
        }
        std::memcpy(img.rgb.data() + size_t(y) * (row - 1), raw.data() + y * row + 1, row - 1);
    }
    // After the loop, at stands just past the IEND chunk, so a difference from the file size means
    // trailing bytes.
    img.ok = at == bytes.size();
    if (!img.ok) img.error = "bytes after IEND";
    return img;
}

}  // namespace png_read
