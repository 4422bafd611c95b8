// The classes a hardware renderer's VRAM meets against the software
// renderer's, region by region, as the renderers' guest-program tests
// hold them: equal words, words within one or two steps per 5-bit
// channel, edge-only differences, or a region the renderer clears on
// purpose. Words outside every listed region must be equal.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/vram_compare.h"

namespace vram_classes {

namespace vc = vram_compare;

// OneStep: texture modulation and flat blending, which round once.
// TwoStep: Gouraud shading: the software rasteriser truncates its edge
// colours and then its span colours, each toward zero.
// EdgeOnly: placement of edge pixels (triangle edges, line steps at
// exact halves, texel boundaries): every word beyond `steps` lies on an
// edge of the software picture (for lines also its software value stands
// within one pixel in the renderer's picture), and there are at most
// 0.5 % (or the region's own share) of the words the software run drew.
// Cleared: every word 0 (a 24-bit frame the GPU copy never took, cleared
// when the 24-bit display ends).
enum class Class { Exact, OneStep, TwoStep, EdgeOnly, Cleared };

struct RegionClass {
    const char *name;
    vc::Region r;
    Class cls;
    uint16_t ignore = 0;  // 0x8000: texels' bit 15 reaches only the GPU copy
    int steps = 0;        // 0: the class's own (Exact 0, OneStep 1, TwoStep 2, EdgeOnly 1)
    int edge_per_mille = 5;  // EdgeOnly: the share of the drawn words that may differ
    bool near = false;       // EdgeOnly: each such word's software value within a pixel (lines)
};

inline int class_steps(const RegionClass &c) {
    if (c.steps) return c.steps;
    return c.cls == Class::TwoStep ? 2 : c.cls == Class::Exact ? 0 : 1;
}

// Words of the software picture that differ from `before`.
inline int drawn_words(const uint16_t *before, const uint16_t *want) {
    int n = 0;
    for (int i = 0; i < vc::kW * vc::kH; ++i) n += before[i] != want[i];
    return n;
}

inline bool inside(const vc::Region &r, int x, int y) {
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// Whether the software word at (x, y) stands in the renderer's picture
// within one pixel, within `steps`.
inline bool displaced_by_a_pixel(const uint16_t *want, const uint16_t *got, int x, int y, uint16_t ignore,
                                 int steps) {
    const uint16_t a = uint16_t(want[size_t(y) * vc::kW + size_t(x)] & ~ignore);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || nx >= vc::kW || ny < 0 || ny >= vc::kH) continue;
            if (vc::within_one_step(a, uint16_t(got[size_t(ny) * vc::kW + size_t(nx)] & ~ignore), steps))
                return true;
        }
    return false;
}

// Empty text when the region meets its class; else what is off.
inline std::string region_meets(const RegionClass &c, const uint16_t *before, const uint16_t *want,
                                const uint16_t *got) {
    std::ostringstream o;
    const vc::Region r = c.r;
    if (c.cls == Class::Cleared) {
        int set = 0;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                if (got[size_t(y) * vc::kW + size_t(x)] != 0 && set++ < 4)
                    o << "(" << x << ", " << y << ") holds 0x" << std::hex << got[size_t(y) * vc::kW + size_t(x)]
                      << std::dec << "; ";
        if (set) o << set << " words not cleared";
        return o.str();
    }
    const int steps = class_steps(c);
    if (c.cls != Class::EdgeOnly) {
        const vc::Report rep = vc::compare(want, got, r, c.ignore, steps > 0 ? steps : 1);
        if (rep.beyond > 0 || (steps == 0 && rep.one_step > 0)) return rep.describe();
        return {};
    }
    int beyond = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            const size_t i = size_t(y) * vc::kW + size_t(x);
            if (vc::within_one_step(uint16_t(want[i] & ~c.ignore), uint16_t(got[i] & ~c.ignore), steps)) continue;
            ++beyond;
            if (!vc::on_edge(want, x, y))
                o << "(" << x << ", " << y << ") differs inside: want 0x" << std::hex << want[i] << " got 0x" << got[i]
                  << std::dec << "; ";
            else if (c.near && !displaced_by_a_pixel(want, got, x, y, c.ignore, steps))
                o << "(" << x << ", " << y << ") want 0x" << std::hex << want[i] << " stands nowhere near, got 0x"
                  << got[i] << std::dec << "; ";
        }
    const int drawn = drawn_words(before, want);
    if (beyond * 1000 > drawn * c.edge_per_mille)
        o << beyond << " words beyond " << steps << " steps of " << drawn << " drawn";
    return o.str();
}

// Every region in its class and every word outside them equal; empty text
// when all hold, else one line per region that fails.
inline std::string picture_meets(const std::vector<RegionClass> &regions, const uint16_t *before,
                                 const uint16_t *want, const uint16_t *got) {
    std::ostringstream o;
    for (const RegionClass &c : regions) {
        const std::string s = region_meets(c, before, want, got);
        if (!s.empty()) o << c.name << ": " << s << "\n";
    }
    int outside = 0;
    for (int y = 0; y < vc::kH; ++y)
        for (int x = 0; x < vc::kW; ++x) {
            const size_t i = size_t(y) * vc::kW + size_t(x);
            if (want[i] == got[i]) continue;
            bool listed = false;
            for (const RegionClass &c : regions) listed = listed || inside(c.r, x, y);
            if (!listed && outside++ < 4)
                o << "outside the regions (" << x << ", " << y << ") want 0x" << std::hex << want[i] << " got 0x"
                  << got[i] << std::dec << "\n";
        }
    if (outside) o << outside << " words outside the regions differ\n";
    return o.str();
}

}  // namespace vram_classes
