// An X window dump (xwd's file, taken from the X server outside the
// program) decoded into RGB: TrueColor ZPixmap images of 24 or 32 bits per
// pixel, as the tests' X server with its 24-bit screen writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct XwdImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows top-down
    const uint8_t *at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

namespace xwd_detail {
inline uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
inline int shift_of(uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}
}  // namespace xwd_detail

// False with the reason when the bytes are not such an image.
inline bool xwd_decode(const std::vector<uint8_t> &file, XwdImage *out, std::string *why) {
    using namespace xwd_detail;
    constexpr size_t kHeaderWords = 25;
    auto fail = [why](const char *reason) {
        if (why) *why = reason;
        return false;
    };
    if (file.size() < kHeaderWords * 4) return fail("shorter than an xwd header");
    uint32_t h[kHeaderWords];
    for (size_t i = 0; i < kHeaderWords; ++i) h[i] = be32(&file[i * 4]);
    const uint32_t header_size = h[0], version = h[1], format = h[2], width = h[4], height = h[5];
    const uint32_t byte_order = h[7], bits_per_pixel = h[11], bytes_per_line = h[12], visual_class = h[13];
    const uint32_t masks[3] = {h[14], h[15], h[16]};
    const uint32_t ncolors = h[19];
    if (version != 7) return fail("not version 7");
    if (format != 2) return fail("not a ZPixmap");
    if (visual_class != 4 && visual_class != 5) return fail("not TrueColor or DirectColor");
    if (bits_per_pixel != 24 && bits_per_pixel != 32) return fail("not 24 or 32 bits per pixel");
    const size_t data = size_t(header_size) + size_t(ncolors) * 12;
    if (width == 0 || height == 0 || bytes_per_line < width * (bits_per_pixel / 8) ||
        data + size_t(bytes_per_line) * height > file.size())
        return fail("the image does not fit the file");
    out->width = int(width);
    out->height = int(height);
    out->rgb.assign(size_t(width) * height * 3, 0);
    const size_t step = bits_per_pixel / 8;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t *row = &file[data + size_t(y) * bytes_per_line];
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t *p = row + x * step;
            uint32_t pixel = 0;
            for (size_t b = 0; b < step; ++b)
                pixel |= uint32_t(p[b]) << (byte_order ? 8 * (step - 1 - b) : 8 * b);
            uint8_t *o = &out->rgb[(size_t(y) * width + x) * 3];
            for (int c = 0; c < 3; ++c) {
                const uint32_t v = (pixel & masks[c]) >> shift_of(masks[c]);
                const uint32_t max = masks[c] >> shift_of(masks[c]);
                o[c] = uint8_t(max ? v * 255 / max : 0);
            }
        }
    }
    return true;
}
