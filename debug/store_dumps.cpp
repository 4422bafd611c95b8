// The debug server's dumps, stats and resets of the write and MMIO trace
// stores: one ring dump for the watched-writes, all-writes and both MMIO
// rings, the transition ring and boot store dumps and the boot store's
// per-address summary.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "debug/command_keys.h"
#include "debug/debug_stores.h"
#include "debug/memory_commands.h"
#include "debug/ring_window.h"

namespace {

// Turns the write and MMIO trace stores into JSON replies and empties them. A dump checks that its
// store exists, reads filters and limits from the request, opens a ReplyBuffer sized by count
// times a per-record allowance, has ring_list print the matching records and sends the text once.
// Four rings share ring_dump and are addressed by slot from a head index; the transition ring is
// addressed by sequence, and the boot store is a plain array read from index 0. The handlers share
// the stores' global counters, so a clear must reset these along with the records.
constexpr uint32_t kPhysical = 0x1FFFFFFFu;

void reply_ok(int id) { debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id); }

// The filters a dump reads.
struct DumpFilter {
    // A half-open range: 0x1000 to 0x1010 takes 0x100C but not 0x1010. The defaults let through
    // every address below 0xFFFFFFFF.
    uint32_t addr_lo = 0, addr_hi = 0xFFFFFFFFu;
    bool exact = false;  // "addr" compared unmasked
    uint32_t addr = 0;
    // Inclusive bounds, and a negative one is switched off; 10 to 12 takes three frames.
    long long frame_lo = -1, frame_hi = -1;

    // An exact address replaces the range test, while the frame bounds apply in both cases. The
    // bounds are cast to unsigned after the sign test, so a -1 cannot turn into a huge limit.
    bool pass(uint32_t a, uint32_t frame) const {
        if (exact ? a != addr : (a < addr_lo || a >= addr_hi)) return false;
        if (frame_lo >= 0 && frame < uint64_t(frame_lo)) return false;
        if (frame_hi >= 0 && frame > uint64_t(frame_hi)) return false;
        return true;
    }
};

// Reads an address range and, if frames is set, the frame bounds. Without frames the request's
// frame keys are ignored and the bounds stay off. An absent key keeps its default.
DumpFilter range_filter(const char *request, bool frames) {
    DumpFilter f;
    uint32_t v = 0;
    // Masking lets a client give a segment address: 0x80100000 becomes 0x00100000. The record's
    // own address is compared as stored.
    if (command_hex_key(request, "addr_lo", &v)) f.addr_lo = v & kPhysical;
    if (command_hex_key(request, "addr_hi", &v)) f.addr_hi = v & kPhysical;
    if (frames) {
        f.frame_lo = json_get_int(request, "frame_lo", -1);
        f.frame_hi = json_get_int(request, "frame_hi", -1);
    }
    return f;
}

// Here the address is taken as given, so 0x1F801040 and 0xBF801040 select different records.
// Without the addr key, exact stays false and the default range applies.
DumpFilter exact_filter(const char *request) {
    DumpFilter f;
    f.exact = command_hex_key(request, "addr", &f.addr);
    f.frame_lo = json_get_int(request, "frame_lo", -1);
    f.frame_hi = json_get_int(request, "frame_hi", -1);
    return f;
}

// The ring dump shared by the four rings: the records held, counted in
// slots from the head (the oldest is slot 0 until the ring is full).
template <typename Record, typename Print>
void ring_dump(int id, const char *request, const Record *ring, uint64_t seq, uint32_t head, uint32_t capacity,
               const DumpFilter &f, int count_default, int count_max, size_t bytes_each, Print print) {
    const uint64_t available = seq < capacity ? seq : capacity;
    // head is the next slot to be written. In a full ring that slot holds the oldest record;
    // before that the records start at slot 0.
    const uint32_t oldest = seq < capacity ? 0 : head;
    const uint32_t count = uint32_t(command_clamp(json_get_int(request, "count", count_default), 1, count_max));
    const bool newest = json_get_int(request, "newest", 0) != 0;
    size_t budget = size_t(count) * bytes_each;
    // 262144 records of 512 bytes come to 134217728, so the budget is cut by 256 and the buffer
    // opened below is exactly 128 MiB. The MMIO dumps can reach this count; the other callers stop
    // at 2048.
    if (count == 262144u && bytes_each == 512) budget = 134217472u;
    ReplyBuffer r;
    // The 256 bytes beyond the records' budget hold the reply's head and the closing emitted
    // count.
    if (!r.open(budget + 256)) {
        command_reply_error(id, "oom");
        return;
    }
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id, (unsigned long long)seq,
          (unsigned long long)available);
    // Both forms cover the same slots. With capacity 8, head 3 and 3 records, newest gives
    // positions 8 to 10, which are slots 0 to 2 modulo 8, and the other form gives 0 to 2
    // directly. Adding capacity before subtracting keeps the value from going below zero once the
    // ring is full.
    const uint64_t first = newest ? uint64_t(head) + capacity - available : uint64_t(oldest);
    const uint32_t emitted = ring_list(
        r, ring, capacity, first, first + available, newest, count, budget,
        [&](const Record &e, uint64_t) { return f.pass(e.addr, e.frame); },
        [&](ReplyBuffer &out, const Record &e, uint64_t) { print(out, e); });
    r.put("],\"emitted\":%u}", emitted);
    debug_server_send_line(r.text());
}

// An object runs to about 470 characters at its longest, close to the 512 bytes cmd_wtrace_dump
// allows for a record. A new field means raising that allowance too.
void print_wtrace(ReplyBuffer &r, const DebugWtraceRecord &e) {
    r.put(
        "{\"seq\":%llu,\"addr\":\"0x%08X\",\"old\":\"0x%08X\",\"new\":\"0x%08X\",\"ra\":\"0x%08X\","
        "\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"cpu_pc\":\"0x%08X\",\"sp\":\"0x%08X\",\"v0\":\"0x%08X\","
        "\"v1\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\","
        "\"t0\":\"0x%08X\",\"t1\":\"0x%08X\",\"s0\":\"0x%08X\",\"s1\":\"0x%08X\",\"s2\":\"0x%08X\","
        "\"s3\":\"0x%08X\",\"s4\":\"0x%08X\",\"s5\":\"0x%08X\",\"frame\":%u,\"w\":%u,\"dma_ch\":%d}",
        (unsigned long long)e.seq, e.addr, e.old_value, e.new_value, e.ra, e.func, e.pc, e.cpu_pc, e.sp, e.v0, e.v1,
        e.a0, e.a1, e.a2, e.a3, e.t0, e.t1, e.s0, e.s1, e.s2, e.s3, e.s4, e.s5, e.frame, unsigned(e.w), int(e.dma_ch));
}

// Takes the same record type as print_wtrace but leaves out s0 to s5 and dma_ch, so a client
// cannot expect those keys from the boot store.
void print_boot(ReplyBuffer &r, const DebugWtraceRecord &e) {
    r.put(
        "{\"seq\":%llu,\"addr\":\"0x%08X\",\"old\":\"0x%08X\",\"new\":\"0x%08X\",\"ra\":\"0x%08X\","
        "\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"cpu_pc\":\"0x%08X\",\"sp\":\"0x%08X\",\"v0\":\"0x%08X\","
        "\"v1\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\","
        "\"t0\":\"0x%08X\",\"t1\":\"0x%08X\",\"frame\":%u,\"w\":%u}",
        (unsigned long long)e.seq, e.addr, e.old_value, e.new_value, e.ra, e.func, e.pc, e.cpu_pc, e.sp, e.v0, e.v1,
        e.a0, e.a1, e.a2, e.a3, e.t0, e.t1, e.frame, unsigned(e.w));
}

// At most about 130 characters, which is why cmd_wtrace_all_dump can pass 200 bytes a record where
// the other rings pass 512.
void print_all(ReplyBuffer &r, const DebugWtraceAllRecord &e) {
    r.put(
        "{\"seq\":%llu,\"addr\":\"0x%08X\",\"new\":\"0x%08X\",\"pc\":\"0x%08X\",\"ra\":\"0x%08X\","
        "\"frame\":%u,\"w\":%u}",
        (unsigned long long)e.seq, e.addr, e.new_value, e.pc, e.ra, e.frame, unsigned(e.w));
}

void print_trans(ReplyBuffer &r, const DebugWtraceTransRecord &e) {
    r.put(
        "{\"seq\":%llu,\"addr\":\"0x%08X\",\"old\":\"0x%08X\",\"new\":\"0x%08X\",\"pc\":\"0x%08X\","
        "\"func\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"s0\":\"0x%08X\",\"s1\":\"0x%08X\","
        "\"s2\":\"0x%08X\",\"s3\":\"0x%08X\",\"stk20\":\"0x%08X\",\"stk40\":\"0x%08X\",\"frame\":%u,"
        "\"w\":%u}",
        (unsigned long long)e.seq, e.addr, e.old_value, e.new_value, e.pc, e.func, e.ra, e.sp, e.s0, e.s1, e.s2, e.s3,
        e.stk20, e.stk40, e.frame, unsigned(e.w));
}

// Shared by the read and write MMIO rings, whose records have one type and carry a single value,
// with no old one to compare.
void print_mmio(ReplyBuffer &r, const DebugMmioTraceRecord &e) {
    r.put(
        "{\"seq\":%llu,\"addr\":\"0x%08X\",\"val\":\"0x%08X\",\"func\":\"0x%08X\",\"pc\":\"0x%08X\","
        "\"cpu_pc\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
        "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"sr\":\"0x%08X\",\"epc\":\"0x%08X\",\"i_stat\":\"0x%08X\","
        "\"i_mask\":\"0x%08X\",\"frame\":%u,\"w\":%u}",
        (unsigned long long)e.seq, e.addr, e.val, e.func, e.pc, e.cpu_pc, e.ra, e.sp, e.a0, e.a1, e.a2, e.a3, e.sr,
        e.epc, e.i_stat, e.i_mask, e.frame, unsigned(e.w));
}

// With capacity 1024 and 1500 records written, the oldest one held is 476.
uint64_t oldest_of(uint64_t seq, uint64_t capacity) { return seq >= capacity ? seq - capacity : 0; }
// An empty ring answers 0, as does a ring holding just record 0, so a client must look at total to
// tell them apart.
uint64_t newest_of(uint64_t seq) { return seq ? seq - 1 : 0; }

// With with_ranges false the ranges key is left out altogether and the ranges argument is ignored.
void ring_stats(int id, uint64_t seq, uint64_t capacity, int ranges, bool with_ranges) {
    if (with_ranges)
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%llu,\"oldest_seq\":%llu,"
                              "\"newest_seq\":%llu,\"ranges\":%d}",
                              id, (unsigned long long)seq, (unsigned long long)capacity,
                              (unsigned long long)oldest_of(seq, capacity), (unsigned long long)newest_of(seq), ranges);
    else
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%llu,\"oldest_seq\":%llu,"
                              "\"newest_seq\":%llu}",
                              id, (unsigned long long)seq, (unsigned long long)capacity,
                              (unsigned long long)oldest_of(seq, capacity), (unsigned long long)newest_of(seq));
}

// A store that was not allocated is passed over, so the clear commands answer ok for it as well.
// The bytes are cleared with memset, so a Record must stay plain data.
template <typename Record>
void zero_ring(Record *ring, size_t capacity) {
    if (ring) std::memset(static_cast<void *>(ring), 0, capacity * sizeof(Record));
}

// One address's summary of the boot store.
struct BootSummary {
    uint32_t addr;
    uint64_t writes, first_seq, last_seq;
    uint32_t first_new, last_new, first_pc, last_pc, first_ra, last_ra, first_func, last_func, first_frame,
        last_frame, first_w, last_w, nonzero_writes, min_new, max_new, or_new;
    // Set when a whole written value equals 0xFF or 0xFFFF; 0x12FF sets neither.
    bool has_ff, has_ffff;
    // The first_nonzero fields mean something once nonzero_writes is above 0, and the reply leaves
    // them out until then.
    uint64_t first_nonzero_seq;
    uint32_t first_nonzero_new, first_nonzero_pc, first_nonzero_frame, transition_count;
    // Holds the first eight values of the run, while transition_count goes on counting. Writes of
    // 0, 0, 5, 5, 0 give the list 0, 5, 0 and a count of 3.
    uint32_t transitions[8];
};

// Adds one write to an address's summary. Records must arrive in store order, because the first
// and last fields and the transitions follow the order of the calls.
void summary_take(BootSummary &s, const DebugWtraceRecord &e, bool first) {
    const uint32_t v = e.new_value;
    if (first) {
        // The table's elements start uninitialised, so the whole summary is reset before its first
        // fields are set.
        s = BootSummary{};
        s.addr = e.addr;
        s.first_seq = e.seq;
        s.first_new = v;
        s.first_pc = e.pc;
        s.first_ra = e.ra;
        s.first_func = e.func;
        s.first_frame = e.frame;
        s.first_w = e.w;
        s.min_new = s.max_new = v;
        s.transitions[0] = v;
        s.transition_count = 1;
    } else {
        // Must run before last_new is overwritten below, or a change of value would go unseen.
        // Repeats of the same value add no transition.
        if (v != s.last_new) {
            if (s.transition_count < 8) s.transitions[s.transition_count] = v;
            ++s.transition_count;
        }
        if (v < s.min_new) s.min_new = v;
        if (v > s.max_new) s.max_new = v;
    }
    ++s.writes;
    s.last_seq = e.seq;
    s.last_new = v;
    s.last_pc = e.pc;
    s.last_ra = e.ra;
    s.last_func = e.func;
    s.last_frame = e.frame;
    s.last_w = e.w;
    s.or_new |= v;
    if (v == 0xFFu) s.has_ff = true;
    if (v == 0xFFFFu) s.has_ffff = true;
    if (v) {
        // Tested before the counter is raised, so these fields are filled once, by the first
        // nonzero write.
        if (s.nonzero_writes == 0) {
            s.first_nonzero_seq = e.seq;
            s.first_nonzero_new = v;
            s.first_nonzero_pc = e.pc;
            s.first_nonzero_frame = e.frame;
        }
        ++s.nonzero_writes;
    }
}

}  // namespace

extern "C" {

void cmd_wtrace_stats(int id, const char *) {
    ring_stats(id, s_wtrace_seq, DEBUG_WTRACE_RECORDS, s_wtrace_range_count, true);
}

void cmd_wtrace_dump(int id, const char *request) {
    if (!s_wtrace) {
        command_reply_error(id, "trace not initialized");
        return;
    }
    ring_dump(id, request, s_wtrace, s_wtrace_seq, s_wtrace_head, DEBUG_WTRACE_RECORDS, range_filter(request, true),
              256, 2048, 512, print_wtrace);
}

void cmd_wtrace_clear(int id, const char *) {
    // Sequence and head go back to 0 together: ring_dump takes slot 0 as the oldest while the
    // sequence is below capacity, so a head left elsewhere would make it list the wrong slots.
    s_wtrace_seq = 0;
    s_wtrace_head = 0;
    zero_ring(s_wtrace, DEBUG_WTRACE_RECORDS);
    reply_ok(id);
}

void cmd_wtrace_all_dump(int id, const char *request) {
    if (!s_wtrace_all) {
        command_reply_error(id, "wtrace_all not initialized");
        return;
    }
    // The false argument means that frame bounds in the request have no effect on this ring.
    ring_dump(id, request, s_wtrace_all, s_wtrace_all_seq, s_wtrace_all_head, DEBUG_WTRACE_ALL_RECORDS,
              range_filter(request, false), 256, 2048, 200, print_all);
}

void cmd_wtrace_all_stats(int id, const char *) {
    ring_stats(id, s_wtrace_all_seq, DEBUG_WTRACE_ALL_RECORDS, 0, false);
}

void cmd_wtrace_all_reset(int id, const char *) {
    s_wtrace_all_seq = 0;
    s_wtrace_all_head = 0;
    zero_ring(s_wtrace_all, DEBUG_WTRACE_ALL_RECORDS);
    reply_ok(id);
}

void cmd_wtrace_boot_dump(int id, const char *request) {
    if (!s_wtrace_boot) {
        command_reply_error(id, "boot trace not initialized");
        return;
    }
    const DumpFilter f = range_filter(request, false);
    const uint32_t count = uint32_t(command_clamp(json_get_int(request, "count", 256), 1, 1024));
    const bool newest = json_get_int(request, "newest", 0) != 0;
    // The boot store does not wrap in this listing: its records sit at indexes 0 to stored - 1, so
    // no head or oldest slot is needed. total is a separate counter.
    const uint32_t stored = s_wtrace_boot_count;
    const size_t budget = size_t(count) * 512;
    ReplyBuffer r;
    if (!r.open(budget + 256)) {
        command_reply_error(id, "oom");
        return;
    }
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"stored\":%u,\"entries\":[", id,
          (unsigned long long)s_wtrace_boot_total, stored);
    const uint32_t emitted = ring_list(
        r, s_wtrace_boot, DEBUG_WTRACE_BOOT_RECORDS, 0, stored, newest, count, budget,
        [&](const DebugWtraceRecord &e, uint64_t) { return f.pass(e.addr, e.frame); },
        [](ReplyBuffer &out, const DebugWtraceRecord &e, uint64_t) { print_boot(out, e); });
    r.put("],\"emitted\":%u}", emitted);
    debug_server_send_line(r.text());
}

void cmd_wtrace_boot_summary(int id, const char *request) {
    if (!s_wtrace_boot) {
        command_reply_error(id, "boot trace not initialized");
        return;
    }
    const DumpFilter f = range_filter(request, false);
    const uint32_t max_addrs = uint32_t(command_clamp(json_get_int(request, "max_addrs", 256), 1, 1024));
    // The nothrow form returns null on failure, which allows an error reply in place of an
    // exception. Elements are left unset until summary_take fills them.
    std::unique_ptr<BootSummary[]> table(new (std::nothrow) BootSummary[max_addrs]);
    if (!table) {
        command_reply_error(id, "oom");
        return;
    }
    uint32_t distinct = 0;
    bool overflow = false;
    for (uint32_t i = 0; i < s_wtrace_boot_count; ++i) {
        const DebugWtraceRecord &e = s_wtrace_boot[i];
        // range_filter was called without frames, so the frame bounds are off and the 0 passed
        // here has no influence.
        if (!f.pass(e.addr, 0)) continue;
        // A linear search, up to max_addrs comparisons for a stored record. Addresses therefore
        // appear in the reply in the order they were first written.
        uint32_t k = 0;
        while (k < distinct && table[k].addr != e.addr) ++k;
        if (k == distinct) {
            // With the table full, a new address is dropped and flagged, but the loop goes on so
            // that addresses already listed still get their later writes counted.
            if (distinct == max_addrs) {
                overflow = true;
                continue;
            }
            summary_take(table[distinct++], e, true);
        } else {
            summary_take(table[k], e, false);
        }
    }
    const size_t budget = size_t(distinct) * 768;
    ReplyBuffer r;
    // The 448 bytes above the budget let an entry that began just below it finish, and the last
    // 256 are for the reply's end.
    if (!r.open(budget + 448 + 256)) {
        command_reply_error(id, "oom");
        return;
    }
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"stored\":%u,\"distinct\":%u,\"overflow\":%s,\"entries\":[", id,
          (unsigned long long)s_wtrace_boot_total, s_wtrace_boot_count, distinct, overflow ? "true" : "false");
    // Stops once the text reaches the budget, so the entries can be fewer than distinct says.
    for (uint32_t k = 0; k < distinct && r.pos() < budget; ++k) {
        const BootSummary &s = table[k];
        r.put(
            "%s{\"addr\":\"0x%08X\",\"writes\":%llu,\"first_seq\":%llu,\"last_seq\":%llu,\"first_new\":\"0x%08X\","
            "\"last_new\":\"0x%08X\",\"first_pc\":\"0x%08X\",\"last_pc\":\"0x%08X\",\"first_ra\":\"0x%08X\","
            "\"last_ra\":\"0x%08X\",\"first_func\":\"0x%08X\",\"last_func\":\"0x%08X\",\"first_frame\":%u,"
            "\"last_frame\":%u,\"first_w\":%u,\"last_w\":%u,\"nonzero_writes\":%u,\"min_new\":\"0x%08X\","
            "\"max_new\":\"0x%08X\",\"or_new\":\"0x%08X\",\"has_ff\":%s,\"has_ffff\":%s",
            k ? "," : "", s.addr, (unsigned long long)s.writes, (unsigned long long)s.first_seq,
            (unsigned long long)s.last_seq, s.first_new, s.last_new, s.first_pc, s.last_pc, s.first_ra, s.last_ra,
            s.first_func, s.last_func, s.first_frame, s.last_frame, s.first_w, s.last_w, s.nonzero_writes, s.min_new,
            s.max_new, s.or_new, s.has_ff ? "true" : "false", s.has_ffff ? "true" : "false");
        if (s.nonzero_writes)
            r.put(
                ",\"first_nonzero_seq\":%llu,\"first_nonzero_new\":\"0x%08X\",\"first_nonzero_pc\":\"0x%08X\","
                "\"first_nonzero_frame\":%u",
                (unsigned long long)s.first_nonzero_seq, s.first_nonzero_new, s.first_nonzero_pc,
                s.first_nonzero_frame);
        r.put(",\"transitions\":[");
        const uint32_t shown = s.transition_count < 8 ? s.transition_count : 8;
        // Keeps 64 bytes back for the value in hand and the closing of the entry. transition_count
        // still gives the full number when fewer values are shown.
        for (uint32_t t = 0; t < shown && r.pos() < budget + 448 - 64; ++t)
            r.put("%s\"0x%08X\"", t ? "," : "", s.transitions[t]);
        r.put("],\"transition_count\":%u}", s.transition_count);
    }
    r.put("]}");
    debug_server_send_line(r.text());
}

void cmd_wtrace_boot_stats(int id, const char *) {
    // Twice the source size, room for a backslash before every character.
    char error[2 * DEBUG_WTRACE_ENV_ERROR];
    json_escape_string(error, sizeof error, s_wtrace_env_error);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"stored\":%u,\"capacity\":%u,\"newest_seq\":%llu,"
                          "\"ranges\":%d,\"full\":%s,\"env_ranges\":%d,\"env_error\":\"%s\"}",
                          id, (unsigned long long)s_wtrace_boot_total, s_wtrace_boot_count, DEBUG_WTRACE_BOOT_RECORDS,
                          (unsigned long long)newest_of(s_wtrace_boot_total), s_wtrace_boot_range_count,
                          s_wtrace_boot_count >= DEBUG_WTRACE_BOOT_RECORDS ? "true" : "false", s_wtrace_env_ranges,
                          error);
}

void cmd_wtrace_boot_clear(int id, const char *) {
    // Setting the count to 0 also makes full read false again. The configured ranges and the
    // environment's error text are left as they are.
    s_wtrace_boot_total = 0;
    s_wtrace_boot_count = 0;
    zero_ring(s_wtrace_boot, DEBUG_WTRACE_BOOT_RECORDS);
    reply_ok(id);
}

void cmd_wtrace_trans_dump(int id, const char *request) {
    if (!s_wtrace_trans) {
        command_reply_error(id, "wtrace_trans not initialized");
        return;
    }
    const DumpFilter f = range_filter(request, false);
    const uint64_t seq = s_wtrace_trans_seq;
    const uint64_t available = seq < DEBUG_WTRACE_TRANS_RECORDS ? seq : DEBUG_WTRACE_TRANS_RECORDS;
    // Positions in this ring are sequences, not slots, so no head is involved and seq - available
    // is the oldest record held.
    const uint64_t oldest = seq - available;
    const uint32_t count = uint32_t(command_clamp(json_get_int(request, "count", 256), 1, 2048));
    const bool newest = json_get_int(request, "newest", 0) != 0;
    uint64_t from = oldest;
    char text[32];
    // seq_lo is read as text, which allows 64-bit values and, with base 0, hex: "0x1770" is 6000.
    // With oldest 5000 and seq 9000, a seq_lo of 100 starts at 5000, and 9500 is cut to 9000 and
    // lists nothing. Text that is not a number reads as 0 and so starts at the oldest. A
    // newest-first request ignores the key.
    if (!newest && json_get_str(request, "seq_lo", text, sizeof text)) {
        from = std::strtoull(text, nullptr, 0);
        if (from < oldest) from = oldest;
        if (from > seq) from = seq;
    }
    const size_t budget = size_t(count) * 448;
    ReplyBuffer r;
    if (!r.open(budget + 256)) {
        command_reply_error(id, "oom");
        return;
    }
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id, (unsigned long long)seq,
          (unsigned long long)available);
    // count is at least 1, so budget is at least 448 and taking off 192 cannot wrap. A client can
    // page forward by asking again with seq_lo one above the last sequence it received.
    const uint32_t emitted = ring_list(
        r, s_wtrace_trans, DEBUG_WTRACE_TRANS_RECORDS, newest ? oldest : from, seq, newest, count, budget - 192,
        [&](const DebugWtraceTransRecord &e, uint64_t) { return f.pass(e.addr, e.frame); },
        [](ReplyBuffer &out, const DebugWtraceTransRecord &e, uint64_t) { print_trans(out, e); });
    r.put("],\"emitted\":%u}", emitted);
    debug_server_send_line(r.text());
}

void cmd_wtrace_trans_stats(int id, const char *) {
    char error[2 * DEBUG_WTRACE_ENV_ERROR];
    json_escape_string(error, sizeof error, s_wtrace_env_error);
    const uint64_t seq = s_wtrace_trans_seq;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%u,\"oldest_seq\":%llu,"
                          "\"newest_seq\":%llu,\"ranges\":%d,\"env_ranges\":%d,\"env_error\":\"%s\"}",
                          id, (unsigned long long)seq, DEBUG_WTRACE_TRANS_RECORDS,
                          (unsigned long long)oldest_of(seq, DEBUG_WTRACE_TRANS_RECORDS),
                          (unsigned long long)newest_of(seq), s_wtrace_trans_range_count, s_wtrace_env_ranges, error);
}

void cmd_wtrace_trans_reset(int id, const char *) {
    // There is no head to reset, as the listing derives its positions from the sequence alone.
    s_wtrace_trans_seq = 0;
    zero_ring(s_wtrace_trans, DEBUG_WTRACE_TRANS_RECORDS);
    reply_ok(id);
}

void cmd_rtrace_stats(int id, const char *) {
    ring_stats(id, s_mmio_rtrace_seq, DEBUG_MMIO_RTRACE_RECORDS, s_mmio_rtrace_range_count, true);
}

void cmd_rtrace_dump(int id, const char *request) {
    if (!s_mmio_rtrace) {
        command_reply_error(id, "rtrace not initialized");
        return;
    }
    // Default requests list up to 65536 records, which opens a buffer of 32 MiB and 256 bytes; a
    // client wanting less memory used should pass a smaller count.
    ring_dump(id, request, s_mmio_rtrace, s_mmio_rtrace_seq, s_mmio_rtrace_head, DEBUG_MMIO_RTRACE_RECORDS,
              exact_filter(request), 65536, 262144, 512, print_mmio);
}

void cmd_rtrace_clear(int id, const char *) {
    s_mmio_rtrace_seq = 0;
    s_mmio_rtrace_head = 0;
    zero_ring(s_mmio_rtrace, DEBUG_MMIO_RTRACE_RECORDS);
    reply_ok(id);
}

void cmd_mmio_dump(int id, const char *request) {
    if (!s_mmio_trace) {
        command_reply_error(id, "mmio trace not initialized");
        return;
    }
    // Same limits, filter and printer as cmd_rtrace_dump, so a change to the record's printed form
    // reaches both replies.
    ring_dump(id, request, s_mmio_trace, s_mmio_trace_seq, s_mmio_trace_head, DEBUG_MMIO_TRACE_RECORDS,
              exact_filter(request), 65536, 262144, 512, print_mmio);
}

void cmd_mmio_clear(int id, const char *) {
    // As with the other slot-addressed rings, the head must return to 0 with the sequence.
    s_mmio_trace_seq = 0;
    s_mmio_trace_head = 0;
    zero_ring(s_mmio_trace, DEBUG_MMIO_TRACE_RECORDS);
    reply_ok(id);
}

}  // extern "C"
