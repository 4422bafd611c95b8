// The GTE's enhancements: widescreen X scaling of RTPS/RTPT with the dome
// sites and the far-depth rule, the precise NCLIP sign, the geometry-
// correction cache and the speculative regions of the precision timeline.
//
// The commands (gte.cpp) call the hooks with the replay sandbox's state;
// inside the sandbox the scaling decisions are the same but no statistics,
// probe record, cache cell or precise sign changes.
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "devices/gte.h"
#include "devices/gte_ws.h"
#include "devices/pgxp.h"
#include "gpu/gpu_vram_dirty.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/gpu_ws.h"

namespace Tolvane::GTE {

namespace {

// Each projected X goes through gte_ws_project_x, which narrows it, widens it or leaves it alone
// according to the ratios, call sites and threshold held in file-level state. Separately,
// gte_geometry_correction_record fills a grid of precise positions that
// gte_geometry_correction_lookup reads back, and a generation number decides which cells still
// count. gte_nclip_precise leaves a sign and the MAC0 it belongs to for a later
// gte_nclip_precise_bltz. The speculative depth gates the cache, the precise sign and the precise
// word loads, and delays a cache flush until the outermost region closes.
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;

// ---- widescreen projection ------------------------------------------------------------

// Ratios are kept at 64 bits: the aspect's (4 den) : (3 num) need not fit
// an int for absurd aspects, and nothing here may overflow.
int64_t s_ws_xnum = 1, s_ws_xden = 1;
// Entries are stored already masked to physical addresses, because dome_site compares them with a
// masked key.
uint32_t s_ws_dome_call_sites[32];
int s_ws_dome_call_sites_n = 0;
int s_ws_dome_on = 0;
int64_t s_ws_dome_num = 1, s_ws_dome_den = 1;
int s_ws_far_threshold = 900;
int s_ws_suppress = 0;
// The minimum starts at the largest signed value so that the first sample replaces it. The count,
// not the minimum, tells whether there are samples.
uint32_t s_ws_sz_min = 0x7FFFFFFFu, s_ws_sz_max = 0, s_ws_sz_n = 0, s_ws_sz_far = 0;

struct DomeProbeRecord {
    uint32_t caller, count, max_sz;
};
constexpr int kDomeProbeRecords = 48;
int s_dome_probe_on = 0;
int s_dome_probe_thr = 4000;
// A count of 0 marks a free record. The caller field is not used for that, so a caller of 0 can
// still own a record.
DomeProbeRecord s_dome_probe[kDomeProbeRecords];

// ---- precise NCLIP ---------------------------------------------------------------------

int32_t s_nclip_last_native = 0;
// The sign below means something only while this is 1. Each call of gte_nclip_precise clears it
// first.
uint8_t s_nclip_last_precise_valid = 0;
int8_t s_nclip_last_precise_sign = 0;
uint64_t s_nclip_precise_hits = 0, s_nclip_fallbacks = 0, s_nclip_disagreements = 0;

// ---- geometry-correction cache -----------------------------------------------------------

// One cell per integer screen position (SX, SY), both -1024..1023, in row
// order: (SY + 1024) * 2048 + (SX + 1024). A cell counts only while its
// generation is the current one, so a new generation empties the cache.
struct GeomCell {
    int32_t x, y;  // 16.16, offsets included
    uint32_t generation;
    uint32_t ambiguous;
};
// 16 bytes times 2048 * 2048 cells gives the 64 MiB; a larger cell would raise that directly.
static_assert(sizeof(GeomCell) == 16);
constexpr size_t kGeomCells = 2048u * 2048u;  // 64 MiB

GeomCell *s_geom_cache = nullptr;
int s_geom_enabled = 0;
// Starts at 1 and never becomes 0, so the zeroed cells of a fresh calloc read as unrecorded.
uint32_t s_geom_generation = 1;
uint32_t s_geom_lookups = 0, s_geom_hits = 0, s_geom_miss_unrec = 0, s_geom_miss_ambig = 0;

uint32_t s_speculative_depth = 0;
// Set when an invalidation arrives inside a speculative region; the outermost close then starts
// the new generation.
int s_speculative_timeline_invalidated = 0;

// ---- helpers ----------------------------------------------------------------------------

// x * a / b, truncating toward zero (the product computed wide enough that
// it cannot overflow).
int64_t scale(int64_t x, int64_t a, int64_t b) { return int64_t(__int128(x) * a / b); }

void note_sz(uint32_t sz3, int sandbox) {
    if (sandbox) return;
    if (sz3 < s_ws_sz_min) s_ws_sz_min = sz3;
    if (sz3 > s_ws_sz_max) s_ws_sz_max = sz3;
    ++s_ws_sz_n;
}

void note_far(int sandbox) {
    if (!sandbox) ++s_ws_sz_far;
}

// Finds the caller's record or takes the first free one. The whole table is searched before a free
// record is used, so a caller does not get two. Once all 48 are taken, new callers are dropped
// while known ones keep counting.
void probe(uint32_t sz3, uint32_t caller, int sandbox) {
    if (sandbox || !s_dome_probe_on || int64_t(sz3) < s_dome_probe_thr) return;
    DomeProbeRecord *use = nullptr, *free_record = nullptr;
    for (DomeProbeRecord &r : s_dome_probe) {
        if (r.count == 0) {
            if (!free_record) free_record = &r;
        } else if (r.caller == caller) {
            use = &r;
            break;
        }
    }
    if (!use) use = free_record;
    if (!use) return;
    use->caller = caller;
    ++use->count;
    if (sz3 > use->max_sz) use->max_sz = sz3;
}

// A MIPS call returns past its delay slot, so the call instruction sits 8 bytes before the return
// address. A return address of 0x80012348 gives the key 0x00012340, and the mask makes the cached
// and uncached mirrors of that address match the same entry.
bool dome_site(uint32_t caller_ra) {
    const uint32_t key = (caller_ra - 8u) & kPhysicalMask;
    for (int i = 0; i < s_ws_dome_call_sites_n; ++i)
        if (s_ws_dome_call_sites[i] == key) return true;
    return false;
}

// Empties the cache in constant time by making each cell's generation stale. Only at the wrap are
// the cells really cleared: numbering restarts at 1, and an old cell still carrying a low number
// would otherwise look current again.
void new_generation() {
    if (s_geom_generation == 0xFFFFFFFFu) {
        if (s_geom_cache) std::memset(static_cast<void *>(s_geom_cache), 0, kGeomCells * sizeof(GeomCell));
        s_geom_generation = 1;
    } else {
        ++s_geom_generation;
    }
}

void clear_geom_counters() { s_geom_lookups = s_geom_hits = s_geom_miss_unrec = s_geom_miss_ambig = 0; }

// The cell of a screen position inside -1024..1023, else null.
GeomCell *cell_of(int sx, int sy) {
    if (sx < -1024 || sx > 1023 || sy < -1024 || sy > 1023) return nullptr;
    return &s_geom_cache[size_t(sy + 1024) * 2048u + size_t(sx + 1024)];
}

// Leaves an empty string, or touches nothing when there is no buffer or its size is 0.
void dump_empty(char *out, size_t size) {
    if (out && size) out[0] = '\0';
}

}  // namespace

}  // namespace Tolvane::GTE

using namespace Tolvane::GTE;

extern "C" {

// ---- the hooks of the commands ---------------------------------------------------------

int64_t gte_ws_project_x(int64_t x, uint32_t sz3, uint32_t caller_ra, int sandbox) {
    // Narrowing needs a ratio other than 1:1 and a picture not presented as native 4:3. A dome
    // site cancels it, after which X either stays as it is or, with the dome on, goes through the
    // far rule below.
    bool wide = false;
    if (s_ws_xnum != s_ws_xden) wide = !gpu_ws_present_native_43();
    if (s_ws_dome_call_sites_n > 0 && dome_site(caller_ra)) wide = false;
    if (wide) {
        // Outside far-depth mode the projection is narrowed whatever its depth, and no depth
        // statistics are taken.
        if (!s_ws_suppress) {
            x = scale(x, s_ws_xnum, s_ws_xden);
            probe(sz3, caller_ra, sandbox);
            return x;
        }
        // Far-depth mode: only near projections are narrowed.
        note_sz(sz3, sandbox);
        if (int64_t(sz3) < s_ws_far_threshold) {
            x = scale(x, s_ws_xnum, s_ws_xden);
            probe(sz3, caller_ra, sandbox);
            return x;
        }
        note_far(sandbox);
        // A far projection in far-depth mode keeps its X here unless the dome is on, in which case
        // it falls through to the widening step.
        if (!s_ws_dome_on) {
            probe(sz3, caller_ra, sandbox);
            return x;
        }
    } else if (!s_ws_dome_on) {
        probe(sz3, caller_ra, sandbox);
        return x;
    }
    // The dome: far projections are widened by the dome ratio.
    if (s_ws_dome_num == s_ws_dome_den || gpu_ws_present_native_43()) {
        probe(sz3, caller_ra, sandbox);
        return x;
    }
    note_sz(sz3, sandbox);
    if (int64_t(sz3) >= s_ws_far_threshold) {
        note_far(sandbox);
        // The ratio is above 1 here. With a dome ratio of 48:36, set from 16:9, an X of 90 becomes
        // 120.
        x = scale(x, s_ws_dome_num, s_ws_dome_den);
    }
    probe(sz3, caller_ra, sandbox);
    return x;
}

// Stores the precise position behind a projected integer position, for
// gte_geometry_correction_lookup to find by the same packed word. Nothing is stored inside a
// speculative region, since that work may not be kept.
void gte_geometry_correction_record(int32_t x, int32_t y, uint32_t sxy2) {
    if (s_speculative_depth || !s_geom_enabled || !s_geom_cache) return;
    const int sx = int16_t(sxy2 & 0xFFFFu), sy = int16_t(sxy2 >> 16);
    // Saturated positions (the FIFO clamps to -1024..1023) say nothing
    // about where the vertex really was.
    if (sx < -1023 || sx > 1022 || sy < -1023 || sy > 1022) return;
    // The range test above lies inside the grid, so cell_of cannot return null here.
    GeomCell &c = *cell_of(sx, sy);
    if (c.generation != s_geom_generation) {
        // The first record of a generation replaces the whole cell, including an ambiguous mark
        // left from an earlier one.
        c = GeomCell{x, y, s_geom_generation, 0};
    } else if (c.x != x || c.y != y) {
        // Two different precise positions rounded to the same pixel, so neither can be trusted for
        // it. The mark stays for the rest of the generation, even if later records agree with the
        // first. Repeating an identical position does not set it.
        c.ambiguous = 1;
    }
}

void gte_nclip_precise(int32_t mac0, uint32_t sxy0, uint32_t sxy1, uint32_t sxy2, int sandbox) {
    s_nclip_last_native = mac0;
    // Cleared before any early return, so a sign from an earlier NCLIP is not paired with this
    // MAC0.
    s_nclip_last_precise_valid = 0;
    if (!gpu_ws_precise_nclip_enabled() || s_speculative_depth || sandbox) return;
    const uint32_t words[3] = {sxy0, sxy1, sxy2};
    int32_t px[3], py[3];
    for (uint32_t i = 0; i < 3; ++i) {
        // All three vertices must have a precise position. One failure counts as a single fallback
        // and leaves the sign unknown.
        if (!pgxp_get_gte_sxy_checked(i, words[i], 1, &px[i], &py[i])) {
            ++s_nclip_fallbacks;
            return;
        }
    }
    ++s_nclip_precise_hits;
    const int64_t x0 = px[0], y0 = py[0], x1 = px[1], y1 = py[1], x2 = px[2], y2 = py[2];
    // Widened to 64 bits because the products outgrow 32: two 16.16 differences of 100 pixels are
    // 6,553,600 each and multiply to about 4.3e13.
    const int64_t cross = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
    const int8_t sign = cross < 0 ? -1 : (cross > 0 ? 1 : 0);
    s_nclip_last_precise_sign = sign;
    s_nclip_last_precise_valid = 1;
    // A precise sign against a zero MAC0 counts as a disagreement; a precise cross product of zero
    // does not, whatever MAC0 is.
    if ((sign < 0 && mac0 >= 0) || (sign > 0 && mac0 <= 0)) ++s_nclip_disagreements;
}

// The precise-geometry store is invalidated at once, but the cache's new generation waits while a
// speculative region is open.
void gte_precision_timeline_invalidate(void) {
    pgxp_invalidate_all();
    if (s_speculative_depth) {
        s_speculative_timeline_invalidated = 1;
        return;
    }
    new_generation();
}

// ---- widescreen projection ---------------------------------------------------------------

void gte_set_display_aspect(int num, int den) {
    if (num <= 0 || den <= 0) {
        s_ws_xnum = s_ws_xden = 1;
        return;
    }
    // For 16:9 this gives 36 and 48, reduced by 12 to 3:4, so an X of 100 becomes 75. For 4:3 both
    // are 12, giving 1:1, which gte_ws_project_x reads as no narrowing.
    const int64_t a = 4 * int64_t(den), b = 3 * int64_t(num);
    const int64_t g = std::gcd(a, b);
    s_ws_xnum = a / g;
    s_ws_xden = b / g;
}

// Replaces the whole list. A null pointer or negative count empties it, and entries past the 32nd
// are ignored.
void gte_ws_configure_dome_sites(const uint32_t *sites, int n) {
    if (!sites || n < 0) n = 0;
    if (n > 32) n = 32;
    for (int i = 0; i < n; ++i) s_ws_dome_call_sites[i] = sites[i] & kPhysicalMask;
    s_ws_dome_call_sites_n = n;
}

void gte_ws_set_dome_expand(int on, int num, int den) {
    s_ws_dome_on = on ? 1 : 0;
    // Only a ratio above 1 is accepted, as the dome may widen but not narrow. 16:9 passes with 36
    // < 48; 4:3 fails with 12 < 12 and falls back to 1:1. Since den is positive, the test also
    // rules out a zero or negative num.
    if (den >= 1 && den <= 0x1FFFFFFF && 4 * int64_t(den) < 3 * int64_t(num)) {
        s_ws_dome_num = 3 * int64_t(num);
        s_ws_dome_den = 4 * int64_t(den);
    } else {
        s_ws_dome_num = s_ws_dome_den = 1;
    }
}

void gte_ws_set_far_threshold(int threshold) { s_ws_far_threshold = threshold; }
int gte_ws_get_far_threshold(void) { return s_ws_far_threshold; }

int gte_ws_set_suppress(int on) {
    s_ws_suppress = on ? 1 : 0;
    return s_ws_suppress;
}

void gte_ws_get_sz_stats(uint32_t *min, uint32_t *max, uint32_t *count, uint32_t *far) {
    if (min) *min = s_ws_sz_n ? s_ws_sz_min : 0;
    if (max) *max = s_ws_sz_max;
    if (count) *count = s_ws_sz_n;
    if (far) *far = s_ws_sz_far;
    // The restart happens whichever pointers were passed, so a caller that reads one value also
    // discards the others.
    s_ws_sz_min = 0x7FFFFFFFu;
    s_ws_sz_max = s_ws_sz_n = s_ws_sz_far = 0;
}

void gte_dome_probe(int on, int threshold) {
    if (on) {
        std::memset(s_dome_probe, 0, sizeof s_dome_probe);
        s_dome_probe_on = 1;
    } else {
        // Disarming keeps the records, so they can still be dumped afterwards.
        s_dome_probe_on = 0;
    }
    if (threshold > 0) s_dome_probe_thr = threshold;
}

int gte_dome_probe_dump(int32_t *callers, int32_t *counts, int32_t *max_sz, int n) {
    int copied = 0;
    for (const DomeProbeRecord &r : s_dome_probe) {
        if (copied >= n) break;
        if (r.count == 0) continue;
        // Null arrays are skipped but the record still counts toward the result.
        if (callers) callers[copied] = int32_t(r.caller);
        if (counts) counts[copied] = int32_t(r.count);
        if (max_sz) max_sz[copied] = int32_t(r.max_sz);
        ++copied;
    }
    return copied;
}

// ---- precise NCLIP ------------------------------------------------------------------------

int gte_nclip_precise_bltz(uint32_t value) {
    // The comparison checks that the branch tests the MAC0 of the last NCLIP and not some other
    // register content. With a MAC0 of 5 and a precise sign of -1 the answer is 1, although bit 31
    // of 5 is clear.
    if (s_nclip_last_precise_valid && value == uint32_t(s_nclip_last_native))
        return s_nclip_last_precise_sign < 0 ? 1 : 0;
    return int(value >> 31);
}

void gte_nclip_precise_stats(uint64_t *hits, uint64_t *fallbacks, uint64_t *disagreements) {
    if (hits) *hits = s_nclip_precise_hits;
    if (fallbacks) *fallbacks = s_nclip_fallbacks;
    if (disagreements) *disagreements = s_nclip_disagreements;
}

// ---- geometry-correction cache --------------------------------------------------------------

void gte_geometry_correction_set(int on) {
    if (on) {
        // The block is kept when the correction is turned off and reused when it comes back on.
        // The new generation below keeps its old cells from being found.
        if (!s_geom_cache) s_geom_cache = static_cast<GeomCell *>(std::calloc(kGeomCells, sizeof(GeomCell)));
        s_geom_enabled = s_geom_cache ? 1 : 0;
    } else {
        s_geom_enabled = 0;
    }
    clear_geom_counters();
    new_generation();
    gpu_pgxp_rederive_enable();
}

int gte_geometry_correction_enabled(void) { return s_geom_enabled; }
uint32_t gte_geometry_correction_hits(void) { return s_geom_hits; }

void gte_geometry_correction_stats(uint32_t *lookups, uint32_t *hits, uint32_t *miss_unrecorded,
                                   uint32_t *miss_ambiguous) {
    if (lookups) *lookups = s_geom_lookups;
    if (hits) *hits = s_geom_hits;
    if (miss_unrecorded) *miss_unrecorded = s_geom_miss_unrec;
    if (miss_ambiguous) *miss_ambiguous = s_geom_miss_ambig;
}

// Requests refused before the counter, for a speculative region, a disabled cache or a position
// outside the grid, are not counted. After it, lookups equal hits plus the two kinds of miss. The
// outputs are written only on a hit.
int gte_geometry_correction_lookup(uint32_t sxy, int32_t *x, int32_t *y) {
    if (s_speculative_depth || !s_geom_enabled || !s_geom_cache) return 0;
    // Both halves are sign-extended: 0xFFFF0001 means SX = 1, SY = -1, which is cell 1023 * 2048 +
    // 1025.
    const GeomCell *c = cell_of(int16_t(sxy & 0xFFFFu), int16_t(sxy >> 16));
    if (!c) return 0;
    ++s_geom_lookups;
    if (c->generation != s_geom_generation) {
        ++s_geom_miss_unrec;
        return 0;
    }
    if (c->ambiguous) {
        ++s_geom_miss_ambig;
        return 0;
    }
    if (x) *x = c->x;
    if (y) *y = c->y;
    ++s_geom_hits;
    return 1;
}

// ---- precision timeline ---------------------------------------------------------------------

void gte_precision_speculative_begin(void) {
    // Only the outermost begin clears the pending flag; a nested one must not lose an invalidation
    // already asked for.
    if (s_speculative_depth == 0) s_speculative_timeline_invalidated = 0;
    ++s_speculative_depth;
    pgxp_suppress_begin();
}

void gte_precision_speculative_end(void) {
    // An end without a begin is ignored, so the depth cannot wrap and the suppress calls stay
    // paired.
    if (s_speculative_depth == 0) return;
    pgxp_suppress_end();
    if (--s_speculative_depth == 0 && s_speculative_timeline_invalidated) {
        new_generation();
        s_speculative_timeline_invalidated = 0;
    }
}

int gte_precision_load_word(uint32_t address, uint32_t word, int32_t *x, int32_t *y, uint16_t *z) {
    if (s_speculative_depth) return 0;
    return pgxp_load_precise_word(address, word, x, y, z);
}

void gte_precision_tracking_set(int on) { pgxp_set_enabled(on); }
void gte_precision_invalidate_word(void) {}

// ---- trace records ---------------------------------------------------------------------------

uint32_t gte_rtp_ring_total(void) { return 0; }
uint32_t gte_latch_total(void) { return 0; }
uint32_t gte_intpl_ring_total(void) { return 0; }

int gte_rtp_ring_dump_json(char *out, size_t size) {
    dump_empty(out, size);
    return 0;
}

int gte_latch_dump_json(char *out, size_t size) {
    dump_empty(out, size);
    return 0;
}

int gte_intpl_ring_dump_json(char *out, size_t size) {
    dump_empty(out, size);
    return 0;
}

int gte_fstat_dump_json(char *out, size_t size) {
    dump_empty(out, size);
    return 0;
}

}  // extern "C"
