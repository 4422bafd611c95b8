// The RAM interpreter's debug commands: its counters and per-PC table with
// the dirty-page and text bitmaps, its last unsupported instruction, the
// one-record block, flow and instruction logs with their file dumps (the
// files written whole, an existing one kept when a write fails), the
// dispatcher's segment misses and the kernel-bless counters.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/dirty_ram_interp.h"
#include "core/file_write.h"
#include "core/psx_segment_miss.h"
#include "debug/command_keys.h"
#include "debug/kernel_commands.h"
#include "debug/ring_window.h"

namespace {

// Each command turns counters and records kept elsewhere into one JSON reply. Long replies are
// built in a ReplyBuffer, opened before any text is made so that a failed allocation gives an
// error instead of a partial line, and sent in one piece at the end. The block, flow and
// instruction logs hold a single record each, so the sequence counter serves both as the total and
// as the sign that a record exists. The two file dumps pass the block or instruction record, as
// text, to one shared writer.
constexpr uint32_t kPhysical = 0x1FFFFFFFu;
constexpr size_t kStatsBuffer = 65536;
// Leaves 2,049 of the 65,536 bytes for the entry that crosses the mark, the totals and the
// bitmaps, which all follow the per-PC list.
constexpr size_t kStatsPerPcStop = 63487;  // no per-PC entry printed past this
constexpr size_t kStatsWordStop = 65472;   // no bitmap word printed from this on
constexpr size_t kMissBuffer = 524288;

using ull = unsigned long long;

void reply_oom(int id) { debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"oom\"}\n", id); }
void reply_open_failed(int id) { debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"open failed\"}\n", id); }

// The value starts as the fallback, so the result is defined even when the key is missing and the
// parser's return value is ignored.
uint32_t hex_or(const char *request, const char *key, uint32_t fallback) {
    uint32_t v = fallback;
    command_hex_key(request, key, &v);
    return v;
}

// A bitmap's n words as a list of hex strings, cut once the text reaches
// the word stop.
template <typename Word>
void put_words(ReplyBuffer &r, const char *key, uint32_t n, Word word) {
    r.put(",\"%s\":[", key);
    // The position is tested before a word is printed, so a long bitmap ends early but its bracket
    // still closes. A reader must count the words, since nothing in the reply marks the cut.
    for (uint32_t i = 0; i < n && r.pos() < kStatsWordStop; ++i) r.put("%s\"0x%08X\"", i ? "," : "", word(i));
    r.put("]");
}

void put_block(ReplyBuffer &r, const DirtyRamBlockLogRecord &e) {
    r.put("{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
          "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"sp\":\"0x%08X\",\"t0\":\"0x%08X\",\"t1\":\"0x%08X\","
          "\"t2\":\"0x%08X\",\"frame\":%u}",
          (ull)e.seq, e.target, e.ra, e.a0, e.a1, e.a2, e.a3, e.sp, e.t0, e.t1, e.t2, e.frame);
}

void put_flow(ReplyBuffer &r, const DirtyRamFlowLogRecord &e) {
    r.put("{\"seq\":%llu,\"pc\":\"0x%08X\",\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\","
          "\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"sp\":\"0x%08X\",\"frame\":%u}",
          (ull)e.seq, e.pc, e.target, e.ra, e.a0, e.a1, e.a2, e.a3, e.sp, e.frame);
}

// Prints the full record. The file form below leaves out at, k0, k1, the TCB and the three task
// fields, so a new field has to be added in both places if both outputs need it.
void put_insn(ReplyBuffer &r, const DirtyRamInsnLogRecord &e) {
    r.put("{\"seq\":%llu,\"pc\":\"0x%08X\",\"insn\":\"0x%08X\",\"next_pc\":\"0x%08X\",\"target\":\"0x%08X\","
          "\"before_s0\":\"0x%08X\",\"after_s0\":\"0x%08X\",\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"v0\":\"0x%08X\","
          "\"v1\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\","
          "\"t0\":\"0x%08X\",\"t1\":\"0x%08X\",\"t2\":\"0x%08X\",\"at\":\"0x%08X\",\"k0\":\"0x%08X\","
          "\"k1\":\"0x%08X\",\"current_tcb\":\"0x%08X\",\"task_ptr\":\"0x%08X\",\"task_mode\":\"0x%08X\","
          "\"task_submode\":\"0x%08X\",\"frame\":%u,\"transferred\":%u}",
          (ull)e.seq, e.pc, e.insn, e.next_pc, e.target, e.before_s0, e.after_s0, e.sp, e.ra, e.v0, e.v1, e.a0, e.a1,
          e.a2, e.a3, e.t0, e.t1, e.t2, e.at, e.k0, e.k1, e.current_tcb, e.task_ptr, e.task_mode, e.task_submode,
          e.frame, unsigned(e.transferred));
}

// The file form of an instruction-log record (fewer registers).
std::string file_insn(const DirtyRamInsnLogRecord &e) {
    // The longest text this format can give is about 400 characters, so 1024 bytes leave room for
    // a few more fields; snprintf would cut a longer one and so break the JSON.
    char text[1024];
    std::snprintf(text, sizeof text,
                  "{\"seq\":%llu,\"pc\":\"0x%08X\",\"insn\":\"0x%08X\",\"next_pc\":\"0x%08X\",\"target\":\"0x%08X\","
                  "\"before_s0\":\"0x%08X\",\"after_s0\":\"0x%08X\",\"sp\":\"0x%08X\",\"ra\":\"0x%08X\","
                  "\"v0\":\"0x%08X\",\"v1\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\","
                  "\"a3\":\"0x%08X\",\"t0\":\"0x%08X\",\"t1\":\"0x%08X\",\"t2\":\"0x%08X\",\"frame\":%u,"
                  "\"transferred\":%u}",
                  (ull)e.seq, e.pc, e.insn, e.next_pc, e.target, e.before_s0, e.after_s0, e.sp, e.ra, e.v0, e.v1, e.a0,
                  e.a1, e.a2, e.a3, e.t0, e.t1, e.t2, e.frame, unsigned(e.transferred));
    return text;
}

std::string file_block(const DirtyRamBlockLogRecord &e) {
    // With all fields at full width the record takes about 230 characters, well within the buffer.
    char text[512];
    std::snprintf(text, sizeof text,
                  "{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
                  "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"t0\":\"0x%08X\",\"t1\":\"0x%08X\",\"t2\":\"0x%08X\","
                  "\"sp\":\"0x%08X\",\"frame\":%u}",
                  (ull)e.seq, e.target, e.ra, e.a0, e.a1, e.a2, e.a3, e.t0, e.t1, e.t2, e.sp, e.frame);
    return text;
}

// "[", the record when the log holds one, "]" and a line feed, written
// whole to the path (default when absent); the reply names the path.
void dump_file(int id, const char *request, const char *fallback, uint64_t count, const std::string &record) {
    char path[512];
    // The fallback applies only when the key cannot be read. A path given as an empty string stays
    // empty and is refused below before any write.
    if (!json_get_str(request, "path", path, sizeof path)) std::snprintf(path, sizeof path, "%s", fallback);
    const bool has = count > 0;
    const std::string text = "[" + (has ? record : std::string()) + "]\n";
    char reason[128];
    // An empty path and a failed write give the client the same "open failed" answer; the reason
    // text is not passed on.
    if (!path[0] || !file_write_all(path, text.data(), text.size(), 0, reason, sizeof reason)) {
        reply_open_failed(id);
        return;
    }
    char escaped[2048];
    // The path goes back inside a JSON string, so quotes and backslashes in it have to be escaped
    // first.
    json_escape_string(escaped, sizeof escaped, path);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"file\":\"%s\",\"entries\":%d}\n", id, escaped, has ? 1 : 0);
}

// Half-open: lo is inside, hi is not. With the usual default hi of 0xFFFFFFFF the one address left
// out is 0xFFFFFFFF itself, and a window with lo at or above hi matches nothing.
bool in_window(uint32_t v, uint32_t lo, uint32_t hi) { return lo <= v && v < hi; }

}  // namespace

extern "C" {

void cmd_dirty_ram_stats(int id, const char *request) {
    uint32_t lo = 0, hi = 0xFFFFFFFFu;
    // Given bounds are reduced to physical form because the table's targets are masked the same
    // way before the compare: hi 0x80200000 becomes 0x00200000. The default hi is left unmasked,
    // above any masked target, so a request without bounds lists them all.
    if (command_hex_key(request, "lo", &lo)) lo &= kPhysical;
    if (command_hex_key(request, "hi", &hi)) hi &= kPhysical;
    const int skip = json_get_int(request, "skip", 0);
    ReplyBuffer r;
    if (!r.open(kStatsBuffer)) {
        reply_oom(id);
        return;
    }
    r.put("{\"id\":%d,\"ok\":true,\"blocks_run\":%llu,\"insns_run\":%llu,\"aborts\":%llu,\"guard_yields\":%llu,"
          "\"native_handoffs\":%llu,\"dirty_bitmap\":\"0x%08X\",\"per_pc\":[",
          id, (ull)g_dirty_ram_blocks_run, (ull)g_dirty_ram_insns_run, (ull)g_dirty_ram_aborts,
          (ull)g_dirty_ram_guard_yields, (ull)g_dirty_ram_native_handoffs, dirty_ram_get_bitmap());
    uint64_t matching = 0, emitted = 0;
    for (uint32_t i = 0; i < DIRTY_RAM_PC_TABLE_SLOTS; ++i) {
        const DirtyRamPcRecord &e = g_dirty_ram_pc_table[i];
        // A slot without a target or without a dispatch counts as empty. Slots are tested one by
        // one and not stopped at the first empty one, so gaps in the table do no harm.
        if (!e.target || !e.dispatches || !in_window(e.target & kPhysical, lo, hi)) continue;
        // The count goes up before the tests, so matching covers skipped and unprinted entries
        // too; that is why a full buffer continues the loop instead of ending it. With skip 2,
        // matches 1 and 2 are passed over and the third is printed. While the table holds still, a
        // client gets the next page with skip set to skipped plus emitted.
        if (++matching <= uint64_t(skip > 0 ? skip : 0) || r.pos() > kStatsPerPcStop) continue;
        // The comma hangs on the emitted count, not the slot index, since the first entry printed
        // can come from any slot.
        r.put("%s{\"pc\":\"0x%08X\",\"hits\":%llu,\"insns\":%llu,\"entries\":%llu,\"occ_crc\":\"0x%08X\","
              "\"occ_ok\":%u,\"ext_ra\":\"0x%08X\"}",
              emitted ? "," : "", e.target, (ull)e.dispatches, (ull)e.insns, (ull)e.nonchained, e.overlay_crc,
              unsigned(e.overlay_flag), e.ra);
        ++emitted;
    }
    // Reports the entries really passed over: skip 50 with 12 matches gives 12, and a negative
    // skip gives 0.
    const uint64_t skipped = skip > 0 ? (uint64_t(skip) < matching ? uint64_t(skip) : matching) : 0;
    r.put("],\"per_pc_matching\":%llu,\"per_pc_skipped\":%llu,\"per_pc_emitted\":%llu", (ull)matching, (ull)skipped,
          (ull)emitted);
    // One word count serves all three bitmaps, so their words line up by index.
    const uint32_t n = dirty_ram_get_bitmap_word_count();
    put_words(r, "dirty_bitmap_words", n, dirty_ram_get_bitmap_word);
    uint64_t mismatches = 0;
    // Zeroed first, so the reply prints defined values even for fields the call below does not
    // fill.
    DirtyRamTextMismatch last{};
    dirty_ram_text_exact_mismatch_stats(&mismatches, &last);
    r.put(",\"text_native_blocked\":%llu,\"text_diverged_pages\":%llu,\"text_exact_mismatches\":%llu,"
          "\"text_exact_last_range\":\"0x%08X\",\"text_exact_last_len\":%u,\"text_exact_last_mismatch\":\"0x%08X\","
          "\"text_exact_last_live\":%u,\"text_exact_last_ref\":%u",
          (ull)dirty_ram_text_native_blocked(), (ull)dirty_ram_text_diverged_pages(), (ull)mismatches,
          last.range_start, last.range_length, last.address, unsigned(last.live), unsigned(last.reference));
    put_words(r, "text_modified_bitmap_words", n, dirty_ram_get_text_modified_word);
    put_words(r, "text_diverged_bitmap_words", n, dirty_ram_get_text_diverged_word);
    r.put("}\n");
    debug_server_send_line(r.text());
}

void cmd_dirty_ram_unsupported(int id, const char *) {
    char reason[512];
    // The reason pointer may be null, in which case the reply carries an empty string.
    json_escape_string(reason, sizeof reason,
                       g_dirty_ram_last_unsupported_reason ? g_dirty_ram_last_unsupported_reason : "");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"aborts\":%llu,\"midblock\":%llu,\"entry\":\"0x%08X\","
                          "\"entry_ra\":\"0x%08X\",\"entry_sp\":\"0x%08X\",\"entry_insns\":%u,\"last_pc\":\"0x%08X\","
                          "\"last_insn\":\"0x%08X\",\"reason\":\"%s\"}\n",
                          id, (ull)g_dirty_ram_aborts, (ull)g_dirty_ram_unsupported_midblock,
                          g_dirty_ram_last_unsupported_entry, g_dirty_ram_last_unsupported_entry_ra,
                          g_dirty_ram_last_unsupported_entry_sp, g_dirty_ram_last_unsupported_insns,
                          g_dirty_ram_last_unsupported_pc, g_dirty_ram_last_unsupported_insn, reason);
}

void cmd_dirty_block_log(int id, const char *request) {
    const uint32_t lo = hex_or(request, "target_lo", 0), hi = hex_or(request, "target_hi", 0xFFFFFFFFu);
    (void)json_get_int(request, "count", 0);
    ReplyBuffer r;
    if (!r.open(4u << 20)) {
        reply_oom(id);
        return;
    }
    // Read once, so the total, the available flag and the decision to list agree with each other.
    // Zero means that nothing has been logged and the record must not be shown.
    const uint64_t total = g_dirty_ram_block_log_seq;
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%d,\"target_lo\":\"0x%08X\",\"target_hi\":\"0x%08X\","
          "\"entries\":[",
          id, (ull)total, total ? 1 : 0, lo, hi);
    // The target is compared as logged, with no physical mask, so the window must use the same
    // segment as the record: a target of 0x80010000 is not found with bounds around 0x00010000.
    const bool listed = total && in_window(g_dirty_ram_block_log.target, lo, hi);
    if (listed) put_block(r, g_dirty_ram_block_log);
    r.put("],\"emitted\":%d}\n", listed ? 1 : 0);
    debug_server_send_line(r.text());
}

void cmd_dirty_flow_log(int id, const char *request) {
    const uint32_t lo = hex_or(request, "target_lo", 0), hi = hex_or(request, "target_hi", 0xFFFFFFFFu);
    (void)json_get_int(request, "count", 0);
    ReplyBuffer r;
    if (!r.open(2u << 20)) {
        reply_oom(id);
        return;
    }
    const uint64_t total = g_dirty_ram_flow_log_seq;
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%d,\"target_lo\":\"0x%08X\",\"target_hi\":\"0x%08X\","
          "\"entries\":[",
          id, (ull)total, total ? 1 : 0, lo, hi);
    // The window tests the transfer's target, not the pc it came from.
    const bool listed = total && in_window(g_dirty_ram_flow_log.target, lo, hi);
    if (listed) put_flow(r, g_dirty_ram_flow_log);
    r.put("],\"emitted\":%d}\n", listed ? 1 : 0);
    debug_server_send_line(r.text());
}

void cmd_dirty_insn_log(int id, const char *request) {
    const uint32_t lo = hex_or(request, "pc_lo", 0), hi = hex_or(request, "pc_hi", 0xFFFFFFFFu);
    const int changed_only = json_get_int(request, "changed_only", 0) != 0;
    (void)json_get_int(request, "count", 0);
    ReplyBuffer r;
    if (!r.open(16u << 20)) {
        reply_oom(id);
        return;
    }
    const uint64_t total = g_dirty_ram_insn_log_seq;
    const DirtyRamInsnLogRecord &e = g_dirty_ram_insn_log;
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%d,\"pc_lo\":\"0x%08X\",\"pc_hi\":\"0x%08X\","
          "\"changed_only\":%d,\"entries\":[",
          id, (ull)total, total ? 1 : 0, lo, hi, changed_only);
    // The window tests the pc here, not the target. With changed_only the record is listed only if
    // the instruction altered s0: before 5 and after 5 drops it, before 5 and after 6 keeps it.
    const bool listed = total && in_window(e.pc, lo, hi) && (!changed_only || e.before_s0 != e.after_s0);
    if (listed) put_insn(r, e);
    r.put("],\"emitted\":%d}\n", listed ? 1 : 0);
    debug_server_send_line(r.text());
}

void cmd_dirty_insn_dump_file(int id, const char *request) {
    // The dump takes no window or changed_only filter; it writes whatever record the log holds
    // now.
    dump_file(id, request, "dirty_insn_log.json", g_dirty_ram_insn_log_seq, file_insn(g_dirty_ram_insn_log));
}

void cmd_dirty_block_dump_file(int id, const char *request) {
    dump_file(id, request, "dirty_block_log.json", g_dirty_ram_block_log_seq, file_block(g_dirty_ram_block_log));
}

// A tail of 1 or more lists single misses, oldest first; zero, a negative number or no key gives
// the summary grouped by address instead.
void cmd_segment_misses(int id, const char *request) {
    const int tail = json_get_int(request, "tail", 0);
    ReplyBuffer r;
    if (!r.open(kMissBuffer)) {
        reply_oom(id);
        return;
    }
    const uint64_t total = psx_segment_miss_total();
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%u", id, (ull)total, psx_segment_miss_unique());
    if (tail >= 1) {
        uint64_t n = uint64_t(tail);
        // Two limits apply: no more than ever happened, and no more than the ring still holds.
        // Tail 10 with a total of 3 gives n 3 and sequences 0 to 2. Without the first limit total
        // - n would wrap below zero.
        if (n > total) n = total;
        if (n > PSX_SEGMENT_MISS_RING) n = PSX_SEGMENT_MISS_RING;
        r.put(",\"tail\":%llu,\"entries\":[", (ull)n);
        // Stopping at 524,128 leaves 160 bytes of the buffer for the entry under way and the
        // closing brackets. The tail figure is printed before the loop, so it can exceed the
        // entries listed if the buffer fills.
        for (uint64_t s = total - n, k = 0; s < total && r.pos() <= 524128; ++s, ++k) {
            PsxSegmentMiss e{};
            psx_segment_miss_get(&e, s);
            r.put("%s{\"seq\":%llu,\"pc\":\"0x%08X\",\"home\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\","
                  "\"frame\":%u,\"kind\":\"%s\"}",
                  k ? "," : "", (ull)e.seq, e.pc, e.home, e.ra, e.sp, e.frame,
                  psx_segment_miss_kind_name(int(e.kind)));
        }
    } else {
        constexpr int kMax = 200;
        // Four parallel arrays: index i describes one summary row in all of them, and kMax tells
        // the callee their capacity.
        uint32_t pcs[kMax], homes[kMax];
        uint64_t counts[kMax];
        int kinds[kMax];
        const int n = psx_segment_miss_summary(pcs, homes, counts, kinds, kMax);
        r.put(",\"summary\":[");
        for (int i = 0; i < n && r.pos() <= 524176; ++i)
            r.put("%s{\"pc\":\"0x%08X\",\"home\":\"0x%08X\",\"count\":%llu,\"kind\":\"%s\"}", i ? "," : "", pcs[i],
                  homes[i], (ull)counts[i], psx_segment_miss_kind_name(kinds[i]));
    }
    // Closes whichever list was opened above, entries or summary, so both branches must leave
    // exactly one array open.
    r.put("]}\n");
    debug_server_send_line(r.text());
}

void cmd_kernel_bless(int id, const char *) {
    // The reply names these by position, so the order filled by the stats call and the order of
    // the keys below must change together.
    uint64_t s[8] = {};
    psx_kernel_bless_stats(s);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"entries\":%llu,\"clean\":%llu,\"mismatch\":%llu,"
                          "\"native_hits\":%llu,\"verifies\":%llu,\"invalidations\":%llu,\"patch_ranges\":%llu,"
                          "\"patch_skips\":%llu}",
                          id, (ull)s[0], (ull)s[1], (ull)s[2], (ull)s[3], (ull)s[4], (ull)s[5], (ull)s[6], (ull)s[7]);
}

}  // extern "C"
