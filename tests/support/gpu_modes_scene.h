// What the guest program gpu_modes (guest/gpu_modes) draws, as the
// hardware renderers' tests check it: its regions with the class each
// meets against the software run, pixels worked out by hand from its
// commands (so that an empty or misplaced scene cannot pass), and the
// words of its GPUREAD. The formulas repeat those of its source.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/vram_classes.h"

namespace gpu_modes_scene {

using vram_classes::Class;
using vram_classes::RegionClass;

// ---- the program's textures, CLUTs and transfers ---------------------------

constexpr uint16_t rgb15(int r, int g, int b) { return uint16_t(r | g << 5 | b << 10); }
inline int ch(uint16_t w, int k) { return (w >> (5 * k)) & 31; }

inline uint16_t t15(int u, int v) { return uint16_t(((u + 1) & 31) | ((v + 1) & 31) << 5 | ((u ^ v) | 1) << 10); }
inline uint16_t ts_colour(int v) { return uint16_t(24 | ((v + 8) & 31) << 5 | 6 << 10); }
// TS: the semi-transparency texture, by u % 4 (u 0..15 from its left edge).
inline uint16_t ts(int u, int v) {
    switch (u & 3) {
    case 0: return 0x0000;
    case 1: return 0x8000;
    case 2: return ts_colour(v);
    default: return uint16_t(ts_colour(v) | 0x8000);
    }
}
inline int t4_index(int u, int v) { return (u + v) & 15; }
inline int t8_index(int u, int v) { return (u * 16 + v) & 255; }
inline uint16_t clut8(int i) { return i ? uint16_t((i & 31) | ((i >> 3) & 31) << 5 | 12 << 10) : 0; }
inline uint16_t clut4(int i) { return i ? uint16_t((2 * i) | (31 - 2 * i) << 5 | i << 10) : 0; }
inline uint16_t frame24(int i, int j) { return uint16_t((i * 0x123) ^ (j * 0x4567)); }
inline uint16_t small_tex(int i, int j) { return uint16_t(0x1000 | i | j << 5); }
inline uint16_t copy_source(int x, int y) { return uint16_t((x & 31) | y << 5 | ((x >> 5) + 1) << 10); }
inline uint16_t wrap_block(int i, int j) { return uint16_t(0x2000 | i | j << 5); }

// A texel modulated by an 8-bit grey m: (c · m) >> 7 per channel, at most 31.
inline uint16_t modulate(uint16_t t, int m) {
    uint16_t w = uint16_t(t & 0x8000);
    for (int k = 0; k < 3; ++k) {
        const int c = ch(t, k) * m >> 7;
        w = uint16_t(w | (c > 31 ? 31 : c) << (5 * k));
    }
    return w;
}

// Blending F over B in mode 0..3 per channel: B/2 + F/2, B + F, B - F,
// B + F/4 (clamped to 0..31); bit 15 left clear.
inline uint16_t blend(uint16_t b, uint16_t f, int mode) {
    uint16_t w = 0;
    for (int k = 0; k < 3; ++k) {
        const int cb = ch(b, k), cf = ch(f, k);
        int c = mode == 0 ? (cb + cf) >> 1 : mode == 1 ? cb + cf : mode == 2 ? cb - cf : cb + (cf >> 2);
        c = c < 0 ? 0 : c > 31 ? 31 : c;
        w = uint16_t(w | c << (5 * k));
    }
    return w;
}

constexpr uint16_t kBackdrop = 0x4210;  // grey 128 under the blend columns
inline int blend_column_x(int mode) { return 16 + 72 * mode; }

// ---- regions ---------------------------------------------------------------

// The regions of a run in GPU authority; everything else is equal word for
// word. In dual raster every word equals the software run's.
inline std::vector<RegionClass> regions() {
    std::vector<RegionClass> t = {
        {"4-bit raw sprite", {64, 32, 16, 16}, Class::Exact},
        {"4-bit modulated sprites", {88, 32, 64, 16}, Class::OneStep},
        {"4-bit raw triangle", {160, 32, 16, 16}, Class::Exact},
        {"4-bit modulated triangles", {184, 32, 64, 16}, Class::OneStep},
        {"8-bit raw sprite", {64, 56, 16, 16}, Class::Exact},
        {"8-bit modulated sprites", {88, 56, 64, 16}, Class::OneStep},
        {"8-bit raw triangle", {160, 56, 16, 16}, Class::Exact},
        {"8-bit modulated triangles", {184, 56, 64, 16}, Class::OneStep},
        {"15-bit rectangle", {264, 32, 32, 16}, Class::Exact},
        {"texture window", {64, 80, 32, 32}, Class::Exact},
        {"mirrored quad", {112, 80, 17, 17}, Class::Exact},
        {"mask", {16, 192, 64, 40}, Class::Exact},
        // Steps at exact halves go toward the end point on both sides.
        {"shallow line", {490, 32, 91, 21}, Class::Exact},
        {"steep line", {590, 32, 11, 61}, Class::Exact},
        {"polyline", {340, 40, 41, 56}, Class::Exact},
        {"shaded line", {610, 32, 91, 31}, Class::OneStep},
        {"texture drawn after the 24-bit display", {340, 120, 16, 16}, Class::Exact},
        // The 24-bit picture is shown from the CPU copy; the GPU copy never
        // takes the frame and clears its band when the 24-bit display ends.
        {"24-bit frame", {0, 256, 480, 240}, Class::Cleared},
    };
    static const char *const flat[] = {"flat blend mode 0", "flat blend mode 1", "flat blend mode 2",
                                       "flat blend mode 3"};
    static const char *const gouraud[] = {"Gouraud blend mode 0", "Gouraud blend mode 1", "Gouraud blend mode 2",
                                          "Gouraud blend mode 3"};
    static const char *const sprites[] = {"textured blend mode 0", "textured blend mode 1", "textured blend mode 2",
                                          "textured blend mode 3"};
    for (int m = 0; m < 4; ++m) {
        const int x = blend_column_x(m);
        t.push_back({flat[m], {x, 124, 16, 16}, Class::OneStep});
        t.push_back({gouraud[m], {x + 20, 124, 21, 21}, Class::TwoStep});
        t.push_back({sprites[m], {x + 44, 124, 16, 40}, Class::OneStep, 0x8000});
    }
    return t;
}

// ---- pixels worked out by hand -----------------------------------------------

struct HandPixel {
    std::string what;
    int x, y;
    uint16_t word;
    uint16_t ignore = 0;  // bits the software run leaves out (a texel's bit 15)
    int steps = 0;        // how far the hardware run's channels may lie off
    bool frame24 = false; // inside the 24-bit frame (cleared in GPU authority)
};

inline std::vector<HandPixel> hand_pixels() {
    std::vector<HandPixel> p;
    const int mods[4] = {0, 64, 128, 200};
    for (int k = 0; k < 4; ++k) {
        const int u = 3 + k, v = 5;
        const uint16_t c4 = clut4(t4_index(u, v)), c8 = clut8(t8_index(u, v));
        const std::string m = k ? " modulated " + std::to_string(mods[k]) : " raw";
        p.push_back({"4-bit sprite" + m, 64 + 24 * k + u, 32 + v, k ? modulate(c4, mods[k]) : c4, 0, k ? 1 : 0});
        p.push_back({"8-bit sprite" + m, 64 + 24 * k + u, 56 + v, k ? modulate(c8, mods[k]) : c8, 0, k ? 1 : 0});
        p.push_back({"4-bit triangle" + m, 160 + 24 * k + 2, 32 + 4, k ? modulate(clut4(t4_index(2, 4)), mods[k])
                                                                        : clut4(t4_index(2, 4)),
                     0, k ? 1 : 0});
        p.push_back({"8-bit triangle" + m, 160 + 24 * k + 2, 56 + 4, k ? modulate(clut8(t8_index(2, 4)), mods[k])
                                                                        : clut8(t8_index(2, 4)),
                     0, k ? 1 : 0});
    }
    p.push_back({"15-bit rectangle", 264 + 20, 32 + 9, t15(20, 9)});
    p.push_back({"texture window", 64 + 5, 80 + 11, t15(5 | 16, 11 & ~8)});
    p.push_back({"texture window", 64 + 27, 80 + 30, t15(27 | 16, 30 & ~8)});
    p.push_back({"mirrored quad", 112 + 3, 80 + 5, t15(16 - 3, 5)});
    p.push_back({"mirrored quad", 112 + 12, 80 + 14, t15(16 - 12, 14)});
    const uint16_t flat_f = rgb15(30, 16, 0);
    for (int m = 0; m < 4; ++m) {
        const int x = blend_column_x(m), s = 44 + x;
        const std::string mode = " mode " + std::to_string(m);
        p.push_back({"flat blend" + mode, x + 5, 130, blend(kBackdrop, flat_f, m), 0, 1});
        p.push_back({"Gouraud blend at its red corner" + mode, x + 20, 124, blend(kBackdrop, rgb15(30, 0, 0), m), 0,
                     2});
        p.push_back({"sprite over a 0x0000 texel" + mode, s + 4, 130, kBackdrop});
        p.push_back({"sprite over a 0x8000 texel" + mode, s + 5, 130, blend(kBackdrop, 0, m), 0x8000, 1});
        p.push_back({"sprite over an opaque texel" + mode, s + 6, 130, ts_colour(6)});
        p.push_back({"sprite over a blended texel" + mode, s + 7, 130, blend(kBackdrop, ts_colour(6), m), 0x8000, 1});
        p.push_back({"modulated sprite over an opaque texel" + mode, s + 6, 148 + 3, modulate(ts_colour(3), 200), 0,
                     1});
        p.push_back({"backdrop" + mode, x - 6, 170, kBackdrop});
    }
    p.push_back({"mask setting", 20, 195, 0x801F});
    p.push_back({"checked draw beside the mask", 70, 210, 0x03E0});
    p.push_back({"checked draw spares the mask", 40, 210, 0x801F});
    p.push_back({"fill over the mask", 61, 210, 0x7C00});
    p.push_back({"checked draw over the fill", 52, 210, 0x03FF});
    p.push_back({"checked draw over the unmasked draw", 40, 224, 0x03FF});
    p.push_back({"checked draw spares the mask", 37, 203, 0x801F});
    for (const auto &w : {std::pair{340, 32}, {400, 32}, {410, 32}, {410, 92}, {420, 32}, {450, 62}, {480, 92},
                          {490, 32}, {580, 52}, {590, 32}, {600, 92}})
        p.push_back({"white line", w.first, w.second, 0x7FFF});
    p.push_back({"shaded line end", 700, 62, rgb15(31, 16, 8), 0, 1});
    p.push_back({"polyline", 360, 40, 0x7FE0});
    p.push_back({"polyline", 380, 60, 0x7FE0});
    for (const auto &w : {std::pair{0, 0}, {1, 0}, {479, 0}, {100, 100}, {479, 239}})
        p.push_back({"24-bit frame", w.first, 256 + w.second, frame24(w.first, w.second), 0, 0, true});
    p.push_back({"texture uploaded in 24-bit", 576 + 7, 256 + 9, small_tex(7, 9)});
    p.push_back({"drawn with it in 15-bit", 340 + 7, 120 + 9, small_tex(7, 9)});
    // The fill at (1008, 504) cleared the copy's source at (0..15, 0..7)
    // first; the copy then lands in four pieces; the CPU transfer last.
    p.push_back({"copy of the fill", 1000 + 3, 500 + 2, rgb15(0, 31, 31)});
    p.push_back({"copy of the source", 1000 + 19, 500 + 10, copy_source(19, 10)});
    p.push_back({"copy wrapped in x", 5, 500 + 6, copy_source(24 + 5, 6)});
    p.push_back({"copy wrapped in y", 1000 + 9, 5, copy_source(9, 12 + 5)});
    p.push_back({"copy wrapped in x and y", 10, 6, copy_source(24 + 10, 12 + 6)});
    p.push_back({"copy source left whole", 40, 15, copy_source(40, 15)});
    p.push_back({"transfer", 1021, 509, wrap_block(1, 1)});
    p.push_back({"transfer wrapped in x", 2, 510, wrap_block(6, 2)});
    p.push_back({"transfer wrapped in y", 1022, 1, wrap_block(2, 5)});
    p.push_back({"transfer wrapped in x and y", 3, 3, wrap_block(7, 7)});
    return p;
}

// The eight GPUREAD words (mailbox result[0..7]): 8x2 of the 15-bit
// rectangle at (264, 32), two pixels a word, low one first.
inline std::vector<uint32_t> read_back_words() {
    std::vector<uint32_t> w;
    for (int k = 0; k < 8; ++k) {
        const int u = 2 * (k % 4), v = k / 4;
        w.push_back(uint32_t(t15(u, v)) | uint32_t(t15(u + 1, v)) << 16);
    }
    return w;
}

// A hand pixel against a picture: empty when it holds.
inline std::string hand_pixel_meets(const HandPixel &h, const uint16_t *pic, bool exact, bool gpu_authority) {
    const uint16_t got = pic[size_t(h.y) * 1024 + size_t(h.x)];
    uint16_t want = h.word;
    if (h.frame24 && gpu_authority) want = 0;
    const int steps = exact ? 0 : h.steps;
    const uint16_t a = uint16_t(want & ~h.ignore), b = uint16_t(got & ~h.ignore);
    if (a == b || (steps > 0 && vram_compare::within_one_step(a, b, steps))) return {};
    char line[160];
    std::snprintf(line, sizeof line, "%s at (%d, %d): want 0x%04x got 0x%04x", h.what.c_str(), h.x, h.y, want, got);
    return line;
}

}  // namespace gpu_modes_scene
