// Plain reference model of the GTE commands (see gte_reference_model.h).
// Written straight from the description of the hardware's arithmetic: all
// values are int64_t, ranges are tested with explicit comparisons, and
// 16/32/44-bit wrapping is done with masks, not casts.
#include "gte_reference_model.h"

namespace gte_ref {

namespace {

// Ratio applied to IR1 * q in perspective, before OFX is added. It lives outside Model, so it
// stays in force from one execute to the next; 1/1 leaves X unchanged.
int64_t g_x_scale_num = 1, g_x_scale_den = 1;
// The unsaturated 16.16 screen positions of the last projections, shifted
// as SXY0..SXY2 are.
int64_t g_screen_x[3], g_screen_y[3];

const int64_t TWO16 = 65536;
const int64_t TWO32 = 4294967296LL;
const int64_t TWO43 = 8796093022208LL;
const int64_t TWO44 = 17592186044416LL;

// Takes the sign from bit 15: 0xFFCE is 65486, which becomes -50.
int64_t low16_signed(uint32_t w) {
    int64_t v = w & 0xFFFF;
    if (v >= 0x8000) v -= TWO16;
    return v;
}

int64_t low16_unsigned(uint32_t w) { return w & 0xFFFF; }

int64_t high16_signed(uint32_t w) { return low16_signed(w >> 16); }

int64_t word_signed(uint32_t w) {
    int64_t v = w;
    if (v >= 0x80000000LL) v -= TWO32;
    return v;
}

// Keep the low 32 bits as a signed value.
int64_t wrap32(int64_t v) {
    // The % operator keeps the sign of v, so a negative remainder is first moved into 0..2^32-1.
    // The upper half is then folded down: 0x80000000 becomes -2^31.
    int64_t m = v % TWO32;
    if (m < 0) m += TWO32;
    if (m >= 0x80000000LL) m -= TWO32;
    return m;
}

// Same folding at 44 bits: 2^43 comes out as -2^43.
int64_t wrap44(int64_t v) {
    int64_t m = v % TWO44;
    if (m < 0) m += TWO44;
    if (m >= TWO43) m -= TWO44;
    return m;
}

// Arithmetic shift right as floor division by 2^s.
int64_t shr(int64_t v, int s) {
    int64_t d = 1;
    for (int i = 0; i < s; i++) d *= 2;
    // Division truncates toward zero, so an inexact negative quotient needs one less. For v = -1
    // and s = 12, q starts at 0 and becomes -1, where plain division would lose the sign.
    int64_t q = v / d;
    if (v % d != 0 && v < 0) q -= 1;
    return q;
}

uint32_t to_word(int64_t v) {
    int64_t m = v % TWO32;
    if (m < 0) m += TWO32;
    return uint32_t(m);
}

// The mask keeps the sign bits of a negative value out of the other half when two halves are ORed
// into one word.
uint32_t half_word(int64_t v) { return to_word(v) & 0xFFFF; }

// Count of leading bits equal to the sign bit; 32 for 0 and -1.
uint32_t leading_count(uint32_t w) {
    uint32_t sign = w >> 31;
    uint32_t count = 0;
    // Bit 31 matches itself, so the result is at least 1, as for 0x40000000.
    for (int bit = 31; bit >= 0; bit--) {
        if (((w >> bit) & 1) != sign) break;
        count++;
    }
    return count;
}

// Reduces an IR value to five bits: 0xF80 gives 31, anything larger stays at 31, and negative
// values give 0.
int64_t irgb_part(int64_t ir) {
    if (ir <= 0) return 0;
    int64_t c = shr(ir, 7);
    if (c > 31) c = 31;
    return c;
}

// Holds the registers decoded to plain signed or unsigned values. load must come first, since most
// fields have no initial value; run then changes them, and store encodes them again.
struct Model {
    // data registers
    int64_t VX[3], VY[3], VZ[3];
    uint32_t RGBC;
    int64_t OTZ;
    int64_t IR[4];
    uint32_t SXY[3];
    int64_t SZ[4];
    uint32_t RGB[3];
    uint32_t RES1;
    int64_t MAC[4];
    uint32_t LZCS;
    // control registers
    int64_t RT[3][3], TR[3], LL[3][3], BK[3], LC[3][3], FC[3];
    int64_t OFX, OFY, H, DQA, DQB, ZSF3, ZSF4;
    uint32_t FLAG;
    // Raw control words as loaded. Commands change no control register but FLAG, so store writes
    // these back instead of re-encoding the decoded fields.
    uint32_t ctrl_in[32];

    // Shift (0 or 12) and lower IR clamp of the current command. run sets both before any helper
    // reads them.
    int sh = 0;
    bool lm = false;

    // Data words 15, 28, 29 and 31 are not read, because store derives them from other registers.
    void load(const uint32_t *d, const uint32_t *c) {
        for (int i = 0; i < 3; i++) {
            VX[i] = low16_signed(d[2 * i]);
            VY[i] = high16_signed(d[2 * i]);
            VZ[i] = low16_signed(d[2 * i + 1]);
        }
        RGBC = d[6];
        OTZ = low16_unsigned(d[7]);
        for (int i = 0; i < 4; i++) IR[i] = low16_signed(d[8 + i]);
        for (int i = 0; i < 3; i++) SXY[i] = d[12 + i];
        for (int i = 0; i < 4; i++) SZ[i] = low16_unsigned(d[16 + i]);
        for (int i = 0; i < 3; i++) RGB[i] = d[20 + i];
        RES1 = d[23];
        for (int i = 0; i < 4; i++) MAC[i] = word_signed(d[24 + i]);
        LZCS = d[30];

        load_matrix(RT, c + 0);
        load_matrix(LL, c + 8);
        load_matrix(LC, c + 16);
        for (int i = 0; i < 3; i++) {
            TR[i] = word_signed(c[5 + i]);
            BK[i] = word_signed(c[13 + i]);
            FC[i] = word_signed(c[21 + i]);
        }
        OFX = word_signed(c[24]);
        OFY = word_signed(c[25]);
        H = low16_unsigned(c[26]);
        DQA = low16_signed(c[27]);
        DQB = word_signed(c[28]);
        ZSF3 = low16_signed(c[29]);
        ZSF4 = low16_signed(c[30]);
        for (int i = 0; i < 32; i++) ctrl_in[i] = c[i];
        // The incoming FLAG word is dropped, so the result reports only what this command raised.
        FLAG = 0;
    }

    // Elements are packed row by row, two to a word with the low half first. The second word
    // therefore holds row 1 column 3 and row 2 column 1, and the ninth element sits alone in the
    // fifth word.
    static void load_matrix(int64_t m[3][3], const uint32_t *w) {
        int64_t e[9];
        for (int i = 0; i < 4; i++) {
            e[2 * i] = low16_signed(w[i]);
            e[2 * i + 1] = high16_signed(w[i]);
        }
        e[8] = low16_signed(w[4]);
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++) m[r][k] = e[3 * r + k];
    }

    void store(uint32_t *d, uint32_t *c) const {
        for (int i = 0; i < 3; i++) {
            d[2 * i] = half_word(VX[i]) | half_word(VY[i]) << 16;
            d[2 * i + 1] = to_word(VZ[i]);
        }
        d[6] = RGBC;
        d[7] = to_word(OTZ);
        for (int i = 0; i < 4; i++) d[8 + i] = to_word(IR[i]);
        for (int i = 0; i < 3; i++) d[12 + i] = SXY[i];
        d[15] = SXY[2];
        for (int i = 0; i < 4; i++) d[16 + i] = to_word(SZ[i]);
        for (int i = 0; i < 3; i++) d[20 + i] = RGB[i];
        d[23] = RES1;
        for (int i = 0; i < 4; i++) d[24 + i] = to_word(MAC[i]);
        // IR1 goes to bits 0-4, IR2 to 5-9 and IR3 to 10-14. Each part is at most 31, so the sum
        // cannot carry between fields.
        uint32_t irgb = uint32_t(irgb_part(IR[1]) + irgb_part(IR[2]) * 32 + irgb_part(IR[3]) * 1024);
        d[28] = irgb;
        d[29] = irgb;
        d[30] = LZCS;
        d[31] = leading_count(LZCS);

        for (int i = 0; i < 31; i++) {
            // These are the registers with a single 16-bit value. H (26) is included although the
            // arithmetic uses it unsigned: 0xFFFF reads back as 0xFFFFFFFF but divides as 65535.
            bool sign_extended = i == 4 || i == 12 || i == 20 || i == 26 || i == 27 || i == 29 || i == 30;
            c[i] = sign_extended ? to_word(low16_signed(ctrl_in[i])) : ctrl_in[i];
        }
        uint32_t f = FLAG;
        // The mask covers bits 30-23 and 18-13. Bits 22 (IR3), 21-19 (colour) and 12 (IR0) do not
        // raise bit 31 by themselves.
        if (f & 0x7F87E000u) f |= 0x80000000u;
        c[31] = f;
    }

    // One term added to MACn's running sum.
    int64_t accumulate(int n, int64_t sum, int64_t term) {
        // The range is tested after each term, so an overflow is flagged even if a later term
        // brings the sum back. For n = 1 the flags are bit 30 (too large) and bit 27 (too small),
        // and the sum goes on from its wrapped value.
        int64_t r = sum + term;
        if (r > TWO43 - 1) FLAG |= 1u << (31 - n);
        if (r < -TWO43) FLAG |= 1u << (28 - n);
        return wrap44(r);
    }

    // IR1, IR2 and IR3 flag bits 24, 23 and 22. With with_lm set, the lower limit rises from
    // -0x8000 to 0.
    int64_t saturate_ir(int n, int64_t value, bool with_lm) {
        int64_t lo = with_lm ? 0 : -0x8000;
        if (value < lo) {
            FLAG |= 1u << (25 - n);
            return lo;
        }
        if (value > 0x7FFF) {
            FLAG |= 1u << (25 - n);
            return 0x7FFF;
        }
        return value;
    }

    // MACn from a final sum, IRn from MACn.
    void set_mac_and_ir(int n, int64_t sum, bool with_lm) {
        // IRn is clamped from the wrapped MACn, not from the full sum. A shifted sum of 2^32 + 5
        // gives 5 in both and no IR flag. Nothing here raises a MAC flag; that is left to
        // accumulate.
        MAC[n] = wrap32(shr(sum, sh));
        IR[n] = saturate_ir(n, MAC[n], with_lm);
    }

    // Only flags. The caller passes the unwrapped value and wraps it for MAC0 itself.
    void check_mac0(int64_t v) {
        if (v > 0x7FFFFFFFLL) FLAG |= 1u << 16;
        if (v < -0x80000000LL) FLAG |= 1u << 15;
    }

    // Drops four fraction bits: 0xFFF gives 255, 0x1000 gives 256 and is clamped with a flag, and
    // -1 stays negative after the floor shift and becomes 0 with a flag.
    int64_t colour_part(int64_t mac, int bit) {
        int64_t c = shr(mac, 4);
        if (c < 0) {
            FLAG |= 1u << bit;
            return 0;
        }
        if (c > 255) {
            FLAG |= 1u << bit;
            return 255;
        }
        return c;
    }

    void push_colour() {
        int64_t r = colour_part(MAC[1], 21);
        int64_t g = colour_part(MAC[2], 20);
        int64_t b = colour_part(MAC[3], 19);
        RGB[0] = RGB[1];
        RGB[1] = RGB[2];
        // The colour comes from MAC1..MAC3, but the top byte is copied from RGBC.
        RGB[2] = (RGBC & 0xFF000000u) | uint32_t(b) << 16 | uint32_t(g) << 8 | uint32_t(r);
    }

    int64_t R() const { return RGBC & 0xFF; }
    int64_t G() const { return (RGBC >> 8) & 0xFF; }
    int64_t B() const { return (RGBC >> 16) & 0xFF; }

    // MACn = t * 0x1000 + sum over k of M[n][k] * v[k], accumulated.
    void matrix_times_vector(const int64_t m[3][3], const int64_t v[3], const int64_t t[3]) {
        for (int n = 1; n <= 3; n++) {
            // The factor 0x1000 gives the translation the same 12 fraction bits as the matrix
            // products. A 32-bit value times 0x1000 still fits 44 signed bits, so this first term
            // raises no flag.
            int64_t sum = accumulate(n, 0, t[n - 1] * 0x1000);
            for (int k = 0; k < 3; k++) sum = accumulate(n, sum, m[n - 1][k] * v[k]);
            set_mac_and_ir(n, sum, lm);
        }
    }

    void light_transform(int i) {
        int64_t v[3] = {VX[i], VY[i], VZ[i]};
        int64_t zero[3] = {0, 0, 0};
        matrix_times_vector(LL, v, zero);
    }

    void light_colour() {
        // IR must be copied first: set_mac_and_ir replaces IR1 while rows 2 and 3 still need the
        // old value.
        int64_t v[3] = {IR[1], IR[2], IR[3]};
        matrix_times_vector(LC, v, BK);
    }

    void colour_multiply() {
        int64_t c[3] = {R(), G(), B()};
        // With sf set, IR = 0x1000 acts as 1.0: colour 0x80 gives 0x80 * 0x1000 * 16 >> 12 =
        // 0x800, which push_colour turns back into 0x80.
        for (int n = 1; n <= 3; n++) set_mac_and_ir(n, c[n - 1] * IR[n] * 16, lm);
    }

    // Blends in toward the far colour by IR0. With sf set, in = 0x100000, FC = 0x300 and IR0 =
    // 0x800, the first loop leaves IR = 0x200 and the second gives MAC = (0x100000 + 0x100000) >>
    // 12 = 0x200, halfway. Callers must build in beforehand, because the first loop overwrites IR.
    void depth_cue(const int64_t in[3]) {
        for (int n = 1; n <= 3; n++) {
            int64_t sum = accumulate(n, 0, FC[n - 1] * 0x1000);
            sum = accumulate(n, sum, -in[n - 1]);
            // lm is not applied to the difference, so a far colour darker than the input can still
            // pull the result down.
            set_mac_and_ir(n, sum, false);
        }
        for (int n = 1; n <= 3; n++) {
            int64_t sum = wrap44(in[n - 1] + IR[0] * IR[n]);
            set_mac_and_ir(n, sum, lm);
        }
    }

    void depth_cue_of_colour_times_ir() {
        int64_t in[3] = {R() * IR[1] * 16, G() * IR[2] * 16, B() * IR[3] * 16};
        depth_cue(in);
    }

    void depth_cue_of_word(uint32_t w) {
        // A byte times 65536 is the colour with 4 + 12 fraction bits: 0x80 becomes 0x800000, then
        // MAC 0x800 with sf set, then 0x80 again on the push.
        int64_t in[3] = {int64_t(w & 0xFF) * 65536, int64_t((w >> 8) & 0xFF) * 65536,
                         int64_t((w >> 16) & 0xFF) * 65536};
        depth_cue(in);
    }

    void perspective(int i, bool last) {
        int64_t v[3] = {VX[i], VY[i], VZ[i]};
        int64_t sums[3];
        for (int n = 1; n <= 3; n++) {
            int64_t sum = accumulate(n, 0, TR[n - 1] * 0x1000);
            for (int k = 0; k < 3; k++) sum = accumulate(n, sum, RT[n - 1][k] * v[k]);
            // The full sums are kept because the depth needs sums[2] shifted by 12 whatever sf
            // says.
            sums[n - 1] = sum;
        }
        set_mac_and_ir(1, sums[0], lm);
        set_mac_and_ir(2, sums[1], lm);

        MAC[3] = wrap32(shr(sums[2], sh));
        int64_t lo = lm ? 0 : -0x8000;
        // Clamped by hand, not through saturate_ir, since bit 22 depends on zvalue. With sf and lm
        // set and a depth of -1, IR3 becomes 0 and bit 22 stays clear.
        IR[3] = MAC[3] < lo ? lo : MAC[3] > 0x7FFF ? 0x7FFF : MAC[3];
        int64_t zvalue = shr(sums[2], 12);
        if (zvalue < -0x8000 || zvalue > 0x7FFF) FLAG |= 1u << 22;

        // The depth queue must move before the division, which uses the new SZ3.
        SZ[0] = SZ[1];
        SZ[1] = SZ[2];
        SZ[2] = SZ[3];
        if (zvalue < 0) {
            SZ[3] = 0;
            FLAG |= 1u << 18;
        } else if (zvalue > 0xFFFF) {
            SZ[3] = 0xFFFF;
            FLAG |= 1u << 18;
        } else {
            SZ[3] = zvalue;
        }

        bool overflow = false;
        int64_t q = divide(H, SZ[3], &overflow);
        if (overflow) FLAG |= 1u << 17;

        // A widescreen squash narrows X before the offset, truncating
        // toward zero.
        int64_t x = IR[1] * q * g_x_scale_num / g_x_scale_den + OFX;
        // Range check and clamp use the unwrapped X. A position just above 2^31 - 1 thus clamps to
        // 0x3FF; wrapped to 32 bits it would turn negative and clamp to -0x400.
        check_mac0(x);
        int64_t sx = shr(x, 16);
        if (sx < -0x400) {
            sx = -0x400;
            FLAG |= 1u << 14;
        } else if (sx > 0x3FF) {
            sx = 0x3FF;
            FLAG |= 1u << 14;
        }
        int64_t y = IR[2] * q + OFY;
        check_mac0(y);
        int64_t sy = shr(y, 16);
        if (sy < -0x400) {
            sy = -0x400;
            FLAG |= 1u << 13;
        } else if (sy > 0x3FF) {
            sy = 0x3FF;
            FLAG |= 1u << 13;
        }
        SXY[0] = SXY[1];
        SXY[1] = SXY[2];
        SXY[2] = half_word(sx) | half_word(sy) << 16;
        for (int i = 0; i < 2; i++) {
            g_screen_x[i] = g_screen_x[i + 1];
            g_screen_y[i] = g_screen_y[i + 1];
        }
        g_screen_x[2] = x;
        g_screen_y[2] = y;

        // For RTPT only the third vertex gets here, so MAC0, IR0 and their flags reflect its
        // quotient alone.
        if (last) {
            int64_t m0 = DQB + DQA * q;
            check_mac0(m0);
            MAC[0] = wrap32(m0);
            int64_t ir0 = shr(m0, 12);
            if (ir0 < 0) {
                ir0 = 0;
                FLAG |= 1u << 12;
            } else if (ir0 > 0x1000) {
                ir0 = 0x1000;
                FLAG |= 1u << 12;
            }
            IR[0] = ir0;
        }
    }

    void mvmva(uint32_t command) {
        int mx = (command >> 17) & 3, vsel = (command >> 15) & 3, cv = (command >> 13) & 3;
        int64_t m[3][3];
        if (mx == 0 || mx == 1 || mx == 2) {
            const int64_t (*src)[3] = mx == 0 ? RT : mx == 1 ? LL : LC;
            for (int r = 0; r < 3; r++)
                for (int k = 0; k < 3; k++) m[r][k] = src[r][k];
        } else {
            // Selector 3 builds a matrix from other registers: row 1 from red and IR0, row 2 from
            // RT13 three times, row 3 from RT22 three times.
            m[0][0] = -R() * 16;
            m[0][1] = R() * 16;
            m[0][2] = IR[0];
            for (int k = 0; k < 3; k++) m[1][k] = RT[0][2];
            for (int k = 0; k < 3; k++) m[2][k] = RT[1][1];
        }
        int64_t v[3];
        if (vsel == 3) {
            v[0] = IR[1];
            v[1] = IR[2];
            v[2] = IR[3];
        } else {
            v[0] = VX[vsel];
            v[1] = VY[vsel];
            v[2] = VZ[vsel];
        }
        // Selector 3 matches none of the tests below and leaves the translation at zero.
        int64_t t[3] = {0, 0, 0};
        for (int n = 0; n < 3; n++) {
            if (cv == 0) t[n] = TR[n];
            if (cv == 1) t[n] = BK[n];
            if (cv == 2) t[n] = FC[n];
        }
        if (cv != 2) {
            matrix_times_vector(m, v, t);
            return;
        }
        for (int n = 1; n <= 3; n++) {
            // With the far colour, translation and first column only raise flags. The IR test on
            // this partial sum ignores lm, and the sum is then restarted from zero for columns 2
            // and 3.
            int64_t partial = accumulate(n, 0, t[n - 1] * 0x1000);
            partial = accumulate(n, partial, m[n - 1][0] * v[0]);
            int64_t p = wrap32(shr(partial, sh));
            if (p < -0x8000 || p > 0x7FFF) FLAG |= 1u << (25 - n);
            int64_t sum = accumulate(n, 0, m[n - 1][1] * v[1]);
            sum = accumulate(n, sum, m[n - 1][2] * v[2]);
            set_mac_and_ir(n, sum, lm);
        }
    }

    // A factor of 0x555 averages three depths, rounding down: three times 0x100 gives 0x555 *
    // 0x300 >> 12 = 0xFF.
    void average_z(int64_t zsf, int64_t sum_of_z) {
        int64_t m0 = zsf * sum_of_z;
        check_mac0(m0);
        MAC[0] = wrap32(m0);
        int64_t z = shr(m0, 12);
        if (z < 0) {
            z = 0;
            FLAG |= 1u << 18;
        } else if (z > 0xFFFF) {
            z = 0xFFFF;
            FLAG |= 1u << 18;
        }
        OTZ = z;
    }

    bool run(uint32_t command) {
        sh = (command & (1u << 19)) ? 12 : 0;
        lm = (command & (1u << 10)) != 0;
        switch (command & 0x3F) {
        case 0x01:  // RTPS
            perspective(0, true);
            return true;
        case 0x30:  // RTPT
            perspective(0, false);
            perspective(1, false);
            perspective(2, true);
            return true;
        case 0x06: {  // NCLIP
            int64_t x0 = low16_signed(SXY[0]), y0 = high16_signed(SXY[0]);
            int64_t x1 = low16_signed(SXY[1]), y1 = high16_signed(SXY[1]);
            int64_t x2 = low16_signed(SXY[2]), y2 = high16_signed(SXY[2]);
            // Twice the signed area of the triangle, so swapping two vertices flips the sign.
            // Extreme 16-bit coordinates can exceed 32 bits, hence the check.
            int64_t m0 = x0 * (y1 - y2) + x1 * (y2 - y0) + x2 * (y0 - y1);
            check_mac0(m0);
            MAC[0] = wrap32(m0);
            return true;
        }
        case 0x0C: {  // OP
            int64_t d1 = RT[0][0], d2 = RT[1][1], d3 = RT[2][2];
            // All three components are computed before any is stored, because b and c still read
            // the old IR1 and IR2.
            int64_t a = IR[3] * d2 - IR[2] * d3;
            int64_t b = IR[1] * d3 - IR[3] * d1;
            int64_t c = IR[2] * d1 - IR[1] * d2;
            set_mac_and_ir(1, a, lm);
            set_mac_and_ir(2, b, lm);
            set_mac_and_ir(3, c, lm);
            return true;
        }
        case 0x10:  // DPCS
            depth_cue_of_word(RGBC);
            push_colour();
            return true;
        case 0x11: {  // INTPL
            int64_t in[3] = {IR[1] * 4096, IR[2] * 4096, IR[3] * 4096};
            depth_cue(in);
            push_colour();
            return true;
        }
        case 0x12:
            mvmva(command);
            return true;
        case 0x13:  // NCDS
            ncds(0);
            return true;
        case 0x16:  // NCDT
            ncds(0);
            ncds(1);
            ncds(2);
            return true;
        case 0x14:  // CDP
            light_colour();
            depth_cue_of_colour_times_ir();
            push_colour();
            return true;
        case 0x1B:  // NCCS
            nccs(0);
            return true;
        case 0x3F:  // NCCT
            nccs(0);
            nccs(1);
            nccs(2);
            return true;
        case 0x1C:  // CC
            light_colour();
            colour_multiply();
            push_colour();
            return true;
        case 0x1E:  // NCS
            ncs(0);
            return true;
        case 0x20:  // NCT
            ncs(0);
            ncs(1);
            ncs(2);
            return true;
        case 0x28:  // SQR
            for (int n = 1; n <= 3; n++) set_mac_and_ir(n, IR[n] * IR[n], lm);
            return true;
        case 0x29:  // DPCL
            depth_cue_of_colour_times_ir();
            push_colour();
            return true;
        case 0x2A:  // DPCT
            for (int pass = 0; pass < 3; pass++) {
                // Each push shifts the queue, so RGB[0] is the next old colour on every pass.
                // After three passes all three entries are replaced.
                depth_cue_of_word(RGB[0]);
                push_colour();
            }
            return true;
        case 0x2D:  // AVSZ3
            average_z(ZSF3, SZ[1] + SZ[2] + SZ[3]);
            return true;
        case 0x2E:  // AVSZ4
            average_z(ZSF4, SZ[0] + SZ[1] + SZ[2] + SZ[3]);
            return true;
        case 0x3D:  // GPF
            for (int n = 1; n <= 3; n++) set_mac_and_ir(n, IR[0] * IR[n], lm);
            push_colour();
            return true;
        case 0x3E:  // GPL
            for (int n = 1; n <= 3; n++) {
                // Adds to the old MACn and wraps at 32 bits without accumulate, so an overflow
                // raises no MAC flag, though IRn may still saturate.
                MAC[n] = wrap32(MAC[n] + wrap32(shr(IR[0] * IR[n], sh)));
                IR[n] = saturate_ir(n, MAC[n], lm);
            }
            push_colour();
            return true;
        default:
            return false;
        }
    }

    // Each step takes its input from the IR values the step before left, so the order is fixed.
    void ncds(int i) {
        light_transform(i);
        light_colour();
        depth_cue_of_colour_times_ir();
        push_colour();
    }

    void nccs(int i) {
        light_transform(i);
        light_colour();
        colour_multiply();
        push_colour();
    }

    void ncs(int i) {
        light_transform(i);
        light_colour();
        push_colour();
    }
};

} // namespace

// Reciprocal estimate for index 0..256: index 0 gives 512 - 257 = 255, and index 256 gives -1,
// which is clamped to 0.
int64_t division_seed(int64_t i) {
    int64_t v = (0x40000 / (i + 0x100) + 1) / 2 - 0x101;
    return v < 0 ? 0 : v;
}

int64_t divide(int64_t h, int64_t sz3, bool *overflow) {
    *overflow = false;
    // Quotients of 2.0 or more do not fit. A zero depth also ends here, so the normalising loop
    // below does not see it.
    if (!(h < 2 * sz3)) {
        *overflow = true;
        return 0x1FFFF;
    }
    int64_t z = 0;
    while (z < 15 && (sz3 << z) < 0x8000) z++;
    // Both operands are scaled alike, which keeps the ratio and puts d in 0x8000..0xFFFF, the
    // range the seed index expects.
    int64_t nn = h << z;
    int64_t d = sz3 << z;
    int64_t u = division_seed((d - 0x7FC0) / 128) + 0x101;
    // Two steps refine the reciprocal. For h = 0x100 and sz3 = 0x200, z = 6, nn = 0x4000, d =
    // 0x8000 and u = 0x200; d becomes 0x10000, then 0x20000, and n = 0x8000, one half in 1.16.
    d = (0x2000080 - d * u) / 256;
    d = (0x80 + d * u) / 256;
    int64_t n = (nn * d + 0x8000) / 65536;
    // Rounding can pass the limit; this clamp leaves overflow false.
    return n > 0x1FFFF ? 0x1FFFF : n;
}

void set_screen_x_scale(int64_t num, int64_t den) {
    g_x_scale_num = num;
    g_x_scale_den = den;
}

// Index 2 is the newest vertex. After a single RTPS, entries 0 and 1 still come from earlier
// projections.
void last_screen_positions(int64_t x[3], int64_t y[3]) {
    for (int i = 0; i < 3; i++) {
        x[i] = g_screen_x[i];
        y[i] = g_screen_y[i];
    }
}

bool execute(uint32_t data[32], uint32_t ctrl[32], uint32_t command) {
    Model m;
    m.load(data, ctrl);
    // An unknown opcode returns before store, so both arrays keep their contents.
    if (!m.run(command)) return false;
    m.store(data, ctrl);
    return true;
}

} // namespace gte_ref
