// The native calls in progress: the active-call stack (innermost last, at
// most 64 recorded), the entry in progress, stores into the code of a call
// that is running, which blacklist its candidate, and the escapes that leave
// native code by longjmp.
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "overlays/overlay_dispatch.h"
#include "overlays/overlay_loader_tables.h"
#include "overlays/overlay_messages.h"
#include "overlays/overlay_shadow.h"
#include "overlays/overlay_shadow_state.h"

namespace {

constexpr int kActiveCap = 64;

int32_t s_active_stack[kActiveCap];
int s_active_depth = 0;
// Calls beyond the stack's room, which pop nothing on return.
int s_unrecorded = 0;
uint32_t s_native_inprogress = 0;

} // namespace

extern "C" {

OverlayDispatchCounters g_overlay_dispatch_counters{};

uint32_t overlay_active_enter(int index, uint32_t entry) {
    const uint32_t previous = s_native_inprogress;
    s_native_inprogress = entry;
    if (s_active_depth < kActiveCap && s_unrecorded == 0)
        s_active_stack[s_active_depth++] = index;
    else
        ++s_unrecorded;
    return previous;
}

void overlay_active_leave(uint32_t previous) {
    if (s_unrecorded > 0)
        --s_unrecorded;
    else if (s_active_depth > 0)
        --s_active_depth;
    s_native_inprogress = previous;
}

int overlay_active_depth(void) { return s_active_depth; }
int overlay_active_at(int i) { return i >= 0 && i < s_active_depth ? s_active_stack[i] : -1; }

uint32_t overlay_loader_native_inprogress(void) { return s_native_inprogress; }
uint32_t overlay_loader_get_inprogress(void) { return s_native_inprogress; }

void overlay_loader_native_nesting(int *active_depth, int *native_in_progress) {
    if (active_depth) *active_depth = s_active_depth;
    if (native_in_progress) *native_in_progress = int(s_native_inprogress);
}

void overlay_loader_set_native_nesting(uint32_t active_depth, int native_in_progress) {
    if (active_depth <= uint32_t(kActiveCap)) {
        s_active_depth = int(active_depth);
        s_unrecorded = 0;
    }
    s_native_inprogress = uint32_t(native_in_progress);
}

int overlay_loader_call_unit_depth(void) { return g_call_unit_depth; }

void overlay_loader_active_write_check(uint32_t address, uint32_t size) {
    const uint32_t lo = address & 0x1FFFFFFFu;
    for (int i = 0; i < s_active_depth; ++i) {
        PsxOverlayCandidate &c = g_overlay_cands[s_active_stack[i]];
        if (c.state == OVERLAY_CAND_BLACKLISTED) continue;
        bool overlaps = false;
        for (int r = 0; r < c.range_count && !overlaps; ++r)
            overlaps = lo < c.range_start[r] + c.range_len[r] && c.range_start[r] < lo + size;
        if (!overlaps) continue;
        if (c.state == OVERLAY_CAND_VALID && g_overlay_counters.valid_count > 0) --g_overlay_counters.valid_count;
        c.state = OVERLAY_CAND_BLACKLISTED;
        ++g_overlay_dispatch_counters.selfmod;
        g_overlay_counters.last_write_addr = address;
        g_overlay_counters.last_write_pc = g_debug_last_store_pc;
        g_overlay_counters.last_write_size = size;
        overlay_loader_set_message("blacklist self-mod entry 0x%08X (write 0x%08X)", c.entry, address);
    }
}

namespace {

// The jump skips the native code's own flush.
void flush_before_escape() {
    if (g_overlay_flush_pending_cycles) {
        g_overlay_flush_pending_cycles();
        g_overlay_flush_pending_cycles = nullptr;
    }
}

} // namespace

void overlay_loader_shadow_escape_fixup(uint64_t epoch) {
    flush_before_escape();
    // A jump to a buffer set up before the comparison began leaves it.
    if (overlay_shadow_running() && overlay_shadow_epoch() >= epoch) g_overlay_shadow_cleanup();
}

void overlay_loader_shadow_scheduler_escape_fixup(void) {
    flush_before_escape();
    if (overlay_shadow_running()) g_overlay_shadow_cleanup();
}

} // extern "C"
