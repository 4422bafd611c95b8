// The candidate table, its exact and range indexes, the exact-entry bitmap
// and validation of guest ranges against RAM (page-generation sums, CRC-32
// and the delay-slot rule).
#include <cstring>

#include "core/crc32.h"
#include "core/dirty_ram_interp.h"
#include "core/memory.h"
#include "core/psx_ram_geometry.h"
#include "overlays/overlay_loader.h"
#include "overlays/overlay_loader_tables.h"

namespace {

// Holds the native functions that may stand in for guest code and decides whether each still
// matches guest RAM. Registration fills the next slot of g_overlay_cands, judges it, and enters it
// into a hash table by entry address, a bitmap and per-page lists. Exact lookups use the hash
// table, lookups inside a candidate's ranges use the page lists and a small cache. Validation
// first compares a sum of page generations and rehashes the bytes when that sum moved.
// overlay_cands_reset_range_index must run before the first registration, because the lists end at
// -1 and not at the static zero.
constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
constexpr uint32_t kGolden = 0x9E3779B1u;

struct ExactSlot {
    uint32_t key; // physical entry, 0: empty
    // First candidate for this entry, continued through the candidates' next fields; it has a
    // meaning only when key is nonzero.
    int32_t head;
};
ExactSlot s_exact[OVERLAY_EXACT_SLOTS];

// One bit per aligned word below OVERLAY_RAM_LIMIT, so an element covers 128 bytes.
uint32_t s_exact_bits[OVERLAY_RAM_LIMIT / 4 / 32];

struct Link {
    int32_t cand;
    int32_t next;
};
// For each 4096-byte page, the index of its newest link, or -1. Links are handed out in sequence
// and given back together by the reset.
int32_t s_range_heads[OVERLAY_PAGES];
Link s_range_links[OVERLAY_RANGE_LINK_CAP];
int s_range_link_count = 0;

// A direct-mapped memory of range lookups. An entry counts only while its generation equals the
// current one.
struct RangeCacheEntry {
    uint32_t key;
    uint32_t generation;
    int32_t cand;
};
RangeCacheEntry s_range_cache[OVERLAY_RANGE_CACHE];

// The mask works as a modulus only while OVERLAY_EXACT_SLOTS is a power of two.
uint32_t exact_home(uint32_t key) { return (key * kGolden) & (OVERLAY_EXACT_SLOTS - 1); }

// The slot holding the key, or the empty slot where it would go; -1 when
// the table is full without it.
int exact_slot(uint32_t key) {
    uint32_t slot = exact_home(key);
    for (int probes = 0; probes < OVERLAY_EXACT_SLOTS; ++probes) {
        // Probing may stop at the first empty slot because inserted keys are not removed; clearing
        // a single key would hide those that were pushed past it.
        if (s_exact[slot].key == key || s_exact[slot].key == 0) return int(slot);
        slot = (slot + 1) & (OVERLAY_EXACT_SLOTS - 1);
    }
    return -1;
}

// Inserts the candidate into its entry's list before every candidate of
// equal or lower flavour.
void exact_insert(int index) {
    PsxOverlayCandidate &c = g_overlay_cands[index];
    c.next = -1;
    int slot = exact_slot(c.entry);
    // Entry 0 cannot be stored, since key 0 marks an empty slot.
    if (slot < 0 || c.entry == 0) return; // a full table leaves the key unindexed
    if (s_exact[slot].key == 0) {
        s_exact[slot].key = c.entry;
        s_exact[slot].head = index;
        return;
    }
    // The pointer walks the link fields themselves, so the front needs no special case. In a list
    // of flavours 2, 1 a new 1 lands between them and a new 2 goes to the front.
    int32_t *link = &s_exact[slot].head;
    while (*link >= 0 && g_overlay_cands[*link].flavor > c.flavor) link = &g_overlay_cands[*link].next;
    c.next = *link;
    *link = index;
}

// Links the candidate once into every page its ranges touch (two ranges
// may share a page).
void range_link(int index) {
    const PsxOverlayCandidate &c = g_overlay_cands[index];
    uint32_t linked[OVERLAY_PAGES / 32] = {};
    for (int r = 0; r < c.range_count; ++r) {
        if (c.range_len[r] == 0 || c.range_start[r] >= OVERLAY_RAM_LIMIT) continue;
        // The last byte, in 64 bits so that a long range cannot wrap. Start 0x10FF0 with length
        // 0x20 ends at 0x1100F and touches pages 0x10 and 0x11.
        uint64_t end = uint64_t(c.range_start[r]) + c.range_len[r] - 1;
        if (end >= OVERLAY_RAM_LIMIT) end = OVERLAY_RAM_LIMIT - 1;
        for (uint32_t page = c.range_start[r] >> 12; page <= uint32_t(end >> 12); ++page) {
            if (linked[page >> 5] & (1u << (page & 31))) continue;
            if (s_range_link_count >= OVERLAY_RANGE_LINK_CAP) {
                // The candidate may now be linked in some of its pages only, so the flag makes
                // overlay_find_by_range scan the whole table instead.
                g_overlay_range_index_overflow = 1;
                return;
            }
            s_range_links[s_range_link_count] = Link{index, s_range_heads[page]};
            s_range_heads[page] = s_range_link_count++;
            linked[page >> 5] |= 1u << (page & 31);
        }
    }
}

bool in_ram(uint32_t physical, uint32_t length) {
    // Comparing with the room left avoids start plus length, which could wrap.
    return physical < g_psx_ram_size && length <= g_psx_ram_size - physical;
}

// Opcode classes of the delay-slot rule.
enum class Kind { Ordinary, Branch, Fails };

// Fails rejects the whole candidate, Branch asks for a check of the following word. For opcode 1
// the rt field selects the branch, and other values than the four listed fail.
Kind classify(uint32_t word) {
    const uint32_t op = word >> 26, rs = (word >> 21) & 31, rt = (word >> 16) & 31, fn = word & 63;
    if (op == 0) return fn == 8 || fn == 9 ? Kind::Branch : Kind::Ordinary; // JR, JALR
    if (op == 1) return rt == 0 || rt == 1 || rt == 16 || rt == 17 ? Kind::Branch : Kind::Fails;
    if (op <= 7) return Kind::Branch;                          // J, JAL, BEQ, BNE, BLEZ, BGTZ
    if (op >= 16 && op <= 19) return rs == 8 ? Kind::Fails : Kind::Ordinary; // BCzF/BCzT
    if (op >= 20 && op <= 23) return Kind::Fails;
    return Kind::Ordinary;
}

// A word that may not sit in a delay slot: JR, JALR, opcodes 1 to 7, the
// coprocessor branches and opcodes 20 to 23.
bool bad_in_delay_slot(uint32_t word) {
    const uint32_t op = word >> 26, rs = (word >> 21) & 31, fn = word & 63;
    if (op == 0) return fn == 8 || fn == 9;
    if (op >= 1 && op <= 7) return true;
    if (op >= 16 && op <= 19) return rs == 8;
    return op >= 20 && op <= 23;
}

uint32_t ram_word(uint32_t physical) {
    uint32_t w;
    std::memcpy(&w, memory_get_ram_ptr() + physical, 4); // guest and host are little-endian
    return w;
}

} // namespace

extern "C" {

PsxOverlayCandidate g_overlay_cands[OVERLAY_CAND_CAP];
int g_overlay_cand_count = 0;
uint32_t g_overlay_range_candidate_generation = 1;
int g_overlay_range_index_overflow = 0;

// Candidates already registered keep their table slots and exact entries but are no longer found
// by range.
void overlay_cands_reset_range_index(void) {
    for (int32_t &h : s_range_heads) h = -1;
    s_range_link_count = 0;
    g_overlay_range_index_overflow = 0;
    for (RangeCacheEntry &e : s_range_cache) e.cand = -1;
}

int overlay_cands_range_links(void) { return s_range_link_count; }

int overlay_exact_head(uint32_t physical) {
    if (physical == 0) return -1;
    int slot = exact_slot(physical);
    // exact_slot also answers the empty slot where a missing key would go, hence the second
    // comparison.
    return slot >= 0 && s_exact[slot].key == physical ? s_exact[slot].head : -1;
}

void overlay_exact_bit_set(uint32_t address) {
    const uint32_t p = address & kPhysMask;
    if ((p & 3) || p >= OVERLAY_RAM_LIMIT) return;
    // Address 0x80010084 becomes 0x10084: element 0x201, bit 1.
    s_exact_bits[p >> 7] |= 1u << ((p >> 2) & 31);
}

int overlay_exact_bit_test(uint32_t address) {
    const uint32_t p = address & kPhysMask;
    if ((p & 3) || p >= OVERLAY_RAM_LIMIT) return 0;
    return int((s_exact_bits[p >> 7] >> ((p >> 2) & 31)) & 1u);
}

void overlay_exact_bits_clear(void) { std::memset(s_exact_bits, 0, sizeof s_exact_bits); }

void overlay_cands_mark_exact_bits(void) {
    for (int i = 0; i < g_overlay_cand_count; ++i) overlay_exact_bit_set(g_overlay_cands[i].entry);
}

// Ranges that are empty or outside RAM add nothing. The sum is a cheap sign of change, not proof
// of the content.
uint32_t overlay_ranges_gen_sum(const uint32_t *starts, const uint32_t *lengths, int count) {
    uint32_t sum = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t p = starts[i] & kPhysMask;
        if (p < OVERLAY_RAM_LIMIT && lengths[i] != 0 && in_ram(p, lengths[i]))
            sum += overlay_watch_pagegen_sum(p, lengths[i]);
    }
    return sum;
}

// One CRC runs through the ranges in their given order, as if they were joined, so reordering them
// changes it. A range outside RAM fails the call and leaves out_crc untouched.
int overlay_ranges_crc(const uint32_t *starts, const uint32_t *lengths, int count, uint32_t *out_crc) {
    uint32_t crc = 0xFFFFFFFFu;
    const uint8_t *ram = memory_get_ram_ptr();
    for (int i = 0; i < count; ++i) {
        const uint32_t p = starts[i] & kPhysMask;
        if (!ram || !in_ram(p, lengths[i])) {
            g_overlay_counters.last_crc = 0;
            return 0;
        }
        crc = crc32_update(crc, ram + p, lengths[i]);
    }
    crc = ~crc;
    g_overlay_counters.last_crc = crc;
    if (out_crc) *out_crc = crc;
    return 1;
}

int ranges_delay_slots_hashed(const uint32_t *starts, const uint32_t *lengths, int count) {
    if (count < 1 || count > OVERLAY_MANIFEST_MAX_RANGES || !memory_get_ram_ptr()) return 0;
    uint32_t phys[OVERLAY_MANIFEST_MAX_RANGES];
    for (int i = 0; i < count; ++i) {
        phys[i] = starts[i] & kPhysMask;
        // The scan below reads whole words, so starts and lengths must be multiples of 4 and lie
        // inside RAM.
        if (lengths[i] < 4 || (phys[i] & 3) || (lengths[i] & 3) || phys[i] >= OVERLAY_RAM_LIMIT ||
            !in_ram(phys[i], lengths[i]))
            return 0;
    }
    // A slot may lie in another range than its branch. With a range at 0x10000 of length 8, a
    // branch at 0x10004 needs some other range to cover 0x10008.
    auto slot_inside = [&](uint32_t slot) {
        if (slot >= OVERLAY_RAM_LIMIT) return false;
        for (int i = 0; i < count; ++i)
            if (slot >= phys[i] && slot <= phys[i] + lengths[i] - 4) return true;
        return false;
    };
    for (int i = 0; i < count; ++i) {
        for (uint32_t a = phys[i]; a < phys[i] + lengths[i]; a += 4) {
            const Kind kind = classify(ram_word(a));
            if (kind == Kind::Fails) return 0;
            if (kind == Kind::Ordinary) continue;
            const uint32_t slot = a + 4;
            if (!slot_inside(slot) || bad_in_delay_slot(ram_word(slot))) return 0;
        }
    }
    return 1;
}

// Needs a free slot below OVERLAY_CAND_CAP and a range_count that fits the arrays. A candidate
// that fails validation is still indexed, as stale, and can become valid when its code is loaded
// later.
int overlay_cand_register(const PsxOverlayManifestFunc *record, OverlayNativeFn fn, int owner, int flavor) {
    const int index = g_overlay_cand_count++;
    PsxOverlayCandidate &c = g_overlay_cands[index];
    c = PsxOverlayCandidate{};
    c.entry = record->entry & kPhysMask;
    c.segment = record->entry & ~kPhysMask;
    c.fn = fn;
    c.range_count = record->range_count;
    for (int r = 0; r < record->range_count; ++r) {
        c.range_start[r] = record->range_start[r] & kPhysMask;
        c.range_len[r] = record->range_len[r];
        overlay_watch_set_range(c.range_start[r], c.range_len[r]);
    }
    c.crc = record->crc;
    c.owner = owner;
    c.flavor = uint8_t(flavor);
    // The state set below is the verdict for this sum; overlay_cand_validate trusts it until the
    // sum differs.
    c.val_gen = overlay_ranges_gen_sum(c.range_start, c.range_len, c.range_count);
    uint32_t crc = 0;
    // With no ranges the CRC step succeeds with 0, but the delay-slot rule refuses a count below
    // 1, so such a record starts stale.
    const bool valid = overlay_ranges_crc(c.range_start, c.range_len, c.range_count, &crc) && crc == c.crc &&
                       ranges_delay_slots_hashed(c.range_start, c.range_len, c.range_count);
    c.state = valid ? OVERLAY_CAND_VALID : OVERLAY_CAND_STALE;
    exact_insert(index);
    overlay_exact_bit_set(c.entry);
    range_link(index);
    // Retires the cached range lookups, as the new candidate may be a better answer. Skipping 0 on
    // wrap keeps zero-filled cache entries from matching.
    if (++g_overlay_range_candidate_generation == 0) g_overlay_range_candidate_generation = 1;
    if (valid) ++g_overlay_counters.valid_count;
    return index;
}

// Answers 1 when the candidate may run now, and moves its state between valid and stale on the
// way. A blacklisted one is left alone.
int overlay_cand_validate(int index, int flags) {
    if (index < 0 || index >= g_overlay_cand_count) return 0;
    PsxOverlayCandidate &c = g_overlay_cands[index];
    if (c.state == OVERLAY_CAND_BLACKLISTED) return 0;
    const uint32_t sum = overlay_ranges_gen_sum(c.range_start, c.range_len, c.range_count);
    if (sum == c.val_gen) {
        if (c.state == OVERLAY_CAND_VALID) {
            ++g_overlay_counters.gen_fastpath;
            return 1;
        }
        // These bytes were already refused under the same sum, so hashing again is left to callers
        // that ask for it.
        if (!(flags & OVERLAY_VALIDATE_RECHECK)) return 0;
    }
    // Stored before the verdict, so a failed hash is not repeated while the pages stay unchanged.
    c.val_gen = sum;
    ++g_overlay_counters.rehashes;
    uint32_t crc = 0;
    const bool valid = overlay_ranges_crc(c.range_start, c.range_len, c.range_count, &crc) && crc == c.crc &&
                       ranges_delay_slots_hashed(c.range_start, c.range_len, c.range_count);
    if (valid) {
        if (c.state == OVERLAY_CAND_STALE) {
            c.state = OVERLAY_CAND_VALID;
            ++g_overlay_counters.valid_count;
            if (flags & OVERLAY_VALIDATE_COUNT_REVALIDATION) ++g_overlay_counters.revalidations;
        }
        return 1;
    }
    // valid_count follows changes of state; a candidate that was already stale leaves it alone.
    if (c.state == OVERLAY_CAND_VALID) {
        c.state = OVERLAY_CAND_STALE;
        ++g_overlay_counters.invalidations;
        if (g_overlay_counters.valid_count > 0) --g_overlay_counters.valid_count;
    }
    ++g_overlay_counters.rehash_miss;
    ++g_overlay_counters.stale_blocked;
    return 0;
}

// A range candidate matches when it can continue at the address now.
static bool range_matches(int index, uint32_t segment, uint32_t physical) {
    PsxOverlayCandidate &c = g_overlay_cands[index];
    if (c.state == OVERLAY_CAND_BLACKLISTED || c.segment != segment) return false;
    bool holds = false;
    uint32_t lowest = 0xFFFFFFFFu;
    for (int r = 0; r < c.range_count; ++r) {
        // The unsigned difference tests both ends at once: for start 0x10000 and length 0x100,
        // 0x10080 gives 0x80 and matches, while 0xFFFC wraps to a huge value.
        holds = holds || physical - c.range_start[r] < c.range_len[r];
        if (c.range_start[r] < lowest) lowest = c.range_start[r];
    }
    // The entry must be the lowest range start. Validation comes last because it may hash and
    // change state and counters.
    return holds && c.entry == lowest && overlay_cand_validate(index, 0);
}

int overlay_find_by_range(uint32_t segment, uint32_t physical) {
    if (!g_overlay_loader_active || physical >= OVERLAY_RAM_LIMIT) return -1;
    const uint32_t key = segment | physical;
    RangeCacheEntry &cached = s_range_cache[(key * kGolden) & (OVERLAY_RANGE_CACHE - 1)];
    // A remembered candidate is validated again, since RAM may have changed without a new
    // registration.
    if (cached.key == key && cached.generation == g_overlay_range_candidate_generation && cached.cand >= 0 &&
        range_matches(cached.cand, segment, physical))
        return cached.cand;
    int best = -1;
    auto consider = [&](int i) {
        if (!range_matches(i, segment, physical)) return;
        // The higher flavour wins, and among equals the later registration.
        if (best < 0 || g_overlay_cands[i].flavor > g_overlay_cands[best].flavor ||
            (g_overlay_cands[i].flavor == g_overlay_cands[best].flavor && i > best))
            best = i;
    };
    if (g_overlay_range_index_overflow) {
        for (int i = 0; i < g_overlay_cand_count; ++i) consider(i);
    } else {
        for (int32_t l = s_range_heads[physical >> 12]; l >= 0; l = s_range_links[l].next) consider(s_range_links[l].cand);
    }
    // A miss is stored as -1 but not reused, because a stale candidate can turn valid without the
    // generation moving.
    cached = RangeCacheEntry{key, g_overlay_range_candidate_generation, best};
    return best;
}

void overlay_loader_resync_validation_after_restore(void) {
    // Shifting the stored sum by half its range makes it differ from an unchanged current sum, so
    // the next validation hashes the restored RAM instead of taking the fast path.
    for (int i = 0; i < g_overlay_cand_count; ++i) g_overlay_cands[i].val_gen += 0x80000000u;
}

} // extern "C"
