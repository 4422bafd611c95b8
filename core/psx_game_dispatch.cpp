// Game dispatch tables: entry lookup through the 16-bit index, the text
// predicate, and the translated-game dispatch.
#include "core/psx_game_dispatch.h"

#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/psx_runtime.h"
#include "core/psx_vsync_query_hle.h"

namespace {

// The window in use: the unit's constants until a runner places it.
struct GameWindow {
    uint32_t text_lo;     // physical
    uint32_t text_span;   // hi - lo (inclusive bound)
    uint32_t index_phys;  // physical address of index slot 0
    int placed;
};
GameWindow s_window = {0, 0, 0, 0};

// Unlike the index base, the unit's text bounds are used unmasked, so they must already be
// physical.
inline uint32_t window_text_lo() { return s_window.placed ? s_window.text_lo : k_psx_game_text_lo; }
inline uint32_t window_text_span() {
    return s_window.placed ? s_window.text_span : k_psx_game_text_hi - k_psx_game_text_lo;
}
inline uint32_t window_index_phys() {
    return s_window.placed ? s_window.index_phys : (k_psx_game_index_base & 0x1FFFFFFFu);
}

}  // namespace

extern "C" {

const PsxGameDispatchEntry *psx_game_lookup(uint32_t addr) {
    uint32_t slots = k_psx_game_dispatch_index_count;
    // An address below slot 0 wraps to a huge unsigned offset, so the single upper-bound test
    // rejects both sides. The slots == 0 test must come before slots - 1, which would wrap too.
    uint32_t offset = (addr & 0x1FFFFFFFu) - window_index_phys();
    if ((addr & 3u) || slots == 0 || offset > (slots - 1) * 4u) return nullptr;
    // Slots hold the row number plus one: 0 means no entry, and 3 names row 2.
    uint32_t slot = k_psx_game_dispatch_index[offset >> 2];
    if (slot == 0 || slot > k_psx_game_dispatch_count) return nullptr;
    const PsxGameDispatchEntry *e = &k_psx_game_dispatch[slot - 1];
    return e->guest_addr == addr ? e : nullptr;  // the KSEG0 form only
}

int psx_game_address_in_text(uint32_t addr) {
    return (addr & 0x1FFFFFFFu) - window_text_lo() <= window_text_span() ? 1 : 0;
}

int psx_game_is_function_entry(uint32_t addr) { return psx_game_lookup(addr) ? 1 : 0; }

int psx_game_text_native_ok(uint32_t addr) {
    const PsxGameDispatchEntry *e = psx_game_lookup(addr);
    if (!e || e->range_count == 0) return 0;
    return dirty_ram_text_native_ok_ranges_from(&k_psx_game_code_ranges[e->first_range], e->range_count, addr);
}

int psx_game_text_native_ok_full(uint32_t addr) {
    const PsxGameDispatchEntry *e = psx_game_lookup(addr);
    if (!e || e->range_count == 0) return 0;
    return dirty_ram_text_native_ok_ranges(&k_psx_game_code_ranges[e->first_range], e->range_count);
}

int psx_dispatch_game_compiled(CPUState *cpu, uint32_t addr) {
    const PsxGameDispatchEntry *e = psx_game_lookup(addr);
    if (!e || e->range_count == 0) return 0;
    // Declining here leaves cpu untouched, because the interrupt check and the pc write come only
    // after the ranges match.
    if (!dirty_ram_text_native_ok_ranges_from(&k_psx_game_code_ranges[e->first_range], e->range_count, addr))
        return 0;
    psx_check_interrupts_dispatch_entry(cpu, addr);
    cpu->pc = e->resume_pc;
    // The translated function runs only if the query handler declines; either way the address
    // counts as dispatched.
    if (!psx_vsync_query_hle_try(cpu, addr)) e->fn(cpu);
    return 1;
}

uint32_t psx_game_window_gen = 0;

// phys is not masked here, so the caller must strip the segment bits first. The last comparison
// rejects a range that wraps: 0xFFFFFFFC with length 8 ends at 3.
int psx_game_range_in_text(uint32_t phys, uint32_t length) {
    if (length == 0) return 0;
    const uint32_t lo = window_text_lo(), span = window_text_span();
    return phys - lo <= span && phys + (length - 1) - lo <= span && phys + (length - 1) >= phys ? 1 : 0;
}

int psx_game_range_has_entries(uint32_t phys, uint32_t length) {
    static const uint32_t kSegments[3] = {0x00000000u, 0x80000000u, 0xA0000000u};
    // phys must be word-aligned, since psx_game_lookup refuses every unaligned address and the
    // answer would be 0.
    for (uint32_t off = 0; off < length; off += 4)
        for (uint32_t base : kSegments)
            if (psx_game_lookup(base | ((phys + off) & 0x1FFFFFFFu))) return 1;
    return 0;
}

int psx_game_dispatch_set_window(uint32_t text_lo, uint32_t text_hi, uint32_t index_base) {
    // Bounds are inclusive: 0x80010000 to 0x8001FFFF gives lo 0x10000 and span 0xFFFF, and equal
    // bounds make a one-byte window.
    uint32_t lo = text_lo & 0x1FFFFFFFu, hi = text_hi & 0x1FFFFFFFu;
    if (hi < lo) return 0;
    s_window.text_lo = lo;
    s_window.text_span = hi - lo;
    s_window.index_phys = index_base & 0x1FFFFFFFu;
    s_window.placed = 1;
    ++psx_game_window_gen;
    return 1;
}

void psx_game_dispatch_reset_window(void) {
    // Clearing the flag is enough, as the window accessors read the other fields only while it is
    // set.
    s_window.placed = 0;
    ++psx_game_window_gen;
}

}  // extern "C"
