// The loader's JSON dumps for the debug server: the shadow comparison's
// counters, records and first divergence, the native call ring, the
// candidates (all, or those of one entry) and the lazy rows of an entry.
// Each writes into the caller's buffer only, elements added while enough
// of it remains.
#include <cstdio>
#include <cstring>

#include "overlays/overlay_cache_index.h"
#include "overlays/overlay_diagnostics.h"
#include "overlays/overlay_dispatch.h"
#include "overlays/overlay_json_out.h"
#include "overlays/overlay_loader.h"
#include "overlays/overlay_loader_tables.h"
#include "overlays/overlay_shadow.h"

namespace {

// Renders loader state as JSON text, one bounded document per call. A dump writes its opening
// fields, adds array elements through element() until one is refused, then closes with a tail
// whose space was kept free, and returns the length written. Truncation therefore falls between
// elements and is not flagged in the output. CRCs and generation sums of candidates and lazy rows
// are computed from guest RAM at the time of the dump, so they show the present state beside the
// stored values.
constexpr uint32_t kPhysMask = 0x1FFFFFFFu;

// Bytes that must remain before another element is begun.
constexpr size_t kShadowRoom = 200;
constexpr size_t kRingRoom = 140;
constexpr size_t kCandRoom = 160;
constexpr size_t kCandAtRoom = 180;
// These are only thresholds for starting an element; one that turns out longer than its threshold
// is still caught by the rollback in element().
constexpr size_t kLazyRoom = 320;

// Indexed by register number, in the MIPS calling convention's naming.
const char *const kRegNames[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                   "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                   "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

using ull = unsigned long long;

// One array element through write(o): begun only while `room` bytes
// remain, dropped whole when it (with the tail still to come) does not
// fit. False when no more elements are to be added.
template <typename Write>
bool element(OverlayJsonOut &o, size_t room, size_t tail, int &count, Write write) {
    if (o.full || o.room() < room) return false;
    // Marked before the comma, so a rollback removes the separator along with the element and
    // leaves no dangling comma before the tail.
    const size_t at = o.mark();
    // While reserve is set, the element must leave this many bytes unused; clearing it afterwards
    // gives them back to the next element or to the tail.
    o.reserve = tail;
    const bool ok = (count == 0 || o.add(",")) && write(o);
    o.reserve = 0;
    if (!ok) {
        o.rollback(at);
        return false;
    }
    // Raised only for an element that was kept, because a nonzero count is what puts a comma
    // before the next one.
    ++count;
    return true;
}

// CRC of the candidate's ranges in RAM now, 0 when one lies outside RAM;
// the loader's last CRC is left as it was.
uint32_t live_crc(const uint32_t *starts, const uint32_t *lengths, int count) {
    const uint32_t saved = g_overlay_counters.last_crc;
    uint32_t crc = 0;
    // A failed computation reports 0, whatever it left in crc.
    if (!overlay_ranges_crc(starts, lengths, count, &crc)) crc = 0;
    g_overlay_counters.last_crc = saved;
    return crc;
}

// The function's entry counts as contained even when no range covers it. Range starts are masked
// to physical first: a start of 0x80020000 with length 0x20 holds 0x2001C (offset 0x1C) but not
// 0x20020 (offset 0x20), and an address below the start wraps to a huge offset and fails.
bool contains(const PsxOverlayManifestFunc &f, uint32_t physical) {
    if ((f.entry & kPhysMask) == physical) return true;
    for (int r = 0; r < f.range_count && r < OVERLAY_MANIFEST_MAX_RANGES; ++r)
        if (physical - (f.range_start[r] & kPhysMask) < f.range_len[r]) return true;
    return false;
}

const char *file_name(const char *path) {
    // The result points into path, so it lives only as long as path does; a path without a slash
    // is returned whole.
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Writes one candidate as a JSON object. The at form adds the index, the segment and the device
// flag, which tell apart several candidates sharing one entry.
bool candidate_fields(OverlayJsonOut &o, int i, bool at_form) {
    const PsxOverlayCandidate &c = g_overlay_cands[i];
    // Clamped so that the range arrays are never read past their end; the nranges field still
    // prints the count as stored.
    const int n = c.range_count < 0 ? 0 : c.range_count > OVERLAY_MANIFEST_MAX_RANGES ? OVERLAY_MANIFEST_MAX_RANGES
                                                                                        : c.range_count;
    const uint32_t live = live_crc(c.range_start, c.range_len, n);
    // The sum as it is now, printed as gen beside the candidate's stored val_gen.
    const uint32_t gen = overlay_ranges_gen_sum(c.range_start, c.range_len, n);
    if (at_form) {
        return o.add("{\"index\":%d,\"addr\":\"0x%08X\",\"seg\":\"0x%08X\",\"state\":%d,\"nranges\":%d,"
                     "\"crc\":\"0x%08X\",\"live\":\"0x%08X\",\"match\":%d,\"val_gen\":%u,\"gen\":%u,\"dll\":%d,"
                     "\"diff_passes\":%u,\"device_touch\":%d}",
                     i, c.entry, c.segment, c.state, c.range_count, c.crc, live, live == c.crc, c.val_gen, gen,
                     c.owner, c.diff_passes, c.device_touch);
    }
    return o.add("{\"addr\":\"0x%08X\",\"state\":%d,\"nranges\":%d,\"crc\":\"0x%08X\",\"live\":\"0x%08X\","
                 "\"match\":%d,\"val_gen\":%u,\"gen\":%u,\"dll\":%d,\"diff_passes\":%u}",
                 c.entry, c.state, c.range_count, c.crc, live, live == c.crc, c.val_gen, gen, c.owner,
                 c.diff_passes);
}

} // namespace

extern "C" {

size_t overlay_loader_dump_shadow(char *buf, size_t size) {
    OverlayJsonOut o(buf, size);
    OverlayShadowStats s{};
    overlay_shadow_get_stats(&s);
    // The interior_gated field shows diffgate_interp, which the dispatch raises for range
    // candidates and also for exact ones refused during an exception.
    o.add("{\"diff_mode\":%d,\"shadow_calls\":%llu,\"divergences\":%llu,\"skipped_device\":%llu,"
          "\"interior_gated\":%llu,\"in_shadow\":%d,\"native_exec\":%d,\"escapes\":%u,\"escapes_native\":%u,"
          "\"records\":[",
          g_overlay_diff_mode, ull(s.calls), ull(s.divergences), ull(s.skipped_dev),
          ull(g_overlay_dispatch_counters.diffgate_interp), s.in_shadow, g_overlay_native_exec, s.escapes,
          s.escapes_native);
    // The size without its terminating zero, 2 bytes here, is what each element keeps free for the
    // tail.
    static const char kTail[] = "]}";
    int count = 0, n = 0;
    const OverlayShadowRecord *recs = overlay_shadow_records(&n);
    // A null record pointer gives an empty array.
    for (int i = 0; recs && i < n; ++i) {
        const OverlayShadowRecord &r = recs[i];
        const bool more = element(o, kShadowRoom, sizeof kTail - 1, count, [&](OverlayJsonOut &out) {
            return out.add("{\"seq\":%llu,\"addr\":\"0x%08X\",\"kind\":%d,\"index\":%d,\"reg\":%d,"
                           "\"reg_native\":\"0x%08X\",\"reg_interp\":\"0x%08X\",\"hi\":%d,\"lo\":%d,"
                           "\"ram_off\":%lld,\"ram_native\":\"0x%08X\",\"ram_interp\":\"0x%08X\","
                           "\"cycle_native\":%llu,\"cycle_interp\":%llu,\"trace_ops\":%d,\"replay_ops\":%d,"
                           "\"trace_kind\":%u,\"trace_pc\":\"0x%08X\",\"trace_addr\":\"0x%08X\","
                           "\"trace_expected\":\"0x%08X\",\"trace_actual\":\"0x%08X\"}",
                           ull(r.seq), r.addr, r.kind, r.index, r.reg, r.reg_native, r.reg_interp, r.hi, r.lo,
                           (long long)r.ram_off, r.ram_native, r.ram_interp, ull(r.cycle_native),
                           ull(r.cycle_interp), r.trace_ops, r.replay_ops, r.trace_kind, r.trace_pc,
                           r.trace_addr, r.trace_expected, r.trace_actual);
        });
        if (!more) break;
    }
    o.add("%s", kTail);
    return o.len;
}

size_t overlay_loader_dump_shadow_detail(char *buf, size_t size) {
    OverlayJsonOut o(buf, size);
    static const OverlayShadowDetail kNone{};
    const OverlayShadowDetail *got = overlay_shadow_detail();
    // Without a captured divergence an all-zero record stands in: captured is 0, both register
    // sets are equal and the regs array stays empty.
    const OverlayShadowDetail &d = got ? *got : kNone;
    o.add("{\"captured\":%d,\"addr\":\"0x%08X\",\"regs\":[", d.captured, d.addr);
    char tail[160];
    // The tail is formatted before the registers because its length must be known to reserve room
    // for it. Each value takes eight hex digits, so it comes to 104 characters and fits the
    // buffer. Words 32 and 33 are HI and LO, which are written even when they agree.
    std::snprintf(tail, sizeof tail,
                  "],\"hi\":{\"native\":\"0x%08X\",\"interp\":\"0x%08X\"},"
                  "\"lo\":{\"native\":\"0x%08X\",\"interp\":\"0x%08X\"}}",
                  d.native[32], d.interp[32], d.native[33], d.interp[33]);
    const size_t tail_len = std::strlen(tail);
    int count = 0;
    for (int r = 0; r < 32; ++r) {
        // Only registers that differ are listed, so a missing one means both sides agreed, or that
        // the buffer ran out.
        if (d.native[r] == d.interp[r]) continue;
        // No threshold here: each register is tried, and the rollback alone decides whether it
        // fits.
        const bool more = element(o, 0, tail_len, count, [&](OverlayJsonOut &out) {
            return out.add("{\"r\":%d,\"name\":\"%s\",\"native\":\"0x%08X\",\"interp\":\"0x%08X\"}", r,
                           kRegNames[r], d.native[r], d.interp[r]);
        });
        if (!more) break;
    }
    o.add("%s", tail);
    return o.len;
}

size_t overlay_loader_dump_native_ring(char *buf, size_t size) {
    OverlayJsonOut o(buf, size);
    const uint64_t total = overlay_native_calls_total();
    o.add("{\"native_exec\":%d,\"calls_total\":%llu,\"would_run\":%llu,\"in_progress\":\"0x%08X\",\"recent\":[",
          g_overlay_native_exec, ull(total), ull(g_overlay_dispatch_counters.would_run_native),
          overlay_loader_native_inprogress());
    static const char kTail[] = "]}";
    int count = 0;
    // Goes from the newest call back, so a small buffer keeps the latest ones. Numbers start at 1,
    // which makes 0 the end, and with no calls yet the array is empty.
    for (uint64_t seq = total; seq > 0; --seq) {
        const OverlayNativeCall *r = overlay_native_call(seq);
        if (!r) break; // overwritten or never written
        const bool more = element(o, kRingRoom, sizeof kTail - 1, count, [&](OverlayJsonOut &out) {
            return out.add("{\"addr\":\"0x%08X\",\"crc\":\"0x%08X\",\"frame\":%u,\"seq\":%llu,\"returned\":%u}",
                           r->entry, r->crc, r->frame, ull(r->seq), r->returned);
        });
        if (!more) break;
    }
    o.add("%s", kTail);
    return o.len;
}

size_t overlay_loader_dump_candidates(char *buf, size_t size) {
    OverlayJsonOut o(buf, size);
    o.add("[");
    int count = 0;
    // Table order, blacklisted candidates included; their state field shows it. The first one that
    // does not fit ends the list, even if a later one would be shorter.
    for (int i = 0; i < g_overlay_cand_count; ++i)
        if (!element(o, kCandRoom, 1, count, [&](OverlayJsonOut &out) { return candidate_fields(out, i, false); }))
            break;
    o.add("]");
    return o.len;
}

size_t overlay_loader_dump_candidates_at(uint32_t address, char *buf, size_t size) {
    OverlayJsonOut o(buf, size);
    const uint32_t physical = address & kPhysMask;
    o.add("[");
    int count = 0;
    for (int i = 0; i < g_overlay_cand_count; ++i) {
        // Compares physical addresses, so the same entry under KSEG0 and KSEG1 is listed together,
        // with the seg field to tell them apart.
        if (g_overlay_cands[i].entry != physical) continue;
        if (!element(o, kCandAtRoom, 1, count, [&](OverlayJsonOut &out) { return candidate_fields(out, i, true); }))
            break;
    }
    o.add("]");
    return o.len;
}

size_t overlay_loader_dump_lazy_at(uint32_t address, char *buf, size_t size) {
    OverlayJsonOut o(buf, size);
    const uint32_t physical = address & kPhysMask;
    o.add("{\"recovered_region\":\"0x%08X\",\"entries\":[", overlay_lazy_region_base(physical));
    static const char kTail[] = "]}";
    int count = 0;
    for (int li = overlay_lazy_entry_head(address); li >= 0; li = g_overlay_lazy_rows[li].next_entry) {
        const PsxOverlayLazyRow &row = g_overlay_lazy_rows[li];
        const PsxOverlayManifestFunc &f = row.func;
        // The chain is followed by its links alone, so rows of another entry are filtered out
        // here.
        if ((f.entry & kPhysMask) != physical) continue;
        // May be null; the region, file name and counts then fall back to 0 or an empty name.
        const PsxOverlayCacheEntry *e = overlay_cache_index_entry(row.cache_index);
        const int n = f.range_count < 0 ? 0 : f.range_count > OVERLAY_MANIFEST_MAX_RANGES ? OVERLAY_MANIFEST_MAX_RANGES
                                                                                            : f.range_count;
        const uint32_t live = live_crc(f.range_start, f.range_len, n);
        const bool more = element(o, kLazyRoom, sizeof kTail - 1, count, [&](OverlayJsonOut &out) {
            // The object is written in three pieces joined by &&, so a failure in any of them
            // drops the whole element, including what was already written.
            return out.add("{\"li\":%d,\"ci\":%d,\"region\":\"0x%08X\",\"entry\":\"0x%08X\",\"file\":", li,
                           row.cache_index, e ? e->region : 0u, f.entry) &&
                   out.add_string(e ? file_name(e->path) : "") &&
                   out.add(",\"funcs\":%d,\"indexed\":%d,\"loaded\":%d,\"crc\":\"0x%08X\",\"live\":\"0x%08X\","
                           "\"match\":%d,\"contains\":%d}",
                           e ? e->func_count : 0, e ? e->indexed_count : 0,
                           e ? overlay_cache_entry_loaded(row.cache_index) : 0, f.crc, live, live == f.crc,
                           contains(f, physical));
        });
        if (!more) break;
    }
    o.add("%s", kTail);
    return o.len;
}

} // extern "C"
