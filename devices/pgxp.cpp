// Precise geometry values: the shadow tables, the hooks that move shadows
// with the guest's data, and the GTE's and GPU's questions.
//
// Every hook runs after the instruction's own effect and trusts nothing it
// did not see: a shadow is reused only after it is validated against the
// word actually moved (a half whose integer part changed loses its
// precision), and a shadow from another generation is never reused.
#include "devices/pgxp.h"

#include <cstdlib>
#include <cstring>

#include "core/psx_runtime.h"
#include "devices/gte_ws.h"

namespace {

constexpr uint32_t kHi = 32, kLo = 33;
constexpr uint32_t kRamWords = (8u << 20) / 4;  // 8 MiB, whatever the active RAM size
constexpr uint32_t kScratchWords = 256;
constexpr uint32_t kNoAddress = 0xFFFFFFFFu;
constexpr uint16_t kXY = PGXP_X_VALID | PGXP_Y_VALID;

PGXPValue s_gpr[34];  // r0-r31, HI, LO
PGXPValue s_gte[32];
PGXPValue s_scratch[kScratchWords];
PGXPValue *s_ram = nullptr;

int s_enabled = 0;
int s_cpu_mode = 0;
float s_tolerance = 0.5f;
int s_suppress = 0;
int s_deferred_invalidate = 0;
uint32_t s_gen = 1;
PgxpStats s_stats;

// ---- shadows ---------------------------------------------------------------------------

inline bool current(const PGXPValue &s) { return s.gen == s_gen; }

// A shadow is written field by field, after whatever it is made from has
// been read (it may be the same shadow): one built elsewhere and copied in
// would cost a stalled store on every reported instruction.
inline void set(PGXPValue &t, int32_t x, int32_t y, uint16_t flags, uint32_t word) {
    t.x = x;
    t.y = y;
    t.z = 0;
    t.flags = flags;
    t.value = word;
    t.gen = s_gen;
}
// An integer-only shadow records the word without precision.
inline void set_integer(PGXPValue &t, uint32_t word) { set(t, 0, 0, 0, word); }

inline int32_t exact(uint32_t half) { return int32_t(half << 16); }

// A half whose integer part no longer matches loses its precision (and the
// depth with it); the shadow then belongs to word.
inline void validate(PGXPValue &s, uint32_t word) {
    const uint32_t diff = s.value ^ word;
    if ((s.flags & PGXP_X_VALID) && (diff & 0xFFFFu)) s.flags &= uint16_t(~(PGXP_X_VALID | PGXP_Z_VALID));
    if ((s.flags & PGXP_Y_VALID) && (diff >> 16)) s.flags &= uint16_t(~(PGXP_Y_VALID | PGXP_Z_VALID));
    s.value = word;
}

// dst := src validated against word when src is current, else an
// integer-only shadow of word. src may be dst.
inline void copy_or_integer(PGXPValue &dst, PGXPValue &src, uint32_t word) {
    if (current(src)) {
        validate(src, word);
        dst = src;
    } else {
        set_integer(dst, word);
    }
}

// A move from CPU register src: its shadow validated, or an integer
// (always from r0).
inline void move_from(PGXPValue &dst, uint32_t src, uint32_t word) {
    if (src != 0)
        copy_or_integer(dst, s_gpr[src], word);
    else
        set_integer(dst, word);
}

// The shadow of a guest address, or null. Any of bits 23-28 set is no RAM
// (the expansion area, the scratchpad, I/O, the BIOS ROM): of those only
// the scratchpad's 1 KiB has shadows. RAM repeats through its mask.
inline PGXPValue *memory_shadow(uint32_t address) {
    if (address & 0x1F800000u)
        return (address & 0x1FFFFC00u) == 0x1F800000u ? &s_scratch[(address >> 2) & 0xFFu] : nullptr;
    if (!s_ram) return nullptr;
    return &s_ram[((address & 0x1FFFFFFFu) & g_psx_ram_mask) >> 2];
}

inline PGXPValue *current_memory_shadow(uint32_t address) {
    PGXPValue *m = memory_shadow(address);
    return m && current(*m) ? m : nullptr;
}

void clear_tables() {
    std::memset(s_gpr, 0, sizeof s_gpr);
    std::memset(s_gte, 0, sizeof s_gte);
    std::memset(s_scratch, 0, sizeof s_scratch);
    if (s_ram) std::memset(s_ram, 0, sizeof(PGXPValue) * kRamWords);
}

// ---- arithmetic operands ----------------------------------------------------------------

// An operand register with its actual value, read before the target is
// written (the target may be the same register).
struct Operand {
    PGXPValue s;
    uint32_t v;
    bool through_x, through_y;  // current, that half valid and still equal
};

inline Operand operand(uint32_t reg, uint32_t v) {
    Operand o{s_gpr[reg], v, false, false};
    if (reg != 0 && current(o.s)) {
        const uint32_t diff = o.s.value ^ v;
        o.through_x = (o.s.flags & PGXP_X_VALID) && !(diff & 0xFFFFu);
        o.through_y = (o.s.flags & PGXP_Y_VALID) && !(diff >> 16);
    }
    return o;
}

inline bool usable(const Operand &o) { return o.through_x || o.through_y; }
inline int32_t X(const Operand &o) { return o.through_x ? o.s.x : exact(o.v); }
inline int32_t Y(const Operand &o) { return o.through_y ? o.s.y : int32_t(o.v & 0xFFFF0000u); }

// The rules that look at operands' shadows stay out of line: most reports
// are outside CPU mode and only write an integer.
#define PGXP_COLD __attribute__((noinline))

// ORI: by 0 a move of the precise halves (in either mode); in CPU mode an
// immediate into a register whose low half is 0 (how a 32-bit constant or
// a packed coordinate pair is built).
PGXP_COLD void alu_ori(PGXPValue &t, uint32_t rs, uint32_t a, uint32_t imm, uint32_t result) {
    const Operand src = operand(rs, a);
    if (imm == 0) {
        set(t, src.through_x ? src.s.x : 0, src.through_y ? src.s.y : 0,
            uint16_t((src.through_x ? PGXP_X_VALID : 0) | (src.through_y ? PGXP_Y_VALID : 0)), result);
    } else if (s_cpu_mode && (a & 0xFFFFu) == 0) {
        if (src.through_y)
            set(t, exact(imm), src.s.y, kXY, result);
        else
            set(t, exact(imm), 0, PGXP_X_VALID, result);
    } else {
        set_integer(t, result);
    }
}

// ADDI, ADDIU by a non-zero immediate, in CPU mode. A result other than
// rs + imm is one the interpreter adjusted (a widescreen bias): its
// precision is unknown.
PGXP_COLD void alu_addi(PGXPValue &t, uint32_t rs, uint32_t a, uint32_t imm, uint32_t result) {
    const uint32_t simm = uint32_t(int32_t(int16_t(imm)));
    const int32_t low = int32_t(a & 0xFFFFu) + int32_t(int16_t(imm));
    if (low < 0 || low > 0xFFFF || uint32_t(low) != (result & 0xFFFFu) || result != a + simm) {
        set_integer(t, result);
        return;
    }
    const Operand src = operand(rs, a);
    if (usable(src))
        set(t, int32_t(uint32_t(X(src)) + (imm << 16)), Y(src), kXY, result);
    else
        set_integer(t, result);
}

// SLL, SRL, SRA and their variable forms by exactly 16 move a coordinate
// between the halves (CPU mode).
PGXP_COLD void alu_shift(PGXPValue &t, uint32_t funct, uint32_t amount, uint32_t rt, uint32_t a, uint32_t result) {
    if (rt == 0 || amount != 16 || !current(s_gpr[rt])) {
        set_integer(t, result);
        return;
    }
    validate(s_gpr[rt], a);
    const PGXPValue &src = s_gpr[rt];
    if ((funct & 3u) == 0) {  // left: the low half moves up, zeros come in below
        const bool moved = src.flags & PGXP_X_VALID;
        set(t, 0, moved ? src.x : 0, uint16_t(PGXP_X_VALID | (moved ? PGXP_Y_VALID : 0)), result);
    } else {  // right: the high half moves down, the new high half is its extension
        const bool moved = src.flags & PGXP_Y_VALID;
        set(t, moved ? src.y : 0, int32_t(result & 0xFFFF0000u), uint16_t(PGXP_Y_VALID | (moved ? PGXP_X_VALID : 0)),
            result);
    }
}

// OR of two registers with no common bit: each half comes from the
// operand that holds it, provided that half of the result is still the
// one its shadow belongs to (the other operand may set bits there too).
PGXP_COLD void alu_or(PGXPValue &t, uint32_t rs, uint32_t rt, uint32_t a, uint32_t b, uint32_t result) {
    if (a & b) {
        set_integer(t, result);
        return;
    }
    const Operand lo = operand((a & 0xFFFFu) ? rs : rt, result);
    const Operand hi = operand((a >> 16) ? rs : rt, result);
    // A half of the result that is 0 with no precise source is exact 0.
    const bool x_valid = lo.through_x || (result & 0xFFFFu) == 0;
    const bool y_valid = hi.through_y || (result >> 16) == 0;
    set(t, lo.through_x ? lo.s.x : 0, hi.through_y ? hi.s.y : 0,
        uint16_t((x_valid ? PGXP_X_VALID : 0) | (y_valid ? PGXP_Y_VALID : 0)), result);
}

// ADD, ADDU (sub = false) and SUB, SUBU in CPU mode: only when the low
// halves neither carry nor borrow, so each half adds on its own.
PGXP_COLD void alu_add_sub(PGXPValue &t, bool sub, uint32_t rs, uint32_t rt, uint32_t a, uint32_t b, uint32_t result) {
    const int32_t low = sub ? int32_t(a & 0xFFFFu) - int32_t(b & 0xFFFFu) : int32_t(a & 0xFFFFu) + int32_t(b & 0xFFFFu);
    if (low < 0 || low > 0xFFFF || uint32_t(low) != (result & 0xFFFFu) || result != (sub ? a - b : a + b)) {
        set_integer(t, result);
        return;
    }
    const Operand s = operand(rs, a), r = operand(rt, b);
    if (!usable(s) && !usable(r))
        set_integer(t, result);
    else if (sub)
        set(t, int32_t(uint32_t(X(s)) - uint32_t(X(r))), int32_t(uint32_t(Y(s)) - uint32_t(Y(r))), kXY, result);
    else
        set(t, int32_t(uint32_t(X(s)) + uint32_t(X(r))), int32_t(uint32_t(Y(s)) + uint32_t(Y(r))), kXY, result);
}

void alu_register(uint32_t insn, uint32_t result, uint32_t a, uint32_t b) {
    const uint32_t rs = (insn >> 21) & 31u, rt = (insn >> 16) & 31u, rd = (insn >> 11) & 31u;
    const uint32_t funct = insn & 63u;
    if (funct == 0x11u || funct == 0x13u) {  // MTHI, MTLO
        PGXPValue &t = s_gpr[funct == 0x11u ? kHi : kLo];
        if (s_cpu_mode)
            move_from(t, rs, a);
        else
            set_integer(t, a);
        return;
    }
    if (rd == 0) return;
    PGXPValue &t = s_gpr[rd];
    switch (funct) {
    case 0x10:  // MFHI
    case 0x12:  // MFLO
        if (s_cpu_mode)
            copy_or_integer(t, s_gpr[funct == 0x10u ? kHi : kLo], a);
        else
            set_integer(t, a);
        return;
    case 0x00:
    case 0x02:
    case 0x03:
        if (!s_cpu_mode) break;
        alu_shift(t, funct, (insn >> 6) & 31u, rt, a, result);
        return;
    case 0x04:
    case 0x06:
    case 0x07:
        if (!s_cpu_mode) break;
        alu_shift(t, funct, b & 31u, rt, a, result);
        return;
    case 0x20:
    case 0x21:
    case 0x25:
        // A move through r0 keeps the source's precision in either mode.
        if (rt == 0 || rs == 0) {
            move_from(t, rt == 0 ? rs : rt, result);
            return;
        }
        if (!s_cpu_mode) break;
        if (funct == 0x25u)
            alu_or(t, rs, rt, a, b, result);
        else
            alu_add_sub(t, false, rs, rt, a, b, result);
        return;
    case 0x22:
    case 0x23:
        if (!s_cpu_mode) break;
        alu_add_sub(t, true, rs, rt, a, b, result);
        return;
    default: break;
    }
    set_integer(t, result);
}

}  // namespace

extern "C" {

int g_pgxp_active = 0;

// ---- control ------------------------------------------------------------------------------

void pgxp_set_enabled(int on) {
    on = on ? 1 : 0;
    if (on && !s_ram) {
        s_ram = static_cast<PGXPValue *>(std::calloc(kRamWords, sizeof(PGXPValue)));
        if (!s_ram) on = 0;
    }
    if (on == s_enabled) return;
    s_enabled = on;
    if (s_suppress) {
        s_deferred_invalidate = 1;
        g_pgxp_active = 0;
        return;
    }
    pgxp_invalidate_all();
    g_pgxp_active = on;
}

int pgxp_enabled(void) { return s_enabled; }

int pgxp_set_cpu_mode(int on) {
    s_cpu_mode = on ? 1 : 0;
    return s_cpu_mode;
}

int pgxp_cpu_mode(void) { return s_cpu_mode; }
void pgxp_set_tolerance(float tolerance) { s_tolerance = tolerance; }
float pgxp_tolerance(void) { return s_tolerance; }

int pgxp_suppress_begin(void) {
    ++s_suppress;
    g_pgxp_active = 0;
    return g_pgxp_active;
}

void pgxp_suppress_end(void) {
    if (s_suppress == 0) return;
    if (--s_suppress) return;
    if (s_deferred_invalidate) {
        s_deferred_invalidate = 0;
        pgxp_invalidate_all();
    }
    g_pgxp_active = s_enabled;
}

void pgxp_invalidate_all(void) {
    if (s_suppress) {
        s_deferred_invalidate = 1;
        return;
    }
    if (++s_gen == 0) {
        clear_tables();
        s_gen = 1;
    }
}

void pgxp_get_stats(PgxpStats *out) {
    if (out) *out = s_stats;
}

// ---- the interpreter's and overlays' reports ------------------------------------------------

void psx_pgxp_load(CPUState *, uint32_t insn, uint32_t address, uint32_t value) {
    if (!g_pgxp_active) return;
    const uint32_t rt = (insn >> 16) & 31u;
    if (rt == 0) return;
    PGXPValue &t = s_gpr[rt];
    switch (insn >> 26) {
    case 0x23: {  // LW
        PGXPValue *m = memory_shadow(address);
        if (m)
            copy_or_integer(t, *m, value);
        else
            set_integer(t, value);
        return;
    }
    case 0x21:    // LH
    case 0x25: {  // LHU: the high half is exact (its sign or zero extension)
        set(t, 0, int32_t(value & 0xFFFF0000u), PGXP_Y_VALID, value);
        const PGXPValue *m = current_memory_shadow(address);
        if (!m) return;
        const bool high = address & 2u;
        const uint16_t half = uint16_t(high ? m->value >> 16 : m->value);
        if ((m->flags & (high ? PGXP_Y_VALID : PGXP_X_VALID)) && half == uint16_t(value)) {
            t.x = high ? m->y : m->x;
            t.flags = kXY;
        }
        return;
    }
    default: set_integer(t, value); return;
    }
}

void psx_pgxp_store(CPUState *, uint32_t insn, uint32_t address, uint32_t value) {
    if (!g_pgxp_active) return;
    PGXPValue *m = memory_shadow(address);
    if (!m) return;
    const uint32_t rt = (insn >> 16) & 31u;
    switch (insn >> 26) {
    case 0x2B: move_from(*m, rt, value); return;  // SW
    case 0x29: {  // SH
        const bool high = address & 2u;
        const uint32_t h = value & 0xFFFFu;
        const uint16_t valid = high ? PGXP_Y_VALID : PGXP_X_VALID;
        if (!current(*m)) {
            set_integer(*m, high ? h << 16 : h);
        } else {
            m->value = high ? (m->value & 0x0000FFFFu) | (h << 16) : (m->value & 0xFFFF0000u) | h;
            m->flags &= uint16_t(~(valid | PGXP_Z_VALID));
        }
        m->z = 0;
        const PGXPValue &r = s_gpr[rt];
        if (rt != 0 && current(r) && (r.flags & PGXP_X_VALID) && (r.value & 0xFFFFu) == h) {
            (high ? m->y : m->x) = r.x;
            m->flags |= valid;
        }
        return;
    }
    case 0x28: {  // SB
        if (!current(*m)) return;
        const uint32_t shift = (address & 3u) * 8u;
        m->value = (m->value & ~(0xFFu << shift)) | ((value & 0xFFu) << shift);
        m->flags &= uint16_t(~(((address & 2u) ? PGXP_Y_VALID : PGXP_X_VALID) | PGXP_Z_VALID));
        m->z = 0;
        return;
    }
    default: m->gen = 0; return;  // SWL, SWR: part of a word of unknown precision
    }
}

void psx_pgxp_cop2(CPUState *, uint32_t insn, uint32_t value, uint32_t address) {
    if (!g_pgxp_active) return;
    const uint32_t rt = (insn >> 16) & 31u, rd = (insn >> 11) & 31u;
    switch (insn >> 26) {
    case 0x32: {  // LWC2
        PGXPValue *m = memory_shadow(address);
        if (m)
            copy_or_integer(s_gte[rt], *m, value);
        else
            set_integer(s_gte[rt], value);
        return;
    }
    case 0x3A: {  // SWC2
        PGXPValue *m = memory_shadow(address);
        if (m) copy_or_integer(*m, s_gte[rt], value);
        return;
    }
    case 0x12:
        switch ((insn >> 21) & 31u) {
        case 0:  // MFC2
            if (rt != 0) copy_or_integer(s_gpr[rt], s_gte[rd], value);
            return;
        case 2:  // CFC2
            if (rt != 0) set_integer(s_gpr[rt], value);
            return;
        case 4: move_from(s_gte[rd], rt, value); return;  // MTC2
        default: return;
        }
    default: return;
    }
}

void psx_pgxp_muldiv(CPUState *, uint32_t, uint32_t hi, uint32_t lo) {
    if (!g_pgxp_active) return;
    set_integer(s_gpr[kHi], hi);
    set_integer(s_gpr[kLo], lo);
}

void psx_pgxp_alu(CPUState *, uint32_t insn, uint32_t result, uint32_t a, uint32_t b) {
    if (!g_pgxp_active) return;
    const uint32_t op = insn >> 26;
    if (op == 0) {
        alu_register(insn, result, a, b);
        return;
    }
    const uint32_t rs = (insn >> 21) & 31u, rt = (insn >> 16) & 31u, imm = insn & 0xFFFFu;
    if (rt == 0) return;
    PGXPValue &t = s_gpr[rt];
    switch (op) {
    case 0x0F: set(t, 0, int32_t(result & 0xFFFF0000u), kXY, result); return;  // LUI: both halves exact
    case 0x0D:
        if (imm != 0 && !s_cpu_mode) break;
        alu_ori(t, rs, a, imm, result);
        return;
    case 0x08:
    case 0x09:
        if (imm == 0) {  // a move
            move_from(t, rs, result);
            return;
        }
        if (!s_cpu_mode) break;
        alu_addi(t, rs, a, imm, result);
        return;
    default: break;
    }
    set_integer(t, result);
}

const PsxPgxpHooks pgxp_hooks_table = {psx_pgxp_load, psx_pgxp_store, psx_pgxp_alu, psx_pgxp_muldiv,
                                       psx_pgxp_cop2};

// ---- the GTE's side -------------------------------------------------------------------------

void pgxp_gte_push_sxy(int32_t x, int32_t y, uint32_t z, uint32_t sxy) {
    if (!g_pgxp_active) return;
    ++s_stats.sxy_pushes;
    s_gte[12] = s_gte[13];
    s_gte[13] = s_gte[14];
    s_gte[14] = PGXPValue{x, y, uint16_t(z), uint16_t(z ? kXY | PGXP_Z_VALID : kXY), sxy, s_gen};
    s_gte[15] = s_gte[14];
}

void pgxp_gte_reg_written(uint32_t reg, uint32_t value) {
    if (s_suppress || reg > 31) return;
    set_integer(s_gte[reg], value);
}

void pgxp_store_gte_reg(uint32_t address, uint32_t reg) {
    if (!g_pgxp_active || reg > 31) return;
    PGXPValue *m = memory_shadow(address);
    if (!m || !current(s_gte[reg])) return;
    *m = s_gte[reg];
    ++s_stats.gte_stores;
}

int pgxp_get_gte_sxy_checked(uint32_t index, uint32_t word, int check, int32_t *x, int32_t *y) {
    if (index > 3) return 0;
    const PGXPValue &s = s_gte[12 + index];
    if (!current(s) || (s.flags & kXY) != kXY || (check && s.value != word)) return 0;
    if (x) *x = s.x;
    if (y) *y = s.y;
    return 1;
}

int pgxp_get_gte_sxy(uint32_t index, int32_t *x, int32_t *y) { return pgxp_get_gte_sxy_checked(index, 0, 0, x, y); }

// ---- the GPU's side -------------------------------------------------------------------------

int pgxp_get_precise_vertex(uint32_t address, uint32_t word, int x, int y, int32_t *px, int32_t *py,
                            uint16_t *pz) {
    const int32_t ix = exact(uint32_t(x)), iy = exact(uint32_t(y));
    *px = ix;
    *py = iy;
    *pz = 0;
    ++s_stats.lookups;
    int source = 0;
    int32_t cx = 0, cy = 0;
    uint16_t depth = 0;
    if (s_enabled && address != kNoAddress) {
        const PGXPValue *m = current_memory_shadow(address);
        if (m && (m->flags & kXY)) {
            if (m->value == word && (m->flags & kXY) == kXY) {
                cx = m->x;
                cy = m->y;
                depth = (m->flags & PGXP_Z_VALID) ? m->z : 0;
                source = 2;
            } else {
                ++s_stats.shadow_unusable;
            }
        }
    }
    if (!source) {
        if (!gte_geometry_correction_lookup(word, &cx, &cy)) {
            ++s_stats.fallbacks;
            return 0;
        }
        source = 1;
    }
    if ((cx >> 16) != x || (cy >> 16) != y) {
        ++s_stats.position_mismatches;
        ++s_stats.fallbacks;
        return 0;
    }
    // Both fractions lie in [0, 1): the distance above the integer position.
    if (s_tolerance >= 0.0f &&
        (float(cx - ix) / 65536.0f > s_tolerance || float(cy - iy) / 65536.0f > s_tolerance)) {
        ++s_stats.tolerance_rejects;
        ++s_stats.fallbacks;
        return 0;
    }
    ++(source == 2 ? s_stats.shadow_hits : s_stats.cache_hits);
    if (depth) ++s_stats.depth_hits;
    *px = cx;
    *py = cy;
    *pz = depth;
    return source;
}

int pgxp_load_precise_word(uint32_t address, uint32_t word, int32_t *x, int32_t *y, uint16_t *z) {
    if (!s_enabled) return 0;
    const PGXPValue *m = current_memory_shadow(address);
    if (!m || m->value != word || (m->flags & kXY) != kXY) return 0;
    const uint16_t depth = (m->flags & PGXP_Z_VALID) ? m->z : 0;
    if (x) *x = m->x;
    if (y) *y = m->y;
    if (z) *z = depth;
    return depth != 0;
}

// ---- test and debug accessors -----------------------------------------------------------------

uint32_t pgxp_test_generation(void) { return s_gen; }
void pgxp_test_set_generation(uint32_t gen) { s_gen = gen; }
int pgxp_test_suppress_depth(void) { return s_suppress; }
int pgxp_test_active(void) { return g_pgxp_active; }

void pgxp_test_seed_gte_sxy(uint32_t index, uint32_t value, int32_t x, int32_t y, uint16_t z, int current) {
    if (index > 3) return;
    s_gte[12 + index] = PGXPValue{x, y, z, uint16_t(z ? kXY | PGXP_Z_VALID : kXY), value, current ? s_gen : 0};
}

void pgxp_test_get_gte_sxy(uint32_t index, uint32_t *value, int32_t *x, int32_t *y, uint16_t *z, int *valid) {
    const PGXPValue s = index <= 3 ? s_gte[12 + index] : PGXPValue{};
    if (value) *value = s.value;
    if (x) *x = s.x;
    if (y) *y = s.y;
    if (z) *z = s.z;
    if (valid) *valid = index <= 3 && current(s) && (s.flags & kXY);
}

int pgxp_test_gpr_shadow(uint32_t reg, PGXPValue *out) {
    if (reg > kLo || !out) return 0;
    *out = s_gpr[reg];
    return 1;
}

int pgxp_test_gte_shadow(uint32_t reg, PGXPValue *out) {
    if (reg > 31 || !out) return 0;
    *out = s_gte[reg];
    return 1;
}

int pgxp_test_memory_shadow(uint32_t address, PGXPValue *out) {
    const PGXPValue *m = memory_shadow(address);
    if (!m || !out) return 0;
    *out = *m;
    return 1;
}

}  // extern "C"
