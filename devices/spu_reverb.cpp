// The reverb unit: one step on every second frame (22,050 Hz) over its
// work area, which runs from mBASE * 8 to the end of sound RAM; its output
// is interpolated back to 44,100 Hz. Without SPUCNT bit 7 it reads (and
// can raise the address interrupt) but never writes.
#include "devices/spu_state.h"

namespace {

// Register offsets: "v" volumes (signed), "m" and "d" cells and "dAPF"
// distances in 8-byte units relative to the reverb position.
enum : uint32_t {
    vLOUT = 0x184, vROUT = 0x186,
    dAPF1 = 0x1C0, dAPF2 = 0x1C2, vIIR = 0x1C4, vCOMB1 = 0x1C6, vCOMB2 = 0x1C8, vCOMB3 = 0x1CA,
    vCOMB4 = 0x1CC, vWALL = 0x1CE, vAPF1 = 0x1D0, vAPF2 = 0x1D2, mLSAME = 0x1D4, mRSAME = 0x1D6,
    mLCOMB1 = 0x1D8, mRCOMB1 = 0x1DA, mLCOMB2 = 0x1DC, mRCOMB2 = 0x1DE, dLSAME = 0x1E0, dRSAME = 0x1E2,
    mLDIFF = 0x1E4, mRDIFF = 0x1E6, mLCOMB3 = 0x1E8, mRCOMB3 = 0x1EA, mLCOMB4 = 0x1EC, mRCOMB4 = 0x1EE,
    dLDIFF = 0x1F0, dRDIFF = 0x1F2, mLAPF1 = 0x1F4, mRAPF1 = 0x1F6, mLAPF2 = 0x1F8, mRAPF2 = 0x1FA,
    vLIN = 0x1FC, vRIN = 0x1FE
};

// A 32-bit signed product shifted right by 15 (the product wraps as the
// hardware's 32-bit multiply does).
inline int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)) >> 15; }
inline int32_t vol(uint32_t offset) { return int16_t(spu_reg(offset)); }

// The work area and the position within it.
struct Area {
    uint32_t base, size;
    int64_t pos; // rev_cur - base

    Area() : base(spu_reverb_base()), size(SPU_RAM_BYTES - base), pos(int64_t(g_spu.rev_cur) - base) {}

    // Cell `reg` (8-byte units) plus k bytes, wrapped into the area.
    uint32_t at(uint32_t offset, int32_t k) const {
        int64_t a = pos + int64_t(spu_reg(offset)) * 8 + k;
        if (a < 0 || a >= size) {
            a %= size;
            if (a < 0) a += size;
        }
        return (base + uint32_t(a)) & ~1u;
    }
    int32_t rd(uint32_t offset, int32_t k = 0) const { return spu_ram_read16(at(offset, k)); }
    void wr(uint32_t offset, int32_t v) const { spu_ram_write16(at(offset, 0), spu_clamp16(v)); }
};

// One step on the pair's averaged inputs; w: SPUCNT bit 7.
void reverb_step(int32_t lin, int32_t rin, bool w) {
    const Area c;
    const int32_t apf1 = -int32_t(spu_reg(dAPF1)) * 8, apf2 = -int32_t(spu_reg(dAPF2)) * 8;

    // Same-side and cross-side reflections.
    const int32_t a = c.rd(mLSAME, -2), g = c.rd(dLSAME);
    if (w) {
        const int32_t lv = mul(lin, vol(vLIN));
        c.wr(mLSAME, a + mul(vol(vIIR), mul(g, vol(vWALL)) + lv - a));
        const int32_t b = c.rd(mRSAME, -2), m = c.rd(dRSAME);
        const int32_t rv = mul(vol(vRIN), rin);
        c.wr(mRSAME, b + mul(vol(vIIR), rv + mul(vol(vWALL), m) - b));
        const int32_t ld = c.rd(mLDIFF, -2), dr = c.rd(dRDIFF);
        c.wr(mLDIFF, ld + mul(vol(vIIR), lv + mul(vol(vWALL), dr) - ld));
        const int32_t rdf = c.rd(mRDIFF, -2), dl = c.rd(dLDIFF);
        c.wr(mRDIFF, rdf + mul(vol(vIIR), rv + mul(vol(vWALL), dl) - rdf));
    } else {
        c.rd(mRSAME, -2);
        c.rd(dRSAME);
        c.rd(mLDIFF, -2);
        c.rd(dRDIFF);
        c.rd(mRDIFF, -2);
        c.rd(dLDIFF);
    }

    // Early echo: the comb cells, left first.
    const int32_t lc1 = c.rd(mLCOMB1), lc2 = c.rd(mLCOMB2), lc3 = c.rd(mLCOMB3), lc4 = c.rd(mLCOMB4);
    const int32_t rc1 = c.rd(mRCOMB1), rc2 = c.rd(mRCOMB2), rc3 = c.rd(mRCOMB3), rc4 = c.rd(mRCOMB4);
    int32_t l = mul(vol(vCOMB1), lc1) + mul(vol(vCOMB2), lc2) + mul(vol(vCOMB3), lc3) + mul(vol(vCOMB4), lc4) -
                mul(vol(vAPF1), c.rd(mLAPF1, apf1));
    int32_t r = mul(vol(vCOMB2), rc2) + mul(vol(vCOMB1), rc1) + mul(vol(vCOMB3), rc3) + mul(vol(vCOMB4), rc4);

    // The two all-pass filters.
    int32_t l2 = mul(vol(vAPF1), spu_clamp16(l));
    if (w) c.wr(mLAPF1, l);
    l2 += c.rd(mLAPF1, apf1);
    r -= mul(vol(vAPF1), c.rd(mRAPF1, apf1));
    if (w) c.wr(mRAPF1, r);
    int32_t r2 = c.rd(mRAPF1, apf1) + mul(vol(vAPF1), spu_clamp16(r));

    l2 -= mul(vol(vAPF2), c.rd(mLAPF2, apf2));
    int32_t l3 = mul(vol(vAPF2), spu_clamp16(l2));
    if (w) c.wr(mLAPF2, l2);
    l3 += c.rd(mLAPF2, apf2);
    r2 -= mul(vol(vAPF2), c.rd(mRAPF2, apf2));
    if (w) c.wr(mRAPF2, r2);
    const int32_t r3 = spu_clamp16(c.rd(mRAPF2, apf2) + mul(vol(vAPF2), spu_clamp16(r2)));

    g_spu.rev_out_l = mul(spu_clamp16(l3), vol(vLOUT));
    g_spu.rev_out_r = mul(r3, vol(vROUT));
    const uint32_t next = (g_spu.rev_cur + 2u) & 0x7FFFEu;
    g_spu.rev_cur = next > c.base ? next : c.base;
}

}  // namespace

void spu_reverb_frame(int32_t in_l, int32_t in_r, bool write, int32_t &add_l, int32_t &add_r) {
    if (!g_spu.rev_phase) {  // first frame of a pair: hold the inputs, repeat the last output
        g_spu.rev_in_hold_l = in_l;
        g_spu.rev_in_hold_r = in_r;
        add_l = g_spu.rev_out_l;
        add_r = g_spu.rev_out_r;
        g_spu.rev_phase = 1;
        return;
    }
    const int32_t before_l = g_spu.rev_out_l, before_r = g_spu.rev_out_r;
    reverb_step(spu_clamp16((int64_t(g_spu.rev_in_hold_l) + in_l) >> 1),
                spu_clamp16((int64_t(g_spu.rev_in_hold_r) + in_r) >> 1), write);
    add_l = int32_t((int64_t(before_l) + g_spu.rev_out_l) >> 1);
    add_r = int32_t((int64_t(before_r) + g_spu.rev_out_r) >> 1);
    g_spu.rev_phase = 0;
}
