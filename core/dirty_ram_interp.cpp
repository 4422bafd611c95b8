// Dirty-RAM code tracking and kernel bless: the evidence that decides
// whether translated code may still run over the RAM it was made from.
//
// The store path runs under guest stores and the questions under every
// dispatch; a guest longjmp can cross both: plain C style only.
#include "core/dirty_ram_interp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/kernel_patch_ranges.h"
#include "core/memory.h"
#include "core/psx_icache.h"
#include "core/psx_bios_backend.h"
#include "core/psx_neighbours.h"

extern "C" {

// One bit per RAM page, 32 pages to a word: page 37 is bit 5 of word 1. The bit alone does not
// settle whether a page is dirty, since phys_is_dirty puts the address windows ahead of it.
uint32_t dirty_ram_bitmap[DIRTY_RAM_BITMAP_WORDS] = {};
uint32_t overlay_watch_bitmap[DIRTY_RAM_BITMAP_WORDS] = {};
// Bumped here when a store dirties a clean kernel page, when a range is marked executable, when
// bitmap words are loaded and at the boot reset. Further stores to a page already dirty leave it
// unchanged.
uint32_t g_dirty_ram_code_gen = 0;
// Physical, half-open range of the registered text image, clipped to RAM. Equal bounds mean that
// no image is registered.
uint32_t text_ref_lo = 0;
uint32_t text_ref_hi = 0;
// -1 is undecided, 0 off, 1 on. The first dispatch question settles it through kbless_decide, and
// the boot reset returns it to -1.
int32_t kbless_enabled = -1;
uint32_t g_text_image_lo = 0x10000;
// RAM from here up counts as dirty whatever its bit says. With the defaults, 0x10000 to 0x97FFF is
// the stretch above the kernel where the bitmap decides.
uint32_t g_overlay_region_floor = 0x98000;
int g_psx_cps_mode = 1;
int g_dirty_force_interp = -1;
int g_dirty_shellwin_interp = -1;

}  // extern "C"

namespace {

constexpr uint32_t kPageBytes = 1u << DIRTY_RAM_PAGE_SHIFT;
constexpr uint32_t kKernelArea = 0xFFFF;       // CPU stores mark only these pages dirty
constexpr uint32_t kShellWindowLo = 0x30000;   // PSX_SHELLWIN_INTERP runs this in the interpreter
constexpr uint32_t kShellWindowHi = 0x5B000;
constexpr uint32_t kTextPeekBytes = 256;       // the page check compares at most this much
// One bit for each 4-byte instruction slot, 32 slots to a word: a 4096-byte page would take 4096 /
// 4 / 32 = 32 words.
constexpr uint32_t kPcBitmapWordsPerPage = kPageBytes / 4 / 32;

// The caller's buffer, kept by pointer and not copied. It must outlive its registration and stay
// writable, because dirty_ram_text_bless updates it in place.
uint8_t *text_ref_image = nullptr;
// Set when a store writes a byte that differs from the reference, or when the resync finds a
// difference. It is only a hint that a compare is needed: writing the old bytes back does not
// clear it.
uint32_t text_modified_bitmap[DIRTY_RAM_BITMAP_WORDS];
// The lasting verdict of a failed page check. While it is set, dirty_ram_text_native_ok refuses
// the page without comparing again; a bless that changes the reference, a new registration, a
// resync or a boot reset clears it.
uint32_t text_diverged_bitmap[DIRTY_RAM_BITMAP_WORDS];
uint64_t g_text_native_blocked = 0;
uint64_t g_text_diverged_pages = 0;
uint64_t g_text_exact_mismatches = 0;
DirtyRamTextMismatch s_last_mismatch = {};

uint32_t s_kb_lo = 0, s_kb_span = 0, s_kb_rom_off = 0;
const PsxKernelPatchRange *s_kb_pr = nullptr;
uint32_t s_kb_pr_n = 0;
const PsxKernelBody *s_kb_bodies = nullptr;
uint32_t s_kb_body_n = 0;
uint32_t s_kb_body_span_max = 0;  // the longest body, for the store-path search
// Per body, by table index: 0 unverified, 1 matched, 2 differs. Both verdicts hold until a write
// to the body or a reset returns it to 0.
uint8_t kbless_state[PSX_KERNEL_BLESS_MAX_BODIES];
// Must follow every change of kbless_state between zero and nonzero: the store path and
// kbless_reset_all return at once when it is 0, and would then leave stale verdicts standing.
uint32_t s_kb_nonzero = 0;        // bodies whose state is not 0
uint64_t kbless_verifies = 0, kbless_mismatches = 0, kbless_native_hits = 0, kbless_invalidations = 0,
         kbless_patch_skips = 0;

// Write generation of each page, bumped by stores to watched pages and, for all pages, by a RAM
// restore.
uint32_t overlay_page_gen[DIRTY_RAM_PAGES];

inline bool bit_test(const uint32_t *bm, uint32_t page) { return (bm[page >> 5] >> (page & 31)) & 1u; }
inline void bit_set(uint32_t *bm, uint32_t page) { bm[page >> 5] |= 1u << (page & 31); }
inline void bit_clear(uint32_t *bm, uint32_t page) { bm[page >> 5] &= ~(1u << (page & 31)); }

// A feature switch read once: on when set, non-empty and not starting with "0".
int feature_switch(int *cache, const char *name) {
    // A negative cache means the environment has not been read yet. A value of 0 or 1 put there
    // beforehand wins over the variable.
    if (*cache < 0) {
        const char *v = std::getenv(name);
        *cache = (v && v[0] && v[0] != '0') ? 1 : 0;
    }
    return *cache;
}

inline bool force_interp() { return feature_switch(&g_dirty_force_interp, "PSX_FORCE_INTERP"); }

// The physical RAM address of a guest address (RAM-window addresses through
// the mask).
inline uint32_t ram_phys(uint32_t address) {
    uint32_t p = address & 0x1FFFFFFFu;
    // Only addresses in the low 8 MiB of the physical space are folded. With a mask of 0x1FFFFF,
    // 0x80210000 becomes 0x210000 and then 0x10000, while 0x1F800000 keeps its value and so falls
    // outside RAM.
    if (!(address & 0x1F800000u)) p &= g_psx_ram_mask;
    return p;
}

// The pages [first, last] of a range clamped to RAM; false when the range
// is empty or starts outside RAM.
bool page_span(uint32_t address, uint32_t length, uint32_t *first, uint32_t *last) {
    uint32_t size = g_psx_ram_size;
    if (length == 0 || address >= size) return false;
    // Summed in 64 bits so that a huge length cannot wrap past zero and yield a last page below
    // the first. On a false return the two outputs are left unwritten.
    uint64_t end = (uint64_t)address + length - 1;
    if (end >= size) end = size - 1;
    *first = address >> DIRTY_RAM_PAGE_SHIFT;
    *last = (uint32_t)end >> DIRTY_RAM_PAGE_SHIFT;
    return true;
}

// Dirty under the rules of dirty_ram_is_dirty, for a physical RAM address.
bool phys_is_dirty(uint32_t p) {
    if (p >= g_psx_ram_size) return false;
    uint32_t page = p >> DIRTY_RAM_PAGE_SHIFT;
    // Forced interpretation makes everything above the kernel area dirty, but kernel pages still
    // go by their own bits.
    if (force_interp()) return p > kKernelArea || bit_test(dirty_ram_bitmap, page);
    if (feature_switch(&g_dirty_shellwin_interp, "PSX_SHELLWIN_INTERP") && p >= kShellWindowLo && p < kShellWindowHi)
        return true;
    // With the default text start of 0x10000 the second test matches nothing. If the text started
    // at 0x18000, 0x10000 to 0x17FFF would be dirty too.
    if (p >= g_overlay_region_floor || (p > kKernelArea && p < g_text_image_lo)) return true;
    return bit_test(dirty_ram_bitmap, page);
}

inline const uint8_t *ram() { return memory_get_ram_ptr(); }

// ----------------------------------------------------------- kernel bless

void kbless_clear_states() {
    std::memset(kbless_state, 0, sizeof kbless_state);
    s_kb_nonzero = 0;
}

// Every blessed or mismatched body back to unverified (the kernel window
// was written as a whole).
void kbless_reset_all() {
    // States become nonzero only after kbless_decide has turned blessing on, so there is nothing
    // to undo before that.
    if (kbless_enabled != 1 || s_kb_nonzero == 0) return;
    for (uint32_t i = 0; i < s_kb_body_n; ++i) {
        if (kbless_state[i]) {
            kbless_state[i] = 0;
            ++kbless_invalidations;
        }
    }
    s_kb_nonzero = 0;
}

// Half-open on both sides: a range ending exactly at s_kb_lo does not overlap. The span is 0 until
// kbless_decide has run, which gives false while no body can hold a verdict.
bool overlaps_kernel_window(uint32_t address, uint32_t length) {
    if (length == 0 || s_kb_span == 0) return false;
    uint64_t end = (uint64_t)address + length;
    return address < s_kb_lo + s_kb_span && end > s_kb_lo;
}

void kbless_decide() {
    const char *v = std::getenv("PSX_KERNEL_BLESS");
    // On by default, unlike the feature switches: only a value starting with "0" turns it off. The
    // patch-range switch below follows the same rule.
    int on = !(v && v[0] == '0');
    s_kb_bodies = psx_bios_kernel_bodies;
    s_kb_body_n = psx_bios_kernel_bodies ? psx_bios_kernel_body_count : 0;
    // kbless_state has one slot per body, so a longer table cannot be tracked and blessing stays
    // off.
    if (s_kb_body_n > PSX_KERNEL_BLESS_MAX_BODIES) on = 0;
    s_kb_lo = psx_bios_image.kbless_ram_lo;
    s_kb_span = psx_bios_image.kbless_ram_hi > s_kb_lo ? psx_bios_image.kbless_ram_hi - s_kb_lo : 0;
    s_kb_rom_off = psx_bios_image.kbless_rom_off;
    const char *pr = std::getenv("PSX_KERNEL_PATCH_RANGES");
    bool ranges_on = !(pr && pr[0] == '0');
    s_kb_pr = ranges_on ? psx_bios_kernel_patch_ranges : nullptr;
    s_kb_pr_n = s_kb_pr ? psx_bios_kernel_patch_range_count : 0;
    if (s_kb_span == 0) on = 0;
    // Verification reads the ROM at this offset over the whole window, so a window running past
    // the ROM end stops the program here and not in a later out-of-bounds read.
    if (on && (uint64_t)s_kb_rom_off + s_kb_span > PSX_BIOS_ROM_BYTES) {
        std::fprintf(stderr, "FATAL: psx_bios_image kbless window [0x%X,+0x%X) exceeds the %u-byte ROM\n",
                     s_kb_rom_off, s_kb_span, (unsigned)PSX_BIOS_ROM_BYTES);
        std::exit(1);
    }
    // A body with its bounds reversed counts as length 0 here, and dispatch later marks it as
    // differing because it fails the window test.
    s_kb_body_span_max = 0;
    for (uint32_t i = 0; on && i < s_kb_body_n; ++i) {
        const PsxKernelBody &b = s_kb_bodies[i];
        uint32_t span = b.body_hi > b.body_lo ? b.body_hi - b.body_lo : 0;
        if (span > s_kb_body_span_max) s_kb_body_span_max = span;
    }
    kbless_clear_states();
    kbless_enabled = on;
}

// Index of the first body whose key is >= key.
uint32_t body_lower_bound(uint32_t key) {
    uint32_t lo = 0, hi = s_kb_body_n;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (s_kb_bodies[mid].addr < key) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// A store at p inside the kernel window: the bodies that hold p are no
// longer verified. A body holding p has its key within the longest body's
// span of p, so only that stretch of the sorted table is visited.
void kbless_store(uint32_t p) {
    if (s_kb_nonzero == 0) return;
    uint32_t span = s_kb_body_span_max;
    // With a longest body of 0x100 bytes and a store at 0x650, the keys visited run from 0x550 to
    // 0x74F. The clamp to 0 keeps the subtraction from wrapping for low addresses.
    uint32_t from = p > span ? p - span : 0;
    for (uint32_t i = body_lower_bound(from); i < s_kb_body_n && s_kb_bodies[i].addr < p + span; ++i) {
        const PsxKernelBody &b = s_kb_bodies[i];
        // A body marked as differing is reset too, since this store may have made it match again.
        // Bodies may overlap, so the loop goes on after a hit.
        if (kbless_state[i] && b.body_lo <= p && p < b.body_hi) {
            kbless_state[i] = 0;
            --s_kb_nonzero;
            ++kbless_invalidations;
        }
    }
}

// ------------------------------------------------------------- text image

bool text_registered() { return text_ref_image && text_ref_hi > text_ref_lo; }

// The part [from, to] (inclusive) of one page is neither modified nor dirty.
// The window rules are monotonic in the address, so its two ends decide.
bool portion_clean(uint32_t from, uint32_t to) {
    return !bit_test(text_modified_bitmap, from >> DIRTY_RAM_PAGE_SHIFT) && !phys_is_dirty(from) &&
           !phys_is_dirty(to);
}

// One range of a game function against the reference, exactly.
bool text_range_ok(const PsxGameCodeRange &r) {
    uint32_t start = r.start & 0x1FFFFFFFu;
    // The whole range must lie in the reference; a range only partly covered is refused, not
    // clipped.
    if (r.length == 0 || start < text_ref_lo || (uint64_t)start + r.length > text_ref_hi) return false;
    uint32_t end = start + r.length - 1;
    bool clean = true;
    // Walks the range page by page. With 4096-byte pages, start 0x10F00 and length 0x300 give the
    // portions 0x10F00 to 0x10FFF and 0x11000 to 0x111FF. If all are clean the bytes need no
    // compare.
    for (uint32_t from = start; clean; from = (from | (kPageBytes - 1)) + 1) {
        uint32_t to = from | (kPageBytes - 1);
        if (to > end) to = end;
        clean = portion_clean(from, to);
        if (to == end) break;
    }
    if (clean) return true;
    const uint8_t *live = ram() + start;
    const uint8_t *ref = text_ref_image + (start - text_ref_lo);
    if (std::memcmp(live, ref, r.length) == 0) return true;
    // The compare above has found a difference, so this search stops inside the range without a
    // bound of its own.
    uint32_t i = 0;
    while (live[i] == ref[i]) ++i;
    ++g_text_exact_mismatches;
    // Keeps the start as the caller gave it, segment bits included, while the mismatch address is
    // physical.
    s_last_mismatch.range_start = r.start;
    s_last_mismatch.range_length = r.length;
    s_last_mismatch.address = start + i;
    s_last_mismatch.live = live[i];
    s_last_mismatch.reference = ref[i];
    return false;
}

}  // namespace

extern "C" {

// ------------------------------------------------------------- questions

int dirty_ram_is_dirty(uint32_t address) { return phys_is_dirty(ram_phys(address)) ? 1 : 0; }

// Cheapest evidence first inside the text: a standing diverged verdict, then clean page state,
// then a compare of live bytes with the reference. Outside the text, or with none registered, the
// dirty rules alone decide.
int dirty_ram_text_native_ok(uint32_t physical) {
    uint32_t p = physical & 0x1FFFFFFFu;
    if (force_interp() && p > kKernelArea) return 0;
    if (text_registered() && p >= text_ref_lo && p < text_ref_hi) {
        uint32_t page = p >> DIRTY_RAM_PAGE_SHIFT;
        if (bit_test(text_diverged_bitmap, page)) {
            ++g_text_native_blocked;
            return 0;
        }
        if (portion_clean(p, p)) return 1;
        // The compare starts at p and stops at the text end: with 0x40 bytes left it covers 64
        // bytes, not 256. It can run into the next page, but a mismatch is charged to the page of
        // p.
        uint32_t n = text_ref_hi - p < kTextPeekBytes ? text_ref_hi - p : kTextPeekBytes;
        if (std::memcmp(ram() + p, text_ref_image + (p - text_ref_lo), n) == 0) return 1;
        bit_set(text_diverged_bitmap, page);
        ++g_text_diverged_pages;
        ++g_text_native_blocked;
        return 0;
    }
    return phys_is_dirty(p) ? 0 : 1;
}

// Every range must pass, and the first failure ends the check and counts as one block. It neither
// reads nor sets the diverged bits, so a function can pass here although the page check refuses
// its page. Without an image or ranges the answer is no.
int dirty_ram_text_native_ok_ranges(const PsxGameCodeRange *ranges, uint32_t count) {
    if (!text_registered() || !ranges || count == 0 || force_interp()) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!text_range_ok(ranges[i])) {
            ++g_text_native_blocked;
            return 0;
        }
    }
    return 1;
}

// The third argument has no effect: all ranges are checked from the first.
int dirty_ram_text_native_ok_ranges_from(const PsxGameCodeRange *ranges, uint32_t count, uint32_t ignored) {
    (void)ignored;
    return dirty_ram_text_native_ok_ranges(ranges, count);
}

int dirty_ram_text_image_registered(void) { return text_registered() ? 1 : 0; }

// Answers yes only for an address that is exactly a body's key. The address is compared as given,
// with no segment bits removed. The first question about an unverified body pays for the compare,
// and later ones read the stored state.
int psx_kernel_bless_dispatchable(uint32_t address) {
    if (kbless_enabled < 0) kbless_decide();
    if (kbless_enabled != 1) return 0;
    if (address < s_kb_lo || address - s_kb_lo >= s_kb_span) return 0;
    uint32_t i = body_lower_bound(address);
    if (i >= s_kb_body_n || s_kb_bodies[i].addr != address) return 0;
    uint8_t state = kbless_state[i];
    if (state == 2) return 0;
    if (state == 1) {
        ++kbless_native_hits;
        return 1;
    }
    ++kbless_verifies;
    const PsxKernelBody &b = s_kb_bodies[i];
    // A body that does not lie inside the window cannot be verified.
    bool inside = b.body_lo >= s_kb_lo && b.body_lo < b.body_hi && b.body_hi <= s_kb_lo + s_kb_span &&
                  b.body_hi <= g_psx_ram_size;
    // The window test comes first and short-circuits, so the compare is not run on bounds outside
    // the window or RAM. A nonzero result counts as a difference.
    bool differs = !inside || psx_kernel_patch_cmp(s_kb_pr, s_kb_pr_n, ram(), memory_get_bios_rom_ptr(), s_kb_lo,
                                                   s_kb_rom_off, b.body_lo, b.body_hi, &kbless_patch_skips);
    kbless_state[i] = differs ? 2 : 1;
    // The state was 0 on this path, so the count of nonzero states rises by exactly one for either
    // verdict.
    ++s_kb_nonzero;
    if (differs) {
        ++kbless_mismatches;
        return 0;
    }
    ++kbless_native_hits;
    return 1;
}

// A caller can keep the sum and compare it later: a change shows that a page in the range was
// written while watched, or that RAM was restored. The address must already be physical; an empty
// range or one starting outside RAM gives 0.
uint32_t overlay_watch_pagegen_sum(uint32_t address, uint32_t length) {
    uint32_t first, last;
    if (!page_span(address, length, &first, &last)) return 0;
    uint32_t sum = 0;
    for (uint32_t page = first; page <= last; ++page) sum += overlay_page_gen[page];
    return sum;
}

// ------------------------------------------------------------ store path

void dirty_ram_note_store_slow(uint32_t p, uint32_t width, uint32_t value) {
    uint32_t page = p >> DIRTY_RAM_PAGE_SHIFT;
    if (p <= kKernelArea) {
        if (!bit_test(dirty_ram_bitmap, page)) {
            bit_set(dirty_ram_bitmap, page);
            ++g_dirty_ram_code_gen;
        }
        // The unsigned subtraction tests both ends at once: a p below s_kb_lo wraps to a large
        // number and fails.
        if (kbless_enabled == 1 && p - s_kb_lo < s_kb_span && s_kb_body_n >= 1) kbless_store(p);
    }
    if (text_registered() && p >= text_ref_lo && (uint64_t)p + width <= text_ref_hi) {
        const uint8_t *ref = text_ref_image + (p - text_ref_lo);
        for (uint32_t i = 0; i < width; ++i) {
            // Value bytes are taken in little-endian order: a 4-byte store of 0x11223344 is
            // matched against 44, 33, 22, 11. A store that writes what the reference already holds
            // leaves the page unmodified.
            if (ref[i] != (uint8_t)(value >> (8 * i))) {
                bit_set(text_modified_bitmap, page);
                break;
            }
        }
    }
    if (p < g_psx_ram_size) {
        // The page bit guards the larger per-instruction bitmaps. Clearing it along with them
        // means later stores to the page skip this work until the bit is set again.
        if (bit_test(g_dirty_ram_exec_page_bitmap, page)) {
            uint32_t w = page * kPcBitmapWordsPerPage;
            std::memset(g_dirty_ram_exec_pc_bitmap + w, 0, kPcBitmapWordsPerPage * 4);
            std::memset(g_dirty_ram_dispatch_pc_bitmap + w, 0, kPcBitmapWordsPerPage * 4);
            for (int plane = 0; plane < 3; ++plane)
                std::memset(g_dirty_ram_dispatch_seg_bitmap[plane] + w, 0, kPcBitmapWordsPerPage * 4);
            bit_clear(g_dirty_ram_exec_page_bitmap, page);
            ++g_psx_fetch_gen;
        }
        if (bit_test(overlay_watch_bitmap, page)) {
            // The generation rises before the loader is called, so a sum taken during either call
            // already includes this store.
            ++overlay_page_gen[page];
            overlay_loader_note_code_write();
            overlay_loader_active_write_check(p, width);
        }
    }
}

// --------------------------------------------------------------- updates

void dirty_ram_register_text_image(uint32_t lo, uint8_t *image, uint32_t length) {
    uint32_t p = lo & 0x1FFFFFFFu;
    if (!image || length == 0 || p >= g_psx_ram_size) return;
    text_ref_image = image;
    text_ref_lo = p;
    // The length is clipped against the room left in RAM, so the sum cannot overflow and later
    // compares stay within RAM.
    text_ref_hi = p + (length < g_psx_ram_size - p ? length : g_psx_ram_size - p);
    if (&g_psx_store_quick) {  // translated code's inline stores leave this range to the bus
        g_psx_store_quick.text_lo = text_ref_lo;
        g_psx_store_quick.text_span = text_ref_hi - text_ref_lo;
    }
    // Old evidence was gathered against the previous reference. All pages start unmodified, with
    // no compare against RAM here.
    std::memset(text_modified_bitmap, 0, sizeof text_modified_bitmap);
    std::memset(text_diverged_bitmap, 0, sizeof text_diverged_bitmap);
    g_text_native_blocked = 0;
    g_text_diverged_pages = 0;
    g_text_exact_mismatches = 0;
    s_last_mismatch = DirtyRamTextMismatch{};
}

// Makes the given bytes the new reference where they overlap the text, so that live code equal to
// them passes again. Modified bits stay set, and such pages go on being compared.
void dirty_ram_text_bless(uint32_t address, const uint8_t *bytes, uint32_t length) {
    if (!text_registered() || !bytes || length == 0) return;
    uint64_t lo = address & 0x1FFFFFFFu, hi = lo + length;
    uint64_t from = lo > text_ref_lo ? lo : text_ref_lo;
    uint64_t to = hi < text_ref_hi ? hi : text_ref_hi;
    if (from >= to) return;
    uint8_t *ref = text_ref_image + (from - text_ref_lo);
    // Skips the bytes clipped off the front. For a text starting at 0x10000, a call for 0x8000FFF0
    // with length 0x20 copies 0x10 bytes, beginning at bytes + 0x10.
    const uint8_t *src = bytes + (from - lo);
    uint32_t n = (uint32_t)(to - from);
    if (std::memcmp(ref, src, n) == 0) return;
    std::memcpy(ref, src, n);
    for (uint32_t page = (uint32_t)from >> DIRTY_RAM_PAGE_SHIFT; page <= (uint32_t)(to - 1) >> DIRTY_RAM_PAGE_SHIFT;
         ++page)
        bit_clear(text_diverged_bitmap, page);
}

void dirty_ram_clear_image_baseline(void) {
    if (g_overlay_region_floor <= 0x10000) return;
    // Kernel pages are left out, so their dirty bits survive. With the default bounds and
    // 4096-byte pages, this clears pages 16 to 151.
    uint32_t from = g_text_image_lo > 0x10000 ? g_text_image_lo : 0x10000;
    uint32_t to = g_overlay_region_floor < g_psx_ram_size ? g_overlay_region_floor : g_psx_ram_size;
    if (from >= to) return;
    for (uint32_t page = from >> DIRTY_RAM_PAGE_SHIFT; page <= (to - 1) >> DIRTY_RAM_PAGE_SHIFT; ++page)
        bit_clear(dirty_ram_bitmap, page);
}

void dirty_ram_mark_executable_range(uint32_t address, uint32_t length) {
    uint32_t p = address & 0x1FFFFFFFu;
    uint32_t first, last;
    if (!page_span(p, length, &first, &last)) return;
    if (overlaps_kernel_window(p, length)) kbless_reset_all();
    for (uint32_t page = first; page <= last; ++page) bit_set(dirty_ram_bitmap, page);
    // Bumped on each accepted call, even if all the pages were dirty already, because the code in
    // them may be new.
    ++g_dirty_ram_code_gen;
}

void overlay_watch_set_range(uint32_t address, uint32_t length) {
    uint32_t first, last;
    if (!page_span(address & 0x1FFFFFFFu, length, &first, &last)) return;
    for (uint32_t page = first; page <= last; ++page) bit_set(overlay_watch_bitmap, page);
}

// A page has a single watch bit and no count of watchers, so the whole first and last pages lose
// their watch even if the range covers them only in part.
void overlay_watch_clear_range(uint32_t address, uint32_t length) {
    uint32_t first, last;
    if (!page_span(address & 0x1FFFFFFFu, length, &first, &last)) return;
    for (uint32_t page = first; page <= last; ++page) bit_clear(overlay_watch_bitmap, page);
}

// For kernel writes made as a block: any overlap with the window drops all verdicts, without a
// search for the bodies touched.
void psx_kernel_bless_note_range(uint32_t address, uint32_t length) {
    if (overlaps_kernel_window(address & 0x1FFFFFFFu, length)) kbless_reset_all();
}

// ------------------------------------------------------ resets, restores

void dirty_ram_reset_for_boot(void) {
    std::memset(dirty_ram_bitmap, 0, sizeof dirty_ram_bitmap);
    std::memset(text_modified_bitmap, 0, sizeof text_modified_bitmap);
    std::memset(text_diverged_bitmap, 0, sizeof text_diverged_bitmap);
    std::memset(overlay_watch_bitmap, 0, sizeof overlay_watch_bitmap);
    std::memset(overlay_page_gen, 0, sizeof overlay_page_gen);
    g_text_diverged_pages = 0;
    std::memset(g_dirty_ram_exec_page_bitmap, 0, sizeof g_dirty_ram_exec_page_bitmap);
    std::memset(g_dirty_ram_exec_pc_bitmap, 0, sizeof g_dirty_ram_exec_pc_bitmap);
    std::memset(g_dirty_ram_dispatch_pc_bitmap, 0, sizeof g_dirty_ram_dispatch_pc_bitmap);
    std::memset(g_dirty_ram_dispatch_seg_bitmap, 0, sizeof g_dirty_ram_dispatch_seg_bitmap);
    // Advanced and not zeroed, so that a holder of an earlier value sees a change. The text
    // reference stays registered, and the bless state has its own boot reset.
    ++g_psx_fetch_gen;
    ++g_dirty_ram_code_gen;
}

void dirty_ram_set_bitmap_words(const uint32_t *words, uint32_t count) {
    // Cleared first so that pages beyond a short input end up clean. A null input therefore clears
    // the whole bitmap.
    std::memset(dirty_ram_bitmap, 0, sizeof dirty_ram_bitmap);
    uint32_t n = dirty_ram_get_bitmap_word_count();
    if (count < n) n = count;
    if (words) std::memcpy(dirty_ram_bitmap, words, n * sizeof(uint32_t));
    ++g_dirty_ram_code_gen;
}

// Must run after RAM holds its restored contents, since it rebuilds the modified bits by comparing
// each text page with the reference. First and last pages are compared only where the text covers
// them.
void dirty_ram_text_guard_resync_after_restore(void) {
    std::memset(text_modified_bitmap, 0, sizeof text_modified_bitmap);
    std::memset(text_diverged_bitmap, 0, sizeof text_diverged_bitmap);
    g_text_diverged_pages = 0;
    if (!text_registered()) return;
    for (uint32_t page = text_ref_lo >> DIRTY_RAM_PAGE_SHIFT; page <= (text_ref_hi - 1) >> DIRTY_RAM_PAGE_SHIFT;
         ++page) {
        uint32_t from = page << DIRTY_RAM_PAGE_SHIFT, to = from + kPageBytes;
        if (from < text_ref_lo) from = text_ref_lo;
        if (to > text_ref_hi) to = text_ref_hi;
        if (std::memcmp(ram() + from, text_ref_image + (from - text_ref_lo), to - from) != 0)
            bit_set(text_modified_bitmap, page);
    }
}

void overlay_watch_invalidate_after_ram_restore(void) {
    // A restore replaces RAM without passing through the store path, so unwatched pages are bumped
    // as well.
    for (uint32_t page = 0; page < DIRTY_RAM_PAGES; ++page) ++overlay_page_gen[page];
    overlay_loader_note_code_write();
    dirty_ram_text_guard_resync_after_restore();
    // Drops the verdicts without counting them as invalidations, unlike kbless_reset_all.
    kbless_clear_states();
    overlay_loader_resync_validation_after_restore();
}

void psx_kernel_bless_resync_after_restore(void) { kbless_clear_states(); }

void psx_kernel_bless_reset_for_boot(void) {
    // Makes the next dispatch question read the environment and the BIOS tables again. The bless
    // counters keep their totals.
    kbless_enabled = -1;
    kbless_clear_states();
    s_kb_lo = s_kb_span = s_kb_rom_off = 0;
    s_kb_pr = nullptr;
    s_kb_pr_n = 0;
    s_kb_bodies = nullptr;
    s_kb_body_n = 0;
    s_kb_body_span_max = 0;
}

// ----------------------------------------------------------- diagnostics

uint32_t dirty_ram_get_bitmap(void) { return dirty_ram_bitmap[0]; }

uint32_t dirty_ram_get_bitmap_word(uint32_t index) {
    return index < DIRTY_RAM_BITMAP_WORDS ? dirty_ram_bitmap[index] : 0;
}

uint32_t dirty_ram_get_text_modified_word(uint32_t index) {
    return index < DIRTY_RAM_BITMAP_WORDS ? text_modified_bitmap[index] : 0;
}

uint32_t dirty_ram_get_text_diverged_word(uint32_t index) {
    return index < DIRTY_RAM_BITMAP_WORDS ? text_diverged_bitmap[index] : 0;
}

// Rounds up to whole words: 2 MiB of 4096-byte pages is 512 pages, or 16 words.
uint32_t dirty_ram_get_bitmap_word_count(void) { return ((g_psx_ram_size >> DIRTY_RAM_PAGE_SHIFT) + 31) >> 5; }

uint64_t dirty_ram_text_native_blocked(void) { return g_text_native_blocked; }
uint64_t dirty_ram_text_diverged_pages(void) { return g_text_diverged_pages; }

void dirty_ram_text_exact_mismatch_stats(uint64_t *count, DirtyRamTextMismatch *last) {
    if (count) *count = g_text_exact_mismatches;
    if (last) *last = s_last_mismatch;
}

void psx_kernel_bless_stats(uint64_t out[8]) {
    if (!out) return;
    // The table can be longer than the state array when blessing was turned off for that reason,
    // so the scan is capped while out[0] still reports the full table size.
    uint32_t n = s_kb_body_n < PSX_KERNEL_BLESS_MAX_BODIES ? s_kb_body_n : PSX_KERNEL_BLESS_MAX_BODIES;
    uint64_t blessed = 0, mismatched = 0;
    for (uint32_t i = 0; i < n; ++i) {
        blessed += kbless_state[i] == 1;
        mismatched += kbless_state[i] == 2;
    }
    out[0] = s_kb_body_n;
    out[1] = blessed;
    out[2] = mismatched;
    out[3] = kbless_native_hits;
    out[4] = kbless_verifies;
    out[5] = kbless_invalidations;
    out[6] = s_kb_pr_n;
    out[7] = kbless_patch_skips;
}

}  // extern "C"
