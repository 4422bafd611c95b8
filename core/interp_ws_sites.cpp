// The interpreter's widescreen site analysis: whether interpreted code is a
// screen-bounds cull (for the automatic cull hooks) and where it computes
// the bounds of the background window it preloads around the camera (for
// the backdrop preload). Each analysis reads a window of RAM words around
// the instruction; its answer is cached per instruction address while the
// code generation and the word there are unchanged, so a later execution
// costs one compare.
//
// The backdrop analysis tracks registers backwards through the window: the
// instruction that last wrote a register, through branch targets and past
// calls that keep it (s0-s7), without executing anything.
#include "core/interp_ws_sites.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/dirty_ram_interp.h"
#include "core/memory.h"
#include "core/psx_ram_geometry.h"
#include "core/psx_runtime.h"
#include "gpu/gpu_ws.h"
#include "gpu/gpu_ws_sites.h"

namespace {

// ---- decoding ------------------------------------------------------------------------------

constexpr uint32_t op_of(uint32_t w) { return w >> 26; }
constexpr uint32_t rs_of(uint32_t w) { return (w >> 21) & 31u; }
constexpr uint32_t rt_of(uint32_t w) { return (w >> 16) & 31u; }
constexpr uint32_t rd_of(uint32_t w) { return (w >> 11) & 31u; }
constexpr uint32_t sa_of(uint32_t w) { return (w >> 6) & 31u; }
constexpr uint32_t funct_of(uint32_t w) { return w & 63u; }
constexpr uint32_t imm_of(uint32_t w) { return w & 0xFFFFu; }
constexpr int32_t simm_of(uint32_t w) { return int16_t(w & 0xFFFFu); }

constexpr uint32_t kOpSpecial = 0x00, kOpJ = 0x02, kOpJal = 0x03, kOpAddi = 0x08, kOpAddiu = 0x09,
                   kOpOri = 0x0D, kOpLui = 0x0F, kOpLh = 0x21, kOpLhu = 0x25;
constexpr uint32_t kFnSra = 0x03, kFnJr = 0x08, kFnJalr = 0x09, kFnMfhi = 0x10, kFnMult = 0x18, kFnAddu = 0x21,
                   kFnSubu = 0x23, kFnOr = 0x25;

bool special(uint32_t w, uint32_t funct) { return op_of(w) == kOpSpecial && funct_of(w) == funct; }
// REGIMM branches and BEQ, BNE, BLEZ, BGTZ.
bool is_branch(uint32_t w) { return op_of(w) == 0x01 || (op_of(w) >= 0x04 && op_of(w) <= 0x07); }
bool is_addi(uint32_t w) { return op_of(w) == kOpAddi || op_of(w) == kOpAddiu; }
// ADDU or OR with one operand $zero: the other operand, else -1 (both zero:
// $zero itself).
int move_source(uint32_t w) {
    if (!special(w, kFnAddu) && !special(w, kFnOr)) return -1;
    if (rs_of(w) != 0 && rt_of(w) != 0) return -1;
    return int(rs_of(w) ? rs_of(w) : rt_of(w));
}

// The register an instruction writes, or -1.
int written_reg(uint32_t w) {
    const uint32_t op = op_of(w);
    if (op == kOpSpecial) {
        const uint32_t f = funct_of(w);
        // Shifts, JALR, MFHI, MFLO and ADD..SLTU.
        const bool writes_rd =
            (f & 0x38u) == 0 || f == kFnJalr || f == kFnMfhi || f == 0x12u || (f >= 0x20u && f <= 0x2Bu);
        return writes_rd ? int(rd_of(w)) : -1;
    }
    if ((op == 0x10 || op == 0x12) && rs_of(w) <= 2) return int(rt_of(w));  // MFC/CFC of COP0 and COP2
    if ((op >= 0x08 && op <= 0x0F) || (op >= 0x20 && op <= 0x26)) return int(rt_of(w));
    return -1;
}

// ---- code windows and caches ------------------------------------------------------------------

constexpr uint32_t kReach = 512;  // bytes before and after the instruction
constexpr int kCullWindowWords = 257;
constexpr int kBackdropWindowWords = 258;

struct Window {
    int n = 0;          // words
    uint32_t start = 0; // physical address of word 0
    int index = 0;      // the instruction's word
};

// The RAM words around phys (extra bytes further on) into buf.
Window load_window(uint32_t phys, uint32_t extra, uint32_t *buf, int cap) {
    Window w;
    w.start = std::max(phys, kReach) - kReach;
    const uint64_t end = std::min<uint64_t>(g_psx_ram_size, uint64_t(phys) + kReach + extra);
    w.n = std::min(int((end - w.start) / 4), cap);
    std::memcpy(buf, g_psx_ram + w.start, size_t(w.n) * 4);
    w.index = int((phys - w.start) / 4);
    return w;
}

// The word at pc when it lies in RAM.
bool ram_instruction(uint32_t pc, uint32_t *phys, uint32_t *word) {
    *phys = pc & 0x1FFFFFFCu;
    if (*phys >= g_psx_ram_size) return false;
    std::memcpy(word, g_psx_ram + *phys, 4);
    return true;
}

constexpr uint32_t kCacheEntries = 8192;

template <class R>
struct CacheEntry {
    uint32_t pc, gen, word;
    R result;
};

// Whether the entry of pc holds its answer: the same address, code
// generation and word.
template <class R>
bool known(const CacheEntry<R> (&cache)[kCacheEntries], uint32_t pc, uint32_t word) {
    const CacheEntry<R> &e = cache[(pc >> 2) & (kCacheEntries - 1)];
    return e.pc == pc && e.gen == g_dirty_ram_code_gen && e.word == word;
}

// The cached answer for pc, or analyse()'s, which replaces it.
template <class R, class F>
R cached(CacheEntry<R> (&cache)[kCacheEntries], uint32_t pc, uint32_t word, F analyse) {
    CacheEntry<R> &e = cache[(pc >> 2) & (kCacheEntries - 1)];
    if (known(cache, pc, word)) return e.result;
    const R r = analyse();
    e = CacheEntry<R>{pc, g_dirty_ram_code_gen, word, r};
    return r;
}

struct BackdropKind {
    int8_t kind;
    int16_t aux;
};

CacheEntry<uint32_t> s_cull_cache[kCacheEntries];
CacheEntry<uint8_t> s_bltz_cache[kCacheEntries];
CacheEntry<BackdropKind> s_backdrop_cache[kCacheEntries];
uint32_t s_cull_window[kCullWindowWords];
uint32_t s_bltz_window[kCullWindowWords];
uint32_t s_backdrop_window[kBackdropWindowWords];

// ---- register tracking -----------------------------------------------------------------------

// The window the backdrop analysis reads.
const uint32_t *s_words = nullptr;
int s_count = 0;

// The index of the instruction that last wrote r before word `index`, not
// below lo; -1 when it cannot be told. A word that follows a J and its delay
// slot is reached only by a branch: exactly one branch above lo must target
// it, and the search goes on from that branch's delay slot. A call on the
// way keeps only s0-s7.
int find_writer(int index, int lo, uint32_t r) {
    lo = std::max(lo, 0);
    int p = std::min(index, s_count);
    for (int steps = 0; steps < 2 * kBackdropWindowWords; ++steps) {
        if (p - 2 >= lo && op_of(s_words[p - 2]) == kOpJ) {
            int from = -1, found = 0;
            for (int b = lo; b < p; ++b)
                if (is_branch(s_words[b]) && b + 1 + simm_of(s_words[b]) == p) from = b, ++found;
            if (found != 1 || from + 2 > p) return -1;
            p = from + 2;
            continue;
        }
        const int k = p - 1;
        if (k < lo) return -1;
        const uint32_t w = s_words[k];
        const bool call = op_of(w) == kOpJal || (special(w, kFnJalr) && rd_of(w) != r);
        if (call) {
            if (r < 16 || r > 23) return -1;
        } else if (written_reg(w) == int(r)) {
            return k;
        }
        p = k;
    }
    return -1;
}

constexpr int kTrackDepth = 8;
constexpr uint32_t kCameraHalf = 0x1F800176u;   // the camera x, a halfword in the scratchpad
constexpr uint32_t kDivideBy80 = 0x66666667u;   // with MFHI and SRA 5: a signed division by 80
constexpr int kConstantReach = 48;              // words above the MULT its constant is looked for

// r's constant value at index: *how is the opcode that made it (ORI,
// ADDIU or LUI), 0 for $zero.
bool constant_of(int index, int lo, uint32_t r, int depth, uint32_t *value, uint32_t *how) {
    if (r == 0) {
        *value = 0;
        *how = 0;
        return true;
    }
    const int k = find_writer(index, lo, r);
    if (k < 0) return false;
    const uint32_t w = s_words[k];
    uint32_t base = 0, base_how = 0;
    switch (op_of(w)) {
    case kOpLui:
        *value = imm_of(w) << 16;
        *how = kOpLui;
        return true;
    case kOpOri:
        if (!constant_of(k, lo, rs_of(w), depth, &base, &base_how)) return false;
        *value = imm_of(w) | base;
        *how = kOpOri;
        return true;
    case kOpAddiu:
        if (!constant_of(k, lo, rs_of(w), depth, &base, &base_how)) return false;
        *value = base + uint32_t(simm_of(w));
        *how = kOpAddiu;
        return true;
    default: {
        const int from = move_source(w);
        if (from < 0 || (from != 0 && depth <= 0)) return false;
        return constant_of(k, lo, uint32_t(from), depth - 1, value, how);
    }
    }
}

// r's value at index when it is a constant (LUI, ORI, ADDIU, through at
// most depth moves).
bool psx_ws_bd_constant(int index, int lo, uint32_t r, int depth, uint32_t *value) {
    uint32_t how = 0;
    return constant_of(index, lo, r, depth, value, &how);
}

// Whether r at index is derived from the camera halfword: loaded from it,
// or an ADDI/ADDIU, ADDU, SUBU (its rs) or move of such a value, within
// depth steps.
bool psx_ws_bd_camera(int index, int lo, uint32_t r, int depth) {
    if (r == 0 || depth < 0) return false;
    const int k = find_writer(index, lo, r);
    if (k < 0) return false;
    const uint32_t w = s_words[k];
    const uint32_t op = op_of(w);
    if (op == kOpLh || op == kOpLhu) {
        uint32_t base = 0;
        return psx_ws_bd_constant(k, lo, rs_of(w), kTrackDepth, &base) && base + uint32_t(simm_of(w)) == kCameraHalf;
    }
    if (is_addi(w)) return psx_ws_bd_camera(k, lo, rs_of(w), depth - 1);
    if (special(w, kFnAddu))
        return psx_ws_bd_camera(k, lo, rs_of(w), depth - 1) || psx_ws_bd_camera(k, lo, rt_of(w), depth - 1);
    if (special(w, kFnSubu)) return psx_ws_bd_camera(k, lo, rs_of(w), depth - 1);
    if (special(w, kFnOr)) {
        const int from = move_source(w);
        return from > 0 && psx_ws_bd_camera(k, lo, uint32_t(from), depth - 1);
    }
    return false;
}

struct BackdropSite {
    uint32_t phys;
    BackdropKind kind;
};

// One analysed quotient use: its index, immediate and destination.
struct QuotientUse {
    int index = -1;
    int32_t imm = 0;
    uint32_t dest = 0;
};

// The MULT at m multiplies the divide-by-80 constant with a camera-derived
// value.
bool divides_camera(int m) {
    const uint32_t w = s_words[m];
    const uint32_t ops[2][2] = {{rs_of(w), rt_of(w)}, {rt_of(w), rs_of(w)}};
    for (const auto &o : ops) {
        uint32_t value = 0, how = 0;
        if (!constant_of(m, m - kConstantReach, o[0], kTrackDepth, &value, &how)) continue;
        if (value != kDivideBy80 || (how != kOpOri && how != kOpAddiu)) continue;
        if (psx_ws_bd_camera(m, 0, o[1], kTrackDepth)) return true;
    }
    return false;
}

// The SRA that gives the quotient after the MULT at m (MFHI, then SRA of it
// by 5, within 16 words and no control transfer): its index, and the
// quotient register in *u; -1 when there is none.
int quotient_after(int m, uint32_t *u) {
    int hi = -1;
    for (int j = m + 1; j <= m + 16 && j < s_count; ++j) {
        const uint32_t w = s_words[j];
        if (is_branch(w) || op_of(w) == kOpJ || op_of(w) == kOpJal || special(w, kFnJr) || special(w, kFnJalr))
            return -1;
        if (hi < 0 && special(w, kFnMfhi)) {
            hi = int(rd_of(w));
        } else if (hi >= 0 && special(w, kFnSra) && rt_of(w) == uint32_t(hi) && sa_of(w) == 5) {
            *u = rd_of(w);
            return j;
        }
    }
    return -1;
}

// The two uses of the quotient u after the SRA at s that offset it by
// different immediates into different registers.
bool quotient_sites(int s, uint32_t u, QuotientUse *first, QuotientUse *second) {
    int end = s + 8;
    for (int j = s + 1; j <= end && j < s_count; ++j) {
        const uint32_t w = s_words[j];
        if (op_of(w) == kOpJ) {
            end = std::min(end, j + 1);  // its delay slot is the last word
            continue;
        }
        if (is_branch(w) || op_of(w) == kOpJal) return false;
        const bool offset = is_addi(w) && rs_of(w) == u;
        const bool move = move_source(w) == int(u);
        if (first->index < 0) {
            // Before the first site the quotient may move on.
            if (special(w, kFnAddu) && (rs_of(w) == u) != (rt_of(w) == u) && rs_of(w) != 0 && rt_of(w) != 0) {
                u = rd_of(w);
                continue;
            }
            if (special(w, kFnSubu) && (rs_of(w) == u || rt_of(w) == u)) {
                u = rd_of(w);
                continue;
            }
            if (move && j + 1 < s_count && s_words[j + 1] == ((u << 16) | (u << 11) | (16u << 6))) {
                end = std::max(end, j + 14);  // SLL u, u, 16 follows: skipped with the next words
                j += 4;
                continue;
            }
        }
        if (offset || move) {
            const QuotientUse use{j, offset ? simm_of(w) : 0, offset ? rt_of(w) : rd_of(w)};
            if (first->index < 0) {
                *first = use;
                if (use.dest == u) return false;
                continue;
            }
            if (use.dest != first->dest) {
                *second = use;
                return true;
            }
        }
        const int wr = written_reg(w);
        if (wr >= 0 && (wr == int(u) || (first->index >= 0 && wr == int(first->dest)))) return false;
    }
    return false;
}

// Guest memory the preload reads for its record: RAM and the scratchpad
// only, without the bus (I/O registers would see a read the guest never
// made); anything else reads as 0.
uint32_t peek(uint32_t addr, int width) {
    const uint32_t phys = addr & 0x1FFFFFFFu;
    const uint8_t *p = nullptr;
    if (phys < 0x00800000u) {
        p = memory_get_ram_ptr() + ((phys & g_psx_ram_mask) & ~uint32_t(width - 1));
    } else if (phys >= 0x1F800000u && phys < 0x1F800400u) {
        p = memory_get_scratchpad_ptr() + ((phys - 0x1F800000u) & ~uint32_t(width - 1));
    } else {
        return 0;
    }
    uint32_t v = 0;
    std::memcpy(&v, p, size_t(width));
    return v;
}

constexpr uint32_t kCameraWord = 0x1F800174u;  // its upper half is the camera x
constexpr uint32_t kS0 = 16, kS4 = 20, kS7 = 23;

}  // namespace

extern "C" {

int psx_ws_backdrop_kind_at(const uint32_t *window, int n, uint32_t start, uint32_t phys, int16_t *aux) {
    if (aux) *aux = 0;
    if (!window || n <= 0) return 0;
    s_words = window;
    s_count = n;
    constexpr int kMaxSites = 32;
    BackdropSite sites[kMaxSites];
    int count = 0;
    auto record = [&](const QuotientUse &use, int8_t kind, int16_t distance) {
        const uint32_t p = start + 4u * uint32_t(use.index);
        for (int i = 0; i < count; ++i)
            if (sites[i].phys == p) return;
        if (count < kMaxSites) sites[count++] = BackdropSite{p, BackdropKind{kind, distance}};
    };
    for (int m = 0; m < n; ++m) {
        const uint32_t w = window[m];
        if (!special(w, kFnMult) || rs_of(w) == rt_of(w) || !divides_camera(m)) continue;
        uint32_t u = 0;
        const int s = quotient_after(m, &u);
        QuotientUse first, second;
        if (s < 0 || !quotient_sites(s, u, &first, &second) || first.imm == second.imm) continue;
        const int16_t distance = int16_t(std::min(std::abs(int64_t(first.imm) - second.imm), int64_t(INT16_MAX)));
        const bool first_lower = first.imm < second.imm;
        record(first, first_lower ? 1 : 2, distance);
        record(second, first_lower ? 2 : 1, distance);
    }
    s_words = nullptr;
    s_count = 0;
    for (int i = 0; i < count; ++i) {
        if (sites[i].phys != phys) continue;
        if (aux) *aux = sites[i].kind.aux;
        return sites[i].kind.kind;
    }
    return 0;
}

int ws_cull_site(uint32_t pc) {
    uint32_t phys = 0, word = 0;
    if (!ram_instruction(pc, &phys, &word)) return 0;
    return int(cached(s_cull_cache, pc, word, [&] {
        const Window w = load_window(phys, 0, s_cull_window, kCullWindowWords);
        return uint32_t(psx_ws_func_has_screen_cull(s_cull_window, w.n) != 0);
    }));
}

int ws_bltz_cull_site(uint32_t pc) {
    uint32_t phys = 0, word = 0;
    if (!ram_instruction(pc, &phys, &word)) return 0;
    return cached(s_bltz_cache, pc, word, [&] {
        const Window w = load_window(phys, 0, s_bltz_window, kCullWindowWords);
        return uint8_t(psx_ws_func_has_screen_cull(s_bltz_window, w.n) &&
                       psx_ws_cull_bltz_at(s_bltz_window, w.n, w.index));
    });
}

int ws_backdrop_preload_site(CPUState *cpu, uint32_t pc, uint32_t insn) {
    const bool offset = is_addi(insn);
    if (!offset && !special(insn, kFnAddu) && !special(insn, kFnOr)) return 0;
    uint32_t phys = 0, word = 0;
    if (!ram_instruction(pc, &phys, &word)) return 0;
    // An instruction known to be no site needs no more: the preload's own
    // state (the frame's presentation) is asked only at sites and for
    // instructions not analysed yet.
    if (known(s_backdrop_cache, pc, word) && s_backdrop_cache[(pc >> 2) & (kCacheEntries - 1)].result.kind == 0)
        return 0;
    if (!psx_ws_backdrop_preload()) return 0;
    const BackdropKind k = cached(s_backdrop_cache, pc, word, [&] {
        const Window w = load_window(phys, 4, s_backdrop_window, kBackdropWindowWords);
        int16_t aux = 0;
        const int kind = psx_ws_backdrop_kind_at(s_backdrop_window, w.n, w.start, phys, &aux);
        return BackdropKind{int8_t(kind), aux};
    });
    if (k.kind == 0) return 0;
    uint32_t *const g = cpu->gpr;
    const uint32_t rs = rs_of(insn), rt = rt_of(insn);
    const uint32_t value = offset ? g[rs] + uint32_t(simm_of(insn)) : g[rt != 0 ? rt : rs];
    g_ws_bd_from_interp = 1;
    const int result = psx_ws_backdrop_value(int(value), k.kind == 2, k.aux);
    const uint32_t dest = offset ? rt : rd_of(insn);
    if (dest != 0) g[dest] = uint32_t(result);
    // The record: the layer count in s7, the camera x, the layer's byte at
    // s0 + 3, the display list at s4 with its offsets table after it.
    const int s7 = int16_t(g[kS7] & 0xFFFFu);
    const int camera = int16_t(peek(kCameraWord, 4) >> 16);
    const int layer = int(peek(g[kS0] + 3, 1) & 0xFFu);
    psx_ws_backdrop_ring_note(pc, k.kind, k.aux, int(value), result, s7, camera, layer, g[kS4], g[kS0]);
    if (s7 >= 1 && s7 <= 256) {
        g_ws_backdrop_lo = g[kS4];
        g_ws_backdrop_hi = g[kS4] + peek(g[kS4] + 4u * uint32_t(s7), 4) + 1024u;
    }
    return 1;
}

}  // extern "C"
