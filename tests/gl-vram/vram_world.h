// The fill, copy and mask tests' helpers over the OpenGL drawing tests'
// world: random VRAM pictures, and the target's alpha and stencil bit 0 of
// a VRAM rectangle at scale.
#pragma once

#include <random>
#include <vector>

#include "tests/gl-draw/draw_world.h"

namespace gl_vram_test {

using namespace gl_draw_test;

inline std::vector<uint16_t> random_vram(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint16_t> v(size_t(kW) * kH);
    for (uint16_t &w : v) w = uint16_t(rng());
    return v;
}

// Per target pixel of the rectangle at scale: alpha (0 or 255) in bits 8
// and up, stencil bit 0 in bit 0.
struct MaskPlanes {
    int w = 0, h = 0;
    std::vector<uint8_t> alpha, stencil;
    // Every target pixel of VRAM pixel (x, y) inside the rectangle agrees.
    bool pixel(int x, int y, int *a, int *st) const {
        const int s = s_hr_scale;
        int a0 = -1, s0 = -1;
        for (int j = 0; j < s; ++j)
            for (int i = 0; i < s; ++i) {
                const size_t k = size_t(y * s + j) * size_t(w) + size_t(x * s + i);
                const int av = alpha[k] >= 128, sv = stencil[k] & 1;
                if (a0 < 0) {
                    a0 = av;
                    s0 = sv;
                } else if (av != a0 || sv != s0) {
                    return false;
                }
            }
        *a = a0;
        *st = s0;
        return true;
    }
};

inline MaskPlanes read_mask_planes(int x, int y, int w, int h) {
    const int s = s_hr_scale;
    MaskPlanes m;
    m.w = w * s;
    m.h = h * s;
    std::vector<uint8_t> rgba(size_t(m.w) * size_t(m.h) * 4);
    m.stencil.resize(size_t(m.w) * size_t(m.h));
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
    p_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    p_glReadPixels(x * s, y * s, m.w, m.h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    p_glReadPixels(x * s, y * s, m.w, m.h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, m.stencil.data());
    p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    m.alpha.resize(m.stencil.size());
    for (size_t i = 0; i < m.alpha.size(); ++i) m.alpha[i] = rgba[i * 4 + 3];
    return m;
}

// Scales 1, 2 and 4 as test names.
inline std::string scale_name(const testing::TestParamInfo<int> &i) { return "x" + std::to_string(i.param); }

}  // namespace gl_vram_test
