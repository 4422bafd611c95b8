// The loader's diagnostic getters: counters of the loader, the dispatch
// and the interrupt checks as the debug server, the performance snapshot
// and the crash report read them, the hot-owner take, the interrupt
// suppression and the continuation probe settings.
#include "overlays/overlay_diagnostics.h"

#include "host/diagnostics_neighbours.h"
#include "overlays/overlay_ci.h"
#include "overlays/overlay_dispatch.h"
#include "overlays/overlay_loader_tables.h"
#include "overlays/overlay_shadow.h"

extern "C" {

// Hands out counters and settings that the loader, the dispatch, the interrupt checks and the
// shadow comparison keep elsewhere; null outputs are skipped. Not every call is a plain read:
// taking the hot owner empties its table, setting the suppression rewrites the interrupt-check
// state, and setting the probe wipes earlier results so that the matching get reports only the new
// address. There is no locking, so values from separate calls belong together only if nothing runs
// in between.
void overlay_loader_get_reload_debug(int *valid, uint64_t *selfmod, int *candidates, int *shards_loaded,
                                     uint32_t *last_crc, uint64_t *rehashes, uint64_t *rehash_miss,
                                     uint32_t *last_crc_again) {
    const OverlayLoaderCounters &c = g_overlay_counters;
    if (valid) *valid = c.valid_count;
    if (selfmod) *selfmod = g_overlay_dispatch_counters.selfmod;
    if (candidates) *candidates = g_overlay_cand_count;
    if (shards_loaded) *shards_loaded = c.shards_loaded;
    if (last_crc) *last_crc = c.last_crc;
    if (rehashes) *rehashes = c.rehashes;
    if (rehash_miss) *rehash_miss = c.rehash_miss;
    if (last_crc_again) *last_crc_again = c.last_crc;
}

// Shard loads are not timed.
void overlay_loader_get_load_timing(uint64_t *total_us, uint64_t *max_us, uint64_t *last_us) {
    if (total_us) *total_us = 0;
    if (max_us) *max_us = 0;
    if (last_us) *last_us = 0;
}

void overlay_loader_take_hot_native(uint32_t *owner, uint64_t *activations) {
    uint32_t best_entry = 0;
    uint64_t best = 0;
    // With counting off the table is left untouched and both outputs are 0.
    if (g_overlay_native_hot_enabled) {
        for (int i = 0; i < OVERLAY_HOT_SLOTS; ++i) {
            uint32_t entry = 0;
            const uint64_t n = overlay_hot_count(i, &entry);
            // Strictly greater, so on equal counts the lower slot wins: 5, 9, 9 picks the second
            // slot. A count of 0 never wins, which leaves owner and activations at 0.
            if (n > best) {
                best = n;
                best_entry = entry;
            }
        }
        // Emptied after reading, so the next take covers only activations counted from here on;
        // this happens even when both outputs are null.
        overlay_hot_clear();
    }
    if (owner) *owner = best_entry;
    if (activations) *activations = best;
}

uint64_t overlay_loader_gen_fastpath(void) { return g_overlay_counters.gen_fastpath; }
int overlay_loader_range_link_count(void) { return overlay_cands_range_links(); }
int overlay_loader_range_index_overflow(void) { return g_overlay_range_index_overflow; }
int overlay_loader_lazy_manifest_count(void) { return g_overlay_lazy_row_count; }
int overlay_loader_lazy_manifest_overflow(void) { return g_overlay_lazy_overflow; }
uint64_t overlay_loader_candidate_overflow(void) { return g_overlay_counters.cand_overflow; }
uint64_t overlay_loader_pair_aliases(void) { return g_overlay_counters.pair_aliases; }
uint64_t overlay_loader_segment_alias_interp(void) { return g_overlay_dispatch_counters.segment_alias_interp; }
uint64_t overlay_loader_segment_native(void) { return g_overlay_dispatch_counters.segment_native; }

int64_t g_overlay_image_warm_loaded = 0;
int64_t g_overlay_image_warm_pending = 0;

void overlay_loader_get_shadow_summary(uint64_t *shadow, uint64_t *divergences, uint32_t *first_div) {
    OverlayShadowStats stats{};
    overlay_shadow_get_stats(&stats);
    const OverlayShadowDetail *d = overlay_shadow_detail();
    if (shadow) *shadow = stats.calls;
    if (divergences) *divergences = stats.divergences;
    // 0 stands for a missing detail as well as for one with nothing captured.
    if (first_div) *first_div = d && d->captured ? d->addr : 0;
}

void overlay_loader_set_irq_suppress(int flag, uint32_t rate_limit) {
    OverlayCiSuppression s{};
    // Read first because overlay_ci_set_suppression replaces the whole state; a fresh struct would
    // switch the CD-ROM rules and the budget off.
    overlay_ci_get_suppression(&s);
    s.suppress_irq = flag ? 1 : 0;
    s.rate_limit = rate_limit;
    overlay_ci_set_suppression(&s); // the call count starts afresh
    // The setter above restarts the call count and the budget but keeps the suppressed count, so
    // that is cleared here.
    overlay_ci_clear_suppressed();
}

void overlay_loader_get_irq_suppress(int *flag, uint32_t *rate_limit, uint64_t *suppressed) {
    OverlayCiSuppression s{};
    overlay_ci_get_suppression(&s);
    OverlayCiCounters c{};
    overlay_ci_get_counters(&c);
    if (flag) *flag = s.suppress_irq;
    if (rate_limit) *rate_limit = s.rate_limit;
    if (suppressed) *suppressed = c.irq_suppressed;
}

void overlay_loader_cps_probe_set(uint32_t pc) {
    OverlayCpsProbe &p = g_overlay_cps_probe;
    // Keeps the physical address: 0x80012340 and 0xA0012340 both watch 0x00012340.
    p.pc = pc & 0x1FFFFFFFu;
    p.seen = 0;
    p.entry = 0;
    p.containing = 0;
    p.candidate = -2;
    p.range_count = -1;
    p.matched = -1;
    p.outcome = 0xFF; // -1: nothing seen yet
}

void overlay_loader_cps_probe_get(uint32_t *pc, uint64_t *seen, uint32_t *entry, int *candidate,
                                  int *range_count, int *matched, int *outcome, int *containing) {
    const OverlayCpsProbe &p = g_overlay_cps_probe;
    if (pc) *pc = p.pc;
    if (seen) *seen = p.seen;
    if (entry) *entry = p.entry;
    if (candidate) *candidate = p.candidate;
    if (range_count) *range_count = p.range_count;
    if (matched) *matched = p.matched;
    // Turns the 0xFF marker from overlay_loader_cps_probe_set into -1; other outcomes pass
    // unchanged.
    if (outcome) *outcome = p.outcome == 0xFF ? -1 : p.outcome;
    if (containing) *containing = p.containing;
}

uint32_t psx_overlay_resident_crc_at(uint32_t physical, uint8_t *flag) {
    (void)physical;
    // The address plays no part: flag is 0 and the CRC is the loader's last one on every call.
    if (flag) *flag = 0;
    return g_overlay_counters.last_crc;
}

} // extern "C"
