// The guest-thread debug commands: the thread trace, the register-save
// trace (262,144 records, owned here) and the restore trace with their
// filters, windows and clears (no recorder fills these three in this
// build), and the core's thread-context, stack-region and fixed-word store
// rings.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fntrace.h"
#include "core/memory.h"
#include "core/traps.h"
#include "debug/command_keys.h"
#include "debug/kernel_commands.h"
#include "debug/ring_window.h"

extern "C" {
// Record s sits in slot s % DEBUG_SREG_TRACE_RECORDS. s_sreg_trace_seq is read as the number of
// records ever written, so the readers take the held range as [seq - min(seq, capacity), seq),
// with the upper end excluded.
SregTraceEntry s_sreg_trace[DEBUG_SREG_TRACE_RECORDS];
uint64_t s_sreg_trace_seq = 0;
}

namespace {

using ull = unsigned long long;

void reply_oom(int id) { debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"oom\"}\n", id); }
void reply_ok(int id) { debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id); }

// A number carried as a string key, read with base detection.
bool number_key(const char *request, const char *key, uint64_t *out) {
    // Leaves *out untouched when the key is absent, so callers preset their defaults and may
    // ignore the result. Base 0 reads "0x10" as 16, "010" as 8 and "10" as 10. Text without digits
    // yields 0 and still counts as present.
    char text[32];
    if (!json_get_str(request, key, text, sizeof text)) return false;
    *out = std::strtoull(text, nullptr, 0);
    return true;
}

uint64_t min64(uint64_t a, uint64_t b) { return a < b ? a : b; }

// Pairs a reply key with a pointer to member, so one loop can print a whole record.
struct NamedField {
    const char *name;
    uint32_t ThreadTraceEntry::*field;
};
// The key is the member's own spelling, so renaming a member of ThreadTraceEntry also renames the
// key that clients read.
#define THREAD_FIELD(f) {#f, &ThreadTraceEntry::f}
// Table order is the order of keys in the reply.
const NamedField kThreadFields[] = {
    THREAD_FIELD(current_tcb), THREAD_FIELD(target_tcb), THREAD_FIELD(current_state), THREAD_FIELD(target_state),
    THREAD_FIELD(current_ptr), THREAD_FIELD(target_pc),  THREAD_FIELD(func),          THREAD_FIELD(store_pc),
    THREAD_FIELD(ra),          THREAD_FIELD(sp),         THREAD_FIELD(a0),            THREAD_FIELD(a1),
    THREAD_FIELD(a2),          THREAD_FIELD(a3),         THREAD_FIELD(s0),            THREAD_FIELD(s1),
    THREAD_FIELD(s2),          THREAD_FIELD(s3),         THREAD_FIELD(sr),            THREAD_FIELD(epc),
    THREAD_FIELD(saved_a0),    THREAD_FIELD(saved_a1),   THREAD_FIELD(saved_a2),      THREAD_FIELD(saved_a3),
    THREAD_FIELD(saved_s0),    THREAD_FIELD(saved_s1),   THREAD_FIELD(saved_s2),      THREAD_FIELD(saved_s3),
    THREAD_FIELD(saved_sp),    THREAD_FIELD(saved_ra),   THREAD_FIELD(saved_pc),      THREAD_FIELD(saved_sr),
    THREAD_FIELD(task_ptr),    THREAD_FIELD(task_state), THREAD_FIELD(task_mode),     THREAD_FIELD(task_submode),
    THREAD_FIELD(istat),       THREAD_FIELD(imask),
};
#undef THREAD_FIELD
// Each word costs 16 bytes plus its name: 608 bytes and 248 of names make 856, which leaves 296 of
// the 1152 that cmd_thread_trace budgets per entry for the other keys. Adding fields means
// checking that budget too.
static_assert(sizeof kThreadFields / sizeof kThreadFields[0] == 38, "the thread trace prints 38 words");

struct SregField {
    const char *name;
    uint32_t SregTraceEntry::*field;
};
#define SREG_FIELD(f) {#f, &SregTraceEntry::f}
// Frame and reason stay out of this table because they print in decimal, while the loop prints
// hexadecimal words.
const SregField kSregFields[] = {
    SREG_FIELD(tcb),      SREG_FIELD(func),       SREG_FIELD(ra),        SREG_FIELD(sp),
    SREG_FIELD(s0),       SREG_FIELD(s1),         SREG_FIELD(s2),        SREG_FIELD(s3),
    SREG_FIELD(s4),       SREG_FIELD(s5),         SREG_FIELD(s6),        SREG_FIELD(s7),
    SREG_FIELD(prev_s0),  SREG_FIELD(prev_s1),    SREG_FIELD(prev_s2),   SREG_FIELD(prev_s3),
    SREG_FIELD(a0),       SREG_FIELD(a1),         SREG_FIELD(a2),        SREG_FIELD(a3),
    SREG_FIELD(stk10),    SREG_FIELD(stk14),      SREG_FIELD(stk18),     SREG_FIELD(stk1c),
    SREG_FIELD(stk20),    SREG_FIELD(stk28),      SREG_FIELD(stk40),     SREG_FIELD(task_ptr),
    SREG_FIELD(task_state), SREG_FIELD(task_mode), SREG_FIELD(task_submode),
};
// The short form sreg_trace_find lists (frame and reason apart).
const SregField kSregFindFields[] = {
    SREG_FIELD(tcb),   SREG_FIELD(func),  SREG_FIELD(ra),    SREG_FIELD(sp),    SREG_FIELD(s0),
    SREG_FIELD(s1),    SREG_FIELD(s2),    SREG_FIELD(s3),    SREG_FIELD(prev_s0), SREG_FIELD(prev_s1),
    SREG_FIELD(stk10), SREG_FIELD(stk14), SREG_FIELD(stk18), SREG_FIELD(stk1c), SREG_FIELD(stk20),
    SREG_FIELD(stk40), SREG_FIELD(task_state), SREG_FIELD(task_mode),
};
#undef SREG_FIELD

// Writes no separating comma, unlike append_thread_entry, which takes a first flag for it.
void put_sreg(ReplyBuffer &r, const SregTraceEntry &e) {
    r.put("{\"seq\":%llu", (ull)e.seq);
    // The .* operator binds more loosely than the dot, so this reads e.*(f.field).
    for (const SregField &f : kSregFields) r.put(",\"%s\":\"0x%08X\"", f.name, e.*f.field);
    r.put(",\"frame\":%u,\"reason\":%u}", e.frame, unsigned(e.reason));
}

void put_sreg_short(ReplyBuffer &r, const SregTraceEntry &e) {
    r.put("{\"seq\":%llu,\"frame\":%u", (ull)e.seq, e.frame);
    for (const SregField &f : kSregFindFields) r.put(",\"%s\":\"0x%08X\"", f.name, e.*f.field);
    r.put(",\"reason\":%u}", unsigned(e.reason));
}

// The 25 arguments must stay in step with the conversions, since they are matched by position. The
// callers write the comma between entries and budget 512 bytes for each.
void put_restore(ReplyBuffer &r, const RestoreTraceEntry &e) {
    r.put(
        "{\"seq\":%llu,\"kind\":%u,\"name\":\"%s\",\"jmp\":%u,\"target\":\"0x%08X\",\"cpu_pc\":\"0x%08X\","
        "\"func\":\"0x%08X\",\"store_pc\":\"0x%08X\",\"byte_seq\":%u,\"ra\":\"0x%08X\",\"sp\":\"0x%08X\","
        "\"v0\":\"0x%08X\",\"v1\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\","
        "\"a3\":\"0x%08X\",\"s0\":\"0x%08X\",\"s1\":\"0x%08X\",\"sr\":\"0x%08X\",\"epc\":\"0x%08X\","
        "\"istat\":\"0x%08X\",\"imask\":\"0x%08X\",\"frame\":%u,\"in_exc\":%u}",
        (ull)e.seq, e.kind, restore_kind_name(e.kind), e.jmp, e.target, e.cpu_pc, e.func, e.store_pc, e.byte_seq, e.ra,
        e.sp, e.v0, e.v1, e.a0, e.a1, e.a2, e.a3, e.s0, e.s1, e.sr, e.epc, e.istat, e.imask, e.frame,
        unsigned(e.in_exc));
}

// Compares the whole func value with three fixed addresses. sreg_trace_find applies it by default,
// so looking for another function there takes yield_only 0.
bool is_yield(uint32_t func) { return func == 0x800171D4u || func == 0x800223E0u || func == 0x8005B40Cu; }

}  // namespace

extern "C" {

// Works on a bare buffer and position instead of a ReplyBuffer, and returns the new position for
// the caller to store. A nonzero first leaves out the leading comma.
size_t append_thread_entry(char *buf, size_t pos, size_t size, const ThreadTraceEntry *e, int first) {
    reply_text_put(buf, size, &pos, "%s{\"seq\":%llu,\"kind\":%u,\"name\":\"%s\"", first ? "" : ",", (ull)e->seq,
                   e->kind, thread_kind_name(e->kind));
    for (const NamedField &f : kThreadFields) reply_text_put(buf, size, &pos, ",\"%s\":\"0x%08X\"", f.name, e->*f.field);
    reply_text_put(buf, size, &pos, ",\"frame\":%u,\"in_exc\":%u}", e->frame, unsigned(e->in_exc));
    return pos;
}

// Lists up to count records, either the latest ones, those from seq_lo on, or those that pass the
// filters. The sequence counter is read once, so the totals, the range and the walk agree with
// each other.
void cmd_thread_trace(int id, const char *request) {
    const uint64_t total = s_thread_trace_seq;
    const uint64_t available = min64(total, THREAD_TRACE_RECORDS);
    const uint64_t oldest = total - available;
    // The clamp comes before the cast, as a negative count would otherwise turn into a huge
    // unsigned number. A count of 0 gives an empty list along with the totals.
    uint64_t n = min64(uint64_t(command_clamp(json_get_int(request, "count", 200), 0, 2048)), available);
    const bool newest = json_get_int(request, "newest", 0) != 0;
    uint64_t seq_lo = 0, frame_lo = 0, frame_hi = 0xFFFFFFFFu, kind = 0, current = 0, target = 0, tcb = 0;
    const bool has_seq_lo = number_key(request, "seq_lo", &seq_lo);
    number_key(request, "frame_lo", &frame_lo);
    number_key(request, "frame_hi", &frame_hi);
    const bool has_kind = number_key(request, "kind", &kind);
    const bool has_current = number_key(request, "current_tcb", &current);
    const bool has_target = number_key(request, "target_tcb", &target);
    const bool has_tcb = number_key(request, "tcb", &tcb);
    // Frame bounds are cut to 32 bits before use. Giving the full range explicitly is the same as
    // giving none, and does not switch filtering on.
    const bool filtering = has_kind || has_current || has_target || has_tcb || uint32_t(frame_lo) != 0 ||
                           uint32_t(frame_hi) != 0xFFFFFFFFu;
    uint64_t start;
    if (has_seq_lo) {
        // Pulls seq_lo into [oldest, total], so a position already overwritten resumes at the
        // oldest held record and one beyond the end lists nothing.
        start = seq_lo < oldest ? oldest : seq_lo > total ? total : seq_lo;
        // Trims n to what follows start: with total 100, start 95 and n 20, n becomes 5. This also
        // shrinks the buffer.
        if (start + n > total) n = total - start;
    } else {
        start = total - n;
    }
    // With a filter, the last n records may hold few matches, so the search covers the whole held
    // range and n limits the matches instead.
    if (filtering && !has_seq_lo) start = oldest;
    const size_t size = size_t(n) * 1152 + 256;
    // Signed on purpose: n of 0 gives -896, which ends the walk at once, where an unsigned value
    // would wrap. For n of 1 the buffer is 1408 and the stop 256, so an entry begun at the stop
    // still has 1152 bytes.
    const long long stop = (long long)n * 1152 - 896;
    ReplyBuffer r;
    // Nothing has been sent yet, so the failure reply stands alone.
    if (!r.open(size)) return reply_oom(id);
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id, (ull)total, (ull)available);
    uint64_t emitted = 0;
    // The filters given must hold together, and the frame bounds are inclusive. The tcb key
    // matches a record with that value on either side, current or target, while the other two keys
    // test one side.
    const auto pass = [&](const ThreadTraceEntry &e) {
        if (!filtering) return true;
        if (e.frame < uint32_t(frame_lo) || e.frame > uint32_t(frame_hi)) return false;
        if (has_kind && e.kind != uint32_t(kind)) return false;
        if (has_current && e.current_tcb != uint32_t(current)) return false;
        if (has_target && e.target_tcb != uint32_t(target)) return false;
        if (has_tcb && e.current_tcb != uint32_t(tcb) && e.target_tcb != uint32_t(tcb)) return false;
        return true;
    };
    ring_walk(
        s_thread_trace, THREAD_TRACE_RECORDS, start, total, newest, [](const ThreadTraceEntry &e) { return e.seq; },
        [&](const ThreadTraceEntry &e, uint64_t) {
            // Returning false ends the walk; a record that fails the filter returns true, so the
            // walk goes on past it.
            if (emitted >= n || (long long)r.pos() > stop) return false;
            if (!pass(e)) return true;
            *r.pos_ptr() = append_thread_entry(r.text(), r.pos(), r.size(), &e, emitted == 0);
            // Counts listed entries, not visited records, so the first match gets no comma even
            // when others were skipped before it.
            ++emitted;
            return true;
        });
    // An emitted value below count can mean few matches or a full buffer. oldest_seq tells a
    // client how far back its next seq_lo can reach.
    r.put("],\"emitted\":%llu,\"oldest_seq\":%llu}", (ull)emitted, (ull)oldest);
    debug_server_send_line(r.text());
}

// Sequence numbers restart at 0 here, so a seq_lo that a client kept from before the clear no
// longer refers to the same record.
void cmd_thread_trace_clear(int id, const char *) {
    std::memset(s_thread_trace, 0, sizeof s_thread_trace);
    s_thread_trace_seq = 0;
    reply_ok(id);
}

void cmd_thread_ctx_ring(int id, const char *request) {
    const uint64_t total = g_thread_ctx_seq;
    const uint64_t available = min64(total, PSX_THREAD_RING_SIZE);
    const uint64_t n = min64(uint64_t(command_clamp(json_get_int(request, "count", 64), 0, 256)), available);
    ReplyBuffer r;
    // The widest entry is 170 bytes, under the 240 budgeted, so the loop below needs no position
    // check. Adding keys calls for a new count.
    if (!r.open(size_t(n) * 240 + 256)) return reply_oom(id);
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id, (ull)total, (ull)available);
    // With total 300 and n 64 this runs from 236 to 299, oldest first. The comma test compares s
    // with the start of the range, which works because no record is skipped. The printed seq is
    // cut to 32 bits.
    for (uint64_t s = total - n; s < total; ++s) {
        const PsxThreadCtxRecord &e = g_thread_ctx_ring[s % PSX_THREAD_RING_SIZE];
        r.put(
            "%s{\"seq\":%u,\"frame\":%u,\"op\":\"%s\",\"tcb\":\"0x%08X\",\"resume_pc\":\"0x%08X\","
            "\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"sr\":\"0x%08X\",\"epc\":\"0x%08X\"}",
            s == total - n ? "" : ",", uint32_t(e.seq), e.frame, e.kind ? "restore" : "save", e.tcb, e.resume_pc, e.sp,
            e.ra, e.sr, e.epc);
    }
    r.put("]}\n");
    debug_server_send_line(r.text());
}

// Lists full records, with start and filters chosen much as in cmd_thread_trace. Here tcb and the
// function bounds are read as hexadecimal keys, and count is at least 1.
void cmd_sreg_trace_dump(int id, const char *request) {
    const uint64_t total = s_sreg_trace_seq;
    const uint64_t available = min64(total, DEBUG_SREG_TRACE_RECORDS);
    const uint64_t oldest = total - available;
    const int count = command_clamp(json_get_int(request, "count", 256), 1, 4096);
    const bool newest = json_get_int(request, "newest", 0) != 0;
    uint64_t seq_lo = 0, frame_lo = 0, frame_hi = 0xFFFFFFFFu;
    uint32_t tcb = 0, func_lo = 0, func_hi = 0xFFFFFFFFu;
    const bool has_seq_lo = number_key(request, "seq_lo", &seq_lo);
    const bool has_tcb = command_hex_key(request, "tcb", &tcb);
    command_hex_key(request, "func_lo", &func_lo);
    command_hex_key(request, "func_hi", &func_hi);
    number_key(request, "frame_lo", &frame_lo);
    number_key(request, "frame_hi", &frame_hi);
    const uint32_t flo = uint32_t(frame_lo), fhi = uint32_t(frame_hi);
    // The AND of the two upper bounds is all ones only if both are, so one comparison tests both
    // defaults.
    const bool filtering = has_tcb || func_lo != 0 || flo != 0 || (func_hi & fhi) != 0xFFFFFFFFu;
    uint64_t start;
    // Without seq_lo the listing starts count records before the end, but not before oldest.
    // Testing count against total first keeps the unsigned subtraction from wrapping. With total
    // 1,000,000 and count 256, oldest is 737,856 and start is 999,744.
    if (has_seq_lo)
        start = seq_lo < oldest ? oldest : seq_lo > total ? total : seq_lo;
    else
        start = uint64_t(count) >= total ? oldest : (total - uint64_t(count) > oldest ? total - uint64_t(count) : oldest);
    // A filtered request searches from the oldest held record, so count limits matches rather than
    // the stretch searched.
    if (filtering && !has_seq_lo) start = oldest;
    ReplyBuffer r;
    // Sized by the requested count, not by the records held: the largest request takes 4 MiB and
    // 256 bytes.
    if (!r.open(size_t(count) * 1024 + 256)) return reply_oom(id);
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"oldest_seq\":%llu,\"entries\":[", id, (ull)total,
          (ull)available, (ull)oldest);
    // The stop position cannot wrap, because count is at least 1 and gives 256 or more. It lies
    // 1024 bytes before the buffer's end, one entry's budget.
    const uint32_t emitted = ring_list(
        r, s_sreg_trace, DEBUG_SREG_TRACE_RECORDS, start, total, newest, uint64_t(count), size_t(count) * 1024 - 768,
        [&](const SregTraceEntry &e, uint64_t s) {
            // A slot whose own number differs from s does not hold record s, so it is skipped even
            // without filters.
            if (e.seq != s) return false;
            if (!filtering) return true;
            // The function range excludes func_hi while the frame range includes both ends. To
            // select one function, pass its address as func_lo and the address plus one as
            // func_hi.
            return (!has_tcb || e.tcb == tcb) && func_lo <= e.func && e.func < func_hi && flo <= e.frame &&
                   e.frame <= fhi;
        },
        [](ReplyBuffer &out, const SregTraceEntry &e, uint64_t) { put_sreg(out, e); });
    r.put("],\"emitted\":%u}", emitted);
    debug_server_send_line(r.text());
}

// Works in two passes: the first finds one record that meets the conditions, the second lists its
// neighbours in the short form.
void cmd_sreg_trace_find(int id, const char *request) {
    const uint64_t total = s_sreg_trace_seq;
    // An empty trace gets a shorter reply, without available and oldest_seq.
    if (total == 0) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"found\":false,\"total\":0,\"entries\":[]}", id);
        return;
    }
    const uint64_t available = min64(total, DEBUG_SREG_TRACE_RECORDS);
    const uint64_t oldest = total - available;
    uint32_t tcb = 0;
    uint64_t frame_lo = 0, frame_hi = 0xFFFFFFFFu;
    const bool has_tcb = command_hex_key(request, "tcb", &tcb);
    number_key(request, "frame_lo", &frame_lo);
    number_key(request, "frame_hi", &frame_hi);
    // Both conditions are on unless the request passes 0, so a bare request looks for a record
    // with s0 equal to 0 in one of the is_yield functions.
    const bool zero = json_get_int(request, "zero", 1) != 0;
    const bool yield_only = json_get_int(request, "yield_only", 1) != 0;
    const bool newest = json_get_int(request, "newest", 0) != 0;
    const uint64_t window = uint64_t(command_clamp(json_get_int(request, "window", 24), 0, 80));
    bool found = false;
    uint64_t match = 0;
    uint32_t match_frame = 0;
    // Returning true here means "not this one, go on"; the first record to pass every test is
    // noted and false ends the walk. The newest key sets the walk's direction, and so which match
    // is taken.
    ring_walk(s_sreg_trace, DEBUG_SREG_TRACE_RECORDS, oldest, total, newest,
              [](const SregTraceEntry &e) { return e.seq; },
              [&](const SregTraceEntry &e, uint64_t s) {
                  if (has_tcb && e.tcb != tcb) return true;
                  if (e.frame < uint32_t(frame_lo) || e.frame > uint32_t(frame_hi)) return true;
                  if (yield_only && !is_yield(e.func)) return true;
                  if (zero && e.s0 != 0) return true;
                  found = true;
                  match = s;
                  match_frame = e.frame;
                  return false;
              });
    if (!found) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"oldest_seq\":%llu,"
                              "\"found\":false,\"entries\":[]}",
                              id, (ull)total, (ull)available, (ull)oldest);
        return;
    }
    // The match itself plus window records on either side: the default 24 gives 49, the largest 80
    // gives 161.
    const uint64_t span = 2 * window + 1;
    ReplyBuffer r;
    if (!r.open(size_t(span) * 640 + 512)) return reply_oom(id);
    r.put(
        "{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"oldest_seq\":%llu,\"found\":true,"
        "\"match_seq\":%llu,\"match_frame\":%u,\"entries\":[",
        id, (ull)total, (ull)available, (ull)oldest, (ull)match, match_frame);
    // Compared by addition because match - window could wrap below zero. With oldest 1000, match
    // 1010 and window 24, lo becomes 1000, and hi becomes 1035 if that many records exist; hi
    // itself is excluded.
    const uint64_t lo = match >= oldest + window ? match - window : oldest;
    const uint64_t hi = min64(match + window + 1, total);
    // Neighbours are chosen by tcb alone, without the frame, zero and yield conditions, so they
    // show what surrounded the match. With a tcb given, the list may hold fewer than span entries.
    ring_list(
        r, s_sreg_trace, DEBUG_SREG_TRACE_RECORDS, lo, hi, false, span, size_t(span) * 640 - 128,
        [&](const SregTraceEntry &e, uint64_t s) { return e.seq == s && (!has_tcb || e.tcb == tcb); },
        [](ReplyBuffer &out, const SregTraceEntry &e, uint64_t) { put_sreg_short(out, e); });
    r.put("]}");
    debug_server_send_line(r.text());
}

// The total keeps counting past the capacity, while available stops there; their difference is the
// number of records already overwritten.
void cmd_sreg_trace_stats(int id, const char *) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"capacity\":%u}", id,
                          (ull)s_sreg_trace_seq, (ull)min64(s_sreg_trace_seq, DEBUG_SREG_TRACE_RECORDS),
                          DEBUG_SREG_TRACE_RECORDS);
}

void cmd_sreg_trace_clear(int id, const char *) {
    std::memset(s_sreg_trace, 0, sizeof s_sreg_trace);
    s_sreg_trace_seq = 0;
    reply_ok(id);
}

// Lists the last count records, oldest first and unfiltered. The largest request, 65,536 entries,
// needs a buffer of 32 MiB and 256 bytes.
void cmd_restore_trace(int id, const char *request) {
    const uint64_t total = s_restore_trace_seq;
    const uint64_t available = min64(total, RESTORE_TRACE_RECORDS);
    const uint64_t n = min64(uint64_t(command_clamp(json_get_int(request, "count", 200), 0, 65536)), available);
    ReplyBuffer r;
    if (!r.open(size_t(n) * 512 + 256)) return reply_oom(id);
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id, (ull)total, (ull)available);
    // Lies 512 bytes before the buffer's end, one entry's budget. The reply has no emitted count,
    // so a client must count the entries itself.
    const long long stop = (long long)n * 512 - 256;
    bool first = true;
    for (uint64_t s = total - n; s < total && (long long)r.pos() <= stop; ++s) {
        if (!first) r.put(",");
        put_restore(r, s_restore_trace[s % RESTORE_TRACE_RECORDS]);
        first = false;
    }
    r.put("]}");
    debug_server_send_line(r.text());
}

// Selects records by their byte_seq field, not by their own sequence number. With the defaults,
// byte_seq 100 lists those from 92 to 116, both ends included.
void cmd_restore_trace_window(int id, const char *request) {
    const int byte_seq = json_get_int(request, "byte_seq", -1);
    // The key is required: absent, it reads as -1 and is refused like a negative value.
    if (byte_seq < 0) return command_reply_error(id, "missing byte_seq");
    int before = json_get_int(request, "before", 8);
    const int after = json_get_int(request, "after", 16);
    if (before < 0) before = 0;
    // A before that reaches past zero gives 0 instead of a negative number cast to a huge one.
    const uint64_t lo = before < byte_seq ? uint64_t(byte_seq - before) : 0;
    // The sum is made in 64 bits so that two large int values cannot overflow. A negative after
    // counts as 0.
    const uint64_t hi = after < 0 ? uint64_t(byte_seq) : uint64_t(byte_seq) + uint64_t(after);
    const uint64_t total = s_restore_trace_seq;
    const uint64_t available = min64(total, RESTORE_TRACE_RECORDS);
    ReplyBuffer r;
    // The number of matches is not known beforehand, so the buffer is a fixed 4 MiB. The loop
    // stops starting entries past 0x3FFE00, which is 512 bytes before the end.
    if (!r.open(4u << 20)) return reply_oom(id);
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"byte_seq\":%d,\"entries\":[", id, (ull)total,
          (ull)available, byte_seq);
    uint32_t emitted = 0;
    for (uint64_t s = total - available; s < total && r.pos() <= 0x3FFE00u; ++s) {
        const RestoreTraceEntry &e = s_restore_trace[s % RESTORE_TRACE_RECORDS];
        // Skips instead of stopping, so the scan does not depend on byte_seq rising through the
        // ring, and several records may share a value.
        if (e.byte_seq < lo || e.byte_seq > hi) continue;
        if (emitted) r.put(",");
        put_restore(r, e);
        ++emitted;
    }
    r.put("],\"emitted\":%u}", emitted);
    debug_server_send_line(r.text());
}

void cmd_restore_trace_clear(int id, const char *) {
    std::memset(s_restore_trace, 0, sizeof s_restore_trace);
    s_restore_trace_seq = 0;
    reply_ok(id);
}

// The count is at least 1, yet n is still 0 while the ring is empty, and then the loop does not
// run.
void cmd_sp_ring(int id, const char *request) {
    const uint64_t total = g_spdom_seq;
    const uint64_t n =
        min64(uint64_t(command_clamp(json_get_int(request, "count", 64), 1, int(FNTRACE_SPDOM_RING))),
              min64(total, FNTRACE_SPDOM_RING));
    ReplyBuffer r;
    if (!r.open(size_t(n) * 200 + 256)) return reply_oom(id);
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, (ull)total);
    // Stops once the text reaches n * 200, which leaves 256 bytes beyond it for the entry in
    // progress and the closing brackets.
    for (uint64_t s = total - n; s < total && r.pos() < size_t(n) * 200; ++s) {
        const FntraceSpDomain &e = g_spdom_ring[s % FNTRACE_SPDOM_RING];
        r.put(
            "%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"prev_sp\":\"0x%08X\",\"new_sp\":\"0x%08X\","
            "\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"tcb\":\"0x%08X\"}",
            s == total - n ? "" : ",", (ull)e.seq, (ull)e.cycle, e.frame, e.prev_sp, e.new_sp, e.target, e.ra,
            e.thread);
    }
    r.put("]}");
    debug_server_send_line(r.text());
}

// Takes no keys and lists what the ring holds, up to 32 records. The literal 32 in the limit and
// in the modulus must both match the ring's length.
void cmd_d44_ring(int id, const char *) {
    const uint64_t total = g_d44_seq;
    const uint64_t n = min64(total, 32);
    // A stack buffer is enough: the widest entry is 202 bytes, so 32 of them take 6,464. The stop
    // at 7936 keeps 256 bytes back.
    char text[8192];
    size_t pos = 0;
    reply_text_put(text, sizeof text, &pos, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, (ull)total);
    for (uint64_t s = total - n; s < total && pos < 7936; ++s) {
        const PsxD44Record &e = g_d44_ring[s % 32];
        reply_text_put(text, sizeof text, &pos,
                       "%s{\"seq\":%llu,\"frame\":%u,\"old\":\"0x%08X\",\"new\":\"0x%08X\",\"store_pc\":\"0x%08X\","
                       "\"dma_depth\":%d,\"dma_ch\":%d,\"dma_madr\":\"0x%08X\",\"dma_bcr\":\"0x%08X\"}",
                       s == total - n ? "" : ",", (ull)e.seq, e.frame, e.previous, e.value, e.store_pc,
                       int32_t(e.dma_depth), int32_t(e.dma_channel), e.dma_madr, e.dma_bcr);
    }
    reply_text_put(text, sizeof text, &pos, "]}");
    debug_server_send_line(text);
}

}  // extern "C"
