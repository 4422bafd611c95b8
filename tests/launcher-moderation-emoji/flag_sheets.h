// Flag sheets written by the tests as PNG files (stb_image_write), and the
// box filter of the flag render computed here on its own, from the cell's
// pixels, in the same single-precision arithmetic.
#pragma once

#include <stb_image_write.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace emoji_test {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba &) const = default;
};

struct Sheet {
    int width = 0, height = 0;
    std::vector<Rgba> pixels;

    Sheet(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h)) {}
    Rgba &at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    const Rgba &at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    int cell_w() const { return width / 26; }
    int cell_h() const { return height / 26; }
    // Pixel (x, y) of the cell of two letters.
    Rgba &cell(char first, char second, int x, int y) {
        return at((second - 'A') * cell_w() + x, (first - 'A') * cell_h() + y);
    }
    void fill_cell(char first, char second, const std::function<Rgba(int, int)> &pixel) {
        for (int y = 0; y < cell_h(); y++)
            for (int x = 0; x < cell_w(); x++) cell(first, second, x, y) = pixel(x, y);
    }
    bool write(const std::string &path) const {
        return stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4) != 0;
    }
};

// The flag of the cell scaled to height h by the box filter.
inline std::vector<Rgba> box_filter(Sheet &sheet, char first, char second, int h, int *w_out) {
    const int cw = sheet.cell_w(), ch = sheet.cell_h();
    const int w = int(float(cw) * float(h) / float(ch) + 0.5f);
    *w_out = w;
    std::vector<Rgba> out(size_t(w) * size_t(h));
    const float gy = float(ch) / float(h), gx = float(cw) / float(w);
    auto range = [](int i, float step, int limit, int &lo, int &hi) {
        lo = std::min(int(std::floor(float(i) * step)), limit);
        hi = std::min(std::max(int(std::floor(float(i + 1) * step)), int(std::floor(float(i) * step)) + 1), limit);
    };
    for (int i = 0; i < h; i++)
        for (int j = 0; j < w; j++) {
            int y0, y1, x0, x1;
            range(i, gy, ch, y0, y1);
            range(j, gx, cw, x0, x1);
            float sa = 0, sr = 0, sg = 0, sb = 0;
            int n = 0;
            for (int y = y0; y < y1; y++)
                for (int x = x0; x < x1; x++) {
                    const Rgba p = sheet.cell(first, second, x, y);
                    const float a = float(p.a) / 255.0f;
                    sa += a;
                    sr += a * float(p.r);
                    sg += a * float(p.g);
                    sb += a * float(p.b);
                    n++;
                }
            Rgba &o = out[size_t(i) * size_t(w) + size_t(j)];
            if (n == 0 || sa == 0.0f) continue;
            o = {uint8_t(int(sr / sa + 0.5f)), uint8_t(int(sg / sa + 0.5f)), uint8_t(int(sb / sa + 0.5f)),
                 uint8_t(int(sa / float(n) * 255.0f + 0.5f))};
        }
    return out;
}

}  // namespace emoji_test
