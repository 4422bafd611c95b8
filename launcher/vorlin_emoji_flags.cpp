// The country-flag sheet (see vorlin_emoji_flags.h).
#include "launcher/vorlin_emoji_flags.h"

#include <stb_image.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Loads one image holding a 26 by 26 grid of flags and scales single cells out of it. The row is
// the first letter of the country code, the column the second. A load replaces the sheet, its cell
// sizes and the presence table together, and the queries and the renderer read them, so nothing
// can be drawn before a load succeeds. These statics have no lock.
constexpr int kLetters = 26;
// Also keeps the size within an int, which the stb_image calls take.
constexpr long kFileMax = 64L << 20;  // bytes of a sheet file read at most
constexpr int kRenderMax = 4096;      // pixels of a rendered flag's side at most

unsigned char *s_sheet = nullptr;  // RGBA, s_width x (26 x s_cell_h)
int s_width = 0;
int s_cell_w = 0, s_cell_h = 0;
// Worked out once per load, so asking for a flag needs no pixel scan.
bool s_present[kLetters][kLetters];

int letter(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a';
    return -1;
}

bool read_file(const char *path, std::vector<unsigned char> &bytes) {
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    // An empty file, a failed ftell (-1) and an oversized file all stop here, before any memory is
    // reserved.
    ok = size > 0 && size <= kFileMax && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(size_t(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    return ok;
}

// Both sides must divide evenly by 26, so cells are whole pixels and at least 1 by 1; 520 by 390
// gives cells of 20 by 15.
bool acceptable(int w, int h) {
    return w >= kLetters && h >= kLetters && w % kLetters == 0 && h % kLetters == 0 &&
           w <= VORLIN_EMOJI_FLAGS_SIDE_MAX && h <= VORLIN_EMOJI_FLAGS_SIDE_MAX;
}

// One pixel that is not fully transparent marks the cell as a flag.
bool cell_has_alpha(const unsigned char *rgba, int width, int row, int col, int cw, int ch) {
    for (int y = row * ch; y < (row + 1) * ch; y++) {
        const unsigned char *p = rgba + (size_t(y) * size_t(width) + size_t(col) * size_t(cw)) * 4;
        for (int x = 0; x < cw; x++)
            if (p[size_t(x) * 4 + 3]) return true;
    }
    return false;
}

// Source lines [*lo, *hi) of output line i with scale step (source lines
// per output line), at least one, clamped to the cell.
void span(int i, float step, int limit, int *lo, int *hi) {
    // Shrinking 10 lines to 4 has step 2.5 and gives [0,2), [2,5), [5,7), [7,10): no gap, no
    // overlap. When enlarging, the minimum of one line makes neighbouring outputs repeat a source
    // line.
    int a = int(std::floor(float(i) * step));
    int b = int(std::floor(float(i + 1) * step));
    if (b < a + 1) b = a + 1;
    if (a > limit) a = limit;
    if (b > limit) b = limit;
    *lo = a;
    *hi = b;
}

}  // namespace

extern "C" int vorlin_emoji_flags_load(const char *path) {
    if (!path || !path[0]) return 0;
    std::vector<unsigned char> bytes;
    if (!read_file(path, bytes)) return 0;
    int w = 0, h = 0, channels = 0;
    // The dimensions come from the header alone, so an image of the wrong size is turned away
    // before its pixels are decoded.
    if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels) || !acceptable(w, h)) return 0;
    unsigned char *rgba = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4);
    if (!rgba) return 0;
    if (!acceptable(w, h)) {
        stbi_image_free(rgba);
        return 0;
    }
    // The old sheet is released only once the new one is accepted; a failed load leaves the
    // previous flags usable.
    stbi_image_free(s_sheet);
    s_sheet = rgba;
    s_width = w;
    s_cell_w = w / kLetters;
    s_cell_h = h / kLetters;
    for (int r = 0; r < kLetters; r++)
        for (int c = 0; c < kLetters; c++) s_present[r][c] = cell_has_alpha(rgba, w, r, c, s_cell_w, s_cell_h);
    return 1;
}

extern "C" int vorlin_emoji_flags_available(void) { return s_sheet != nullptr; }

extern "C" int vorlin_emoji_flags_has(char first, char second) {
    const int r = letter(first), c = letter(second);
    return s_sheet && r >= 0 && c >= 0 && s_present[r][c];
}

extern "C" int vorlin_emoji_flags_code(const char *sequence, size_t length, char *first, char *second) {
    // Two regional indicators take four UTF-8 bytes each. F0 9F 87 AB decodes to U+1F1EB, five
    // past U+1F1E6, which gives 'F'.
    if (!sequence || length != 8) return 0;
    const auto *s = reinterpret_cast<const unsigned char *>(sequence);
    uint32_t a = 0, b = 0;
    if (vorlin_emoji_utf8_decode(s, length, &a) != 4 || vorlin_emoji_utf8_decode(s + 4, length - 4, &b) != 4)
        return 0;
    if (a < 0x1F1E6 || a > 0x1F1FF || b < 0x1F1E6 || b > 0x1F1FF) return 0;
    if (first) *first = char('A' + (a - 0x1F1E6));
    if (second) *second = char('A' + (b - 0x1F1E6));
    return 1;
}

extern "C" int vorlin_emoji_flags_render(char first, char second, int px, EmojiBitmap *out) {
    if (out) std::memset(out, 0, sizeof *out);
    const int r = letter(first), c = letter(second);
    if (!out || r < 0 || c < 0 || !s_sheet || !s_present[r][c] || px <= 0 || px > kRenderMax) return 0;
    // Keeps the cell's proportions, rounded to the nearest pixel: a 60 by 40 cell at px 20 gives
    // 30.5, cut to 30. The limit is tested while still a float, before the conversion to int.
    const float width = float(s_cell_w) * float(px) / float(s_cell_h) + 0.5f;
    if (width > float(kRenderMax)) return 0;
    const int W = int(width);
    // A very narrow cell can round to no width at all.
    if (W <= 0) return 0;
    auto *pixels = static_cast<unsigned char *>(std::malloc(size_t(W) * size_t(px) * 4));
    if (!pixels) return 0;
    const float g = float(s_cell_h) / float(px), f = float(s_cell_w) / float(W);
    // Top left pixel of the cell; rows inside it still advance by the full sheet width.
    const unsigned char *cell = s_sheet + (size_t(r) * size_t(s_cell_h) * size_t(s_width) + size_t(c) * size_t(s_cell_w)) * 4;
    for (int i = 0; i < px; i++) {
        int y0, y1;
        span(i, g, s_cell_h, &y0, &y1);
        for (int j = 0; j < W; j++) {
            int x0, x1;
            span(j, f, s_cell_w, &x0, &x1);
            float sa = 0, sr = 0, sg = 0, sb = 0;
            int count = 0;
            for (int y = y0; y < y1; y++)
                for (int x = x0; x < x1; x++) {
                    const unsigned char *p = cell + (size_t(y) * size_t(s_width) + size_t(x)) * 4;
                    const float a = float(p[3]) / 255.0f;
                    // Colours are weighted by alpha so transparent pixels do not darken edges: red
                    // 200 opaque beside a transparent 0 gives 200 at alpha 128, where a plain
                    // average would give 100.
                    sa += a;
                    sr += a * float(p[0]);
                    sg += a * float(p[1]);
                    sb += a * float(p[2]);
                    count++;
                }
            unsigned char *o = pixels + (size_t(i) * size_t(W) + size_t(j)) * 4;
            // Also avoids dividing by a zero alpha sum below.
            if (count == 0 || sa == 0.0f) {
                o[0] = o[1] = o[2] = o[3] = 0;
                continue;
            }
            o[0] = (unsigned char)(int(sr / sa + 0.5f));
            o[1] = (unsigned char)(int(sg / sa + 0.5f));
            o[2] = (unsigned char)(int(sb / sa + 0.5f));
            o[3] = (unsigned char)(int(sa / float(count) * 255.0f + 0.5f));
        }
    }
    // Set only after all pixels are written; the caller now owns them and releases them with
    // vorlin_emoji_free.
    out->width = W;
    out->height = px;
    out->pixels = pixels;
    return 1;
}
