// Comparing two pictures of VRAM (1024x512 16-bit words), as the hardware
// renderers' tests hold a renderer's VRAM against the software backend's:
// per region, how many words are equal, how many lie within one step per
// 5-bit channel (bit 15 equal), and the first words that differ by more,
// with their coordinates; and the edge rule for primitives whose edges the
// two rasterisers may place one pixel apart.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace vram_compare {

constexpr int kW = 1024, kH = 512;

// An inclusive-exclusive region: columns x .. x + w - 1, rows y .. y + h - 1.
struct Region {
    int x = 0, y = 0, w = kW, h = kH;
};

struct Difference {
    int x, y;
    uint16_t want, got;
};

struct Report {
    int equal = 0, one_step = 0, beyond = 0;
    std::vector<Difference> first;  // the first words beyond one step

    std::string describe() const {
        std::ostringstream o;
        o << equal << " equal, " << one_step << " within one step, " << beyond << " beyond";
        for (const Difference &d : first)
            o << "; (" << d.x << ", " << d.y << ") want 0x" << std::hex << d.want << " got 0x" << d.got
              << std::dec;
        return o.str();
    }
};

inline int channel(uint16_t w, int k) { return (w >> (5 * k)) & 31; }

// Equal bit 15 and every channel within `steps` (one by default).
inline bool within_one_step(uint16_t a, uint16_t b, int steps = 1) {
    if ((a ^ b) & 0x8000) return false;
    for (int k = 0; k < 3; ++k)
        if (std::abs(channel(a, k) - channel(b, k)) > steps) return false;
    return true;
}

// ignore: bits left out of the comparison on both sides (0x8000 where the
// GPU copy may carry a texel's bit 15 that the software copy never takes);
// steps: how far a channel may lie off to count in one_step.
inline Report compare(const uint16_t *want, const uint16_t *got, Region r = {}, uint16_t ignore = 0,
                      int steps = 1, size_t keep_first = 8) {
    Report rep;
    for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x) {
            const size_t i = size_t(y) * kW + size_t(x);
            const uint16_t a = uint16_t(want[i] & ~ignore), b = uint16_t(got[i] & ~ignore);
            if (a == b) {
                ++rep.equal;
            } else if (within_one_step(a, b, steps)) {
                ++rep.one_step;
            } else {
                ++rep.beyond;
                if (rep.first.size() < keep_first) rep.first.push_back({x, y, want[i], got[i]});
            }
        }
    }
    return rep;
}

// A word of the software picture on an edge: one of its eight neighbours
// holds another value.
inline bool on_edge(const uint16_t *pic, int x, int y) {
    const uint16_t v = pic[size_t(y) * kW + size_t(x)];
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if ((dx || dy) && nx >= 0 && nx < kW && ny >= 0 && ny < kH && pic[size_t(ny) * kW + size_t(nx)] != v)
                return true;
        }
    return false;
}

// The edge rule: every word beyond one step lies on an edge of the
// software picture, and there are at most 0.5 % of the drawn words (those
// the software scene changed from before). Empty text when it holds.
inline std::string edge_only(const uint16_t *before, const uint16_t *want, const uint16_t *got) {
    int drawn = 0, beyond = 0;
    std::ostringstream o;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const size_t i = size_t(y) * kW + size_t(x);
            drawn += before[i] != want[i];
            if (within_one_step(want[i], got[i])) continue;
            ++beyond;
            if (!on_edge(want, x, y))
                o << "(" << x << ", " << y << ") differs inside: want 0x" << std::hex << want[i] << " got 0x"
                  << got[i] << std::dec << "; ";
        }
    if (beyond * 200 > drawn) o << beyond << " words beyond one step of " << drawn << " drawn";
    return o.str();
}

}  // namespace vram_compare
