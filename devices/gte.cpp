// The geometry transformation engine: register moves and the 22 commands.
//
// Arithmetic is the console's: 44-bit MAC1..3 accumulators whose overflow
// sets FLAG bits and wraps, MAC0 checked against 32 bits, IR1..3 saturating
// to 16 bits (or 0..0x7FFF with lm), the colour and screen FIFOs saturating
// their entries, and the unsigned Newton-Raphson division through a
// 257-entry seed table.
#include "devices/gte.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "core/psx_runtime.h"
#include "devices/pgxp.h"

// The GPU's widescreen scene signals count the vertices projected per frame.
extern "C" void psx_ws_note_gte_project(unsigned n);

// Forces inlining whatever the optimiser would choose, so helpers that take the shift and lm as
// arguments merge into each command's body.
#define GTE_INLINE inline __attribute__((always_inline))

namespace Tolvane::GTE {

// Reciprocal seeds for divide, filled on first use by build_division_table. Indices run from 0 to
// 256, because a normalised divisor of 0xFFC0 or more lands on entry 256.
static uint8_t s_gte_div_table[257];
static int s_gte_div_table_init;
// Non-zero between gte_replay_side_effects_begin and its end. While set, commands and register
// writes still compute their results but report nothing to the vertex count or the PGXP recorders.
static int s_gte_replay_sandbox;
static uint32_t s_gte_caller_ra;
static uint32_t s_gte_replay_saved_caller_ra;

namespace {

// Command word fields.
constexpr uint32_t kOpMask = 0x3F;
// The shift that removes the 12 fraction bits of a product: 1.0 * 1.0 is 0x1000 * 0x1000 =
// 0x1000000, and >> 12 gives 0x1000 again. With bit 19 clear the raw sum is kept.
GTE_INLINE int cmd_shift(uint32_t c) { return (c & (1u << 19)) ? 12 : 0; }
// Raises the lower limit of IR saturation from -0x8000 to 0; the upper limit is 0x7FFF either way.
GTE_INLINE bool cmd_lm(uint32_t c) { return (c >> 10) & 1; }
// Translation choice of MVMVA: 0 TR, 1 BK, 2 FC (which takes its own path), 3 none.
GTE_INLINE uint32_t cmd_cv(uint32_t c) { return (c >> 13) & 3; }
// Vector choice of MVMVA: 0 to 2 pick V0 to V2, 3 picks IR1..3.
GTE_INLINE uint32_t cmd_v(uint32_t c) { return (c >> 15) & 3; }
// Matrix choice of MVMVA: 0 rotation, 1 light, 2 light colour, 3 the substitute built in
// cmd_mvmva.
GTE_INLINE uint32_t cmd_mx(uint32_t c) { return (c >> 17) & 3; }

// FLAG bits.
constexpr uint32_t kFlagError = 1u << 31;
// Covers bits 23-30 and 13-18. Saturation of IR3 (bit 22), the colours (19-21) and IR0 (12) is
// recorded without raising bit 31.
constexpr uint32_t kFlagErrorMask = 0x7F87E000;   // bits that raise bit 31
// Positive overflow of MAC1..3 is bits 30, 29, 28; negative overflow follows in bits 27, 26, 25,
// and IR1..3 saturation in 24, 23, 22.
GTE_INLINE constexpr uint32_t flag_mac_pos(int n) { return 1u << (31 - n); }
GTE_INLINE constexpr uint32_t flag_mac_neg(int n) { return 1u << (28 - n); }
GTE_INLINE constexpr uint32_t flag_ir(int n) { return 1u << (25 - n); }
constexpr uint32_t kFlagColR = 1u << 21, kFlagColG = 1u << 20, kFlagColB = 1u << 19;
constexpr uint32_t kFlagSz = 1u << 18;      // SZ3 or OTZ saturated
constexpr uint32_t kFlagDiv = 1u << 17;     // division overflow
constexpr uint32_t kFlagMac0Pos = 1u << 16, kFlagMac0Neg = 1u << 15;
constexpr uint32_t kFlagSx = 1u << 14, kFlagSy = 1u << 13;
constexpr uint32_t kFlagIr0 = 1u << 12;

constexpr int64_t kMac44Max = (int64_t(1) << 43) - 1;
constexpr int64_t kMac44Min = -(int64_t(1) << 43);

// Drops the upper half before extending, so stray high bits never matter: 0x12348000 gives
// -0x8000.
GTE_INLINE int32_t sext16(uint32_t w) { return int16_t(uint16_t(w)); }

// Leading-bit count of LZCS: leading zeros of a positive value, leading ones
// of a negative one; 32 for 0 and -1.
GTE_INLINE uint32_t lzc_count(uint32_t w) {
    // XOR with the sign mask turns leading ones into leading zeros, so one count serves both
    // signs: 0xFFFF0000 becomes 0x0000FFFF and gives 16.
    const uint32_t x = w ^ uint32_t(int32_t(w) >> 31);
    // __builtin_clz is undefined for 0, which is what both 0 and -1 have become here.
    return x ? uint32_t(__builtin_clz(x)) : 32u;
}

// IRGB/ORGB: five bits per component, IRn / 0x80 clamped to 0..31.
GTE_INLINE uint32_t irgb_component(int32_t ir) {
    // Negative components read as 0 rather than wrapping into five bits. At the other end 0x0F80
    // gives 31, and 0x1000 would give 32 and is held at 31.
    if (ir <= 0) return 0;
    const int32_t c = ir >> 7;
    return uint32_t(c > 31 ? 31 : c);
}
GTE_INLINE uint32_t irgb_pack(int32_t ir1, int32_t ir2, int32_t ir3) {
    return irgb_component(ir1) | irgb_component(ir2) << 5 | irgb_component(ir3) << 10;
}

// Control registers stored sign-extended from their low 16 bits.
GTE_INLINE bool ctrl_is_short(uint32_t reg) {
    // Registers 4, 12 and 20 hold the ninth element of each matrix; 26, 27, 29 and 30 are H, DQA,
    // ZSF3 and ZSF4. kShortCtrl in canonicalize lists the same registers and has to agree with
    // this.
    return reg == 4 || reg == 12 || reg == 20 || reg == 26 || reg == 27 || reg == 29 || reg == 30;
}

// ---- Accumulation -------------------------------------------------------

// One addition to MACn's running sum: flags when the sum leaves the 44-bit
// range, then the sum wraps to 44 bits before the next term.
template <int N>
GTE_INLINE int64_t mac_add(GTEState &g, int64_t sum, int64_t term) {
    // Cannot overflow 64 bits: the sum is within 44 bits and the terms passed in are far smaller
    // than the room left.
    const int64_t r = sum + term;
    // The flags are sticky. One row can set both the positive and the negative bit if an early
    // term overflows one way and a later one the other.
    if (r > kMac44Max) g.flag |= flag_mac_pos(N);
    else if (r < kMac44Min) g.flag |= flag_mac_neg(N);
    // The left shift discards bits 44-63 and the arithmetic right shift copies bit 43 back down,
    // so 2^43 becomes -2^43.
    return int64_t(uint64_t(r) << 20) >> 20;
}

// A translation (or far colour) of magnitude below this, times 0x1000, plus
// any sum of up to three 16 x 16-bit products (each at most 2^30) stays
// inside the 44-bit range: no partial sum can overflow, so nothing is checked.
constexpr int64_t kMacSafeOffset = (int64_t(1) << 31) - (int64_t(1) << 20);
// At the limit, t * 0x1000 is 2^43 - 2^32, and three products add at most 3 * 2^30, which is less
// than the 2^32 left.
GTE_INLINE bool mac_offset_safe(int64_t t) { return t > -kMacSafeOffset && t < kMacSafeOffset; }

// MACn = t * 0x1000 + m0 * v0 + m1 * v1 + m2 * v2, accumulated.
template <int N>
GTE_INLINE int64_t mac_row(GTEState &g, int64_t t, const int16_t *m, int32_t v0, int32_t v1,
                           int32_t v2) {
    // The products are formed in 32-bit int, so v0..v2 must be within 16-bit range; the largest,
    // -0x8000 * -0x8000, is 2^30.
    const int64_t p0 = m[0] * v0, p1 = m[1] * v1, p2 = m[2] * v2;
    // Gives the same value and flags as the checked path below, since no partial sum can leave the
    // range when the offset is small enough.
    if (__builtin_expect(mac_offset_safe(t), 1)) return t * 0x1000 + p0 + p1 + p2;
    // Terms are added in hardware order with a wrap after each. Summing them first and checking
    // once would miss an overflow that a later term cancels.
    int64_t sum = t * 0x1000;
    sum = mac_add<N>(g, sum, p0);
    sum = mac_add<N>(g, sum, p1);
    return mac_add<N>(g, sum, p2);
}

// Saturates into IRn and records it: with lm set, -5 stores 0 and sets the flag; 0x8000 stores
// 0x7FFF and sets it in either mode. A value exactly on a limit sets nothing.
template <int N>
GTE_INLINE void set_ir(GTEState &g, int32_t value, bool lm) {
    const int32_t lo = lm ? 0 : -0x8000;
    if (value < lo) {
        value = lo;
        g.flag |= flag_ir(N);
    } else if (value > 0x7FFF) {
        value = 0x7FFF;
        g.flag |= flag_ir(N);
    }
    g.ir[N] = int16_t(value);
}

// MACn = value >> s as a signed 32-bit word; IRn = MACn saturated.
template <int N>
GTE_INLINE void set_mac_ir(GTEState &g, int64_t value, int s, bool lm) {
    // Only the low 32 bits survive, and IRn saturates from that truncated word. With s = 0 a sum
    // of 0x100000005 leaves MACn = 5 and IRn = 5 with no IR flag.
    g.mac[N] = int32_t(value >> s);
    set_ir<N>(g, g.mac[N], lm);
}

// Only raises flags. The callers keep the 64-bit value and decide themselves whether MAC0 is
// stored.
GTE_INLINE void mac0_check(GTEState &g, int64_t v) {
    if (v > INT32_MAX) g.flag |= kFlagMac0Pos;
    else if (v < INT32_MIN) g.flag |= kFlagMac0Neg;
}

// MAC holds the colour times 16. 0xFF0 gives 255 with no flag, 0x1000 gives 256 and is clamped
// with the flag, and -1 stays -1 after the arithmetic shift and is clamped to 0.
GTE_INLINE uint32_t colour_component(GTEState &g, int32_t mac, uint32_t flag) {
    int32_t c = mac >> 4;
    if (c < 0) {
        c = 0;
        g.flag |= flag;
    } else if (c > 255) {
        c = 255;
        g.flag |= flag;
    }
    return uint32_t(c);
}

// Colour FIFO push of MAC1..3 / 16 with RGBC's CODE byte.
GTE_INLINE void colour_push(GTEState &g) {
    const uint32_t r = colour_component(g, g.mac[1], kFlagColR);
    const uint32_t gr = colour_component(g, g.mac[2], kFlagColG);
    const uint32_t b = colour_component(g, g.mac[3], kFlagColB);
    // The older entries move down before the new one is stored; RGB0, the oldest, is lost.
    g.rgb[0] = g.rgb[1];
    g.rgb[1] = g.rgb[2];
    g.rgb[2] = (g.rgbc & 0xFF000000u) | b << 16 | gr << 8 | r;
}

// Red is the low byte, green and blue follow; the top byte is CODE and takes no part in the
// arithmetic.
GTE_INLINE int32_t rgbc_r(const GTEState &g) { return int32_t(g.rgbc & 0xFF); }
GTE_INLINE int32_t rgbc_g(const GTEState &g) { return int32_t((g.rgbc >> 8) & 0xFF); }
GTE_INLINE int32_t rgbc_b(const GTEState &g) { return int32_t((g.rgbc >> 16) & 0xFF); }

// ---- Shared steps of the lighting commands -------------------------------

// IR = saturate(LLM * V).
GTE_INLINE void light_transform(GTEState &g, const int16_t *v, int s, bool lm) {
    // Each matrix row is three consecutive elements, hence the offsets 0, 3 and 6. With no
    // translation the sums always take mac_row's unchecked path.
    set_mac_ir<1>(g, mac_row<1>(g, 0, &g.llm[0], v[0], v[1], v[2]), s, lm);
    set_mac_ir<2>(g, mac_row<2>(g, 0, &g.llm[3], v[0], v[1], v[2]), s, lm);
    set_mac_ir<3>(g, mac_row<3>(g, 0, &g.llm[6], v[0], v[1], v[2]), s, lm);
}

// IR = saturate(BK * 0x1000 + LCM * IR).
GTE_INLINE void light_colour(GTEState &g, int s, bool lm) {
    // IR is both input and output, so all three are copied first; otherwise rows 2 and 3 would
    // multiply by results of this same step.
    const int32_t i1 = g.ir[1], i2 = g.ir[2], i3 = g.ir[3];
    set_mac_ir<1>(g, mac_row<1>(g, g.bk[0], &g.lcm[0], i1, i2, i3), s, lm);
    set_mac_ir<2>(g, mac_row<2>(g, g.bk[1], &g.lcm[3], i1, i2, i3), s, lm);
    set_mac_ir<3>(g, mac_row<3>(g, g.bk[2], &g.lcm[6], i1, i2, i3), s, lm);
}

// MAC = (RGBC colour * IR) << 4 >> s.
GTE_INLINE void colour_multiply(GTEState &g, int s, bool lm) {
    // The << 4 gives MAC the factor of 16 that colour_push divides out. R = 0x80 with IR1 = 0x1000
    // and s = 12 gives 0x800000 >> 12 = 0x800, pushed as 0x80. Each line reads only the IR it
    // overwrites, so no copies are needed.
    set_mac_ir<1>(g, int64_t(rgbc_r(g) * g.ir[1]) << 4, s, lm);
    set_mac_ir<2>(g, int64_t(rgbc_g(g) * g.ir[2]) << 4, s, lm);
    set_mac_ir<3>(g, int64_t(rgbc_b(g) * g.ir[3]) << 4, s, lm);
}

// One component of the depth cue: interpolate in towards the far colour by
// IR0. The first stage saturates IRn without lm, the second with it.
template <int N>
GTE_INLINE void depth_cue_one(GTEState &g, int64_t in, int s, bool lm) {
    // |in| stays below 2^31, so the offset rule of mac_row applies.
    const int64_t fc = g.fc[N - 1];
    // The distance to the far colour. For in = 0x800000 and FC = 0x400 with s = 12 it is
    // -0x400000, so IRn becomes -0x400; IR0 = 0x800 then gives 0x800000 - 0x200000 = 0x600000, or
    // MACn = 0x600: halfway from 0x80 to 0x40 once pushed.
    const int64_t far = mac_offset_safe(fc) ? fc * 0x1000 - in : mac_add<N>(g, fc * 0x1000, -in);
    // lm is off here because the distance is negative when the far colour is darker. A saturation
    // flag raised at this stage stays set even if the final value fits.
    set_mac_ir<N>(g, far, s, false);
    // in + IR0 * IRn stays far inside 44 bits: no wrap, no check.
    set_mac_ir<N>(g, in + int64_t(g.ir[0] * g.ir[N]), s, lm);
}

// Takes the three inputs by value: callers build them from IR1..3, which the first component
// already starts to overwrite.
GTE_INLINE void depth_cue(GTEState &g, int64_t in1, int64_t in2, int64_t in3, int s, bool lm) {
    depth_cue_one<1>(g, in1, s, lm);
    depth_cue_one<2>(g, in2, s, lm);
    depth_cue_one<3>(g, in3, s, lm);
}

// Depth cue of ((R * IR1) << 4, (G * IR2) << 4, (B * IR3) << 4).
GTE_INLINE void depth_cue_colour_ir(GTEState &g, int s, bool lm) {
    depth_cue(g, int64_t(rgbc_r(g) * g.ir[1]) << 4, int64_t(rgbc_g(g) * g.ir[2]) << 4,
              int64_t(rgbc_b(g) * g.ir[3]) << 4, s, lm);
}

// Depth cue of (R << 16, G << 16, B << 16) of a colour word.
GTE_INLINE void depth_cue_colour_word(GTEState &g, uint32_t rgb, int s, bool lm) {
    // A colour byte << 16 is the byte times 16 (the MAC colour scale) times 0x1000 (the fraction),
    // which matches FC * 0x1000 in depth_cue_one.
    depth_cue(g, int64_t(rgb & 0xFF) << 16, int64_t((rgb >> 8) & 0xFF) << 16,
              int64_t((rgb >> 16) & 0xFF) << 16, s, lm);
}

// ---- Division ------------------------------------------------------------

void build_division_table() {
    for (uint32_t i = 0; i < 256; i++) {
        // Entry i stands for divisors near d = 256 + i, the top nine bits of a normalised 16-bit
        // divisor.
        const uint32_t d = i + 256;
        uint32_t z = 768 - i;
        // Newton-Raphson towards 2^18 / d, starting from a linear guess. For i = 0 the steps are
        // 768, 960, 1020, 1023.
        for (int k = 0; k < 3; k++) z = ((0x80000u - d * z) * z) >> 18;
        // Stores the rounded half less one, in eight bits. For i = 0 that is 511, kept as 255;
        // divide adds 0x101 and gets 512 back.
        s_gte_div_table[i] = uint8_t(((z + 1) >> 1) - 1);
    }
    // Serves the divisors 0xFFC0..0xFFFF, whose index rounds up to 256.
    s_gte_div_table[256] = s_gte_div_table[255];
    s_gte_div_table_init = 1;
}

// H / SZ3 as 1.16 fixed point, saturated to 0x1FFFF; overflow (which
// includes SZ3 = 0) when H >= 2 * SZ3.
GTE_INLINE uint32_t divide(GTEState &g, uint32_t h, uint32_t sz3) {
    // Also keeps a zero SZ3 away from __builtin_clz below, where it would be undefined. H = 0x100
    // with SZ3 = 0x80 already overflows.
    if (h >= 2 * sz3) {
        g.flag |= kFlagDiv;
        return 0x1FFFF;
    }
    if (__builtin_expect(!s_gte_div_table_init, 0)) build_division_table();
    // Shifts the divisor until bit 15 is set. H is shifted by the same amount, so the quotient is
    // unchanged.
    const int z = __builtin_clz(sz3) - 16;      // sz3 is 1..0xFFFF here
    const uint64_t nn = uint64_t(h) << z;
    uint32_t d = sz3 << z;                       // 0x8000..0xFFFF
    // The 0x40 hidden in 0x7FC0 rounds to the nearest entry: d = 0x8000 gives index 0, d = 0xFFFF
    // gives 256.
    const uint32_t u = s_gte_div_table[(d - 0x7FC0) >> 7] + 0x101u;
    // One Newton-Raphson step in fixed point, then the reciprocal itself. For H = SZ3 = 1: d =
    // 0x8000 and u = 0x200, this line gives 0x10000, the next 0x20000, and n = (0x8000 * 0x20000 +
    // 0x8000) >> 16 = 0x10000, which is 1.0.
    d = (0x2000080u - d * u) >> 8;
    d = (0x80u + d * u) >> 8;
    const uint64_t n = (nn * d + 0x8000) >> 16;
    // Rounding can carry the quotient just past the limit; it is capped without raising the
    // division flag.
    return n > 0x1FFFF ? 0x1FFFFu : uint32_t(n);
}

// ---- Commands ------------------------------------------------------------

GTE_INLINE int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Perspective transform of one vector; depth cueing (IR0, MAC0) only when
// Last.
template <bool Last>
GTE_INLINE void rtp_vector(GTEState &g, const int16_t *v, int s, bool lm) {
    const int32_t vx = v[0], vy = v[1], vz = v[2];
    // All three sums are formed in 64 bits first. The third is kept whole because Z needs it
    // shifted by 12 whatever s is.
    const int64_t m1 = mac_row<1>(g, g.tr[0], &g.rt[0], vx, vy, vz);
    const int64_t m2 = mac_row<2>(g, g.tr[1], &g.rt[3], vx, vy, vz);
    const int64_t raw3 = mac_row<3>(g, g.tr[2], &g.rt[6], vx, vy, vz);
    set_mac_ir<1>(g, m1, s, lm);
    set_mac_ir<2>(g, m2, s, lm);

    // IR3 saturates like the others, but its flag follows the Z value.
    g.mac[3] = int32_t(raw3 >> s);
    // Always >> 12, even when the command asks for no shift, so SZ3 and the IR3 flag do not depend
    // on s. IR3 itself saturates from MAC3, so with s = 0 it can clamp without its flag, or the
    // reverse.
    const int64_t zval = raw3 >> 12;
    g.ir[3] = int16_t(clamp64(g.mac[3], lm ? 0 : -0x8000, 0x7FFF));
    if (zval < -0x8000 || zval > 0x7FFF) g.flag |= flag_ir(3);

    // The depth FIFO moves down oldest first, then takes the new Z at SZ3. AVSZ3 and AVSZ4 later
    // read it.
    g.sz[0] = g.sz[1];
    g.sz[1] = g.sz[2];
    g.sz[2] = g.sz[3];
    if (zval < 0 || zval > 0xFFFF) g.flag |= kFlagSz;
    g.sz[3] = uint16_t(clamp64(zval, 0, 0xFFFF));

    // Must follow the push above: it divides by the saturated SZ3 of this vertex. A Z clamped to 0
    // therefore ends in the overflow value 0x1FFFF.
    const uint32_t n = divide(g, g.h, g.sz[3]);

    // IR1 times a 17-bit quotient can reach 2^32, so the product needs 64 bits; its low 16 bits
    // are the screen fraction.
    int64_t x = int64_t(g.ir[1]) * n;
    // The widescreen adjustment works on X relative to the projection centre, so it has to come
    // before OFX is added.
    x = gte_ws_project_x(x, g.sz[3], s_gte_caller_ra, s_gte_replay_sandbox);
    x += g.ofx;
    mac0_check(g, x);
    // Taken from the full 64-bit sum, not from a 32-bit MAC0, so a sum that overflowed still
    // saturates towards its true side.
    const int64_t sx = x >> 16;
    if (sx < -0x400 || sx > 0x3FF) g.flag |= kFlagSx;

    const int64_t y = int64_t(g.ir[2]) * n + g.ofy;
    mac0_check(g, y);
    const int64_t sy = y >> 16;
    if (sy < -0x400 || sy > 0x3FF) g.flag |= kFlagSy;

    // Y goes in the high half and X in the low half. The mask keeps the sign bits of a negative X
    // from overwriting Y.
    const uint32_t sxy2 = uint32_t(clamp64(sy, -0x400, 0x3FF)) << 16 |
                          (uint32_t(clamp64(sx, -0x400, 0x3FF)) & 0xFFFF);
    g.sxy[0] = g.sxy[1];
    g.sxy[1] = g.sxy[2];
    // Entry 3 mirrors SXY2, as SXYP reads back the newest point.
    g.sxy[2] = g.sxy[3] = sxy2;

    // The recorders receive the 16.16 position with its fraction next to the rounded word the
    // guest sees. A replay skips them so the same vertex is not recorded again.
    if (!s_gte_replay_sandbox) {
        pgxp_gte_push_sxy(int32_t(clamp64(x, -0x10000000, 0x0FFFFFFF)),
                          int32_t(clamp64(y, -0x10000000, 0x0FFFFFFF)), g.sz[3], sxy2);
        gte_geometry_correction_record(int32_t(x), int32_t(y), sxy2);
    }

    // IR0 = (DQB + DQA * n) >> 12, clamped to 0..0x1000, which depth_cue_one uses as the blend
    // weight. MAC0 and IR0 keep their earlier values for the vectors where Last is false.
    if (Last) {
        const int64_t m0 = int64_t(g.dqb) + int64_t(g.dqa) * n;
        mac0_check(g, m0);
        g.mac[0] = int32_t(m0);
        const int64_t ir0 = m0 >> 12;
        if (ir0 < 0 || ir0 > 0x1000) g.flag |= kFlagIr0;
        g.ir[0] = int16_t(clamp64(ir0, 0, 0x1000));
    }
}

GTE_INLINE void cmd_rtps(GTEState &g, uint32_t c) {
    rtp_vector<true>(g, g.v[0], cmd_shift(c), cmd_lm(c));
}

GTE_INLINE void cmd_rtpt(GTEState &g, uint32_t c) {
    const int s = cmd_shift(c);
    const bool lm = cmd_lm(c);
    // The order puts V0, V1 and V2 in SXY0, SXY1 and SXY2 and in SZ1, SZ2 and SZ3, which is where
    // NCLIP and AVSZ3 look for a triangle. Only the third vector sets IR0.
    rtp_vector<false>(g, g.v[0], s, lm);
    rtp_vector<false>(g, g.v[1], s, lm);
    rtp_vector<true>(g, g.v[2], s, lm);
}

GTE_INLINE void cmd_nclip(GTEState &g, uint32_t) {
    const int64_t x0 = sext16(g.sxy[0]), y0 = sext16(g.sxy[0] >> 16);
    const int64_t x1 = sext16(g.sxy[1]), y1 = sext16(g.sxy[1] >> 16);
    const int64_t x2 = sext16(g.sxy[2]), y2 = sext16(g.sxy[2] >> 16);
    // Twice the signed area of the triangle; the sign tells the winding. (0,0), (10,0), (0,10)
    // gives 10 * (10 - 0) = 100, and swapping the last two points gives -100.
    const int64_t m = x0 * (y1 - y2) + x1 * (y2 - y0) + x2 * (y0 - y1);
    mac0_check(g, m);
    g.mac[0] = int32_t(m);
    gte_nclip_precise(g.mac[0], g.sxy[0], g.sxy[1], g.sxy[2], s_gte_replay_sandbox);
}

// Outer product of IR with the rotation matrix's diagonal.
GTE_INLINE void cmd_op(GTEState &g, uint32_t c) {
    const int s = cmd_shift(c);
    const bool lm = cmd_lm(c);
    // Elements 0, 4 and 8 are the diagonal RT11, RT22 and RT33. Everything is copied to 64 bits
    // because two products can differ by more than 32 bits hold and because IR is overwritten row
    // by row.
    const int64_t d1 = g.rt[0], d2 = g.rt[4], d3 = g.rt[8];
    const int64_t i1 = g.ir[1], i2 = g.ir[2], i3 = g.ir[3];
    set_mac_ir<1>(g, i3 * d2 - i2 * d3, s, lm);
    set_mac_ir<2>(g, i1 * d3 - i3 * d1, s, lm);
    set_mac_ir<3>(g, i2 * d1 - i1 * d2, s, lm);
}

GTE_INLINE void cmd_dpcs(GTEState &g, uint32_t c) {
    depth_cue_colour_word(g, g.rgbc, cmd_shift(c), cmd_lm(c));
    colour_push(g);
}

GTE_INLINE void cmd_intpl(GTEState &g, uint32_t c) {
    // IR << 12 puts the value on the scale of FC * 0x1000, so IR0 = 0 returns IR unchanged when s
    // is 12.
    depth_cue(g, int64_t(g.ir[1]) << 12, int64_t(g.ir[2]) << 12, int64_t(g.ir[3]) << 12,
              cmd_shift(c), cmd_lm(c));
    colour_push(g);
}

template <int N>
GTE_INLINE void mvmva_fc_row(GTEState &g, const int16_t *row, int32_t v0, int32_t v1, int32_t v2,
                             int s, bool lm) {
    int64_t partial = int64_t(g.fc[N - 1]) * 0x1000;
    partial = mac_add<N>(g, partial, int64_t(row[0] * v0));
    // This discarded intermediate is checked against the full signed range whatever lm says; only
    // the final set_mac_ir honours lm.
    const int32_t p = int32_t(partial >> s);
    if (p < -0x8000 || p > 0x7FFF) g.flag |= flag_ir(N);
    // Starts again from the last two products. FC and the first column leave only their flags
    // behind.
    set_mac_ir<N>(g, int64_t(row[1] * v1) + int64_t(row[2] * v2), s, lm);
}

GTE_INLINE void cmd_mvmva(GTEState &g, uint32_t c) {
    const int s = cmd_shift(c);
    const bool lm = cmd_lm(c);

    int16_t substitute[9];
    const int16_t *m;
    switch (cmd_mx(c)) {
    case 0: m = g.rt; break;
    case 1: m = g.llm; break;
    case 2: m = g.lcm; break;
    default: {
        // No fourth matrix exists: the hardware's rows are
        // (-R*16, R*16, IR0), (RT13 x3), (RT22 x3).
        const int16_t r16 = int16_t(rgbc_r(g) << 4);
        substitute[0] = int16_t(-r16);
        substitute[1] = r16;
        // IR0 is read here, before any row is computed; the rows below write IR1..3 and never IR0.
        substitute[2] = g.ir[0];
        substitute[3] = substitute[4] = substitute[5] = g.rt[2];
        substitute[6] = substitute[7] = substitute[8] = g.rt[4];
        m = substitute;
        break;
    }
    }

    int32_t v0, v1, v2;
    if (cmd_v(c) == 3) {
        // Copied to locals because each row overwrites one IR while the later rows still need the
        // original vector.
        v0 = g.ir[1];
        v1 = g.ir[2];
        v2 = g.ir[3];
    } else {
        const int16_t *v = g.v[cmd_v(c)];
        v0 = v[0];
        v1 = v[1];
        v2 = v[2];
    }

    static const int32_t kNoTranslation[3] = {0, 0, 0};
    const uint32_t cv = cmd_cv(c);
    const int32_t *t = cv == 0 ? g.tr : cv == 1 ? g.bk : cv == 2 ? g.fc : kNoTranslation;

    // TR, BK and no translation share the ordinary sum.
    if (cv != 2) {
        set_mac_ir<1>(g, mac_row<1>(g, t[0], &m[0], v0, v1, v2), s, lm);
        set_mac_ir<2>(g, mac_row<2>(g, t[1], &m[3], v0, v1, v2), s, lm);
        set_mac_ir<3>(g, mac_row<3>(g, t[2], &m[6], v0, v1, v2), s, lm);
        return;
    }

    // The far-colour translation is broken in the hardware: the first column
    // with FC only raises flags, and the result keeps the other two columns.
    mvmva_fc_row<1>(g, &m[0], v0, v1, v2, s, lm);
    mvmva_fc_row<2>(g, &m[3], v0, v1, v2, s, lm);
    mvmva_fc_row<3>(g, &m[6], v0, v1, v2, s, lm);
}

// Normal to light intensities, intensities to light colour, then RGBC tinted by it and faded to
// the far colour. Each stage hands its result on in IR1..3, so the order cannot change.
GTE_INLINE void ncds_vector(GTEState &g, const int16_t *v, int s, bool lm) {
    light_transform(g, v, s, lm);
    light_colour(g, s, lm);
    depth_cue_colour_ir(g, s, lm);
    colour_push(g);
}

// The same chain as ncds_vector without the fade: the tinted colour is pushed as it is.
GTE_INLINE void nccs_vector(GTEState &g, const int16_t *v, int s, bool lm) {
    light_transform(g, v, s, lm);
    light_colour(g, s, lm);
    colour_multiply(g, s, lm);
    colour_push(g);
}

// Pushes the light colour itself; RGBC contributes only its CODE byte.
GTE_INLINE void ncs_vector(GTEState &g, const int16_t *v, int s, bool lm) {
    light_transform(g, v, s, lm);
    light_colour(g, s, lm);
    colour_push(g);
}

GTE_INLINE void cmd_ncds(GTEState &g, uint32_t c) { ncds_vector(g, g.v[0], cmd_shift(c), cmd_lm(c)); }

GTE_INLINE void cmd_ncdt(GTEState &g, uint32_t c) {
    const int s = cmd_shift(c);
    const bool lm = cmd_lm(c);
    // Three pushes fill the whole colour FIFO, leaving the colours of V0, V1 and V2 in RGB0, RGB1
    // and RGB2. All three use the same RGBC.
    ncds_vector(g, g.v[0], s, lm);
    ncds_vector(g, g.v[1], s, lm);
    ncds_vector(g, g.v[2], s, lm);
}

// Enters the NCDS chain at its second stage: IR1..3 must already hold the light intensities.
GTE_INLINE void cmd_cdp(GTEState &g, uint32_t c) {
    const int s = cmd_shift(c);
    const bool lm = cmd_lm(c);
    light_colour(g, s, lm);
    depth_cue_colour_ir(g, s, lm);
    colour_push(g);
}

GTE_INLINE void cmd_nccs(GTEState &g, uint32_t c) { nccs_vector(g, g.v[0], cmd_shift(c), cmd_lm(c)); }

GTE_INLINE void cmd_ncct(GTEState &g, uint32_t c) {
    const int s = cmd_shift(c);
    const bool lm = cmd_lm(c);
    nccs_vector(g, g.v[0], s, lm);
    nccs_vector(g, g.v[1], s, lm);
    nccs_vector(g, g.v[2], s, lm);
}

// Enters the NCCS chain at its second stage, with the light intensities taken from IR1..3.
GTE_INLINE void cmd_cc(GTEState &g, uint32_t c) {
    const int s = cmd_shift(c);
    const bool lm = cmd_lm(c);
    light_colour(g, s, lm);
    colour_multiply(g, s, lm);
    colour_push(g);
}

GTE_INLINE void cmd_ncs(GTEState &g, uint32_t c) { ncs_vector(g, g.v[0], cmd_shift(c), cmd_lm(c)); }

GTE_INLINE void cmd_nct(GTEState &g, uint32_t c) {
    const int s = cmd_shift(c);
    const bool lm = cmd_lm(c);
    ncs_vector(g, g.v[0], s, lm);
    ncs_vector(g, g.v[1], s, lm);
    ncs_vector(g, g.v[2], s, lm);
}

GTE_INLINE void cmd_sqr(GTEState &g, uint32_t c) {
    const int s = cmd_shift(c);
    const bool lm = cmd_lm(c);
    // A square is at most 2^30, so it fits in int and is never negative; lm makes no difference.
    set_mac_ir<1>(g, int64_t(g.ir[1] * g.ir[1]), s, lm);
    set_mac_ir<2>(g, int64_t(g.ir[2] * g.ir[2]), s, lm);
    set_mac_ir<3>(g, int64_t(g.ir[3] * g.ir[3]), s, lm);
}

// Here IR1..3 act as the light colour and are used directly, without a matrix step.
GTE_INLINE void cmd_dpcl(GTEState &g, uint32_t c) {
    depth_cue_colour_ir(g, cmd_shift(c), cmd_lm(c));
    colour_push(g);
}

GTE_INLINE void cmd_dpct(GTEState &g, uint32_t c) {
    const int s = cmd_shift(c);
    const bool lm = cmd_lm(c);
    for (int i = 0; i < 3; i++) {
        // Reads RGB0 every time: each push moves the next old entry into that place, so three
        // rounds replace all three colours in order.
        depth_cue_colour_word(g, g.rgb[0], s, lm);
        colour_push(g);
    }
}

GTE_INLINE void set_otz(GTEState &g, int64_t m0) {
    mac0_check(g, m0);
    g.mac[0] = int32_t(m0);
    // The scale factor has 12 fraction bits. With ZSF3 = 0x555 and three depths of 0x300 the
    // product is 1365 * 2304 = 3144960, and >> 12 gives OTZ = 767.
    const int64_t z = m0 >> 12;
    if (z < 0 || z > 0xFFFF) g.flag |= kFlagSz;
    g.otz = uint16_t(clamp64(z, 0, 0xFFFF));
}

GTE_INLINE void cmd_avsz3(GTEState &g, uint32_t) {
    set_otz(g, int64_t(g.zsf3) * (int64_t(g.sz[1]) + g.sz[2] + g.sz[3]));
}

GTE_INLINE void cmd_avsz4(GTEState &g, uint32_t) {
    // Takes SZ0 as well, the oldest of the four depths, so four projections must have gone before
    // for a quad.
    set_otz(g, int64_t(g.zsf4) * (int64_t(g.sz[0]) + g.sz[1] + g.sz[2] + g.sz[3]));
}

// Scales IR1..3 by IR0 without any base; cmd_gpl is the form that adds to the present MAC1..3.
GTE_INLINE void cmd_gpf(GTEState &g, uint32_t c) {
    const int s = cmd_shift(c);
    const bool lm = cmd_lm(c);
    set_mac_ir<1>(g, int64_t(g.ir[0] * g.ir[1]), s, lm);
    set_mac_ir<2>(g, int64_t(g.ir[0] * g.ir[2]), s, lm);
    set_mac_ir<3>(g, int64_t(g.ir[0] * g.ir[3]), s, lm);
    colour_push(g);
}

// MACn += IR0 * IRn >> s in 32-bit arithmetic: wraps, raises no MAC flag.
template <int N>
GTE_INLINE void gpl_one(GTEState &g, int s, bool lm) {
    const int32_t add = int32_t(int64_t(g.ir[0] * g.ir[N]) >> s);
    // Added as unsigned because signed overflow is undefined. 0x7FFFFFFF + 1 becomes negative, so
    // IRn then saturates at its lower limit and only the IR flag is raised.
    g.mac[N] = int32_t(uint32_t(g.mac[N]) + uint32_t(add));
    set_ir<N>(g, g.mac[N], lm);
}

GTE_INLINE void cmd_gpl(GTEState &g, uint32_t c) {
    const int s = cmd_shift(c);
    const bool lm = cmd_lm(c);
    gpl_one<1>(g, s, lm);
    gpl_one<2>(g, s, lm);
    gpl_one<3>(g, s, lm);
    colour_push(g);
}

// Has to run after the command's last flag is set, since it derives bit 31 from the others.
GTE_INLINE void finish_flag(GTEState &g) {
    if (g.flag & kFlagErrorMask) g.flag |= kFlagError;
}

// Runs one command; false for an opcode outside the table.
GTE_INLINE bool run_command(GTEState &g, uint32_t c) {
    // FLAG describes one command only. Without this the sticky bits loaded from the register file
    // would carry over.
    g.flag = 0;
    switch (c & kOpMask) {
    case 0x01: cmd_rtps(g, c); break;
    case 0x06: cmd_nclip(g, c); break;
    case 0x0C: cmd_op(g, c); break;
    case 0x10: cmd_dpcs(g, c); break;
    case 0x11: cmd_intpl(g, c); break;
    case 0x12: cmd_mvmva(g, c); break;
    case 0x13: cmd_ncds(g, c); break;
    case 0x14: cmd_cdp(g, c); break;
    case 0x16: cmd_ncdt(g, c); break;
    case 0x1B: cmd_nccs(g, c); break;
    case 0x1C: cmd_cc(g, c); break;
    case 0x1E: cmd_ncs(g, c); break;
    case 0x20: cmd_nct(g, c); break;
    case 0x28: cmd_sqr(g, c); break;
    case 0x29: cmd_dpcl(g, c); break;
    case 0x2A: cmd_dpct(g, c); break;
    case 0x2D: cmd_avsz3(g, c); break;
    case 0x2E: cmd_avsz4(g, c); break;
    case 0x30: cmd_rtpt(g, c); break;
    case 0x3D: cmd_gpf(g, c); break;
    case 0x3E: cmd_gpl(g, c); break;
    case 0x3F: cmd_ncct(g, c); break;
    default: return false;
    }
    finish_flag(g);
    return true;
}

// ---- Register file ------------------------------------------------------

// Two signed 16-bit elements packed in a word, the first in bits 0-15: on a
// little-endian host the word's bytes are the elements' bytes.
static_assert(std::endian::native == std::endian::little, "the GTE record is copied as words");

GTE_INLINE void load_pair(int16_t *dst, uint32_t w) { std::memcpy(dst, &w, 4); }

// A 3x3 matrix from five control words (the fifth holds only element 33).
GTE_INLINE void load_matrix(int16_t *m, const uint32_t *w) {
    // Sixteen bytes are the first eight elements, row by row and two to a word; a row's third
    // element shares its word with the next row's first.
    std::memcpy(m, w, 16);
    m[8] = int16_t(w[4]);
}

// Unpacks the 32 + 32 register words into typed fields. Narrow fields take only the low half of
// their word, so the input need not be in canonical form.
GTE_INLINE void load_state(GTEState &g, const uint32_t *d, const uint32_t *c) {
    for (int i = 0; i < 3; i++) {
        load_pair(&g.v[i][0], d[2 * i]);
        g.v[i][2] = int16_t(d[2 * i + 1]);
    }
    g.rgbc = d[6];
    g.otz = uint16_t(d[7]);
    for (int i = 0; i < 4; i++) g.ir[i] = int16_t(d[8 + i]);
    g.sxy[0] = d[12];
    g.sxy[1] = d[13];
    g.sxy[2] = d[14];
    // The mirror comes from word 14, not word 15, so a stale word 15 has no effect.
    g.sxy[3] = d[14];
    for (int i = 0; i < 4; i++) g.sz[i] = uint16_t(d[16 + i]);
    g.rgb[0] = d[20];
    g.rgb[1] = d[21];
    g.rgb[2] = d[22];
    g.res1 = d[23];
    for (int i = 0; i < 4; i++) g.mac[i] = int32_t(d[24 + i]);
    g.lzcs = int32_t(d[30]);
    // Recomputed from LZCS; the stored count in word 31 is ignored, as are the IRGB and ORGB words
    // 28 and 29.
    g.lzcr = lzc_count(d[30]);

    load_matrix(g.rt, &c[0]);
    for (int i = 0; i < 3; i++) g.tr[i] = int32_t(c[5 + i]);
    load_matrix(g.llm, &c[8]);
    for (int i = 0; i < 3; i++) g.bk[i] = int32_t(c[13 + i]);
    load_matrix(g.lcm, &c[16]);
    for (int i = 0; i < 3; i++) g.fc[i] = int32_t(c[21 + i]);
    g.ofx = int32_t(c[24]);
    g.ofy = int32_t(c[25]);
    // Used as unsigned in the division although the register word is stored sign-extended:
    // 0xFFFF8000 loads as 0x8000.
    g.h = uint16_t(c[26]);
    g.dqa = int16_t(c[27]);
    g.dqb = int32_t(c[28]);
    g.zsf3 = int16_t(c[29]);
    g.zsf4 = int16_t(c[30]);
    g.flag = c[31] & ~0xFFFu;
}

GTE_INLINE uint32_t pack_pair(const int16_t *src) {
    uint32_t w;
    std::memcpy(&w, src, 4);
    return w;
}

// Writes the data words and the control words a command can change the
// canonical form of. Control words stored whole load and store unchanged,
// so they are left as they are; the sign-extended ones are rewritten.
GTE_INLINE void store_state(const GTEState &g, uint32_t *d, uint32_t *c) {
    for (int i = 0; i < 3; i++) {
        d[2 * i] = pack_pair(&g.v[i][0]);
        d[2 * i + 1] = uint32_t(int32_t(g.v[i][2]));
    }
    d[6] = g.rgbc;
    d[7] = g.otz;
    for (int i = 0; i < 4; i++) d[8 + i] = uint32_t(int32_t(g.ir[i]));
    d[12] = g.sxy[0];
    d[13] = g.sxy[1];
    d[14] = g.sxy[2];
    d[15] = g.sxy[3];
    for (int i = 0; i < 4; i++) d[16 + i] = g.sz[i];
    d[20] = g.rgb[0];
    d[21] = g.rgb[1];
    d[22] = g.rgb[2];
    d[23] = g.res1;
    for (int i = 0; i < 4; i++) d[24 + i] = uint32_t(g.mac[i]);
    // Derived from the IR values the command just left, so both words follow every change of
    // IR1..3.
    d[28] = d[29] = irgb_pack(g.ir[1], g.ir[2], g.ir[3]);
    d[30] = uint32_t(g.lzcs);
    d[31] = g.lzcr;

    c[4] = uint32_t(int32_t(g.rt[8]));
    c[12] = uint32_t(int32_t(g.llm[8]));
    c[20] = uint32_t(int32_t(g.lcm[8]));
    // H goes through int16_t on purpose: 0x8000 is stored as 0xFFFF8000, the form read_ctrl_word
    // returns.
    c[26] = uint32_t(int32_t(int16_t(g.h)));
    c[27] = uint32_t(int32_t(g.dqa));
    c[29] = uint32_t(int32_t(g.zsf3));
    c[30] = uint32_t(int32_t(g.zsf4));
    c[31] = g.flag;
}

// Adds the control words store_state leaves alone, so that every element of both arrays is
// written. Needed when the destination does not already hold the state, such as the local arrays
// in gte_mfc2.
GTE_INLINE void store_full(const GTEState &g, uint32_t *d, uint32_t *c) {
    store_state(g, d, c);
    c[0] = pack_pair(&g.rt[0]);
    c[1] = pack_pair(&g.rt[2]);
    c[2] = pack_pair(&g.rt[4]);
    c[3] = pack_pair(&g.rt[6]);
    for (int i = 0; i < 3; i++) c[5 + i] = uint32_t(g.tr[i]);
    c[8] = pack_pair(&g.llm[0]);
    c[9] = pack_pair(&g.llm[2]);
    c[10] = pack_pair(&g.llm[4]);
    c[11] = pack_pair(&g.llm[6]);
    for (int i = 0; i < 3; i++) c[13 + i] = uint32_t(g.bk[i]);
    c[16] = pack_pair(&g.lcm[0]);
    c[17] = pack_pair(&g.lcm[2]);
    c[18] = pack_pair(&g.lcm[4]);
    c[19] = pack_pair(&g.lcm[6]);
    for (int i = 0; i < 3; i++) c[21 + i] = uint32_t(g.fc[i]);
    c[24] = uint32_t(g.ofx);
    c[25] = uint32_t(g.ofy);
    c[28] = uint32_t(g.dqb);
}

// Canonical form of the whole register file, in place.
void canonicalize(uint32_t *d, uint32_t *c) {
    // Applying this twice gives the same result as once. Derived words (15, 28, 29, 31) are
    // rebuilt from their sources, so the sources have to be right, not the copies.
    d[1] = uint32_t(sext16(d[1]));
    d[3] = uint32_t(sext16(d[3]));
    d[5] = uint32_t(sext16(d[5]));
    for (int i = 8; i <= 11; i++) d[i] = uint32_t(sext16(d[i]));
    d[7] &= 0xFFFF;
    for (int i = 16; i <= 19; i++) d[i] &= 0xFFFF;
    d[15] = d[14];
    d[28] = d[29] = irgb_pack(sext16(d[9]), sext16(d[10]), sext16(d[11]));
    d[31] = lzc_count(d[30]);
    static const uint8_t kShortCtrl[] = {4, 12, 20, 26, 27, 29, 30};
    for (uint8_t r : kShortCtrl) c[r] = uint32_t(sext16(c[r]));
}

uint32_t read_data_word(const uint32_t *d, uint32_t reg) {
    // Only the low eight bits of the number count; 32 to 255 read as 0 through the default case.
    reg &= 0xFF;
    switch (reg) {
    case 1: case 3: case 5: case 8: case 9: case 10: case 11:
        return uint32_t(sext16(d[reg]));
    case 7: case 16: case 17: case 18: case 19:
        return d[reg] & 0xFFFF;
    case 15:
        // SXYP reads as SXY2. This and the computed cases below never use the stored copies, so
        // reads are right even on a file that is not canonical.
        return d[14];
    case 28: case 29:
        return irgb_pack(sext16(d[9]), sext16(d[10]), sext16(d[11]));
    case 31:
        return lzc_count(d[30]);
    default:
        return reg < 32 ? d[reg] : 0;
    }
}

uint32_t read_ctrl_word(const uint32_t *c, uint32_t reg) {
    reg &= 0xFF;
    if (reg > 31) return 0;
    return ctrl_is_short(reg) ? uint32_t(sext16(c[reg])) : c[reg];
}

// Data register write (reg 0..31) on a canonical file.
void write_data_word(uint32_t *d, uint32_t reg, uint32_t value) {
    switch (reg) {
    case 1: case 3: case 5: case 8:
        d[reg] = uint32_t(sext16(value));
        break;
    case 9: case 10: case 11:
        d[reg] = uint32_t(sext16(value));
        // IRGB and ORGB are views of IR1..3, so a change to any one of them rebuilds both.
        d[28] = d[29] = irgb_pack(sext16(d[9]), sext16(d[10]), sext16(d[11]));
        break;
    case 7: case 16: case 17: case 18: case 19:
        d[reg] = value & 0xFFFF;
        break;
    case 14:
        d[14] = d[15] = value;
        break;
    case 15:   // SXYP pushes the screen FIFO
        // Oldest first, as in rtp_vector. A write to SXY2 (register 14) replaces the newest point
        // without moving the others.
        d[12] = d[13];
        d[13] = d[14];
        d[14] = d[15] = value;
        break;
    case 28:
        // Each five-bit field becomes IR1, IR2 or IR3 times 0x80: 31 gives 0xF80. Shifting back by
        // 7 returns the same five bits, so the value can be stored below without repacking.
        d[9] = (value & 0x1F) << 7;
        d[10] = ((value >> 5) & 0x1F) << 7;
        d[11] = ((value >> 10) & 0x1F) << 7;
        d[28] = d[29] = value & 0x7FFF;
        break;
    case 29:   // ORGB is read-only
        // The written value is dropped and the word is rebuilt from IR1..3.
        d[28] = d[29] = irgb_pack(sext16(d[9]), sext16(d[10]), sext16(d[11]));
        break;
    case 30:
        d[30] = value;
        d[31] = lzc_count(value);
        break;
    case 31:   // LZCR is read-only
        d[31] = lzc_count(d[30]);
        break;
    default:
        // Stored whole. There is no range check here, so callers must have turned away register
        // numbers above 31.
        d[reg] = value;
        break;
    }
}

void write_ctrl_word(uint32_t *c, uint32_t reg, uint32_t value) {
    if (reg == 31) {
        // Bits 12-30 are writable and bit 31 is computed: 0x00040000 is stored as 0x80040000,
        // while 0x80000000 alone is stored as 0.
        c[31] = (value & 0x7FFFF000u) | ((value & kFlagErrorMask) ? kFlagError : 0);
    } else {
        c[reg] = ctrl_is_short(reg) ? uint32_t(sext16(value)) : value;
    }
}

// Does not return, so gte_execute never writes back the state of a command that did not run.
[[noreturn]] __attribute__((noinline, cold)) void unknown_command(uint32_t command) {
    char reason[128];
    std::snprintf(reason, sizeof reason,
                  "GTE unknown command 0x%02X (word 0x%08X) in guest function 0x%08X",
                  command & kOpMask, command, g_debug_current_func_addr);
    std::fprintf(stderr, "FATAL: %s\n", reason);
    psx_fatal_halt(reason);
}

} // namespace

// ---- Record-level interface ---------------------------------------------

void gte_state_load(GTEState *g, const uint32_t data[32], const uint32_t ctrl[32]) {
    load_state(*g, data, ctrl);
}

void gte_state_store(const GTEState *g, uint32_t data[32], uint32_t ctrl[32]) {
    store_full(*g, data, ctrl);
}

// Same frame as run_command: clear FLAG, run, derive bit 31. The opcode bits of the command word
// are not looked at; only its shift, lm and MVMVA fields matter.
#define GTE_RECORD_COMMAND(name)                              \
    void gte_##name(GTEState *g, uint32_t command) {          \
        g->flag = 0;                                          \
        cmd_##name(*g, command);                              \
        finish_flag(*g);                                      \
    }
GTE_RECORD_COMMAND(rtps)
GTE_RECORD_COMMAND(rtpt)
GTE_RECORD_COMMAND(nclip)
GTE_RECORD_COMMAND(op)
GTE_RECORD_COMMAND(dpcs)
GTE_RECORD_COMMAND(intpl)
GTE_RECORD_COMMAND(mvmva)
GTE_RECORD_COMMAND(ncds)
GTE_RECORD_COMMAND(cdp)
GTE_RECORD_COMMAND(ncdt)
GTE_RECORD_COMMAND(nccs)
GTE_RECORD_COMMAND(cc)
GTE_RECORD_COMMAND(ncs)
GTE_RECORD_COMMAND(nct)
GTE_RECORD_COMMAND(sqr)
GTE_RECORD_COMMAND(dpcl)
GTE_RECORD_COMMAND(dpct)
GTE_RECORD_COMMAND(avsz3)
GTE_RECORD_COMMAND(avsz4)
GTE_RECORD_COMMAND(gpf)
GTE_RECORD_COMMAND(gpl)
GTE_RECORD_COMMAND(ncct)
#undef GTE_RECORD_COMMAND

uint32_t gte_mfc2(const GTEState *g, uint32_t reg) {
    uint32_t d[32], c[32];
    // Goes through the word form so that the register rules live in one place, read_data_word, for
    // both interfaces.
    store_full(*g, d, c);
    return read_data_word(d, reg);
}

void gte_mtc2(GTEState *g, uint32_t reg, uint32_t value) {
    // Without this a larger number would reach the default case of write_data_word and index past
    // the array.
    if (reg > 31) return;
    uint32_t d[32], c[32];
    store_full(*g, d, c);
    write_data_word(d, reg, value);
    // Reloading the whole record carries over the side effects of the write, such as IRGB changing
    // IR1..3 or SXYP moving the FIFO.
    load_state(*g, d, c);
}

uint32_t gte_cfc2(const GTEState *g, uint32_t reg) {
    uint32_t d[32], c[32];
    store_full(*g, d, c);
    return read_ctrl_word(c, reg);
}

void gte_ctc2(GTEState *g, uint32_t reg, uint32_t value) {
    if (reg > 31) return;
    uint32_t d[32], c[32];
    store_full(*g, d, c);
    write_ctrl_word(c, reg, value);
    load_state(*g, d, c);
}

const uint8_t *gte_division_table() {
    // Builds the table if no division has run yet, so the caller never sees it empty.
    if (!s_gte_div_table_init) build_division_table();
    return s_gte_div_table;
}

} // namespace Tolvane::GTE

// ---- Flat interface ------------------------------------------------------

using namespace Tolvane::GTE;

extern "C" void gte_execute(CPUState *cpu, uint32_t command) {
    const uint32_t op = command & kOpMask;
    // RTPS projects one vertex and RTPT three. Replayed commands are left out, so the frame's
    // count includes each vertex once.
    if (!s_gte_replay_sandbox && (op == 0x01 || op == 0x30)) psx_ws_note_gte_project(op == 0x01 ? 1 : 3);
    GTEState g;
    // The command works on a local copy, and the CPU state is written only after it has succeeded.
    load_state(g, cpu->gte_data, cpu->gte_ctrl);
    if (!run_command(g, command)) unknown_command(command);
    store_state(g, cpu->gte_data, cpu->gte_ctrl);
    psx_gte_set(cpu, psx_gte_cmd_latency(command));
}

extern "C" uint32_t gte_read_data(CPUState *cpu, uint32_t reg) {
    // read_data_word normalises what it returns, so the file need not be canonical and is not
    // changed by a read.
    return read_data_word(cpu->gte_data, reg);
}

extern "C" uint32_t gte_read_ctrl(const CPUState *cpu, uint32_t reg) {
    return read_ctrl_word(cpu->gte_ctrl, reg);
}

extern "C" void gte_write_data(CPUState *cpu, uint32_t reg, uint32_t value) {
    if (reg > 31) return;
    // write_data_word shifts and copies words that it takes to be canonical, so the file is
    // normalised first.
    canonicalize(cpu->gte_data, cpu->gte_ctrl);
    write_data_word(cpu->gte_data, reg, value);
    // The register is already written at this point; only the report to PGXP is skipped.
    if (s_gte_replay_sandbox) return;
    if (reg == 12 || reg == 13) {
        pgxp_gte_reg_written(reg, value);
    } else if (reg == 14 || reg == 15) {
        // SXY2 and SXYP hold the same point, so a write to either is reported for both.
        pgxp_gte_reg_written(14, value);
        pgxp_gte_reg_written(15, value);
    }
}

extern "C" void gte_write_ctrl(CPUState *cpu, uint32_t reg, uint32_t value) {
    if (reg > 31) return;
    canonicalize(cpu->gte_data, cpu->gte_ctrl);
    write_ctrl_word(cpu->gte_ctrl, reg, value);
}

extern "C" void gte_precision_store_word(uint32_t address, uint32_t reg) {
    if (s_gte_replay_sandbox) return;
    // Only the screen coordinates SXY0..2 and SXYP have a precise counterpart to store with the
    // address.
    if (reg >= 12 && reg <= 15) pgxp_store_gte_reg(address, reg);
}

extern "C" void gte_canonicalize_cpu_state(CPUState *cpu) {
    canonicalize(cpu->gte_data, cpu->gte_ctrl);
    // The register file may have been replaced from outside, so precision data tied to the earlier
    // values is dropped.
    gte_precision_timeline_invalidate();
}

extern "C" int gte_replay_side_effects_begin(void) {
    // Does not nest: a second begin returns 0 and changes nothing, and the first end closes the
    // sandbox. Only a caller that got 1 should call the end.
    if (s_gte_replay_sandbox) return 0;
    s_gte_replay_sandbox = 1;
    s_gte_replay_saved_caller_ra = s_gte_caller_ra;
    pgxp_suppress_begin();
    return 1;
}

extern "C" void gte_replay_side_effects_end(void) {
    // An end without a begin does nothing, which keeps the PGXP suppress calls paired.
    if (!s_gte_replay_sandbox) return;
    pgxp_suppress_end();
    s_gte_replay_sandbox = 0;
    s_gte_caller_ra = s_gte_replay_saved_caller_ra;
}

extern "C" uint32_t gte_get_exec_count(void) { return 0; }
