// The lazy manifest index: every function of every accepted manifest in
// the cache index as a row, reachable by entry address, by shard and by the
// RAM pages it covers; region loading over it, and the miss cache.
#include <cstdlib>
#include <cstring>

#include "core/dirty_ram_interp.h"
#include "core/psx_ram_geometry.h"
#include "overlays/overlay_cache.h"
#include "overlays/overlay_cache_index.h"
#include "overlays/overlay_loader.h"
#include "overlays/overlay_loader_tables.h"
#include "overlays/overlay_manifest.h"
#include "overlays/overlay_messages.h"

namespace {

// Strips the top three address bits: 0x80012340 and 0xA0012340 both become 0x00012340. Rows are
// found on this form, and lazy_is_loadable compares the stripped bits with the segment separately.
constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
constexpr uint32_t kGolden = 0x9E3779B1u;

// Heads of lists threaded through the row table by next_entry and next_bundle. They hold row
// numbers, with -1 as the end, and index_entry pushes new rows at the front.
int32_t s_entry_heads[OVERLAY_LAZY_CHAINS];
int32_t s_bundle_heads[PSX_OVERLAY_CACHE_CAP];

// A row can lie on several pages, so a single next field in the row could not chain it. Each page
// it touches gets its own link.
struct Link {
    int32_t row;
    int32_t next;
};
// Unlike the two lists above, page lists grow at the tail, so a page's links stay in the order the
// rows were built.
int32_t s_page_heads[OVERLAY_PAGES];
int32_t s_page_tails[OVERLAY_PAGES];
Link s_page_links[OVERLAY_LAZY_LINK_CAP];
int s_page_link_count = 0;

// The mask yields a valid slot only while OVERLAY_LAZY_CHAINS is a power of two. Different
// addresses can share a chain, so a walk must compare the entry address again.
uint32_t chain_of(uint32_t address) { return ((address & kPhysMask) * kGolden) & (OVERLAY_LAZY_CHAINS - 1); }
// The bitmap has 32 pages to a word: page 37 is bit 5 of word 1.
bool page_dirty(uint32_t page) { return (dirty_ram_get_bitmap_word(page >> 5) >> (page & 31)) & 1u; }

bool ends_with_so(const char *path) {
    const size_t n = std::strlen(path);
    return n >= 3 && std::strcmp(path + n - 3, ".so") == 0;
}

// Links the row once into every page its ranges touch (clipped to the
// first 8 MiB), at the tails; false when the links ran out.
bool link_row(int row) {
    const PsxOverlayManifestFunc &f = g_overlay_lazy_rows[row].func;
    // Ranges of one function can share a page. This bit set keeps the row from entering the same
    // page's list twice.
    uint32_t linked[OVERLAY_PAGES / 32] = {};
    for (int r = 0; r < f.range_count; ++r) {
        const uint32_t start = f.range_start[r] & kPhysMask;
        if (f.range_len[r] == 0 || start >= OVERLAY_RAM_LIMIT) continue;
        // The sum is 64 bits wide so that a long range cannot wrap, and the end is inclusive:
        // start 0x1FF0 with length 0x20 ends at 0x200F and touches pages 1 and 2.
        uint64_t end = uint64_t(start) + f.range_len[r] - 1;
        if (end >= OVERLAY_RAM_LIMIT) end = OVERLAY_RAM_LIMIT - 1;
        for (uint32_t page = start >> 12; page <= uint32_t(end >> 12); ++page) {
            if (linked[page >> 5] & (1u << (page & 31))) continue;
            if (s_page_link_count >= OVERLAY_LAZY_LINK_CAP) return false;
            const int link = s_page_link_count++;
            s_page_links[link] = Link{row, -1};
            if (s_page_tails[page] >= 0)
                s_page_links[s_page_tails[page]].next = link;
            else
                s_page_heads[page] = link;
            s_page_tails[page] = link;
            linked[page >> 5] |= 1u << (page & 31);
        }
    }
    return true;
}

// Enters the accepted records of one cache entry; false when rows or links
// ran out (the rebuild stops).
bool index_entry(int index, PsxOverlayCacheEntry &e, const PsxOverlayManifestFunc *funcs, int count) {
    for (int i = 0; i < count; ++i) {
        const PsxOverlayManifestFunc &f = funcs[i];
        if (!f.present || f.range_count <= 0) continue;
        // Set ahead of the capacity test, so the entry address is marked even when the record gets
        // no row.
        overlay_exact_bit_set(f.entry);
        if (g_overlay_lazy_row_count >= OVERLAY_LAZY_ROW_CAP) return false;
        const int row = g_overlay_lazy_row_count++;
        PsxOverlayLazyRow &r = g_overlay_lazy_rows[row];
        r.cache_index = index;
        r.func = f;
        r.val_gen = 0;
        // 255 means not compared yet. It makes the first lazy_man_matches compute the CRC whatever
        // the generation sum is.
        r.match_state = 255;
        r.next_bundle = s_bundle_heads[index];
        s_bundle_heads[index] = row;
        const uint32_t chain = chain_of(f.entry);
        r.next_entry = s_entry_heads[chain];
        s_entry_heads[chain] = row;
        // A record skipped above adds nothing here while func_count still includes it. The two
        // counts then differ, and bundle_matches refuses the shard.
        ++e.indexed_count;
        for (int k = 0; k < f.range_count; ++k) {
            const uint32_t p = f.range_start[k] & kPhysMask;
            // Comparing the length with the space left after p avoids an overflowing sum. A range
            // that does not lie wholly inside RAM is not watched.
            if (p < OVERLAY_RAM_LIMIT && f.range_len[k] != 0 && p < g_psx_ram_size &&
                f.range_len[k] <= g_psx_ram_size - p)
                overlay_watch_set_range(p, f.range_len[k]);
        }
        // The row is already counted and chained here, so it stays reachable by entry address even
        // when its page links ran out.
        if (!link_row(row)) return false;
    }
    return true;
}

// Every row of the shard matches RAM now, and all its functions have rows.
bool bundle_matches(int cache_index) {
    const PsxOverlayCacheEntry *e = overlay_cache_index_entry(cache_index);
    // An entry whose manifest was not accepted has a func_count of 0 and stops here. Otherwise its
    // empty row list would pass as a match.
    if (!e || e->func_count <= 0 || e->func_count != e->indexed_count) return false;
    for (int row = s_bundle_heads[cache_index]; row >= 0; row = g_overlay_lazy_rows[row].next_bundle)
        if (!lazy_man_matches(row)) return false;
    return true;
}

// Higher flavour, then the newer file, then the path that sorts later.
bool ranks_above(int row, int other) {
    if (other < 0) return true;
    const PsxOverlayCacheEntry *a = overlay_cache_index_entry(g_overlay_lazy_rows[row].cache_index);
    const PsxOverlayCacheEntry *b = overlay_cache_index_entry(g_overlay_lazy_rows[other].cache_index);
    if (a->flavor != b->flavor) return a->flavor > b->flavor;
    if (a->mtime != b->mtime) return a->mtime > b->mtime;
    // The path settles the remaining ties, so the winner does not depend on the order in which a
    // walk meets the rows.
    return std::strcmp(a->path, b->path) > 0;
}

// One candidate row met by a walk: kept as the plain choice when it serves
// the region, and as the whole-bundle choice when its shard matches whole.
void consider(int row, uint32_t region, bool plain_needs_region, int &plain, int &bundle) {
    const int ci = g_overlay_lazy_rows[row].cache_index;
    const PsxOverlayCacheEntry *e = overlay_cache_index_entry(ci);
    if ((!plain_needs_region || e->region == region) && ranks_above(row, plain)) plain = row;
    // The rank is tested first because it is cheap, while bundle_matches may have to compute a CRC
    // for each row of the shard.
    if (ranks_above(row, bundle) && bundle_matches(ci)) bundle = row;
}

} // namespace

extern "C" {

PsxOverlayLazyRow g_overlay_lazy_rows[OVERLAY_LAZY_ROW_CAP];
int g_overlay_lazy_row_count = 0;
int g_overlay_lazy_overflow = 0;

// Rows are numbered anew, so a row number kept from before this call means nothing afterwards. The
// exact bits are cleared at the start, which is why overlay_cands_mark_exact_bits runs again at
// the end.
void rebuild_lazy_manifest_index(void) {
    overlay_exact_bits_clear();
    g_overlay_lazy_row_count = 0;
    g_overlay_lazy_overflow = 0;
    for (int32_t &h : s_entry_heads) h = -1;
    for (int32_t &h : s_bundle_heads) h = -1;
    for (int p = 0; p < int(OVERLAY_PAGES); ++p) s_page_heads[p] = s_page_tails[p] = -1;
    s_page_link_count = 0;

    const int n = overlay_cache_index_count();
    // Entries a stopped rebuild does not reach keep no counts of an older one.
    for (int i = 0; i < n; ++i) {
        PsxOverlayCacheEntry *e = overlay_cache_index_entry(i);
        e->func_count = e->indexed_count = 0;
        e->manifest_ok = 0;
    }
    for (int i = 0; i < n && !g_overlay_lazy_overflow; ++i) {
        PsxOverlayCacheEntry &e = *overlay_cache_index_entry(i);
        if (!ends_with_so(e.path)) continue;
        char manifest[PSX_OVERLAY_CACHE_PATH + 8];
        overlay_cache_companion_path(e.path, ".ranges", manifest, sizeof manifest); // fits: the path does
        int count = 0;
        uint32_t segment = 0;
        PsxOverlayManifestFunc *funcs = parse_manifest(manifest, &count, nullptr, nullptr, nullptr, &segment);
        if (!funcs) continue;
        // Tested before manifest_ok and func_count are set, so a refused entry keeps zeros there
        // and is passed over by the preload and by overlay_loader_has_cached_crc.
        if (segment != e.segment) {
            overlay_loader_set_message("manifest %s names segment 0x%08X, its directory 0x%08X -- left to the "
                                       "interpreter",
                                       manifest, segment, e.segment);
            std::free(funcs);
            continue;
        }
        e.manifest_ok = 1;
        e.func_count = count;
        // Rows already built stay in use after an overflow; the loop merely takes no further
        // entries.
        if (!index_entry(i, e, funcs, count)) g_overlay_lazy_overflow = 1;
        std::free(funcs);
    }
    overlay_cands_mark_exact_bits();
}

// Before the first index build the heads are zero, not -1: a head past the
// rows built is no row (a walk would otherwise circle on row 0).
int overlay_lazy_entry_head(uint32_t address) {
    const int32_t head = s_entry_heads[chain_of(address)];
    return head < g_overlay_lazy_row_count ? head : -1;
}

// Tells whether RAM now holds the code the row's manifest describes. The verdict is kept in
// match_state (0 match, 1 mismatch, 255 not compared) together with the generation sum it was made
// for, and it is reused while that sum is unchanged.
int lazy_man_matches(int row) {
    if (row < 0 || row >= g_overlay_lazy_row_count) return 0;
    PsxOverlayLazyRow &r = g_overlay_lazy_rows[row];
    if (!man_structurally_valid(&r.func)) {
        r.match_state = 1;
        return 0;
    }
    const uint32_t sum = overlay_ranges_gen_sum(r.func.range_start, r.func.range_len, r.func.range_count);
    if (r.match_state != 255 && sum == r.val_gen) return r.match_state == 0;
    // Stored before the comparison, so a mismatch is remembered as well and repeated lookups over
    // unchanged ranges need no second CRC.
    r.val_gen = sum;
    uint32_t crc = 0;
    // The order matters: crc is read only after overlay_ranges_crc has reported success. A CRC
    // that could not be computed counts as a mismatch.
    const bool match = overlay_ranges_crc(r.func.range_start, r.func.range_len, r.func.range_count, &crc) &&
                       crc == r.func.crc &&
                       ranges_delay_slots_hashed(r.func.range_start, r.func.range_len, r.func.range_count);
    r.match_state = match ? 0 : 1;
    return match;
}

// The flag and address tests come first and the comparison with RAM last, since that one may read
// all the function's bytes.
int lazy_is_loadable(int row, uint32_t region, uint32_t segment, uint32_t physical_address, int range_choice) {
    if (row < 0 || row >= g_overlay_lazy_row_count) return 0;
    const PsxOverlayLazyRow &r = g_overlay_lazy_rows[row];
    const PsxOverlayCacheEntry *e = overlay_cache_index_entry(r.cache_index);
    if (!e || e->load_failed || e->suppressed || overlay_cache_entry_loaded(r.cache_index)) return 0;
    // The top three bits of the entry must equal the segment: 0x80012340 belongs to segment
    // 0x80000000.
    if ((r.func.entry & ~kPhysMask) != segment) return 0;
    bool covers = (r.func.entry & kPhysMask) == physical_address;
    for (int k = 0; !covers && k < r.func.range_count; ++k) {
        const uint32_t start = r.func.range_start[k] & kPhysMask;
        // The subtraction cannot wrap once the address is known to be at or above start, and it
        // avoids computing start plus length.
        covers = physical_address >= start && physical_address - start < r.func.range_len[k];
    }
    if (!covers) return 0;
    // A row found through its page rather than its entry address must also come from a shard of
    // the requested region.
    if (range_choice && e->region != region) return 0;
    return lazy_man_matches(row);
}

// Walks down from the address's page while the page below is dirty, but not past a bound. For
// 0x12345 below the region floor, with pages 0x11 and 0x10 dirty, the result is 0x10000 even if
// page 0xF is dirty too.
uint32_t overlay_lazy_region_base(uint32_t physical_address) {
    uint32_t bound;
    if (physical_address <= 0xFFFFu)
        bound = 0;
    else if (physical_address < g_overlay_region_floor)
        bound = 16;
    else
        bound = g_overlay_region_floor >> 12;
    uint32_t page = physical_address >> 12;
    while (page > bound && page_dirty(page - 1)) --page;
    return page << 12;
}

int try_load_region(uint32_t segment, uint32_t physical_address) {
    if (!g_overlay_loader_active || !overlay_loader_loads_allowed()) return 0;
    const uint32_t region = overlay_lazy_region_base(physical_address);
    overlay_lazy_checked_note(region);

    // A pass either loads a shard and returns, finds nothing and returns, or marks one shard as
    // failed. Failed shards are not loadable, so the entry count is enough passes.
    for (int attempt = 0, n = overlay_cache_index_count(); attempt < n; ++attempt) {
        int plain = -1, bundle = -1;
        for (int row = overlay_lazy_entry_head(physical_address); row >= 0; row = g_overlay_lazy_rows[row].next_entry) {
            if ((g_overlay_lazy_rows[row].func.entry & kPhysMask) != physical_address) continue;
            if (!lazy_is_loadable(row, region, segment, physical_address, 0)) continue;
            consider(row, region, true, plain, bundle);
        }
        // The page walk is needed only when no row starting at the address serves the region. It
        // skips rows that do start there, because the first walk has judged them.
        if (plain < 0 && physical_address < OVERLAY_RAM_LIMIT) {
            for (int link = s_page_heads[physical_address >> 12]; link >= 0; link = s_page_links[link].next) {
                const int row = s_page_links[link].row;
                if ((g_overlay_lazy_rows[row].func.entry & kPhysMask) == physical_address) continue;
                if (!lazy_is_loadable(row, region, segment, physical_address, 1)) continue;
                consider(row, region, false, plain, bundle);
            }
        }
        // A shard that matches as a whole wins unless the plain choice has a strictly higher
        // flavour. Testing chosen < 0 first keeps a bundle of -1 from being used as an index.
        int chosen = bundle;
        if (chosen < 0 ||
            (plain >= 0 && overlay_cache_index_entry(g_overlay_lazy_rows[plain].cache_index)->flavor >
                               overlay_cache_index_entry(g_overlay_lazy_rows[bundle].cache_index)->flavor))
            chosen = plain;
        if (chosen < 0) return 0;

        const int ci = g_overlay_lazy_rows[chosen].cache_index;
        PsxOverlayCacheEntry *e = overlay_cache_index_entry(ci);
        if (!e->load_failed && !e->suppressed && !overlay_cache_entry_loaded(ci) && e->func_count > 0) {
            g_overlay_counters.last_file_found = 1;
            // A rejected load returns 0 and a duplicate pair returns -1. In both cases the shard
            // is marked below, and the next pass chooses without it.
            if (load_one_dll(e->path, nullptr) > 0) return 1;
        }
        e->load_failed = 1;
    }
    return 0;
}

void overlay_loader_clear_lazy_miss(void) {
    overlay_lazy_loader_gen_raise();
    overlay_lazy_checked_clear();
}

// Loads nothing, but may compute CRCs through bundle_matches. A shard that is already loaded
// counts too.
int overlay_loader_has_cached_crc(uint32_t region, uint32_t tag) {
    const int n = overlay_cache_index_count();
    for (int i = 0; i < n; ++i) {
        const PsxOverlayCacheEntry *e = overlay_cache_index_entry(i);
        if (e->region != region || e->tag != tag || !e->manifest_ok || e->load_failed) continue;
        if (bundle_matches(i)) return 1;
    }
    return 0;
}

} // extern "C"
