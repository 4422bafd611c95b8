// The game's own visibility tests, widened: the guest instruction sites
// that game.toml names (sorted into kinds), the automatic detection of
// screen-bounds culls, and the widened values the interpreter (and code
// compiled with the same lists) substitutes at each site.
//
// Every value function computes the margin M itself, as psx_ws_x_margin
// does; while M is 0 (widescreen off, a 4:3 aspect, a frame presented at
// native 4:3) each answers the plain result the instruction would give.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "gpu/gpu_ws.h"
#include "gpu/gpu_ws_sites.h"
#include "gpu/gpu_ws_state.h"

namespace {

// Clears the top three address bits, so one instruction reached through different segments
// compares equal: 0x80012344 and 0xA0012344 both become 0x00012344.
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;
constexpr int kListCap = 256;
constexpr int kKeepCap = 256;
constexpr int kSignedBoundCap = 64;
constexpr int kImmCap = 8;

// One explicit site list: physical addresses, sorted, no duplicates.
struct SiteList {
    const char *name;  // the game.toml key, also used in the cap message
    // Only the first n entries count. They must stay sorted, because in_list finds an address by
    // binary search.
    uint32_t addr[kListCap];
    int n;
};

SiteList s_bias{"bias_sites", {}, 0};
SiteList s_slti{"slti_sites", {}, 0};
SiteList s_range{"range_sites", {}, 0};
SiteList s_bias_lower{"bias_lower_sites", {}, 0};
SiteList s_slti_lower{"slti_lower_sites", {}, 0};
SiteList s_negsub{"negsub_sites", {}, 0};
SiteList s_vxrange{"vxrange_sites", {}, 0};
SiteList s_depth{"depth_sites", {}, 0};
SiteList s_plane_nx{"plane_nx_sites", {}, 0};
SiteList s_xclip_load{"xclip_load_sites", {}, 0};
SiteList s_bltz{"bltz_sites", {}, 0};
SiteList s_bgez{"bgez_sites", {}, 0};
SiteList s_branch_keep{"branch_keep_sites", {}, 0};
SiteList s_clip_edge_x_load{"clip_edge_x_load_sites", {}, 0};

// The filter rebuild walks this table, so a list left out of it would get no filter bits for its
// addresses.
SiteList *const kLists[] = {&s_bias,    &s_slti,     &s_range,       &s_bias_lower, &s_slti_lower,
                            &s_negsub,  &s_vxrange,  &s_depth,       &s_plane_nx,   &s_xclip_load,
                            &s_bltz,    &s_bgez,     &s_branch_keep, &s_clip_edge_x_load};

// Replaces the whole list; a null array or a negative count empties it. The returned number is
// what remains after duplicates are merged, so it can be smaller than count.
int store_list(SiteList &list, const uint32_t *addresses, int count) {
    if (!addresses || count < 0) count = 0;
    if (count > kListCap) {
        std::fprintf(stderr,
                     "[widescreen] %s: %d sites exceed the interpreter cap of %d; sites past the cap stay "
                     "vanilla in interpreted code\n",
                     list.name, count, kListCap);
        // The cut comes before the sort, so the entries kept are the first 256 in the caller's
        // order, not the 256 lowest addresses.
        count = kListCap;
    }
    // Masking must come before sorting and merging: 0x80010000 and 0x00010000 are one site and are
    // adjacent only once their segment bits are gone.
    for (int i = 0; i < count; ++i) list.addr[i] = addresses[i] & kPhysicalMask;
    std::sort(list.addr, list.addr + count);
    list.n = int(std::unique(list.addr, list.addr + count) - list.addr);
    return list.n;
}

bool in_list(const SiteList &list, uint32_t pc) {
    const uint32_t p = pc & kPhysicalMask;
    const uint32_t *end = list.addr + list.n;
    const uint32_t *at = std::lower_bound(list.addr, end, p);
    return at != end && *at == p;
}

}  // namespace

extern "C" {

// 1 when the last rebuild of the filter set at least one bit, else 0.
int g_ws_interp_sites_armed = 0;

WsCullKeepSite ws_cull_keep_sites[kKeepCap];
int ws_cull_keep_n = 0;

// Parallel arrays: entry i pairs an address with the instruction word that must be found there.
uint32_t ws_signed_bound_addr[kSignedBoundCap];
uint32_t ws_signed_bound_expected[kSignedBoundCap];
int ws_signed_bound_count = 0;

// Only the first ws_cull_w_n entries are searched, so the zeros filling the rest of the array do
// not count as widths.
int ws_cull_w_imms[kImmCap] = {320, 321};
int ws_cull_w_n = 2;
int ws_cull_h_imms[kImmCap] = {224, 241};
int ws_cull_h_n = 2;

int ws_clip_edge_width = 320;

// One bit per instruction word, 65536 in all, indexed by address bits 2 to 17. Addresses 256 KiB
// apart share a bit, so a set bit means only a possible match and the full address still has to be
// compared.
uint8_t g_ws_site_filter[8192];

// Rebuilds the filter from nothing, so it must run after every change to a list it reads. The
// automatic settings and the backdrop margin are also sampled here, and a change to them reaches
// the filter only at the next call.
void ws_interp_sites_rearm(void) {
    // An automatic hook or the backdrop preload looks at any instruction.
    const bool everywhere = ws_auto_cull_on_cfg || ws_auto_backdrop_on_cfg || g_ws_bd_margin != 0;
    std::memset(g_ws_site_filter, everywhere ? 0xFF : 0, sizeof g_ws_site_filter);
    bool any = everywhere;
    auto mark = [&](uint32_t address) {
        // Address 0x00012344 gives index 0x48D1, which is bit 1 of byte 0x91A; 0x00052344 gives
        // the same index.
        const uint32_t i = (address >> 2) & 0xFFFFu;
        g_ws_site_filter[i >> 3] = uint8_t(g_ws_site_filter[i >> 3] | (1u << (i & 7u)));
        any = true;
    };
    for (const SiteList *l : kLists)
        for (int i = 0; i < l->n; ++i) mark(l->addr[i]);
    for (int i = 0; i < ws_cull_keep_n; ++i) mark(ws_cull_keep_sites[i].address);
    for (int i = 0; i < ws_signed_bound_count; ++i) mark(ws_signed_bound_addr[i]);
    for (int i = 0; i < ws_backdrop_site_n; ++i) mark(ws_backdrop_sites[i]);
    g_ws_interp_sites_armed = any ? 1 : 0;
}

// ---- setters ----------------------------------------------------------------------------

int gpu_ws_set_explicit_cull_sites(const uint32_t *bias, int bias_n, const uint32_t *slti, int slti_n,
                                   const uint32_t *range, int range_n) {
    // The sum counts an address once for each list that holds it. All three lists are stored
    // before the single filter rebuild.
    const int n = store_list(s_bias, bias, bias_n) + store_list(s_slti, slti, slti_n) +
                  store_list(s_range, range, range_n);
    ws_interp_sites_rearm();
    return n;
}

// Generates a setter that stores one list, rebuilds the filter and returns the number of distinct
// addresses kept.
#define WS_ONE_LIST_SETTER(fn, list)                       \
    int fn(const uint32_t *addresses, int count) {         \
        const int n = store_list(list, addresses, count);  \
        ws_interp_sites_rearm();                           \
        return n;                                          \
    }
WS_ONE_LIST_SETTER(gpu_ws_set_bias_lower_cull_sites, s_bias_lower)
WS_ONE_LIST_SETTER(gpu_ws_set_slti_lower_cull_sites, s_slti_lower)
WS_ONE_LIST_SETTER(gpu_ws_set_negsub_cull_sites, s_negsub)
WS_ONE_LIST_SETTER(gpu_ws_set_vxrange_cull_sites, s_vxrange)
WS_ONE_LIST_SETTER(gpu_ws_set_depth_cull_sites, s_depth)
WS_ONE_LIST_SETTER(gpu_ws_set_plane_nx_sites, s_plane_nx)
WS_ONE_LIST_SETTER(gpu_ws_set_xclip_load_sites, s_xclip_load)
#undef WS_ONE_LIST_SETTER

int gpu_ws_set_branch_cull_sites(const uint32_t *bltz, int bltz_n, const uint32_t *bgez, int bgez_n,
                                 const uint32_t *keep, int keep_n) {
    const int n = store_list(s_bltz, bltz, bltz_n) + store_list(s_bgez, bgez, bgez_n) +
                  store_list(s_branch_keep, keep, keep_n);
    ws_interp_sites_rearm();
    return n;
}

int gpu_ws_set_clip_edge_x_load_sites(const uint32_t *addresses, int count, int width) {
    const int n = store_list(s_clip_edge_x_load, addresses, count);
    // A width of 0 selects the 320-pixel default.
    ws_clip_edge_width = width ? width : 320;
    ws_interp_sites_rearm();
    return n;
}

// Entries keep the caller's order and are not merged, so one address may appear several times with
// different expected words. Results are reduced to 0 or 1, the values a set-less-than instruction
// can produce.
void gpu_ws_set_cull_keep_sites(const uint32_t *addresses, const uint32_t *expected, const uint32_t *results,
                                int count) {
    if (!addresses || !expected || !results || count < 0) count = 0;
    // Entries past the cap are dropped without a message, unlike in store_list.
    count = std::min(count, kKeepCap);
    for (int i = 0; i < count; ++i)
        ws_cull_keep_sites[i] = WsCullKeepSite{addresses[i] & kPhysicalMask, expected[i], results[i] ? 1u : 0u};
    ws_cull_keep_n = count;
    ws_interp_sites_rearm();
}

// The three inputs stand or fall together: a null array or a negative count leaves no sites at
// all.
void gpu_ws_set_signed_x_bound_sites(const uint32_t *addresses, const uint32_t *expected, int count) {
    if (!addresses || !expected || count < 0) count = 0;
    count = std::min(count, kSignedBoundCap);
    for (int i = 0; i < count; ++i) {
        ws_signed_bound_addr[i] = addresses[i] & kPhysicalMask;
        ws_signed_bound_expected[i] = expected[i];
    }
    ws_signed_bound_count = count;
    ws_interp_sites_rearm();
}

// Width and height lists are replaced independently; a null array or a count below 1 leaves that
// list as it was. No filter rebuild is needed, since the filter holds addresses and not
// immediates.
void gpu_ws_set_cull_imms(const int *w, int wn, const int *h, int hn) {
    if (w && wn > 0) {
        ws_cull_w_n = std::min(wn, kImmCap);
        std::copy(w, w + ws_cull_w_n, ws_cull_w_imms);
    }
    if (h && hn > 0) {
        ws_cull_h_n = std::min(hn, kImmCap);
        std::copy(h, h + ws_cull_h_n, ws_cull_h_imms);
    }
}

// ---- site queries -------------------------------------------------------------------------

int psx_ws_is_cull_bias_site(uint32_t pc) { return in_list(s_bias, pc); }
// These list queries match on the address alone, while the keep and signed-bound lookups also
// require the instruction word.
int psx_ws_is_cull_bias_lower_site(uint32_t pc) { return in_list(s_bias_lower, pc); }
int psx_ws_is_cull_slti_site(uint32_t pc) { return in_list(s_slti, pc); }
int psx_ws_is_cull_slti_lower_site(uint32_t pc) { return in_list(s_slti_lower, pc); }
int psx_ws_is_cull_range_site(uint32_t pc) { return in_list(s_range, pc); }
int psx_ws_is_cull_negsub_site(uint32_t pc) { return in_list(s_negsub, pc); }
int psx_ws_is_cull_vxrange_site(uint32_t pc) { return in_list(s_vxrange, pc); }
int psx_ws_is_cull_depth_site(uint32_t pc) { return in_list(s_depth, pc); }
int psx_ws_is_cull_plane_nx_site(uint32_t pc) { return in_list(s_plane_nx, pc); }
int psx_ws_is_cull_xclip_load_site(uint32_t pc) { return in_list(s_xclip_load, pc); }
int psx_ws_is_cull_bltz_site(uint32_t pc) { return in_list(s_bltz, pc); }
int psx_ws_is_cull_bgez_site(uint32_t pc) { return in_list(s_bgez, pc); }
int psx_ws_is_cull_branch_keep_site(uint32_t pc) { return in_list(s_branch_keep, pc); }
int psx_ws_is_cull_clip_edge_x_load_site(uint32_t pc) { return in_list(s_clip_edge_x_load, pc); }
int psx_ws_clip_edge_width(void) { return ws_clip_edge_width; }

// Returns 1 on a match even while M is 0, in which case out receives the vanilla result. The
// return value therefore tells whether the site is known, not whether the answer changed. A null
// out only asks for the match.
int psx_ws_cull_keep_site(uint32_t pc, uint32_t insn, int vanilla, int *out) {
    const uint32_t p = pc & kPhysicalMask;
    for (int i = 0; i < ws_cull_keep_n; ++i) {
        const WsCullKeepSite &k = ws_cull_keep_sites[i];
        if (k.address != p || k.expected != insn) continue;
        if (out) *out = psx_ws_x_margin() >= 1 ? int(k.result) : vanilla;
        return 1;
    }
    return 0;
}

// The same choice as at a keep site, for a caller that already has the forced result and needs no
// table lookup.
int psx_ws_cull_keep_result(int vanilla, int result) {
    return psx_ws_x_margin() > 0 ? (result != 0) : vanilla;
}

// The word must match too, so different code loaded at the same address is not taken for the site.
int psx_ws_is_signed_x_bound_site(uint32_t pc, uint32_t insn) {
    const uint32_t p = pc & kPhysicalMask;
    for (int i = 0; i < ws_signed_bound_count; ++i)
        if (ws_signed_bound_addr[i] == p && ws_signed_bound_expected[i] == insn) return 1;
    return 0;
}

int psx_ws_auto_cull_on(void) { return ws_auto_cull_on_cfg; }

int psx_ws_is_cull_w_imm(int imm) {
    return std::find(ws_cull_w_imms, ws_cull_w_imms + ws_cull_w_n, imm) != ws_cull_w_imms + ws_cull_w_n;
}

}  // extern "C"

// ---- automatic screen-cull detection ----------------------------------------------------------

namespace {

// MIPS instruction fields. The word 0x28420140 splits into opcode 0Ah (SLTI), rs 2, rt 2 and
// immediate 0x140, which is 320.
constexpr uint32_t op_of(uint32_t w) { return w >> 26; }
constexpr uint32_t rs_of(uint32_t w) { return (w >> 21) & 31u; }
constexpr uint32_t rt_of(uint32_t w) { return (w >> 16) & 31u; }
constexpr uint32_t rd_of(uint32_t w) { return (w >> 11) & 31u; }

// SLTI or SLTIU (opcodes 0Ah, 0Bh).
bool is_set_less_imm(uint32_t w) { return op_of(w) == 0x0Au || op_of(w) == 0x0Bu; }
bool is_h_imm(int imm) {
    return std::find(ws_cull_h_imms, ws_cull_h_imms + ws_cull_h_n, imm) != ws_cull_h_imms + ws_cull_h_n;
}
// The compare's immediate, zero-extended.
int imm_of(uint32_t w) { return int(w & 0xFFFFu); }
bool width_compare(uint32_t w) { return is_set_less_imm(w) && psx_ws_is_cull_w_imm(imm_of(w)); }
// Register-type instructions share opcode 0 and are told apart by the low six bits.
bool special(uint32_t w, uint32_t funct) { return op_of(w) == 0 && (w & 63u) == funct; }

// The low 16 bits of v, sign-extended.
int32_t imm16(int v) { return int16_t(uint32_t(v) & 0xFFFFu); }

// v * num / den rounded half away from zero (den > 0).
int round_scaled(int v, int64_t num, int64_t den) {
    // The sign is removed first because integer division truncates toward zero. For v = -5 and a
    // ratio of 1/2, the magnitude is (5 * 2 + 2) / 4 = 3 and the result is -3.
    const __int128 p = __int128(v) * num;
    const __int128 mag = ((p < 0 ? -p : p) * 2 + den) / (2 * den);
    return int(p < 0 ? -mag : mag);
}

}  // namespace

extern "C" {

// Only set-less-than immediates are looked at, anywhere in the function and in either order. A
// null array or an empty range gives 0.
int psx_ws_func_has_screen_cull(const uint32_t *words, int n) {
    // A width compare and another, height compare (or the other way round).
    bool seen_w = false, seen_h = false;
    for (int i = 0; words && i < n; ++i) {
        const uint32_t w = words[i];
        if (!is_set_less_imm(w)) continue;
        const bool is_w = psx_ws_is_cull_w_imm(imm_of(w)) != 0, is_h = is_h_imm(imm_of(w));
        // Tested before the flags are updated, so a single compare whose immediate is in both
        // lists cannot count as the pair.
        if ((is_w && seen_h) || (is_h && seen_w)) return 1;
        seen_w = seen_w || is_w;
        seen_h = seen_h || is_h;
    }
    return 0;
}

// Recognises two shapes around a branch on a negative left edge. Every look ahead or behind is
// bounded by n and 0, so i may be the first or last word.
int psx_ws_cull_bltz_at(const uint32_t *words, int n, int i) {
    if (!words || i < 0 || i >= n) return 0;
    const uint32_t b = words[i];
    if (op_of(b) != 0x01u || rt_of(b) != 0) return 0;  // BLTZ
    // The width compare in the branch's delay slot.
    if (i + 1 < n && width_compare(words[i + 1])) return 1;
    // x = a + b just before; a SUBU of the same operands within four words,
    // followed by a width compare within two.
    if (i == 0) return 0;
    const uint32_t add = words[i - 1];
    // The ADDU must write the very register the branch tests.
    if (!special(add, 0x21u) || rd_of(add) != rs_of(b)) return 0;
    // The search starts in the branch's delay slot, at i + 1.
    for (int j = i + 1; j <= i + 4 && j < n; ++j) {
        const uint32_t sub = words[j];
        // The operands must be in the same order as in the ADDU, since a - b and b - a differ.
        if (!special(sub, 0x23u) || rs_of(sub) != rs_of(add) || rt_of(sub) != rt_of(add)) continue;
        for (int k = j + 1; k <= j + 2 && k < n; ++k)
            if (width_compare(words[k])) return 1;
    }
    return 0;
}

// ---- widened values ----------------------------------------------------------------------------

int psx_ws_cull_slti(int v, int imm) {
    // The sum is taken in 64 bits so that a large immediate cannot overflow. With M = 53 and a
    // bound of 320, v = 372 still passes and 373 does not.
    const int m = psx_ws_x_margin();
    return m > 0 ? int64_t(v) < int64_t(imm) + m : v < imm;
}

// For a left bound, which moves outward by subtraction. The immediate is sign-extended here:
// 0xFFF0 is -16, and with M = 53 the bound becomes -69.
int psx_ws_cull_slti_lower(int v, int imm) {
    const int m = psx_ws_x_margin();
    return m > 0 ? int64_t(v) < int64_t(imm16(imm)) - m : v < imm16(imm);
}

int psx_ws_cull_sltiu(int v, int imm) {
    const int m = psx_ws_x_margin();
    // One unsigned compare checks both edges, so v is shifted by M and the limit grows by 2M. With
    // M = 53 and imm = 320, v = -53 gives 0 < 426 and passes, -54 wraps to a huge value and fails,
    // and 373 gives 426 and fails.
    if (m > 0) return uint32_t(imm16(v)) + uint32_t(m) < uint32_t(imm) + 2u * uint32_t(m);
    return uint32_t(imm16(v)) < uint32_t(imm);
}

int psx_ws_cull_vxrange(int v, int imm) {
    const int m = psx_ws_x_margin();
    // The shifted value must wrap at 16 bits, as v is an unsigned halfword: 0xFFCB (-53) plus 53
    // becomes 0 and passes.
    if (m > 0) return ((uint32_t(v) + uint32_t(m)) & 0xFFFFu) < uint32_t(imm16(imm)) + 2u * uint32_t(m);
    return (uint32_t(v) & 0xFFFFu) < uint32_t(imm16(imm));
}

// Exact opposite of psx_ws_cull_bgez for every v and M; the two must change together. With M = 53,
// -53 does not take this branch and -54 does.
int psx_ws_cull_bltz(int v) {
    const int m = psx_ws_x_margin();
    return m > 0 ? int64_t(v) < -int64_t(m) : v < 0;
}

int psx_ws_cull_bgez(int v) {
    const int m = psx_ws_x_margin();
    return m > 0 ? int64_t(v) >= -int64_t(m) : v >= 0;
}

// M acts only as a switch here: any positive margin lifts the bound to the largest int.
int psx_ws_xclip_bound(int v) { return psx_ws_x_margin() > 0 ? 0x7FFFFFFF : v; }

int psx_ws_screen_x_bound(int v) {
    const int m = psx_ws_x_margin();
    // Zero has no side to move toward and is left alone. With M = 53, 320 becomes 373 and -320
    // becomes -373.
    if (m <= 0 || v == 0) return v;
    return int(uint32_t(v) + (v < 0 ? -uint32_t(m) : uint32_t(m)));
}

int psx_ws_player_x_bound(int v) {
    const int m = psx_ws_x_margin();
    if (m <= 0) return v;
    // Scales in proportion to the widened picture instead of adding M: with M = 53, 160 becomes
    // 426 * 160 / 320 = 213.
    return int((2 * int64_t(m) + 320) * v / 320);
}

// Moves only values exactly on an edge. With M = 53 and width 320, 0 becomes -53, 320 becomes 373,
// and 100 stays 100.
int psx_ws_clip_edge_x(int v, int width) {
    const int m = psx_ws_x_margin();
    if (m <= 0) return v;
    if (v == 0) return -m;
    if (v == width) return int(uint32_t(width) + uint32_t(m));
    return v;
}

int psx_ws_depth_bound(int v) {
    // The ratio is the configured aspect over 4:3. For 16:9 it is 48/36, so a depth of 300 becomes
    // 400; M only decides whether scaling applies.
    const int64_t num = 3 * int64_t(ws_cfg_num), den = 4 * int64_t(ws_cfg_den);
    if (psx_ws_x_margin() <= 0 || den <= 0) return v;
    return round_scaled(v, num, den);
}

int psx_ws_plane_nx(int v) {
    // The inverse of the depth ratio: 36/48 at 16:9, so 400 becomes 300. The divisor now comes
    // from ws_cfg_num, so the check below guards against a zero there.
    const int64_t num = 4 * int64_t(ws_cfg_den), den = 3 * int64_t(ws_cfg_num);
    if (psx_ws_x_margin() <= 0 || den <= 0) return v;
    return round_scaled(v, num, den);
}

}  // extern "C"
