// Segment misses: the ring, the distinct-target table and its summary.
#include "core/psx_segment_miss.h"

#include <cstring>

namespace {

// Keeps misses in two static stores: a ring whose new records overwrite the oldest, and an
// open-addressed table that counts repeats by pc. A miss arrives either with its home already
// known or through a search for an accepted alias, and both routes end in the same recording
// function. The summary ranks the table without changing it, and a reset empties both stores and
// their counters together.
struct Distinct {
    uint32_t pc;
    uint32_t home;
    uint32_t kind;
    uint64_t count;  // 0 = free slot
};

PsxSegmentMiss s_ring[PSX_SEGMENT_MISS_RING];
uint64_t s_total = 0;
Distinct s_distinct[PSX_SEGMENT_MISS_DISTINCT];
uint32_t s_unique = 0;

const uint32_t kSegmentBases[3] = {0x00000000u, 0x80000000u, 0xA0000000u};

// Does a rank before b: count descending, then pc ascending?
bool ranks_before(const Distinct &a, const Distinct &b) {
    return a.count != b.count ? a.count > b.count : a.pc < b.pc;
}

}  // namespace

extern "C" {

uint32_t psx_segment_miss_home(uint32_t pc, PsxIsEntryFn is_entry) {
    if (!is_entry || is_entry(pc)) return 0;
    uint32_t phys = pc & 0x1FFFFFFFu;
    // Bases are tried in fixed order, skipping pc itself: for 0x80001000 the candidates are
    // 0x00001000, then 0xA0001000.
    for (uint32_t base : kSegmentBases) {
        uint32_t alias = base | phys;
        if (alias != pc && is_entry(alias)) return alias;
    }
    return 0;
}

uint32_t psx_segment_miss_note(uint32_t target, PsxIsEntryFn is_entry, uint32_t ra, uint32_t sp, uint32_t frame) {
    uint32_t home = psx_segment_miss_home(target, is_entry);
    if (home) psx_segment_miss_record_kind(target, home, ra, sp, frame, 0);
    return home;
}

void psx_segment_miss_record_kind(uint32_t pc, uint32_t home, uint32_t ra, uint32_t sp, uint32_t frame, int kind) {
    // The mask works as a modulo because the ring size is a power of two; record 4096 lands in
    // slot 0, over record 0.
    PsxSegmentMiss &r = s_ring[s_total & (PSX_SEGMENT_MISS_RING - 1)];
    r.seq = s_total;
    r.pc = pc;
    r.home = home;
    r.ra = ra;
    r.sp = sp;
    r.frame = frame;
    r.kind = (uint32_t)kind;
    ++s_total;
    // A zero pc still counts in the ring and the total, but gets no table entry.
    if (pc == 0) return;
    uint32_t slot = (pc >> 2) & (PSX_SEGMENT_MISS_DISTINCT - 1);
    // Linear probing from the pc's word index: 0x80001004 starts at slot 1. Entries are never
    // removed singly, so a free slot proves the pc is absent. When all 1,024 slots hold other
    // targets, a new one is left out of the table.
    for (uint32_t probe = 0; probe < PSX_SEGMENT_MISS_DISTINCT; ++probe) {
        Distinct &d = s_distinct[(slot + probe) & (PSX_SEGMENT_MISS_DISTINCT - 1)];
        if (d.count == 0) {
            d.pc = pc;
            d.home = home;
            d.kind = (uint32_t)kind;
            d.count = 1;
            ++s_unique;
            return;
        }
        if (d.pc == pc) {
            ++d.count;
            return;
        }
    }
}

void psx_segment_miss_record(uint32_t pc, uint32_t home, uint32_t ra, uint32_t sp, uint32_t frame) {
    psx_segment_miss_record_kind(pc, home, ra, sp, frame, 0);
}

uint64_t psx_segment_miss_total(void) { return s_total; }
uint32_t psx_segment_miss_unique(void) { return s_unique; }

void psx_segment_miss_get(PsxSegmentMiss *out, uint64_t seq) {
    // An overwritten seq yields the newer record in that slot, recognisable by its differing seq
    // field.
    if (out) *out = s_ring[seq & (PSX_SEGMENT_MISS_RING - 1)];
}

const char *psx_segment_miss_kind_name(int kind) { return kind == 1 ? "bios" : "game"; }

int psx_segment_miss_summary(uint32_t *pcs, uint32_t *homes, uint64_t *counts, int *kinds, int max) {
    int written = 0;
    const Distinct *last = nullptr;
    while (written < max) {
        const Distinct *next = nullptr;
        for (const Distinct &d : s_distinct) {
            // Only entries ranking strictly after the last one written qualify, so each pass finds
            // the next in order without sorting. Since each pc occurs once in the table, equal
            // counts cannot cause repeats or skips.
            if (d.count == 0 || (last && !ranks_before(*last, d))) continue;
            if (!next || ranks_before(d, *next)) next = &d;
        }
        if (!next) break;
        if (pcs) pcs[written] = next->pc;
        if (homes) homes[written] = next->home;
        if (counts) counts[written] = next->count;
        if (kinds) kinds[written] = (int)next->kind;
        ++written;
        last = next;
    }
    return written;
}

void psx_segment_miss_reset(void) {
    std::memset(s_ring, 0, sizeof s_ring);
    std::memset(s_distinct, 0, sizeof s_distinct);
    s_total = 0;
    s_unique = 0;
}

}  // extern "C"
