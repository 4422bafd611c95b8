// The software renderer: rasteriser and SW_BACKEND.
//
// Spans are written eight pixels at a time with SSE2: a "shader" produces the
// eight source colours (and, for textures, which lanes are transparent), and
// commit8 applies the mask check, semi-transparency and the set-mask bit. The
// pixel mode (blend mode or none, mask check or not) and the texture depth
// are template parameters, so the per-pixel path never tests them; the rarer
// variants (perspective, filtering, a texture window) branch once a group.
#include "gpu/gpu_sw_renderer.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "gpu/gpu_render.h"
#include "gpu/gpu_vram_dirty.h"

uint16_t *g_vram = nullptr;
uint16_t *g_hr = nullptr;
int32_t g_hr_w = 1024, g_hr_h = 512, g_scale = 1;
int32_t g_clip_x1 = 0, g_clip_y1 = 0, g_clip_x2 = 1023, g_clip_y2 = 511;
int g_semi_trans_enabled = 0, g_semi_trans_mode = 0;
int g_mask_set_bit = 0, g_mask_check_bit = 0;
int g_tw_mask_x = 0, g_tw_mask_y = 0, g_tw_off_x = 0, g_tw_off_y = 0;
int g_mod_r = 16, g_mod_g = 16, g_mod_b = 16;
int g_raw_texture = 0, g_texture_filter = 0;
int32_t g_uv_lim[4] = {0, 0, 255, 255};
int32_t g_precise_x16[3], g_precise_y16[3];
int g_precise_valid = 0;
float g_perspective_q[3];
int g_perspective_valid = 0;
int g_perspective_triangles = 0;

namespace {

constexpr int kVramW = 1024;
constexpr int kVramH = 512;

// The per-pixel helpers must fold into their span loops. Unoptimised builds
// leave inlining to the compiler, which keeps them quick to build.
#if defined(__OPTIMIZE__)
#define SW_INLINE inline __attribute__((always_inline))
#define SW_INLINE_LAMBDA __attribute__((always_inline))
#else
#define SW_INLINE inline
#define SW_INLINE_LAMBDA
#endif

// ---------------------------------------------------------------------------
// Pixel rules

// Semi-transparency of two 15-bit words (bit 15 clear), channel by channel on
// 5-bit values. The packed forms keep the channels apart: the average is
// (b & f) + ((b ^ f) >> 1) per channel, each channel's low bit masked off
// before the shift so that nothing crosses into the channel below; the
// saturating add sums red and blue in one word and green in another so each
// sum has a free carry bit.
template <int Mode>
inline uint32_t blend1(uint32_t b, uint32_t f) {
    if constexpr (Mode == 0) {
        return (b & f) + (((b ^ f) & 0x7BDE) >> 1);
    } else if constexpr (Mode == 2) {
        uint32_t out = 0;
        for (uint32_t m : {0x001Fu, 0x03E0u, 0x7C00u})
            if ((b & m) > (f & m)) out |= (b & m) - (f & m);
        return out;
    } else {
        if constexpr (Mode == 3) f = (f >> 2) & 0x1CE7;
        uint32_t rb = (b & 0x7C1F) + (f & 0x7C1F);
        uint32_t g = (b & 0x03E0) + (f & 0x03E0);
        uint32_t orb = rb & 0x8020, og = g & 0x0400;
        rb |= orb - (orb >> 5);
        g |= og - (og >> 5);
        return (rb & 0x7C1F) | (g & 0x03E0);
    }
}

inline uint32_t blend_rt(int mode, uint32_t b, uint32_t f) {
    switch (mode) {
    case 0: return blend1<0>(b, f);
    case 1: return blend1<1>(b, f);
    case 2: return blend1<2>(b, f);
    default: return blend1<3>(b, f);
    }
}

inline __m128i v16(int x) { return _mm_set1_epi16(short(x)); }
inline __m128i v32(int x) { return _mm_set1_epi32(x); }

template <int Mode>
SW_INLINE __m128i blend8(__m128i b, __m128i f) {
    if constexpr (Mode == 0) {
        const __m128i odd = _mm_and_si128(_mm_xor_si128(b, f), v16(0x7BDE));
        return _mm_add_epi16(_mm_and_si128(b, f), _mm_srli_epi16(odd, 1));
    } else if constexpr (Mode == 2) {
        const __m128i r = v16(0x001F), g = v16(0x03E0), bl = v16(0x7C00);
        __m128i out = _mm_subs_epu16(_mm_and_si128(b, r), _mm_and_si128(f, r));
        out = _mm_or_si128(out, _mm_subs_epu16(_mm_and_si128(b, g), _mm_and_si128(f, g)));
        return _mm_or_si128(out, _mm_subs_epu16(_mm_and_si128(b, bl), _mm_and_si128(f, bl)));
    } else {
        if constexpr (Mode == 3) f = _mm_and_si128(_mm_srli_epi16(f, 2), v16(0x1CE7));
        const __m128i mrb = v16(0x7C1F), mg = v16(0x03E0);
        __m128i rb = _mm_add_epi16(_mm_and_si128(b, mrb), _mm_and_si128(f, mrb));
        __m128i g = _mm_add_epi16(_mm_and_si128(b, mg), _mm_and_si128(f, mg));
        __m128i orb = _mm_and_si128(rb, v16(0x8020));
        __m128i og = _mm_and_si128(g, v16(0x0400));
        rb = _mm_or_si128(rb, _mm_sub_epi16(orb, _mm_srli_epi16(orb, 5)));
        g = _mm_or_si128(g, _mm_sub_epi16(og, _mm_srli_epi16(og, 5)));
        return _mm_or_si128(_mm_and_si128(rb, mrb), _mm_and_si128(g, mg));
    }
}

// Eight source pixels. For textured primitives bit 15 of a colour is the
// texel's (it selects semi-transparency) and `skip` marks transparent texels.
struct Px8 {
    __m128i colour;
    __m128i skip;
};

// How a primitive writes its pixels: the set-mask bit to OR in and, for the
// mask check, all ones (check) or zero (no check) in every lane.
struct PixelOut {
    __m128i mask_or;
    __m128i check;
};

// The new value of eight destination pixels dst. Mode -1: no
// semi-transparency; 0-3: the blend mode. Partial writes only the lanes set
// in `lanes`.
template <int Mode, bool Textured, bool Partial>
SW_INLINE __m128i pixels8(__m128i dst, const Px8 &p, PixelOut out, __m128i lanes) {
    const __m128i low = v16(0x7FFF);
    __m128i src = _mm_and_si128(p.colour, low);
    __m128i val = src;
    if constexpr (Mode >= 0) {
        __m128i bl = blend8<Mode>(_mm_and_si128(dst, low), src);
        if constexpr (Textured) {
            __m128i semi = _mm_srai_epi16(p.colour, 15);
            val = _mm_or_si128(_mm_and_si128(semi, bl), _mm_andnot_si128(semi, src));
        } else {
            val = bl;
        }
    }
    // The written bit 15 is the set-mask bit, or for a textured pixel the
    // texel's own bit 15 as well (the console stores it with the colour).
    val = _mm_or_si128(val, out.mask_or);
    if constexpr (Textured) val = _mm_or_si128(val, _mm_and_si128(p.colour, v16(0x8000)));
    // A lane is written when it is inside the span, its texel is opaque and
    // (with the mask check) its destination has bit 15 clear.
    __m128i keep = _mm_and_si128(_mm_srai_epi16(dst, 15), out.check);
    if constexpr (Textured) keep = _mm_or_si128(keep, p.skip);
    const __m128i wr = _mm_andnot_si128(keep, Partial ? lanes : _mm_set1_epi32(-1));
    return _mm_or_si128(_mm_and_si128(wr, val), _mm_andnot_si128(wr, dst));
}

// Eight pixels of one row.
template <int Mode, bool Textured, bool Partial = false>
SW_INLINE void commit8(uint16_t *d, const Px8 &p, PixelOut out, __m128i lanes = __m128i{}) {
    const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d),
                     pixels8<Mode, Textured, Partial>(dst, p, out, lanes));
}

// Lanes 0..n-1 set, n = 0..8.
alignas(16) constexpr uint16_t kLanesBelow[9][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0xFFFF, 0, 0, 0, 0, 0, 0, 0},
    {0xFFFF, 0xFFFF, 0, 0, 0, 0, 0, 0},
    {0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0, 0},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
};

inline __m128i lanes_below(int n) {
    return _mm_load_si128(reinterpret_cast<const __m128i *>(kLanesBelow[n]));
}

// Runs a shader over n pixels of a row of row_w pixels from column x. A
// shader's gen<N>(x) makes the pixels x .. x + N - 1 (N = 8, or 4 for short
// tails; the other lanes are don't-care). The last partial group is a full
// group inside the row whose lanes outside the span are left as they are,
// shifted left when the span ends near the right edge of the row; rows
// narrower than a group go through a small buffer.
template <int Mode, bool Textured, class Shader>
SW_INLINE void run_span(uint16_t *row, int x, int n, int row_w, const Shader &sh,
                        PixelOut out) {
    // Most spans of small primitives are one group away from the row's end.
    if (n <= 8 && x + 8 <= row_w) {
        const Px8 p = n <= 4 ? sh.template gen<4>(x) : sh.template gen<8>(x);
        commit8<Mode, Textured, true>(row + x, p, out, lanes_below(n));
        return;
    }
    for (; n >= 8; x += 8, n -= 8) commit8<Mode, Textured>(row + x, sh.template gen<8>(x), out);
    if (n <= 0) return;
    alignas(16) uint16_t tmp[8];
    int gx = x;  // first pixel of the group
    __m128i lanes = lanes_below(n);
    uint16_t *dst = row + x;
    if (x + 8 > row_w) {
        if (row_w >= 8) {
            gx = row_w - 8;
            lanes = _mm_andnot_si128(lanes_below(x - gx), lanes_below(x - gx + n));
            dst = row + gx;
        } else {
            std::memcpy(tmp, row + x, size_t(n) * 2);
            dst = tmp;
        }
    }
    const Px8 p = (n <= 4 && gx == x) ? sh.template gen<4>(gx) : sh.template gen<8>(gx);
    commit8<Mode, Textured, true>(dst, p, out, lanes);
    if (dst == tmp) std::memcpy(row + x, tmp, size_t(n) * 2);
}

// n pixels of a row of row_w pixels from column x set to `value`; a short
// span is one group store that keeps the pixels around it.
inline void fill_span(uint16_t *row, int x, int n, int row_w, uint16_t value) {
    if (n <= 8 && x + 8 <= row_w) {
        uint16_t *d = row + x;
        const __m128i lanes = lanes_below(n);
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d));
        const __m128i v =
            _mm_or_si128(_mm_and_si128(lanes, v16(value)), _mm_andnot_si128(lanes, old));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d), v);
        return;
    }
    std::fill(row + x, row + x + n, value);
}

// One pixel with the common rules (lines and the filtered fallbacks).
inline void plot(uint16_t *d, uint32_t colour, int mode, bool check, uint32_t mask_or) {
    uint32_t b = *d;
    if (check && (b & 0x8000)) return;
    uint32_t f = colour & 0x7FFF;
    if (mode >= 0) f = blend_rt(mode, b & 0x7FFF, f);
    *d = uint16_t(f | mask_or);
}

// Calls fn with the semi-transparency mode (-1 for none) as a compile-time
// constant.
template <class Fn>
inline void with_pixel_mode(int mode, Fn &&fn) {
    using std::integral_constant;
    switch (mode) {
    case -1: fn(integral_constant<int, -1>{}); break;
    case 0: fn(integral_constant<int, 0>{}); break;
    case 1: fn(integral_constant<int, 1>{}); break;
    case 2: fn(integral_constant<int, 2>{}); break;
    default: fn(integral_constant<int, 3>{}); break;
    }
}

// Semi-transparency mode in force for the next primitive, -1 for none.
inline int current_mode() { return g_semi_trans_enabled ? (g_semi_trans_mode & 3) : -1; }
inline uint32_t current_mask_or() { return g_mask_set_bit ? 0x8000u : 0u; }
inline PixelOut current_out() {
    return PixelOut{v16(int(current_mask_or())), _mm_set1_epi32(g_mask_check_bit ? -1 : 0)};
}

// The target's clip rectangle limited to the target itself.
struct Clip {
    int l, t, r, b;
};

inline bool target_clip(const SwRenderTarget *tg, Clip *c) {
    if (!tg || !tg->pixels) return false;
    c->l = std::max(tg->clip_left, 0);
    c->t = std::max(tg->clip_top, 0);
    c->r = std::min(tg->clip_right, tg->width - 1);
    c->b = std::min(tg->clip_bottom, tg->height - 1);
    return c->l <= c->r && c->t <= c->b;
}

inline bool marks_rows(const SwRenderTarget *tg) {
    return tg->pixels == g_vram && g_psx_vram_dirty_tracking;
}

// ---------------------------------------------------------------------------
// Texel fetch

struct TexPage {
    const uint16_t *vram;
    int bx, by, depth;  // page origin; 0 4-bit, 1 8-bit, 2 15-bit
    int u_and, u_or, v_and, v_or;  // texture window
    bool window;                   // the window changes coordinates
    const uint16_t *clut;          // the CLUT's VRAM row
    int cx;
    const uint16_t *clut_flat;  // the CLUT itself when no index wraps the row, else null
    int lane_base;              // 4-bit: the page origin as a fetch8 lane (address * 32)
};

inline bool window_on() { return g_tw_mask_x != 0 || g_tw_mask_y != 0; }

inline TexPage tex_page(int tpage, int clut_x, int clut_y) {
    TexPage tp;
    tp.vram = g_vram;
    tp.bx = (tpage & 0xF) * 64;
    tp.by = (tpage & 0x10) ? 256 : 0;
    tp.depth = std::min((tpage >> 7) & 3, 2);
    // (u & ~(mask * 8)) | ((offset & mask) * 8); the identity when mask is 0.
    tp.u_and = ~(g_tw_mask_x * 8);
    tp.u_or = (g_tw_off_x & g_tw_mask_x) * 8;
    tp.v_and = ~(g_tw_mask_y * 8);
    tp.v_or = (g_tw_off_y & g_tw_mask_y) * 8;
    tp.window = window_on();
    tp.clut = g_vram + (clut_y & 0x1FF) * kVramW;
    tp.cx = clut_x;
    const int entries = tp.depth == 0 ? 16 : 256;
    tp.clut_flat = (clut_x >= 0 && clut_x + entries <= kVramW) ? tp.clut + clut_x : nullptr;
    tp.lane_base = ((tp.by << 10) | tp.bx) << 5;
    return tp;
}

inline uint16_t fetch(const TexPage &tp, int u, int v) {
    u = (u & tp.u_and) | tp.u_or;
    v = (v & tp.v_and) | tp.v_or;
    const uint16_t *row = tp.vram + (((v + tp.by) & 0x1FF) << 10);
    switch (tp.depth) {
    case 0: {
        unsigned idx = (row[(tp.bx + (u >> 2)) & 0x3FF] >> ((u & 3) * 4)) & 0xF;
        return tp.clut[(tp.cx + int(idx)) & 0x3FF];
    }
    case 1: {
        unsigned idx = (row[(tp.bx + (u >> 1)) & 0x3FF] >> ((u & 1) * 8)) & 0xFF;
        return tp.clut[(tp.cx + int(idx)) & 0x3FF];
    }
    default: return row[(tp.bx + u) & 0x3FF];
    }
}

inline int clamp_to(int x, int lo, int hi) { return x < lo ? lo : (x > hi ? hi : x); }

uint16_t fetch_bilinear(const TexPage &tp, float u, float v) {
    // Coordinates far outside any page (a degenerate perspective divide)
    // would not convert to int; any texel is as good as another there.
    if (!(std::fabs(u) < 1e6f)) u = 0.0f;
    if (!(std::fabs(v) < 1e6f)) v = 0.0f;
    const float fu0 = std::floor(u), fv0 = std::floor(v);
    int iu = int(fu0), iv = int(fv0);
    const int fu = int((u - fu0) * 256.0f), fv = int((v - fv0) * 256.0f);
    int nu, nv, wx, wy;
    if (fu < 128) {
        nu = iu - 1;
        wx = 128 - fu;
    } else {
        nu = iu + 1;
        wx = fu - 128;
    }
    if (fv < 128) {
        nv = iv - 1;
        wy = 128 - fv;
    } else {
        nv = iv + 1;
        wy = fv - 128;
    }
    wx = std::min(wx, 128);
    wy = std::min(wy, 128);
    iu &= 0xFF, nu &= 0xFF, iv &= 0xFF, nv &= 0xFF;
    if (!window_on()) {
        iu = clamp_to(iu, g_uv_lim[0], g_uv_lim[2]);
        nu = clamp_to(nu, g_uv_lim[0], g_uv_lim[2]);
        iv = clamp_to(iv, g_uv_lim[1], g_uv_lim[3]);
        nv = clamp_to(nv, g_uv_lim[1], g_uv_lim[3]);
    }
    const uint32_t c[4] = {fetch(tp, iu, iv), fetch(tp, nu, iv), fetch(tp, iu, nv),
                           fetch(tp, nu, nv)};
    if (c[0] == 0) return 0;
    uint32_t w[4] = {uint32_t((256 - wx) * (256 - wy)), uint32_t(wx * (256 - wy)),
                     uint32_t((256 - wx) * wy), uint32_t(wx * wy)};
    uint32_t n = 0, r = 0, g = 0, b = 0, m = 0;
    for (int i = 0; i < 4; ++i) {
        if (c[i] == 0) w[i] = 0;
        n += w[i];
        r += w[i] * (c[i] & 0x1F);
        g += w[i] * ((c[i] >> 5) & 0x1F);
        b += w[i] * ((c[i] >> 10) & 0x1F);
        if (c[i] & 0x8000) m += w[i];
    }
    return uint16_t((r / n) | ((g / n) << 5) | ((b / n) << 10) | (2 * m >= n ? 0x8000 : 0));
}

// The centre offset added to float texture coordinates before filtering.
inline float filter_bias(int scale) { return 0.5f / float(std::max(scale, 1)) - 0.015625f; }

// Eight texels of one depth at integer coordinates (already & 0xFF). The
// address arithmetic runs on vectors, the VRAM and CLUT reads one by one, and
// the texels go straight into the lanes of the result. For CLUT depths each
// lane holds the VRAM word's address times 32 plus the bit position of the
// texel's index in that word, so that one read of a lane gives both.
template <int Depth, int N>
SW_INLINE __m128i fetch8(const TexPage &tp, __m128i u0, __m128i u1, __m128i v0, __m128i v1) {
    if (tp.window) {
        const __m128i uand = v32(tp.u_and), uor = v32(tp.u_or);
        const __m128i vand = v32(tp.v_and), vor = v32(tp.v_or);
        u0 = _mm_or_si128(_mm_and_si128(u0, uand), uor);
        u1 = _mm_or_si128(_mm_and_si128(u1, uand), uor);
        v0 = _mm_or_si128(_mm_and_si128(v0, vand), vor);
        v1 = _mm_or_si128(_mm_and_si128(v1, vand), vor);
    }
    const __m128i by = v32(tp.by), bx = v32(tp.bx), m9 = v32(0x1FF), m10 = v32(0x3FF);
    constexpr int kShift = Depth == 0 ? 2 : (Depth == 1 ? 1 : 0);  // texels per word: 4, 2, 1
    constexpr int kBits = Depth == 0 ? 2 : 3;                       // index bits: u * 4, u * 8
    auto lane = [&](__m128i u, __m128i v) SW_INLINE_LAMBDA {
        if constexpr (Depth == 0) {
            // A 4-bit page never wraps (x base + u / 4 <= 1023, y base + v
            // <= 511), so the parts of the lane only add up.
            const __m128i base = v32(tp.lane_base);
            const __m128i col = _mm_slli_epi32(_mm_srli_epi32(u, 2), 5);
            const __m128i bit = _mm_slli_epi32(_mm_and_si128(u, v32(3)), 2);
            return _mm_add_epi32(_mm_add_epi32(base, _mm_slli_epi32(v, 15)),
                                 _mm_or_si128(col, bit));
        }
        __m128i row = _mm_slli_epi32(_mm_and_si128(_mm_add_epi32(v, by), m9), 10);
        __m128i col = _mm_and_si128(_mm_add_epi32(bx, _mm_srli_epi32(u, kShift)), m10);
        __m128i addr = _mm_or_si128(row, col);
        if constexpr (Depth == 2) return addr;
        __m128i bit = _mm_slli_epi32(_mm_and_si128(u, v32((1 << kShift) - 1)), kBits);
        return _mm_or_si128(_mm_slli_epi32(addr, 5), bit);
    };
    alignas(16) uint32_t l[8];
    _mm_store_si128(reinterpret_cast<__m128i *>(l), lane(u0, v0));
    if constexpr (N == 8) _mm_store_si128(reinterpret_cast<__m128i *>(l + 4), lane(u1, v1));
    const uint16_t *vram = tp.vram;
    __m128i out = _mm_setzero_si128();
    if constexpr (Depth == 2) {
#define SW_TEXEL(k) out = _mm_insert_epi16(out, vram[l[k]], k)
        SW_TEXEL(0); SW_TEXEL(1); SW_TEXEL(2); SW_TEXEL(3);
        if constexpr (N == 8) { SW_TEXEL(4); SW_TEXEL(5); SW_TEXEL(6); SW_TEXEL(7); }
#undef SW_TEXEL
    } else {
        constexpr unsigned kIdx = Depth == 0 ? 0xF : 0xFF;
        auto index = [&](uint32_t v) SW_INLINE_LAMBDA { return (vram[v >> 5] >> (v & 31)) & kIdx; };
        if (const uint16_t *clut = tp.clut_flat) {
#define SW_TEXEL(k) out = _mm_insert_epi16(out, clut[index(l[k])], k)
            SW_TEXEL(0); SW_TEXEL(1); SW_TEXEL(2); SW_TEXEL(3);
            if constexpr (N == 8) { SW_TEXEL(4); SW_TEXEL(5); SW_TEXEL(6); SW_TEXEL(7); }
#undef SW_TEXEL
        } else {
            const uint16_t *row = tp.clut;
            const unsigned cx = unsigned(tp.cx);
#define SW_TEXEL(k) out = _mm_insert_epi16(out, row[(cx + index(l[k])) & 0x3FF], k)
            SW_TEXEL(0); SW_TEXEL(1); SW_TEXEL(2); SW_TEXEL(3);
            if constexpr (N == 8) { SW_TEXEL(4); SW_TEXEL(5); SW_TEXEL(6); SW_TEXEL(7); }
#undef SW_TEXEL
        }
    }
    return out;
}

// Texel colour times modulation: min((c * m) >> 4, 31) per channel; the
// texel's bit 15 is kept for the semi-transparency decision.
SW_INLINE __m128i modulate8(__m128i t, __m128i mr, __m128i mg, __m128i mb) {
    const __m128i c31 = v16(31), five = v16(0x1F);
    __m128i r = _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(t, five), mr), 4), c31);
    __m128i g = _mm_min_epi16(
        _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(t, 5), five), mg), 4), c31);
    __m128i b = _mm_min_epi16(
        _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(t, 10), five), mb), 4), c31);
    __m128i out = _mm_or_si128(r, _mm_or_si128(_mm_slli_epi16(g, 5), _mm_slli_epi16(b, 10)));
    return _mm_or_si128(out, _mm_and_si128(t, v16(0x8000)));
}

// A texel of 0 is transparent.
inline __m128i transparent_lanes(__m128i texels) {
    return _mm_cmpeq_epi16(texels, _mm_setzero_si128());
}

// Truncates 2 x 4 interpolated colour channels to ints and packs them into
// 16-bit lanes clamped to 0..31. Only the upper bound can be crossed: the
// vertex values are not negative and every interpolation parameter lies in
// [0, 1], so a value is never below the smaller of the two it lies between.
inline __m128i channel8(__m128 a, __m128 b) {
    __m128i p = _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b));
    return _mm_min_epi16(p, v16(31));
}

const __m128 k0123 = {0.0f, 1.0f, 2.0f, 3.0f};

// float(k) / float(w) for spans of w = 1..kTableSpan pixels: the span
// parameters of narrow rows, the same correctly rounded quotients the
// division gives. k runs from -8, for a group that a span at the target's
// right edge starts left of the span, to a group past the last pixel.
constexpr int kTableSpan = 32;
constexpr int kTablePad = 8;  // entries for k < 0
struct SpanTable {
    float t[kTableSpan + 1][kTablePad + kTableSpan + 8];
};
constexpr SpanTable make_span_table() {
    SpanTable s{};
    for (int w = 1; w <= kTableSpan; ++w)
        for (int k = -kTablePad; k < kTableSpan + 8; ++k)
            s.t[w][kTablePad + k] = float(k) / float(w);
    return s;
}
constexpr SpanTable kSpanTable = make_span_table();

// The span parameter t = (x - left) / width of a row's pixels.
struct SpanParam {
    int left, width;
    const float *table;  // kSpanTable's entry k = 0 for the width, null for wide rows

    SW_INLINE void set(int l, int r) {
        left = l;
        width = r - l;
        table = width <= kTableSpan ? kSpanTable.t[width] + kTablePad : nullptr;
    }

    // t for N pixels from column x; with N = 4 the upper half repeats the
    // lower one.
    template <int N>
    SW_INLINE void at(int x, __m128 *t0, __m128 *t1) const {
        if (table) {
            *t0 = _mm_loadu_ps(table + (x - left));
            *t1 = N == 8 ? _mm_loadu_ps(table + (x - left + 4)) : *t0;
            return;
        }
        const __m128 wf = _mm_set1_ps(float(width));
        *t0 = _mm_div_ps(_mm_add_ps(_mm_set1_ps(float(x - left)), k0123), wf);
        if constexpr (N == 8)
            *t1 = _mm_div_ps(_mm_add_ps(_mm_set1_ps(float(x - left + 4)), k0123), wf);
        else
            *t1 = *t0;
    }
};

inline __m128 lerp4(__m128 a, __m128 d, __m128 t) { return _mm_add_ps(a, _mm_mul_ps(d, t)); }

// ---------------------------------------------------------------------------
// Triangle scan conversion

// One edge from its upper to its lower vertex, at least one row high. x at
// row y is computed in 32.32 fixed point: the slope rounds away from zero by
// (h - 1) / h and the position is biased by 0xFFFFF800 so that an exact
// integer stays put.
struct Edge {
    int ys, h;
    float hf;  // h as a float, the divisor of the edge parameter
    int64_t x0, slope;

    int64_t fixed_at(int y) const { return x0 + slope * (y - ys); }
};

inline int edge_x(int64_t fixed) { return int((fixed + int64_t(0xFFFFF800)) >> 32); }

inline Edge make_edge(const int *xs, const int *ys, int s, int e) {
    Edge ed;
    ed.ys = ys[s];
    ed.h = ys[e] - ys[s];
    ed.hf = float(ed.h);
    const int dx = xs[e] - xs[s];
    ed.x0 = int64_t(xs[s]) * (int64_t(1) << 32);
    // h - 1 with the sign of dx, or 0, without branches (the sign is as
    // good as random from one edge to the next).
    const int64_t neg = -int64_t(dx < 0);
    const int64_t round = ((int64_t(ed.h - 1) & -int64_t(dx != 0)) ^ neg) - neg;
    ed.slope = (int64_t(dx) * (int64_t(1) << 32) + round) / ed.h;
    return ed;
}

// NA attributes of each of the three vertices, four to a vector: attribute
// k of vertex i is lane k % 4 of v[i][k / 4].
template <int NA>
struct VertexAttrs {
    static constexpr int kVecs = NA > 0 ? (NA + 3) / 4 : 1;
    __m128 v[3][kVecs];
};

// The attributes along one edge: the start values and end minus start, so
// that the values at parameter t are a + d * t.
template <int NA>
struct EdgeAttrs {
    static constexpr int kVecs = VertexAttrs<NA>::kVecs;
    __m128 a[kVecs], d[kVecs];
};

template <int NA>
SW_INLINE void edge_attrs(const VertexAttrs<NA> &va, int s, int e, EdgeAttrs<NA> *out) {
    for (int i = 0; i < EdgeAttrs<NA>::kVecs; ++i) {
        out->a[i] = va.v[s][i];
        out->d[i] = _mm_sub_ps(va.v[e][i], va.v[s][i]);
    }
}

// One row of a triangle: the clipped span from <= x < to, its unclipped
// ends and, for each end, its edge's attributes and the edge parameter t
// (lane 0 for the left end, lane 1 for the right).
template <int NA>
struct TriRow {
    int y, from, to, left, right;
    const EdgeAttrs<NA> *l, *r;
    __m128 t;
};

// Walks the rows of a triangle: rows top..bottom-1 inside the clip, pixels
// left <= x < right; fn(row) for each row that draws. The long edge runs
// from the top to the bottom vertex, the short edge from the top to the
// middle vertex above the middle row and from the middle to the bottom from
// there. Edge positions step by their slopes from the first row, the same
// 64-bit values as start + slope * (y - y_start).
template <int NA, class Fn>
SW_INLINE void walk_triangle(const Clip &c, const int *xs, const int *ys,
                             const VertexAttrs<NA> *va, Fn &&fn) {
    // Vertices a, b, d from top to bottom, equal rows in vertex order: the
    // smallest, middle and largest of the keys y * 4 + index. Minimum and
    // maximum rather than compare-and-swap branches, as the order is as good
    // as random.
    const int64_t k0 = int64_t(ys[0]) * 4, k1 = int64_t(ys[1]) * 4 + 1, k2 = int64_t(ys[2]) * 4 + 2;
    const int64_t top = std::min(std::min(k0, k1), k2), bottom = std::max(std::max(k0, k1), k2);
    const int a = int(top & 3), b = int((k0 ^ k1 ^ k2 ^ top ^ bottom) & 3), d = int(bottom & 3);
    if (ys[a] == ys[d]) return;
    // All three edges first: their divisions then overlap, with each other
    // and with the rows of the upper half. An edge of no height is never
    // walked (its half has no rows) and stays empty.
    auto edge_or_flat = [&](int s, int e) SW_INLINE_LAMBDA {
        return ys[s] == ys[e] ? Edge{} : make_edge(xs, ys, s, e);
    };
    const Edge lg = make_edge(xs, ys, a, d), shorts[2] = {edge_or_flat(a, b), edge_or_flat(b, d)};
    EdgeAttrs<NA> la, sa;  // long and short edge
    if constexpr (NA > 0) edge_attrs<NA>(*va, a, d, &la);
    for (int half = 0; half < 2; ++half) {
        const int s = half == 0 ? a : b, e = half == 0 ? b : d;  // the short edge
        const int y0 = std::max(ys[s], c.t), y1 = std::min(ys[e] - 1, c.b);
        if (y0 > y1) continue;
        const Edge &sh = shorts[half];
        if constexpr (NA > 0) edge_attrs<NA>(*va, s, e, &sa);
        // The edge on the left: the same for every row of a half but where
        // rounding near the bottom vertex crosses the edges, which the row
        // loop catches.
        const int64_t fl = lg.fixed_at(y0), fs = sh.fixed_at(y0);
        const bool long_left = (fl < fs) | ((fl == fs) & (lg.slope < sh.slope));
        const Edge *el = long_left ? &lg : &sh, *er = long_left ? &sh : &lg;
        const EdgeAttrs<NA> *al = long_left ? &la : &sa, *ar = long_left ? &sa : &la;
        const int64_t sl = el->slope, sr = er->slope;
        int64_t pl = long_left ? fl : fs, pr = long_left ? fs : fl;
        // Both edge parameters (y - y_start) / h at once: rows from the
        // start of each edge in lanes 0 and 1, stepped by one a row.
        __m128i rows = _mm_setr_epi32(y0 - el->ys, y0 - er->ys, 0, 0);
        const __m128i step = _mm_setr_epi32(1, 1, 0, 0);
        const __m128 hs = _mm_setr_ps(el->hf, er->hf, 1.0f, 1.0f);
        for (int y = y0; y <= y1; ++y, pl += sl, pr += sr, rows = _mm_add_epi32(rows, step)) {
            TriRow<NA> row;
            row.y = y;
            row.left = edge_x(pl);
            row.right = edge_x(pr);
            row.l = al;
            row.r = ar;
            const bool crossed = row.left > row.right;
            if (row.left >= row.right) {
                if (!crossed) continue;
                std::swap(row.left, row.right);
                std::swap(row.l, row.r);
            }
            row.from = std::max(row.left, c.l);
            row.to = std::min(row.right, c.r + 1);
            if (row.from >= row.to) continue;
            if constexpr (NA > 0) {
                row.t = _mm_div_ps(_mm_cvtepi32_ps(rows), hs);
                if (crossed) row.t = _mm_shuffle_ps(row.t, row.t, _MM_SHUFFLE(3, 2, 0, 1));
            }
            fn(row);
        }
    }
}

// A row's attribute values, four to a vector: l the values at its left end,
// d the right end's minus those.
template <int NA>
SW_INLINE void row_attrs(const TriRow<NA> &row, __m128 *l, __m128 *d) {
    const __m128 tl = _mm_shuffle_ps(row.t, row.t, 0x00), tr = _mm_shuffle_ps(row.t, row.t, 0x55);
    for (int i = 0; i < EdgeAttrs<NA>::kVecs; ++i) {
        l[i] = lerp4(row.l->a[i], row.l->d[i], tl);
        d[i] = _mm_sub_ps(lerp4(row.r->a[i], row.r->d[i], tr), l[i]);
    }
}

// Lane k of v in every lane.
template <int K>
inline __m128 lane(__m128 v) {
    return _mm_shuffle_ps(v, v, K * 0x55);
}

// Lane k of v.
template <int K>
inline float lane_value(__m128 v) {
    return _mm_cvtss_f32(lane<K>(v));
}

// ---------------------------------------------------------------------------
// Shaders

struct FlatShader {
    __m128i c;
    template <int N>
    SW_INLINE Px8 gen(int) const {
        return {c, c};
    }
};

struct GouraudShader {
    SpanParam span;
    __m128i cl_r, cl_g, cl_b;  // left colour, 32-bit lanes
    __m128 dr, dg, db;         // right minus left
    template <int N>
    SW_INLINE Px8 gen(int x) const {
        __m128 t0, t1;
        span.at<N>(x, &t0, &t1);
        // left + (int)(d * t) lies between the two end colours, as t lies in
        // [0, 1]: no clamp to 0..31 is needed.
        auto chan = [&](__m128i cl, __m128 d) SW_INLINE_LAMBDA {
            __m128i a = _mm_add_epi32(cl, _mm_cvttps_epi32(_mm_mul_ps(d, t0)));
            __m128i b = _mm_add_epi32(cl, _mm_cvttps_epi32(_mm_mul_ps(d, t1)));
            return _mm_packs_epi32(a, b);
        };
        __m128i r = chan(cl_r, dr), g = chan(cl_g, dg), b = chan(cl_b, db);
        __m128i c = _mm_or_si128(r, _mm_or_si128(_mm_slli_epi16(g, 5), _mm_slli_epi16(b, 10)));
        return {c, c};
    }
};

// Attributes along the edges: u, v, then q, u * q, v * q (Persp), then the
// three colour channels (Shaded).
template <bool Shaded, bool Persp>
constexpr int kTexAttrs = 2 + (Persp ? 3 : 0) + (Shaded ? 3 : 0);

// What every row of a textured triangle shares.
struct TexTriConst {
    const TexPage *tp;
    float bias;  // Filter
    bool raw;
    __m128i mr, mg, mb;  // flat modulation
};

// Textured triangle spans. Shaded adds per-pixel modulation from the
// interpolated vertex colour; Persp the perspective-correct coordinates;
// Filter the bilinear fetch (which reads the page's depth itself).
template <int Depth, bool Shaded, bool Persp, bool Filter>
struct TexTriShader {
    static constexpr int NA = kTexAttrs<Shaded, Persp>;
    static constexpr int kColour = Persp ? 5 : 2;  // first colour attribute
    const TexTriConst *tri;
    SpanParam span;
    // The row's attributes at its left end and the right end's minus those;
    // attribute a is lane a % 4 of vector a / 4.
    __m128 l[VertexAttrs<NA>::kVecs], d[VertexAttrs<NA>::kVecs];

    // Attribute A at span parameters t.
    template <int A>
    SW_INLINE __m128 at(__m128 t) const {
        return lerp4(lane<A % 4>(l[A / 4]), lane<A % 4>(d[A / 4]), t);
    }

    template <int N>
    SW_INLINE Px8 gen(int x) const {
        __m128 t0, t1;
        span.at<N>(x, &t0, &t1);
        __m128 u0 = at<0>(t0), u1 = at<0>(t1);
        __m128 v0 = at<1>(t0), v1 = at<1>(t1);
        if constexpr (Persp) {
            const __m128 eps = _mm_set1_ps(1e-12f);
            __m128 q0 = at<2>(t0), q1 = at<2>(t1);
            __m128 s0 = _mm_cmpgt_ps(q0, eps), s1 = _mm_cmpgt_ps(q1, eps);
            __m128 pu0 = _mm_div_ps(at<3>(t0), q0);
            __m128 pu1 = _mm_div_ps(at<3>(t1), q1);
            __m128 pv0 = _mm_div_ps(at<4>(t0), q0);
            __m128 pv1 = _mm_div_ps(at<4>(t1), q1);
            u0 = _mm_or_ps(_mm_and_ps(s0, pu0), _mm_andnot_ps(s0, u0));
            u1 = _mm_or_ps(_mm_and_ps(s1, pu1), _mm_andnot_ps(s1, u1));
            v0 = _mm_or_ps(_mm_and_ps(s0, pv0), _mm_andnot_ps(s0, v0));
            v1 = _mm_or_ps(_mm_and_ps(s1, pv1), _mm_andnot_ps(s1, v1));
        }
        __m128i texel;
        if constexpr (Filter) {
            alignas(16) float fu[8], fv[8];
            _mm_store_ps(fu, u0);
            _mm_store_ps(fu + 4, u1);
            _mm_store_ps(fv, v0);
            _mm_store_ps(fv + 4, v1);
            alignas(16) uint16_t tx[8];
            for (int i = 0; i < 8; ++i)
                tx[i] = fetch_bilinear(*tri->tp, fu[i] + tri->bias, fv[i] + tri->bias);
            texel = _mm_load_si128(reinterpret_cast<const __m128i *>(tx));
        } else {
            const __m128i m8 = v32(0xFF);
            texel = fetch8<Depth, N>(*tri->tp, _mm_and_si128(_mm_cvttps_epi32(u0), m8),
                                     _mm_and_si128(_mm_cvttps_epi32(u1), m8),
                                     _mm_and_si128(_mm_cvttps_epi32(v0), m8),
                                     _mm_and_si128(_mm_cvttps_epi32(v1), m8));
        }
        const __m128i skip = transparent_lanes(texel);
        if (tri->raw) return {texel, skip};
        if constexpr (Shaded) {
            __m128i r = channel8(at<kColour>(t0), at<kColour>(t1));
            __m128i g = channel8(at<kColour + 1>(t0), at<kColour + 1>(t1));
            __m128i b = channel8(at<kColour + 2>(t0), at<kColour + 2>(t1));
            return {modulate8(texel, r, g, b), skip};
        } else {
            return {modulate8(texel, tri->mr, tri->mg, tri->mb), skip};
        }
    }
};

// Textured rectangle spans: column i of the rectangle reads u + i / scale
// (exact), or, for a scaled rectangle, u0 + (u1 - u0) * i / width.
template <int Depth>
struct TexRectShader {
    const TexPage *tp;
    int x0;     // the rectangle's left column
    int scale;  // target scale (plain rectangles)
    int u;      // plain: start u; scaled: start u
    bool scaled;
    uint64_t du_abs;  // scaled: |u1 - u0|
    int du_sign;
    int64_t width;
    __m128i v;  // this row's v, 32-bit lanes
    bool filter;
    float fv, fu_step;  // filtered: row v and, scaled, (u1 - u0) / width as parts
    float bias;
    bool raw;
    __m128i mr, mg, mb;

    template <int N>
    SW_INLINE Px8 gen(int x) const {
        const int i0 = x - x0;
        __m128i texel;
        if (filter) {
            alignas(16) uint16_t tx[8];
            for (int k = 0; k < 8; ++k) {
                float fu;
                if (scaled)
                    fu = float(u) + float(int64_t(du_sign) * int64_t(du_abs)) * float(i0 + k) /
                                        float(width);
                else
                    fu = float(u) + float(i0 + k) / float(scale);
                tx[k] = fetch_bilinear(*tp, fu + bias, fv);
            }
            texel = _mm_load_si128(reinterpret_cast<const __m128i *>(tx));
        } else {
            __m128i u0, u1;
            if (!scaled && scale == 1) {
                const __m128i base = v32(u + i0);
                u0 = _mm_add_epi32(base, _mm_setr_epi32(0, 1, 2, 3));
                u1 = _mm_add_epi32(base, _mm_setr_epi32(4, 5, 6, 7));
            } else {
                int uu[8];
                if (!scaled) {
                    int q = i0 / scale, r = i0 % scale;
                    for (int k = 0; k < 8; ++k) {
                        uu[k] = u + q;
                        if (++r == scale) r = 0, ++q;
                    }
                } else {
                    // Exact (u1 - u0) * i / width, truncated toward zero, stepped.
                    const uint64_t w = uint64_t(width);
                    const uint64_t n = du_abs * uint64_t(i0);
                    uint64_t q = n / w, r = n % w;
                    const uint64_t qa = du_abs / w, ra = du_abs % w;
                    for (int k = 0; k < 8; ++k) {
                        uu[k] = u + du_sign * int(q);
                        q += qa;
                        r += ra;
                        if (r >= w) r -= w, ++q;
                    }
                }
                u0 = _mm_setr_epi32(uu[0], uu[1], uu[2], uu[3]);
                u1 = _mm_setr_epi32(uu[4], uu[5], uu[6], uu[7]);
            }
            const __m128i m8 = v32(0xFF);
            texel = fetch8<Depth, N>(*tp, _mm_and_si128(u0, m8), _mm_and_si128(u1, m8), v, v);
        }
        const __m128i skip = transparent_lanes(texel);
        if (raw) return {texel, skip};
        return {modulate8(texel, mr, mg, mb), skip};
    }
};

// ---------------------------------------------------------------------------
// Flat and Gouraud triangles

template <int Mode>
void flat_triangle(const SwRenderTarget *tg, const Clip &c, const int *xs, const int *ys,
                   uint16_t colour) {
    const uint32_t mask_or = current_mask_or();
    const bool mark = marks_rows(tg);
    uint16_t *const pixels = tg->pixels;
    const int width = tg->width;
    const FlatShader sh{v16(colour)};
    const uint16_t solid = uint16_t((colour & 0x7FFF) | mask_or);
    const PixelOut out = current_out();
    const bool plain = Mode < 0 && !g_mask_check_bit;  // a straight fill
    walk_triangle<0>(c, xs, ys, nullptr, [&](const TriRow<0> &row) SW_INLINE_LAMBDA {
        uint16_t *p = pixels + size_t(row.y) * size_t(width);
        if (plain)
            fill_span(p, row.from, row.to - row.from, width, solid);
        else
            run_span<Mode, false>(p, row.from, row.to - row.from, width, sh, out);
        if (mark) gpu_vram_dirty_mark_row_impl(unsigned(row.y));
    });
}

// The vertex colours are floats of the 5-bit channels (red, green, blue in
// lanes 0-2), so an edge's delta is the exact integer difference.
template <int Mode>
void gouraud_triangle(const SwRenderTarget *tg, const Clip &c, const int *xs, const int *ys,
                      const VertexAttrs<3> &rgb) {
    const bool mark = marks_rows(tg);
    uint16_t *const pixels = tg->pixels;
    const int width = tg->width;
    const PixelOut out = current_out();
    walk_triangle<3>(c, xs, ys, &rgb, [&](const TriRow<3> &row) SW_INLINE_LAMBDA {
        // Edge colours: start + (int)((end - start) * t), per channel.
        auto ends = [&](const EdgeAttrs<3> *e, __m128 t) SW_INLINE_LAMBDA {
            return _mm_add_epi32(_mm_cvttps_epi32(e->a[0]),
                                 _mm_cvttps_epi32(_mm_mul_ps(e->d[0], t)));
        };
        const __m128i lc = ends(row.l, lane<0>(row.t)), rc = ends(row.r, lane<1>(row.t));
        const __m128 d = _mm_cvtepi32_ps(_mm_sub_epi32(rc, lc));
        GouraudShader sh;
        sh.span.set(row.left, row.right);
        sh.cl_r = _mm_shuffle_epi32(lc, 0x00);
        sh.cl_g = _mm_shuffle_epi32(lc, 0x55);
        sh.cl_b = _mm_shuffle_epi32(lc, 0xAA);
        sh.dr = lane<0>(d);
        sh.dg = lane<1>(d);
        sh.db = lane<2>(d);
        run_span<Mode, false>(pixels + size_t(row.y) * size_t(width), row.from, row.to - row.from,
                              width, sh, out);
        if (mark) gpu_vram_dirty_mark_row_impl(unsigned(row.y));
    });
}

// ---------------------------------------------------------------------------
// Textured triangles (affine or perspective-correct, optionally shaded)

// A textured triangle's vertices. Each vertex's u, v, red and green sit
// together so that they load and convert as one vector. tex_tri_input sets
// every field; the record is not zero-filled first, as a block fill costs
// more than the stores themselves.
struct TexTriInput {
    int xs[3], ys[3];
    alignas(16) int32_t uvrg[3][4];  // u, v, then shaded: red, green (else 0)
    int32_t blue[3];                 // shaded
    float q[3];                      // perspective
    bool persp;
    bool raw;

    // Each row is written as one vector, so that reading it back as one
    // needs no wait for separate stores.
    void set(int i, int u, int v, int r, int g, int b) {
        _mm_store_si128(reinterpret_cast<__m128i *>(uvrg[i]), _mm_setr_epi32(u, v, r, g));
        blue[i] = b;
    }
};

template <bool Shaded, bool Persp>
SW_INLINE VertexAttrs<kTexAttrs<Shaded, Persp>> tex_vertex_attrs(const TexTriInput &in) {
    VertexAttrs<kTexAttrs<Shaded, Persp>> va;
    for (int i = 0; i < 3; ++i) {
        // u, v, red, green as floats, four conversions at once.
        const __m128i ints = _mm_load_si128(reinterpret_cast<const __m128i *>(in.uvrg[i]));
        const __m128 f = _mm_cvtepi32_ps(ints);
        const float blue = float(in.blue[i]);
        if constexpr (Persp) {
            const float u = lane_value<0>(f), v = lane_value<1>(f), q = in.q[i];
            va.v[i][0] = _mm_setr_ps(u, v, q, u * q);
            va.v[i][1] = _mm_setr_ps(v * q, lane_value<2>(f), lane_value<3>(f), blue);
        } else {
            va.v[i][0] = f;  // without shading, lanes 2 and 3 are unused
            if constexpr (Shaded) va.v[i][1] = _mm_set_ss(blue);
        }
    }
    return va;
}

template <int Mode, int Depth, bool Shaded, bool Persp, bool Filter>
void textured_triangle(const SwRenderTarget *tg, const Clip &c, const TexTriInput &in,
                       const TexPage &tp) {
    const bool mark = marks_rows(tg);
    uint16_t *const pixels = tg->pixels;
    const int width = tg->width;
    const PixelOut out = current_out();
    TexTriConst tri;
    tri.tp = &tp;
    tri.bias = Filter ? filter_bias(tg->scale) : 0.0f;
    // Modulation by 16 on every channel changes nothing, like raw texture.
    tri.raw = in.raw || (!Shaded && g_mod_r == 16 && g_mod_g == 16 && g_mod_b == 16);
    tri.mr = v16(g_mod_r);
    tri.mg = v16(g_mod_g);
    tri.mb = v16(g_mod_b);
    using Shader = TexTriShader<Depth, Shaded, Persp, Filter>;
    constexpr int NA = Shader::NA;
    const VertexAttrs<NA> va = tex_vertex_attrs<Shaded, Persp>(in);
    walk_triangle<NA>(c, in.xs, in.ys, &va, [&](const TriRow<NA> &row) SW_INLINE_LAMBDA {
        Shader sh;
        sh.tri = &tri;
        sh.span.set(row.left, row.right);
        row_attrs<NA>(row, sh.l, sh.d);
        run_span<Mode, true>(pixels + size_t(row.y) * size_t(width), row.from, row.to - row.from,
                             width, sh, out);
        if (mark) gpu_vram_dirty_mark_row_impl(unsigned(row.y));
    });
}

// Calls fn with b as a compile-time constant.
template <class Fn>
inline void with_flag(bool b, Fn &&fn) {
    if (b)
        fn(std::true_type{});
    else
        fn(std::false_type{});
}

template <bool Shaded>
SW_INLINE void textured_triangle_dispatch(const SwRenderTarget *tg, const TexTriInput &in,
                                          int clut_x, int clut_y, int tpage) {
    Clip c;
    if (!target_clip(tg, &c) || !g_vram) return;
    const TexPage tp = tex_page(tpage, clut_x, clut_y);
    const bool filter = g_texture_filter != 0;
    with_pixel_mode(current_mode(), [&](auto m) {
        constexpr int M = decltype(m)::value;
        with_flag(in.persp, [&](auto p) {
            constexpr bool P = decltype(p)::value;
            if (filter) {
                textured_triangle<M, 0, Shaded, P, true>(tg, c, in, tp);
                return;
            }
            switch (tp.depth) {
            case 0: textured_triangle<M, 0, Shaded, P, false>(tg, c, in, tp); break;
            case 1: textured_triangle<M, 1, Shaded, P, false>(tg, c, in, tp); break;
            default: textured_triangle<M, 2, Shaded, P, false>(tg, c, in, tp); break;
            }
        });
    });
}

// ---------------------------------------------------------------------------
// Rectangles

template <int Mode>
void flat_rect(const SwRenderTarget *tg, const Clip &c, int x, int y, int w, int h,
               uint16_t colour) {
    const int x0 = std::max(x, c.l), x1 = int(std::min<int64_t>(int64_t(x) + w - 1, c.r));
    const int y0 = std::max(y, c.t), y1 = int(std::min<int64_t>(int64_t(y) + h - 1, c.b));
    if (x0 > x1 || y0 > y1) return;
    const uint32_t mask_or = current_mask_or();
    const bool mark = marks_rows(tg);
    const FlatShader sh{v16(colour)};
    const uint16_t solid = uint16_t((colour & 0x7FFF) | mask_or);
    const PixelOut out = current_out();
    const bool plain = Mode < 0 && !g_mask_check_bit;  // a straight fill
    for (int yy = y0; yy <= y1; ++yy) {
        uint16_t *row = tg->pixels + size_t(yy) * size_t(tg->width);
        if (plain)
            std::fill(row + x0, row + x1 + 1, solid);
        else
            run_span<Mode, false>(row, x0, x1 - x0 + 1, tg->width, sh, out);
        if (mark) gpu_vram_dirty_mark_row_impl(unsigned(yy));
    }
}

struct RectInput {
    int x, y, w, h;
    int u, v;    // start texture coordinates
    int u1, v1;  // end texture coordinates of a scaled rectangle
    bool scaled;
};

template <int Mode, int Depth>
void textured_rect(const SwRenderTarget *tg, const Clip &c, const RectInput &in,
                   const TexPage &tp) {
    const int x0 = std::max(in.x, c.l), x1 = int(std::min<int64_t>(int64_t(in.x) + in.w - 1, c.r));
    const int y0 = std::max(in.y, c.t), y1 = int(std::min<int64_t>(int64_t(in.y) + in.h - 1, c.b));
    if (x0 > x1 || y0 > y1) return;
    const bool mark = marks_rows(tg);
    const PixelOut out = current_out();
    const int scale = std::max(tg->scale, 1);
    TexRectShader<Depth> sh{};
    sh.tp = &tp;
    sh.x0 = in.x;
    sh.scale = scale;
    sh.u = in.u;
    sh.scaled = in.scaled;
    const int64_t du = int64_t(in.u1) - in.u;
    sh.du_abs = uint64_t(du < 0 ? -du : du);
    sh.du_sign = du < 0 ? -1 : 1;
    sh.width = in.w;
    sh.filter = g_texture_filter != 0;
    sh.bias = filter_bias(tg->scale);
    sh.raw = g_raw_texture != 0 || (g_mod_r == 16 && g_mod_g == 16 && g_mod_b == 16);
    sh.mr = v16(g_mod_r);
    sh.mg = v16(g_mod_g);
    sh.mb = v16(g_mod_b);
    const int64_t dv = int64_t(in.v1) - in.v;
    for (int yy = y0; yy <= y1; ++yy) {
        const int j = yy - in.y;
        int v;
        if (in.scaled) {
            v = int(in.v + dv * j / in.h);
            sh.fv = float(in.v) + float(dv) * float(j) / float(in.h) + sh.bias;
        } else {
            v = in.v + j / scale;
            sh.fv = float(in.v) + float(j) / float(scale) + sh.bias;
        }
        sh.v = v32(v & 0xFF);
        run_span<Mode, true>(tg->pixels + size_t(yy) * size_t(tg->width), x0, x1 - x0 + 1,
                             tg->width, sh, out);
        if (mark) gpu_vram_dirty_mark_row_impl(unsigned(yy));
    }
}

void textured_rect_dispatch(const SwRenderTarget *tg, const RectInput &in, int clut_x, int clut_y,
                            int tpage) {
    Clip c;
    if (!target_clip(tg, &c) || !g_vram) return;
    const TexPage tp = tex_page(tpage, clut_x, clut_y);
    with_pixel_mode(current_mode(), [&](auto m) {
        constexpr int M = decltype(m)::value;
        switch (tp.depth) {
        case 0: textured_rect<M, 0>(tg, c, in, tp); break;
        case 1: textured_rect<M, 1>(tg, c, in, tp); break;
        default: textured_rect<M, 2>(tg, c, in, tp); break;
        }
    });
}

}  // namespace

// ---------------------------------------------------------------------------
// The rasteriser's interface

extern "C" {

uint16_t texel_fetch(int u, int v, int tpage, int clut_x, int clut_y) {
    if (!g_vram) return 0;
    return fetch(tex_page(tpage, clut_x, clut_y), u, v);
}

uint16_t texel_fetch_bilinear(int tpage, int clut_x, int clut_y, float u, float v) {
    if (!g_vram) return 0;
    return fetch_bilinear(tex_page(tpage, clut_x, clut_y), u, v);
}

void raster_flat_triangle(const SwRenderTarget *t, int x0, int y0, int x1, int y1, int x2, int y2,
                          uint16_t colour) {
    Clip c;
    if (!target_clip(t, &c)) return;
    const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    with_pixel_mode(current_mode(),
                    [&](auto m) { flat_triangle<decltype(m)::value>(t, c, xs, ys, colour); });
}

void raster_gouraud_triangle(const SwRenderTarget *t, int x0, int y0, uint16_t c0, int x1, int y1,
                             uint16_t c1, int x2, int y2, uint16_t c2) {
    Clip c;
    if (!target_clip(t, &c)) return;
    const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    VertexAttrs<3> rgb;
    const uint16_t cs[3] = {c0, c1, c2};
    for (int i = 0; i < 3; ++i)
        rgb.v[i][0] = _mm_cvtepi32_ps(
            _mm_setr_epi32(cs[i] & 0x1F, (cs[i] >> 5) & 0x1F, (cs[i] >> 10) & 0x1F, 0));
    with_pixel_mode(current_mode(),
                    [&](auto m) { gouraud_triangle<decltype(m)::value>(t, c, xs, ys, rgb); });
}

}  // extern "C"

namespace {

// rgb: the shaded vertex colours as 5-bit channels, or null.
TexTriInput tex_tri_input(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2,
                          int y2, int u2, int v2, int perspective, float q0, float q1, float q2,
                          const uint8_t (*rgb)[3] = nullptr) {
    TexTriInput in;
    const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2},
              vs[3] = {v0, v1, v2};
    const float qs[3] = {q0, q1, q2};
    for (int i = 0; i < 3; ++i) {
        in.xs[i] = xs[i];
        in.ys[i] = ys[i];
        if (rgb)
            in.set(i, us[i], vs[i], rgb[i][0], rgb[i][1], rgb[i][2]);
        else
            in.set(i, us[i], vs[i], 0, 0, 0);
        in.q[i] = qs[i];
    }
    in.persp = perspective != 0;
    in.raw = false;
    return in;
}

}  // namespace

extern "C" {

void raster_textured_triangle(const SwRenderTarget *t, int x0, int y0, int u0, int v0, int x1,
                              int y1, int u1, int v1, int x2, int y2, int u2, int v2, int clut_x,
                              int clut_y, int tpage, int perspective, float q0, float q1,
                              float q2) {
    TexTriInput in =
        tex_tri_input(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, perspective, q0, q1, q2);
    in.raw = g_raw_texture != 0;
    textured_triangle_dispatch<false>(t, in, clut_x, clut_y, tpage);
}

void raster_shaded_textured_triangle(const SwRenderTarget *t, int x0, int y0, int u0, int v0,
                                     const uint8_t rgb0[3], int x1, int y1, int u1, int v1,
                                     const uint8_t rgb1[3], int x2, int y2, int u2, int v2,
                                     const uint8_t rgb2[3], int clut_x, int clut_y, int tpage,
                                     int raw_texture, int perspective, float q0, float q1,
                                     float q2) {
    const uint8_t rgb[3][3] = {{rgb0[0], rgb0[1], rgb0[2]},
                               {rgb1[0], rgb1[1], rgb1[2]},
                               {rgb2[0], rgb2[1], rgb2[2]}};
    TexTriInput in = tex_tri_input(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, perspective,
                                   q0, q1, q2, rgb);
    in.raw = raw_texture != 0;
    textured_triangle_dispatch<true>(t, in, clut_x, clut_y, tpage);
}

void raster_flat_rect(const SwRenderTarget *t, int x, int y, int w, int h, uint16_t colour) {
    Clip c;
    if (!target_clip(t, &c) || w <= 0 || h <= 0) return;
    with_pixel_mode(current_mode(),
                    [&](auto m) { flat_rect<decltype(m)::value>(t, c, x, y, w, h, colour); });
}

void raster_textured_rect(const SwRenderTarget *t, int x, int y, int w, int h, int u, int v,
                          int clut_x, int clut_y, int tpage) {
    if (w <= 0 || h <= 0) return;
    const RectInput in{x, y, w, h, u, v, 0, 0, false};
    textured_rect_dispatch(t, in, clut_x, clut_y, tpage);
}

void raster_textured_rect_scaled(const SwRenderTarget *t, int x, int y, int w, int h, int u0,
                                 int v0, int u1, int v1, int clut_x, int clut_y, int tpage) {
    if (w <= 0 || h <= 0) return;
    const RectInput in{x, y, w, h, u0, v0, u1, v1, true};
    textured_rect_dispatch(t, in, clut_x, clut_y, tpage);
}

}  // extern "C"

// ---------------------------------------------------------------------------
// The software backend

namespace {

uint16_t s_copy_row[kVramW];
uint16_t s_copy_row_hr[4 * 4 * kVramW];  // s x s blocks of one copied row

SwRenderTarget vram_target() {
    return SwRenderTarget{g_vram, kVramW, kVramH, 1, g_clip_x1, g_clip_y1, g_clip_x2, g_clip_y2};
}

SwRenderTarget scaled_target() {
    const int s = g_scale;
    return SwRenderTarget{g_hr,          g_hr_w,        g_hr_h,
                          s,             s * g_clip_x1, s * g_clip_y1,
                          s * g_clip_x2 + s - 1,        s * g_clip_y2 + s - 1};
}

inline bool has_scaled() { return g_hr != nullptr && g_scale > 1; }

// A 16.16 coordinate times s to the nearest integer, halves away from zero.
inline int scale_precise(int32_t v16, int s) {
    const int64_t v = int64_t(v16) * s;
    return v >= 0 ? int((v + 0x8000) >> 16) : -int((0x8000 - v) >> 16);
}

// Vertices of a triangle for the scaled pass.
void scaled_vertices(const int *xs, const int *ys, int *sx, int *sy) {
    const int s = g_scale;
    for (int i = 0; i < 3; ++i) {
        if (g_precise_valid) {
            sx[i] = scale_precise(g_precise_x16[i], s);
            sy[i] = scale_precise(g_precise_y16[i], s);
        } else {
            sx[i] = xs[i] * s;
            sy[i] = ys[i] * s;
        }
    }
}

inline void end_triangle() {
    g_precise_valid = 0;
    g_perspective_valid = 0;
}

// Clamp range of the bilinear filter for one axis.
void set_uv_axis(int lo, int hi, int *out_min, int *out_max) {
    if ((lo >> 8) == (hi >> 8)) {
        *out_min = lo & 0xFF;
        *out_max = hi & 0xFF;
    } else {
        *out_min = 0;
        *out_max = 255;
    }
}

// Limits for a triangle: a coordinate that rises across the triangle does
// not let the filter reach its last texel, one that falls its first.
void uv_limits_triangle(const int *xs, const int *ys, const int *us, const int *vs) {
    const int64_t orient = int64_t(ys[2] - ys[0]) * (xs[1] - xs[0]) -
                           int64_t(xs[2] - xs[0]) * (ys[1] - ys[0]);
    int lim[2][2];
    for (int axis = 0; axis < 2; ++axis) {
        const int *c = axis == 0 ? us : vs;
        const int64_t a = int64_t(c[0]) * (ys[1] - ys[2]) + int64_t(c[1]) * (ys[2] - ys[0]) +
                          int64_t(c[2]) * (ys[0] - ys[1]);
        const int64_t b = int64_t(c[0]) * (xs[2] - xs[1]) + int64_t(c[1]) * (xs[0] - xs[2]) +
                          int64_t(c[2]) * (xs[1] - xs[0]);
        int64_t g = a == 0 ? b : (b == 0 ? a : 0);
        if (orient < 0) g = -g;
        int mn = std::min({c[0], c[1], c[2]}), mx = std::max({c[0], c[1], c[2]});
        if (g > 0 && mn < mx)
            --mx;
        else if (g < 0 && mn < mx)
            ++mn;
        set_uv_axis(mn, mx, &lim[axis][0], &lim[axis][1]);
    }
    g_uv_lim[0] = lim[0][0];
    g_uv_lim[1] = lim[1][0];
    g_uv_lim[2] = lim[0][1];
    g_uv_lim[3] = lim[1][1];
}

// Limits for one axis of a scaled rectangle, which stretches the texels from
// start to end over its width: like a triangle's, a rising coordinate stops
// one short of its last texel and a falling one of its first.
void uv_limits_stretched(int start, int end, int *out_min, int *out_max) {
    int mn = std::min(start, end), mx = std::max(start, end);
    if (end - start > 0 && mn < mx)
        --mx;
    else if (end - start < 0)
        ++mn;
    set_uv_axis(mn, mx, out_min, out_max);
}

void to_rgb5(uint32_t c24, uint8_t rgb[3]) {
    rgb[0] = uint8_t((c24 >> 3) & 0x1F);
    rgb[1] = uint8_t((c24 >> 11) & 0x1F);
    rgb[2] = uint8_t((c24 >> 19) & 0x1F);
}

inline bool textured_area_zero(const int *xs, const int *ys) {
    return int64_t(xs[1] - xs[0]) * (ys[2] - ys[0]) == int64_t(xs[2] - xs[0]) * (ys[1] - ys[0]);
}

// A textured triangle in every pass; dropped when its area is zero.
template <bool Shaded>
void draw_textured_triangle(TexTriInput &in, int clut_x, int clut_y, int tpage) {
    if (!textured_area_zero(in.xs, in.ys)) {
        if (g_texture_filter) {
            const int us[3] = {in.uvrg[0][0], in.uvrg[1][0], in.uvrg[2][0]};
            const int vs[3] = {in.uvrg[0][1], in.uvrg[1][1], in.uvrg[2][1]};
            uv_limits_triangle(in.xs, in.ys, us, vs);
        }
        const SwRenderTarget vt = vram_target();
        textured_triangle_dispatch<Shaded>(&vt, in, clut_x, clut_y, tpage);
        const int xs[3] = {in.xs[0], in.xs[1], in.xs[2]};
        const int ys[3] = {in.ys[0], in.ys[1], in.ys[2]};
        if (has_scaled()) {
            scaled_vertices(xs, ys, in.xs, in.ys);
            const SwRenderTarget st = scaled_target();
            textured_triangle_dispatch<Shaded>(&st, in, clut_x, clut_y, tpage);
        }
        SwRenderTarget wt;
        if (sw_wide_pass_target(&wt)) {
            sw_wide_triangle(xs, ys, in.xs, in.ys);
            textured_triangle_dispatch<Shaded>(&wt, in, clut_x, clut_y, tpage);
        }
    }
    end_triangle();
}

inline uint32_t argb_of(uint32_t p) {
    const uint32_t r = p & 0x1F, g = (p >> 5) & 0x1F, b = (p >> 10) & 0x1F;
    return 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) |
           ((b << 3) | (b >> 2));
}

// Writes pixel value p at VRAM (x, y) into the scaled copy's s x s block.
inline void hr_block(int x, int y, uint16_t p) {
    const int s = g_scale;
    uint16_t *d = g_hr + size_t(y * s) * size_t(g_hr_w) + size_t(x * s);
    for (int j = 0; j < s; ++j, d += g_hr_w)
        for (int i = 0; i < s; ++i) d[i] = p;
}

// An s x s block of line pixels at target (tx, ty), inside the target's clip.
void line_block(const SwRenderTarget &t, int tx, int ty, uint32_t colour, int mode, bool check,
                uint32_t mask_or) {
    Clip c;
    if (!target_clip(&t, &c)) return;
    const int s = t.scale;
    for (int j = 0; j < s; ++j) {
        const int py = ty + j;
        if (py < c.t || py > c.b) continue;
        for (int i = 0; i < s; ++i) {
            const int px = tx + i;
            if (px < c.l || px > c.r) continue;
            plot(&t.pixels[size_t(py) * size_t(t.width) + size_t(px)], colour, mode, check, mask_or);
        }
    }
}

// One line point in every pass (the wide pass without backdrop stretch).
void line_point(int x, int y, uint32_t colour, int mode, bool check, uint32_t mask_or) {
    if (x >= g_clip_x1 && x <= g_clip_x2 && y >= g_clip_y1 && y <= g_clip_y2 && x >= 0 &&
        x < kVramW && y >= 0 && y < kVramH) {
        plot(&g_vram[y * kVramW + x], colour, mode, check, mask_or);
        if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(unsigned(y));
    }
    if (has_scaled()) line_block(scaled_target(), x * g_scale, y * g_scale, colour, mode, check, mask_or);
    SwRenderTarget wt;
    if (sw_wide_pass_target(&wt))
        line_block(wt, sw_wide_map_x(x, 0), y * g_scale, colour, mode, check, mask_or);
}

// Bresenham from (x0, y0) to (x1, y1), both ends drawn; fn(k, x, y) per point.
template <class Fn>
void bresenham(int x0, int y0, int x1, int y1, Fn &&fn) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (int k = 0;; ++k) {
        fn(k, x0, y0);
        if (x0 == x1 && y0 == y1) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

}  // namespace

extern "C" {

void sw_renderer_init(uint16_t *vram) {
    g_vram = vram;
    g_clip_x1 = 0;
    g_clip_y1 = 0;
    g_clip_x2 = kVramW - 1;
    g_clip_y2 = kVramH - 1;
    g_semi_trans_enabled = 0;
    g_semi_trans_mode = 0;
    g_mask_set_bit = 0;
    g_mask_check_bit = 0;
    g_tw_mask_x = g_tw_mask_y = g_tw_off_x = g_tw_off_y = 0;
    g_mod_r = g_mod_g = g_mod_b = 16;
    g_raw_texture = 0;
    g_texture_filter = 0;
}

void sw_renderer_set_scale(int32_t scale) {
    std::free(g_hr);
    g_hr = nullptr;
    sw_wide_free_surfaces();  // sized for the scale in force
    int s = scale <= 0 ? 1 : (scale > 4 ? 4 : scale);
    if (s > 1) {
        g_hr = static_cast<uint16_t *>(std::calloc(size_t(kVramW * s) * size_t(kVramH * s), 2));
        if (!g_hr) s = 1;
    }
    g_scale = s;
    g_hr_w = kVramW * s;
    g_hr_h = kVramH * s;
}

int32_t sw_renderer_scale(void) { return g_scale; }

void sw_set_texture_filter(int on) { g_texture_filter = on ? 1 : 0; }
int sw_texture_filter(void) { return g_texture_filter; }

void sw_set_semi_transparency(int enabled, int mode) {
    g_semi_trans_enabled = enabled ? 1 : 0;
    g_semi_trans_mode = mode & 3;
}

void sw_set_mask_bits(int set_mask, int check_mask) {
    g_mask_set_bit = set_mask ? 1 : 0;
    g_mask_check_bit = check_mask ? 1 : 0;
}

void sw_set_texture_window(uint32_t raw) {
    g_tw_mask_x = int(raw & 0x1F);
    g_tw_mask_y = int((raw >> 5) & 0x1F);
    g_tw_off_x = int((raw >> 10) & 0x1F);
    g_tw_off_y = int((raw >> 15) & 0x1F);
}

void sw_set_color_modulation(int r, int g, int b, int raw_texture) {
    g_mod_r = (r & 0xFF) >> 3;
    g_mod_g = (g & 0xFF) >> 3;
    g_mod_b = (b & 0xFF) >> 3;
    g_raw_texture = raw_texture ? 1 : 0;
}

void sw_set_precise_triangle(int valid, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             int32_t x2, int32_t y2) {
    g_precise_valid = valid ? 1 : 0;
    g_precise_x16[0] = x0;
    g_precise_y16[0] = y0;
    g_precise_x16[1] = x1;
    g_precise_y16[1] = y1;
    g_precise_x16[2] = x2;
    g_precise_y16[2] = y2;
}

void sw_set_perspective_triangle(int valid, float q0, float q1, float q2) {
    g_perspective_q[0] = q0;
    g_perspective_q[1] = q1;
    g_perspective_q[2] = q2;
    g_perspective_valid = (valid && q0 > 0.0f && q1 > 0.0f && q2 > 0.0f) ? 1 : 0;
    if (g_perspective_valid) ++g_perspective_triangles;
}

int32_t sw_perspective_triangle_count(void) { return g_perspective_triangles; }

void sw_fill_rect(int x, int y, int w, int h, uint16_t colour) {
    if (!g_vram || w <= 0 || h <= 0) return;
    // Wrapping past a full turn only repeats pixels already set.
    w = std::min(w, kVramW);
    h = std::min(h, kVramH);
    const int x0 = x & 0x3FF, y0 = y & 0x1FF;
    const int first = std::min(w, kVramW - x0);  // columns before the wrap
    for (int j = 0; j < h; ++j) {
        uint16_t *row = g_vram + ((y0 + j) & 0x1FF) * kVramW;
        std::fill(row + x0, row + x0 + first, colour);
        std::fill(row, row + (w - first), colour);
    }
    gpu_vram_dirty_mark_rect(x0, y0, w, h);
    if (has_scaled()) {
        const int s = g_scale;
        const int sx = x0 * s, sw = w * s, sfirst = std::min(sw, g_hr_w - sx);
        for (int j = 0; j < h * s; ++j) {
            uint16_t *row = g_hr + size_t((y0 * s + j) % g_hr_h) * size_t(g_hr_w);
            std::fill(row + sx, row + sx + sfirst, colour);
            std::fill(row, row + (sw - sfirst), colour);
        }
    }
}

void sw_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h) {
    if (!g_vram || w <= 0 || h <= 0) return;
    w = std::min(w, kVramW);
    const bool check = g_mask_check_bit != 0;
    const uint16_t mask_or = g_mask_set_bit ? 0x8000 : 0;
    const bool hr = has_scaled();
    const int s = g_scale;
    for (int r = 0; r < h; ++r) {
        const int sy = (src_y + r) & 0x1FF, dy = (dst_y + r) & 0x1FF;
        const uint16_t *srow = g_vram + sy * kVramW;
        for (int i = 0; i < w; ++i) s_copy_row[i] = srow[(src_x + i) & 0x3FF];
        if (hr) {
            for (int a = 0; a < s; ++a) {
                const uint16_t *hrow = g_hr + size_t(sy * s + a) * size_t(g_hr_w);
                uint16_t *out = s_copy_row_hr + size_t(a) * size_t(w * s);
                for (int i = 0; i < w; ++i)
                    std::memcpy(out + i * s, hrow + ((src_x + i) & 0x3FF) * s, size_t(s) * 2);
            }
        }
        uint16_t *drow = g_vram + dy * kVramW;
        const int dx0 = dst_x & 0x3FF;
        if (!check && !mask_or && !hr && dx0 + w <= kVramW) {
            std::memcpy(drow + dx0, s_copy_row, size_t(w) * 2);
        } else {
            for (int i = 0; i < w; ++i) {
                const int dx = (dst_x + i) & 0x3FF;
                if (check && (drow[dx] & 0x8000)) continue;
                drow[dx] = uint16_t(s_copy_row[i] | mask_or);
                if (hr) {
                    for (int a = 0; a < s; ++a) {
                        uint16_t *hd = g_hr + size_t(dy * s + a) * size_t(g_hr_w) + size_t(dx * s);
                        const uint16_t *hs = s_copy_row_hr + size_t(a) * size_t(w * s) + i * s;
                        for (int b = 0; b < s; ++b) hd[b] = uint16_t(hs[b] | mask_or);
                    }
                }
            }
        }
        if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(unsigned(dy));
    }
}

void sw_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour) {
    const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    const SwRenderTarget vt = vram_target();
    raster_flat_triangle(&vt, x0, y0, x1, y1, x2, y2, colour);
    if (has_scaled()) {
        int sx[3], sy[3];
        scaled_vertices(xs, ys, sx, sy);
        const SwRenderTarget st = scaled_target();
        raster_flat_triangle(&st, sx[0], sy[0], sx[1], sy[1], sx[2], sy[2], colour);
    }
    SwRenderTarget wt;
    if (sw_wide_pass_target(&wt)) {
        int wx[3], wy[3];
        sw_wide_triangle(xs, ys, wx, wy);
        raster_flat_triangle(&wt, wx[0], wy[0], wx[1], wy[1], wx[2], wy[2], colour);
    }
    end_triangle();
}

void sw_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2,
                              int y2, uint16_t c2) {
    const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    const SwRenderTarget vt = vram_target();
    raster_gouraud_triangle(&vt, x0, y0, c0, x1, y1, c1, x2, y2, c2);
    if (has_scaled()) {
        int sx[3], sy[3];
        scaled_vertices(xs, ys, sx, sy);
        const SwRenderTarget st = scaled_target();
        raster_gouraud_triangle(&st, sx[0], sy[0], c0, sx[1], sy[1], c1, sx[2], sy[2], c2);
    }
    SwRenderTarget wt;
    if (sw_wide_pass_target(&wt)) {
        int wx[3], wy[3];
        sw_wide_triangle(xs, ys, wx, wy);
        raster_gouraud_triangle(&wt, wx[0], wy[0], c0, wx[1], wy[1], c1, wx[2], wy[2], c2);
    }
    end_triangle();
}

void sw_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                               int x2, int y2, int u2, int v2, uint16_t clut_x, uint16_t clut_y,
                               uint16_t tpage) {
    const float *q = g_perspective_q;
    TexTriInput in = tex_tri_input(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2,
                                   g_perspective_valid, q[0], q[1], q[2]);
    in.raw = g_raw_texture != 0;
    draw_textured_triangle<false>(in, clut_x, clut_y, tpage);
}

void sw_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1,
                                      int u1, int v1, uint32_t c1, int x2, int y2, int u2, int v2,
                                      uint32_t c2, uint16_t clut_x, uint16_t clut_y,
                                      uint16_t tpage, int raw_texture) {
    uint8_t rgb[3][3];
    to_rgb5(c0, rgb[0]);
    to_rgb5(c1, rgb[1]);
    to_rgb5(c2, rgb[2]);
    const float *q = g_perspective_q;
    TexTriInput in = tex_tri_input(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2,
                                   g_perspective_valid, q[0], q[1], q[2], rgb);
    in.raw = raw_texture != 0;
    draw_textured_triangle<true>(in, clut_x, clut_y, tpage);
}

void sw_draw_flat_rect(int x, int y, int w, int h, uint16_t colour) {
    const SwRenderTarget vt = vram_target();
    raster_flat_rect(&vt, x, y, w, h, colour);
    if (has_scaled()) {
        const int s = g_scale;
        const SwRenderTarget st = scaled_target();
        raster_flat_rect(&st, x * s, y * s, w * s, h * s, colour);
    }
    SwRenderTarget wt;
    if (sw_wide_pass_target(&wt)) {
        const int s = g_scale;
        if (sw_wide_full_width_rect(x, w)) {
            raster_flat_rect(&wt, 0, y * s, wt.width, h * s, colour);
        } else {
            const int st = sw_wide_backdrop_stretch();
            const int left = sw_wide_map_x(x, st);
            raster_flat_rect(&wt, left, y * s, sw_wide_map_x(x + w, st) - left, h * s, colour);
        }
    }
}

void sw_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x,
                           uint16_t clut_y, uint16_t tpage) {
    if (g_texture_filter) {
        // A plain rectangle shows every texel from u to u + w - 1 (v likewise),
        // so the filter may reach all of them.
        set_uv_axis(u, u + w - 1, &g_uv_lim[0], &g_uv_lim[2]);
        set_uv_axis(v, v + h - 1, &g_uv_lim[1], &g_uv_lim[3]);
    }
    const SwRenderTarget vt = vram_target();
    raster_textured_rect(&vt, x, y, w, h, u, v, clut_x, clut_y, tpage);
    if (has_scaled()) {
        const int s = g_scale;
        const SwRenderTarget st = scaled_target();
        raster_textured_rect(&st, x * s, y * s, w * s, h * s, u, v, clut_x, clut_y, tpage);
    }
    SwRenderTarget wt;
    if (sw_wide_pass_target(&wt)) {
        const int s = g_scale;
        const int st = sw_wide_backdrop_stretch();
        const int left = sw_wide_map_x(x, st);
        if (st) {
            // A stretched backdrop: its texels spread over the stretched width.
            raster_textured_rect_scaled(&wt, left, y * s, sw_wide_map_x(x + w, st) - left, h * s,
                                        u, v, u + w, v + h, clut_x, clut_y, tpage);
        } else {
            raster_textured_rect(&wt, left, y * s, w * s, h * s, u, v, clut_x, clut_y, tpage);
        }
    }
}

void sw_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                  uint16_t clut_x, uint16_t clut_y, uint16_t tpage) {
    if (w <= 0 || h <= 0) return;
    if (g_texture_filter) {
        uv_limits_stretched(u0, u1, &g_uv_lim[0], &g_uv_lim[2]);
        uv_limits_stretched(v0, v1, &g_uv_lim[1], &g_uv_lim[3]);
    }
    const SwRenderTarget vt = vram_target();
    raster_textured_rect_scaled(&vt, x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, tpage);
    if (has_scaled()) {
        const int s = g_scale;
        const SwRenderTarget st = scaled_target();
        raster_textured_rect_scaled(&st, x * s, y * s, w * s, h * s, u0, v0, u1, v1, clut_x,
                                    clut_y, tpage);
    }
    SwRenderTarget wt;
    if (sw_wide_pass_target(&wt)) {
        const int s = g_scale;
        const int st = sw_wide_backdrop_stretch();
        const int left = sw_wide_map_x(x, st);
        raster_textured_rect_scaled(&wt, left, y * s, sw_wide_map_x(x + w, st) - left, h * s, u0,
                                    v0, u1, v1, clut_x, clut_y, tpage);
    }
}

void sw_draw_line(int x0, int y0, int x1, int y1, uint16_t colour) {
    if (!g_vram) return;
    const int mode = current_mode();
    const bool check = g_mask_check_bit != 0;
    const uint32_t mask_or = current_mask_or();
    bresenham(x0, y0, x1, y1,
              [&](int, int x, int y) { line_point(x, y, colour, mode, check, mask_or); });
}

void sw_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
    if (!g_vram) return;
    const int mode = current_mode();
    const bool check = g_mask_check_bit != 0;
    const uint32_t mask_or = current_mask_or();
    const int d = std::max({std::abs(x1 - x0), std::abs(y1 - y0), 1});
    const int a[3] = {c0 & 0x1F, (c0 >> 5) & 0x1F, (c0 >> 10) & 0x1F};
    const int b[3] = {c1 & 0x1F, (c1 >> 5) & 0x1F, (c1 >> 10) & 0x1F};
    bresenham(x0, y0, x1, y1, [&](int k, int x, int y) {
        uint32_t c = 0;
        for (int ch = 0; ch < 3; ++ch)
            c |= uint32_t(a[ch] + int(int64_t(k) * (b[ch] - a[ch]) / d)) << (5 * ch);
        line_point(x, y, c, mode, check, mask_or);
    });
}

int sw_render_display(uint32_t *dst, int pitch_bytes, int x, int y, int w, int h) {
    if (!dst || !g_vram || w <= 0 || h <= 0) return 0;
    for (int j = 0; j < h; ++j) {
        const uint16_t *row = g_vram + ((y + j) & 0x1FF) * kVramW;
        uint32_t *out = reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(dst) +
                                                     size_t(j) * size_t(pitch_bytes));
        for (int i = 0; i < w; ++i) out[i] = argb_of(row[(x + i) & 0x3FF]);
    }
    return w * h;
}

int sw_render_display_hires(uint32_t *dst, int pitch_bytes, int x, int y, int w, int h) {
    if (!has_scaled()) return sw_render_display(dst, pitch_bytes, x, y, w, h);
    if (!dst || w <= 0 || h <= 0) return 0;
    const int s = g_scale;
    const int sx = (x & 0x3FF) * s, sy = (y & 0x1FF) * s, sw = w * s, sh = h * s;
    for (int j = 0; j < sh; ++j) {
        const uint16_t *row = g_hr + size_t((sy + j) % g_hr_h) * size_t(g_hr_w);
        uint32_t *out = reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(dst) +
                                                     size_t(j) * size_t(pitch_bytes));
        // Columns from sx to the copy's right edge, then from column 0 on.
        for (int i = 0, col = sx; i < sw; ++i) {
            out[i] = argb_of(row[col]);
            if (++col == g_hr_w) col = 0;
        }
    }
    return sw * sh;
}

void sw_vram_write(int x, int y, uint16_t value) {
    if (!g_vram) return;
    x &= 0x3FF;
    y &= 0x1FF;
    g_vram[y * kVramW + x] = value;
    if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(unsigned(y));
    if (has_scaled()) hr_block(x, y, value);
}

uint16_t sw_vram_read(int x, int y) {
    if (!g_vram) return 0;
    return g_vram[(y & 0x1FF) * kVramW + (x & 0x3FF)];
}

void sw_vram_transfer_in(int x, int y, int w, int h, const uint16_t *src) {
    if (!src || !g_vram || w <= 0 || h <= 0) return;
    if (x == 0 && y == 0 && w == kVramW && h == kVramH) {
        std::memcpy(g_vram, src, size_t(kVramW) * kVramH * 2);
        gpu_vram_dirty_mark_all();
        if (has_scaled()) {
            // Rebuild the scaled copy: each pixel becomes an s x s block.
            const int s = g_scale;
            for (int yy = 0; yy < kVramH; ++yy) {
                uint16_t *out = g_hr + size_t(yy * s) * size_t(g_hr_w);
                const uint16_t *in = g_vram + yy * kVramW;
                for (int xx = 0; xx < kVramW; ++xx)
                    for (int i = 0; i < s; ++i) out[xx * s + i] = in[xx];
                for (int j = 1; j < s; ++j)
                    std::memcpy(out + size_t(j) * size_t(g_hr_w), out, size_t(g_hr_w) * 2);
            }
        }
        return;
    }
    if (!has_scaled() && x >= 0 && y >= 0 && x + w <= kVramW && y + h <= kVramH) {
        for (int j = 0; j < h; ++j)
            std::memcpy(g_vram + (y + j) * kVramW + x, src + size_t(j) * size_t(w), size_t(w) * 2);
        gpu_vram_dirty_mark_rect(x, y, w, h);
        return;
    }
    const bool hr = has_scaled();
    for (int j = 0; j < h; ++j) {
        const int yy = (y + j) & 0x1FF;
        const uint16_t *in = src + size_t(j) * size_t(w);
        for (int i = 0; i < w; ++i) {
            const int xx = (x + i) & 0x3FF;
            g_vram[yy * kVramW + xx] = in[i];
            if (hr) hr_block(xx, yy, in[i]);
        }
        if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(unsigned(yy));
    }
}

void sw_vram_transfer_out(int x, int y, int w, int h, uint16_t *dst) {
    if (!dst || !g_vram || w <= 0 || h <= 0) return;
    if (x == 0 && y == 0 && w == kVramW && h == kVramH) {
        std::memcpy(dst, g_vram, size_t(kVramW) * kVramH * 2);
        return;
    }
    if (x >= 0 && y >= 0 && x + w <= kVramW && y + h <= kVramH) {
        for (int j = 0; j < h; ++j)
            std::memcpy(dst + size_t(j) * size_t(w), g_vram + (y + j) * kVramW + x, size_t(w) * 2);
        return;
    }
    for (int j = 0; j < h; ++j) {
        const uint16_t *row = g_vram + ((y + j) & 0x1FF) * kVramW;
        uint16_t *out = dst + size_t(j) * size_t(w);
        for (int i = 0; i < w; ++i) out[i] = row[(x + i) & 0x3FF];
    }
}

void sw_set_draw_area(int x1, int y1, int x2, int y2) {
    g_clip_x1 = clamp_to(x1, 0, kVramW - 1);
    g_clip_y1 = clamp_to(y1, 0, kVramH - 1);
    g_clip_x2 = clamp_to(x2, 0, kVramW - 1);
    g_clip_y2 = clamp_to(y2, 0, kVramH - 1);
}

void sw_get_draw_area(int *x1, int *y1, int *x2, int *y2) {
    if (x1) *x1 = g_clip_x1;
    if (y1) *y1 = g_clip_y1;
    if (x2) *x2 = g_clip_x2;
    if (y2) *y2 = g_clip_y2;
}

void sw_set_draw_offset(int x, int y) {
    // The GPU core applies the offset before calling.
    (void)x;
    (void)y;
}

const GpuRenderBackend SW_BACKEND = {
    "software",
    sw_renderer_init,
    sw_renderer_set_scale,
    sw_renderer_scale,
    sw_set_texture_filter,
    sw_texture_filter,
    sw_set_semi_transparency,
    sw_set_mask_bits,
    sw_set_texture_window,
    sw_set_color_modulation,
    sw_set_precise_triangle,
    sw_set_perspective_triangle,
    sw_fill_rect,
    sw_copy_rect,
    sw_draw_flat_triangle,
    sw_draw_gouraud_triangle,
    sw_draw_textured_triangle,
    sw_draw_shaded_textured_triangle,
    sw_draw_flat_rect,
    sw_draw_textured_rect,
    sw_draw_textured_rect_scaled,
    sw_draw_line,
    sw_draw_shaded_line,
    sw_render_display,
    sw_render_display_hires,
    sw_vram_write,
    sw_vram_read,
    sw_vram_transfer_in,
    sw_vram_transfer_out,
    sw_set_draw_area,
    sw_get_draw_area,
    sw_set_draw_offset,
    sw_wide_configure,
    sw_wide_set_view,
    sw_wide_set_target,
    sw_wide_disable_target,
    sw_wide_clear,
    sw_wide_clear_margins,
    sw_render_wide_display,
    sw_wide_dump_full,
};

}  // extern "C"
