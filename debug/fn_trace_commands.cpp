// The function-trace family of debug commands: the function entry and exit
// rings with their counters and filter (server start allocates them;
// nothing records into them), the dispatcher's function-entry trace with
// its armed targets, and the call-focus ring (no recorder either).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fntrace.h"
#include "debug/code_commands.h"
#include "debug/command_keys.h"
#include "debug/debug_stores.h"
#include "debug/ring_window.h"

namespace {

// Serves several trace rings that share one scheme: a counter gives the next sequence, and the
// records still held are the last ones up to the ring's capacity. A dump turns the request into a
// window of sequences, opens a ReplyBuffer sized for it, lets ring_list filter and print the
// records, and appends the number emitted before sending the text in one go. Rings allocated at
// server start may be null, so their dumps test the pointer first, while statistics and clearing
// work without them. The entry and exit dumps share their parsing and range code; the dispatcher
// trace and the call-focus ring apply window rules of their own.
void reply_ok(int id) { debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id); }

// A sequence key: a string read with base detection (a bare number arrives
// as "0x..." text); false when absent.
bool seq_key(const char *request, const char *key, uint64_t *out) {
    // Wide enough for a 64-bit number in decimal (20 digits) or in hex with its prefix. Base
    // detection also means a leading zero selects octal, so "010" is read as 8.
    char text[40];
    // Leaves *out untouched when the key is absent, which lets callers store their default there
    // first.
    if (!json_get_str(request, key, text, sizeof text)) return false;
    *out = std::strtoull(text, nullptr, 0);
    // True means the key was present, not that it held a number: text without digits gives 0 and
    // still counts as given.
    return true;
}

// The first sequence not yet overwritten. A total of 1048676 with a capacity of 1048576 gives 100;
// until the ring has filled it is 0.
uint64_t oldest_of(uint64_t total, uint64_t capacity) { return total > capacity ? total - capacity : 0; }

// Accepts a null ring so that a clear works before allocation. Zeroing bytes is only right for
// plain records without constructors or pointers they own.
template <typename Record>
void zero_ring(Record *ring, size_t records) {
    if (ring) std::memset(static_cast<void *>(ring), 0, records * sizeof(Record));
}

// Prints the common fields first and leaves the object open; each branch then closes it. The tail
// form omits depth and exit_seq.
void print_entry(ReplyBuffer &r, const DebugFnEntryRecord &e, bool tail) {
    r.put(
        "{\"seq\":%llu,\"func\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
        "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"t1\":\"0x%08X\",\"s0\":\"0x%08X\",\"s1\":\"0x%08X\","
        "\"s2\":\"0x%08X\",\"s3\":\"0x%08X\"",
        (unsigned long long)e.seq, e.func, e.ra, e.a0, e.a1, e.a2, e.a3, e.t1, e.s0, e.s1, e.s2, e.s3);
    if (tail)
        r.put(",\"frame\":%u}", e.frame);
    else
        r.put(",\"depth\":%u,\"frame\":%u,\"exit_seq\":%llu}", e.depth, e.frame, (unsigned long long)e.exit_seq);
}

void print_exit(ReplyBuffer &r, const DebugFnExitRecord &e) {
    r.put(
        "{\"seq\":%llu,\"entry_seq\":%llu,\"func\":\"0x%08X\",\"v0\":\"0x%08X\",\"v1\":\"0x%08X\","
        "\"depth\":%u,\"frame\":%u}",
        (unsigned long long)e.seq, (unsigned long long)e.entry_seq, e.func, e.v0, e.v1, e.depth, e.frame);
}

// The range dump of the entry or exit ring: the window clamped to the
// records held, filtered by function (addr_lo <= func < addr_hi).
template <typename Record, typename Print>
void fn_range_dump(int id, const char *request, const Record *ring, uint64_t total, size_t bytes_each, Print print) {
    // Tested before the buffer is opened, because a null ring has nothing to index whatever its
    // counter says.
    if (!ring) {
        command_reply_error(id, "not initialized");
        return;
    }
    uint64_t seq_lo = 0, seq_hi = 0;
    // The zero matters for addr_lo: fn_dump_parse stores no default for it and only replaces it
    // when the request has the key.
    uint32_t addr_lo = 0, addr_hi = 0;
    int count = 0;
    fn_dump_parse(request, total, &seq_lo, &seq_hi, &addr_lo, &addr_hi, &count);
    const uint64_t oldest = oldest_of(total, DEBUG_FN_RECORDS);
    // The parser's default window assumes a fixed length, and a request may name any sequence, so
    // both ends are brought back to what this ring holds.
    if (seq_lo < oldest) seq_lo = oldest;
    if (seq_hi > total) seq_hi = total;
    ReplyBuffer r;
    // The count is already limited to 2048, so at 640 bytes a record the request tops out at
    // 1310976 bytes, of which 256 are for the opening and closing.
    if (!r.open(size_t(count) * bytes_each + 256)) {
        command_reply_error(id, "oom");
        return;
    }
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"seq_lo\":%llu,\"seq_hi\":%llu,\"entries\":[", id,
          (unsigned long long)total, (unsigned long long)oldest, (unsigned long long)seq_lo,
          (unsigned long long)seq_hi);
    // Lists oldest first, with a stop mark one record's allowance below the buffer size so that
    // the closing text still has room. The address range is half open: the default addr_hi of
    // 0xFFFFFFFF excludes that one address.
    const uint32_t emitted = ring_list(
        r, ring, DEBUG_FN_RECORDS, seq_lo, seq_hi, false, uint64_t(count), r.size() - bytes_each,
        [&](const Record &e, uint64_t) { return e.func >= addr_lo && e.func < addr_hi; },
        [&](ReplyBuffer &out, const Record &e, uint64_t) { print(out, e); });
    // Comes after the list because the number printed is known only once filtering and the size
    // limit have had their effect.
    r.put("],\"emitted\":%u}", emitted);
    debug_server_send_line(r.text());
}

// Builds one object from four consecutive pieces. The first three end in a comma and the last one
// closes the brace, so a field added at a boundary must keep that punctuation.
void print_focus(ReplyBuffer &r, const DebugCallFocusRecord &e) {
    r.put(
        "{\"seq\":%llu,\"func\":\"0x%08X\",\"ra\":\"0x%08X\",\"pc\":\"0x%08X\",\"frame\":%u,"
        "\"sp\":\"0x%08X\",\"v0\":\"0x%08X\",\"v1\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
        "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"t0\":\"0x%08X\",\"t1\":\"0x%08X\",\"s0\":\"0x%08X\","
        "\"s1\":\"0x%08X\",\"s2\":\"0x%08X\",\"s3\":\"0x%08X\",",
        (unsigned long long)e.seq, e.func, e.ra, e.pc, e.frame, e.sp, e.v0, e.v1, e.a0, e.a1, e.a2, e.a3, e.t0, e.t1,
        e.s0, e.s1, e.s2, e.s3);
    r.put(
        "\"stk10\":\"0x%08X\",\"stk14\":\"0x%08X\",\"stk18\":\"0x%08X\",\"stk20\":\"0x%08X\","
        "\"stk40\":\"0x%08X\",\"obj\":\"0x%08X\",\"obj10\":\"0x%08X\",\"obj14\":\"0x%08X\","
        "\"obj18\":\"0x%08X\",\"obj30\":\"0x%08X\",",
        e.stk10, e.stk14, e.stk18, e.stk20, e.stk40, e.obj, e.obj10, e.obj14, e.obj18, e.obj30);
    r.put(
        "\"obj30_0\":%u,\"obj30_1\":%u,\"obj34\":%u,\"obj35\":%u,\"obj36\":%u,\"obj37\":%u,\"obj38\":%u,"
        "\"obj3c\":\"0x%08X\",\"obj40\":\"0x%08X\",",
        e.obj30_0, e.obj30_1, e.obj34, e.obj35, e.obj36, e.obj37, e.obj38, e.obj3c, e.obj40);
    r.put(
        "\"obj44\":%u,\"obj45\":%u,\"obj46\":%u,\"obj49\":%u,\"obj4a\":%u,\"obj50\":%u,\"obje0\":%u,"
        "\"obje3\":%u,\"obje4\":%u,\"obje5\":%u,\"obje6\":%u,\"obje8\":%u,\"obje9\":%u,\"objea\":%u}",
        e.obj44, e.obj45, e.obj46, e.obj49, e.obj4a, e.obj50, e.obje0, e.obje3, e.obje4, e.obje5, e.obje6, e.obje8,
        e.obje9, e.objea);
}

}  // namespace

extern "C" {

// Fills in defaults, then lets the request override them. The default window is the last 1048576
// sequences: with a total of 1500000 it starts at 451424. The count defaults to 256 and is held
// between 1 and 2048. No clamping to the ring happens here, so the caller must do it, and must
// also set *addr_lo beforehand.
void fn_dump_parse(const char *request, uint64_t total, uint64_t *seq_lo, uint64_t *seq_hi, uint32_t *addr_lo,
                   uint32_t *addr_hi, int *count) {
    *seq_lo = oldest_of(total, 1048576u);
    *seq_hi = total;
    *addr_hi = 0xFFFFFFFFu;
    // These reads have to follow the defaults, since an absent key is meant to leave the value
    // already stored.
    seq_key(request, "seq_lo", seq_lo);
    seq_key(request, "seq_hi", seq_hi);
    command_hex_key(request, "addr_lo", addr_lo);
    command_hex_key(request, "addr_hi", addr_hi);
    *count = command_clamp(json_get_int(request, "count", 256), 1, 2048);
}

// Writes straight into the stored bounds, so a request with only one of them changes that one and
// keeps the other. Tracing is switched on in either case, and the reply shows the bounds now in
// force.
void cmd_fn_filter(int id, const char *request) {
    command_hex_key(request, "lo", &s_fn_trace_filter_lo);
    command_hex_key(request, "hi", &s_fn_trace_filter_hi);
    s_fn_trace_active = 1;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"active\":1}\n", id,
                          s_fn_trace_filter_lo, s_fn_trace_filter_hi);
}

// Clears the flag but keeps the bounds, so a later cmd_fn_filter without keys resumes with the
// same range.
void cmd_fn_disable(int id, const char *) {
    s_fn_trace_active = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"active\":0}\n", id);
}

// Resets the counters together with the records, since a counter left behind would make the dumps
// list zeroed slots. The active flag and the filter bounds survive a clear.
void cmd_fn_clear(int id, const char *) {
    s_fn_entry_seq = s_fn_exit_seq = 0;
    // The call stack depth goes back to 0 with the sequences, because entries below the old top
    // would refer to records that are gone.
    s_fn_stack_top = 0;
    s_fn_unmatched_returns = s_fn_stack_overflows = s_fn_tail_calls = 0;
    s_fn_direct_seen = s_fn_direct_no_cpu = s_fn_direct_filtered = 0;
    zero_ring(s_fn_entry, DEBUG_FN_RECORDS);
    zero_ring(s_fn_exit, DEBUG_FN_RECORDS);
    reply_ok(id);
}

// Reads counters without touching the rings. The capacities are the compiled constant, so they are
// reported even when nothing is allocated.
void cmd_fn_stats(int id, const char *) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"entry_total\":%llu,\"exit_total\":%llu,\"stack_top\":%u,\"unmatched_returns\":%llu,"
        "\"stack_overflows\":%llu,\"tail_calls\":%llu,\"entry_capacity\":%u,\"exit_capacity\":%u,"
        "\"filter_lo\":\"0x%08X\",\"filter_hi\":\"0x%08X\",\"active\":%d,\"direct_seen\":%llu,"
        "\"direct_no_cpu\":%llu,\"direct_filtered\":%llu}\n",
        id, (unsigned long long)s_fn_entry_seq, (unsigned long long)s_fn_exit_seq, s_fn_stack_top,
        (unsigned long long)s_fn_unmatched_returns, (unsigned long long)s_fn_stack_overflows,
        (unsigned long long)s_fn_tail_calls, DEBUG_FN_RECORDS, DEBUG_FN_RECORDS, s_fn_trace_filter_lo,
        s_fn_trace_filter_hi, s_fn_trace_active ? 1 : 0, (unsigned long long)s_fn_direct_seen,
        (unsigned long long)s_fn_direct_no_cpu, (unsigned long long)s_fn_direct_filtered);
}

void cmd_fn_entry_dump(int id, const char *request) {
    // Allows more bytes per record than the exit dump because the full entry form is longer. The
    // lambda fixes the tail argument, giving fn_range_dump the two-argument printer it expects.
    fn_range_dump(id, request, s_fn_entry, s_fn_entry_seq, 640,
                  [](ReplyBuffer &r, const DebugFnEntryRecord &e) { print_entry(r, e, false); });
}

void cmd_fn_exit_dump(int id, const char *request) {
    fn_range_dump(id, request, s_fn_exit, s_fn_exit_seq, 512, print_exit);
}

void cmd_fn_entry_tail(int id, const char *request) {
    if (!s_fn_entry) {
        command_reply_error(id, "not initialized");
        return;
    }
    // Taken once so that the window and the total in the reply agree.
    const uint64_t total = s_fn_entry_seq;
    const uint64_t count = uint64_t(command_clamp(json_get_int(request, "count", 64), 1, 256));
    const uint64_t oldest = oldest_of(total, DEBUG_FN_RECORDS);
    uint64_t start = 0;
    // Steps back count records from the end but not past the oldest held: a total of 1000 and a
    // count of 64 start at 936. When count covers the whole total, start stays 0.
    if (count < total) start = total - count > oldest ? total - count : oldest;
    ReplyBuffer r;
    if (!r.open(size_t(count) * 512 + 256)) {
        command_reply_error(id, "oom");
        return;
    }
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, (unsigned long long)total);
    // The predicate compares the stored sequence with the one being visited, so a slot holding
    // some other record is skipped. The stop mark leaves 512 bytes of the buffer: for a count of 1
    // it is 256 out of 768.
    const uint32_t emitted = ring_list(
        r, s_fn_entry, DEBUG_FN_RECORDS, start, total, false, count, size_t(count) * 512 - 256,
        [](const DebugFnEntryRecord &e, uint64_t s) { return e.seq == s; },
        [](ReplyBuffer &out, const DebugFnEntryRecord &e, uint64_t) { print_entry(out, e, true); });
    r.put("],\"emitted\":%u}", emitted);
    debug_server_send_line(r.text());
}

void cmd_fntrace_arm(int id, const char *request) {
    uint32_t target = 0;
    // An absent key is an error, whereas an explicit 0 is a valid request handled below.
    if (!command_hex_key(request, "target", &target)) {
        command_reply_error(id, "missing target");
        return;
    }
    // Zero serves as the request to disarm everything, so address 0 itself cannot be armed through
    // this command.
    if (target == 0) {
        fntrace_arm_clear();
        reply_ok(id);
        return;
    }
    // The count in the reply is read after arming and so reflects the outcome, not the request.
    fntrace_arm(target);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"target\":\"0x%08X\",\"armed\":%d}", id, target,
                          fntrace_arm_count());
}

void cmd_fntrace_arm_clear(int id, const char *) {
    fntrace_arm_clear();
    reply_ok(id);
}

void cmd_fntrace_armed(int id, const char *) {
    // Each target adds at most 13 characters (a comma, two quotes and ten for the address) against
    // the 16 allowed; the 64 cover the opening and closing.
    char text[64 + FNTRACE_ARM_MAX * 16];
    size_t pos = 0;
    const int n = fntrace_arm_count();
    reply_text_put(text, sizeof text, &pos, "{\"id\":%d,\"ok\":true,\"count\":%d,\"targets\":[", id, n);
    for (int i = 0; i < n; ++i)
        reply_text_put(text, sizeof text, &pos, "%s\"0x%08X\"", i ? "," : "", fntrace_arm_get(i));
    reply_text_put(text, sizeof text, &pos, "]}");
    debug_server_send_line(text);
}

void cmd_fntrace_clear(int id, const char *) {
    fntrace_clear();
    reply_ok(id);
}

// Has two modes. Without seq_lo and seq_hi it goes through the held records newest first; with
// either key it lists a window oldest first. In both modes the target range and the count apply.
void cmd_fntrace_dump(int id, const char *request) {
    const uint64_t total = g_fntrace_seq;
    const uint64_t available = total < FNTRACE_RING ? total : FNTRACE_RING;
    const uint64_t oldest = total - available;
    // The upper bound is exclusive, so a single target T is selected with target_lo T and
    // target_hi T+1.
    uint32_t target_lo = 0, target_hi = 0xFFFFFFFFu;
    command_hex_key(request, "target_lo", &target_lo);
    command_hex_key(request, "target_hi", &target_hi);
    const uint64_t count = uint64_t(command_clamp(json_get_int(request, "count", 256), 1, int(FNTRACE_RING)));
    uint64_t given_lo = 0, given_hi = 0;
    const bool has_lo = seq_key(request, "seq_lo", &given_lo);
    const bool has_hi = seq_key(request, "seq_hi", &given_hi);
    const bool newest_first = !has_lo && !has_hi;
    // The shown bounds stay 0 in newest-first mode, so the reply's seq_lo and seq_hi describe a
    // window only when one was requested.
    uint64_t lo = oldest, hi = total, shown_lo = 0, shown_hi = 0;
    if (!newest_first) {
        // An absent seq_hi leaves given_hi at 0, which falls back to total, as does a value beyond
        // total.
        hi = given_hi >= 1 && given_hi <= total ? given_hi : total;
        const uint64_t from = given_lo > oldest ? given_lo : oldest;
        // Keeps the window from running backwards. With a total of 1000, a seq_lo of 1200 becomes
        // 1000 and the result is empty.
        lo = from < hi ? from : hi;
        shown_lo = lo;
        shown_hi = hi;
    }
    // The buffer has a fixed size, unlike the other dumps, and the stop mark lies 256 bytes below
    // its end. A large count can therefore emit fewer records than it asked for.
    constexpr size_t kBuffer = 4194304, kStop = 4194048;
    ReplyBuffer r;
    if (!r.open(kBuffer)) {
        command_reply_error(id, "oom");
        return;
    }
    r.put(
        "{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"seq_lo\":%llu,\"seq_hi\":%llu,"
        "\"target_lo\":\"0x%08X\",\"target_hi\":\"0x%08X\",\"armed\":%d,\"entries\":[",
        id, (unsigned long long)total, (unsigned long long)available, (unsigned long long)shown_lo,
        (unsigned long long)shown_hi, target_lo, target_hi, fntrace_arm_count());
    const uint32_t emitted = ring_list(
        r, g_fntrace_ring, FNTRACE_RING, lo, hi, newest_first, count, kStop + 1,
        [&](const FntraceEntry &e, uint64_t) { return e.target >= target_lo && e.target < target_hi; },
        [](ReplyBuffer &out, const FntraceEntry &e, uint64_t s) {
            // Prints the sequence handed in by ring_list, not one taken from the entry.
            out.put(
                "{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
                "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"s3\":\"0x%08X\",\"sp\":\"0x%08X\",\"frame\":%u}",
                (unsigned long long)s, e.target, e.ra, e.a0, e.a1, e.a2, e.a3, e.s3, e.sp, e.frame);
        });
    r.put("],\"emitted\":%u}\n", emitted);
    debug_server_send_line(r.text());
}

void cmd_call_focus_dump(int id, const char *request) {
    if (!s_call_focus) {
        command_reply_error(id, "call_focus not initialized");
        return;
    }
    const uint64_t total = s_call_focus_seq;
    const uint64_t available = total < DEBUG_CALL_FOCUS_RECORDS ? total : DEBUG_CALL_FOCUS_RECORDS;
    const uint64_t oldest = total - available;
    uint64_t seq_lo = oldest, seq_hi = total;
    seq_key(request, "seq_lo", &seq_lo);
    seq_key(request, "seq_hi", &seq_hi);
    // Both ends are forced into the range from oldest to total, so a request for overwritten or
    // future sequences shrinks to what exists. The reply shows the adjusted values.
    seq_lo = seq_lo < oldest ? oldest : seq_lo > total ? total : seq_lo;
    seq_hi = seq_hi < oldest ? oldest : seq_hi > total ? total : seq_hi;
    uint32_t func_lo = 0, func_hi = 0xFFFFFFFFu, func = 0;
    // An exact function takes precedence: when func is given, func_lo and func_hi are not read.
    const bool one_func = command_hex_key(request, "func", &func);
    if (!one_func) {
        command_hex_key(request, "func_lo", &func_lo);
        command_hex_key(request, "func_hi", &func_hi);
    }
    // Frames use the same parser as sequences, hence the 64-bit variables. The upper end is
    // exclusive: frame_lo 100 with frame_hi 101 selects frame 100 alone.
    uint64_t frame_lo = 0, frame_hi = 0xFFFFFFFFu;
    seq_key(request, "frame_lo", &frame_lo);
    seq_key(request, "frame_hi", &frame_hi);
    const uint64_t count = uint64_t(command_clamp(json_get_int(request, "count", 128), 1, 512));
    const bool newest = json_get_int(request, "newest", 0) != 0;
    // A record here has far more fields than one in the other rings, so each gets 1280 bytes. The
    // listing stops 1024 below the budget: a count of 1 opens 1536 bytes with its mark at 256.
    const size_t budget = size_t(count) * 1280;
    ReplyBuffer r;
    if (!r.open(budget + 256)) {
        command_reply_error(id, "oom");
        return;
    }
    r.put(
        "{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"oldest\":%llu,\"seq_lo\":%llu,"
        "\"seq_hi\":%llu,\"entries\":[",
        id, (unsigned long long)total, (unsigned long long)available, (unsigned long long)oldest,
        (unsigned long long)seq_lo, (unsigned long long)seq_hi);
    const uint32_t emitted = ring_list(
        r, s_call_focus, DEBUG_CALL_FOCUS_RECORDS, seq_lo, seq_hi, newest, count, budget - 1024,
        [&](const DebugCallFocusRecord &e, uint64_t s) {
            // Rejects a slot whose stored sequence differs from the one visited, before its other
            // fields are compared.
            if (e.seq != s) return false;
            if (one_func ? e.func != func : (e.func < func_lo || e.func >= func_hi)) return false;
            return e.frame >= frame_lo && e.frame < frame_hi;
        },
        [](ReplyBuffer &out, const DebugCallFocusRecord &e, uint64_t) { print_focus(out, e); });
    r.put("],\"emitted\":%u}", emitted);
    debug_server_send_line(r.text());
}

// An empty ring and a ring with one record both report 0 for oldest and newest; total tells them
// apart.
void cmd_call_focus_stats(int id, const char *) {
    const uint64_t total = s_call_focus_seq;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%u,\"oldest_seq\":%llu,"
        "\"newest_seq\":%llu}",
        id, (unsigned long long)total, DEBUG_CALL_FOCUS_RECORDS,
        (unsigned long long)(total >= DEBUG_CALL_FOCUS_RECORDS ? total - DEBUG_CALL_FOCUS_RECORDS : 0),
        (unsigned long long)(total ? total - 1 : 0));
}

void cmd_call_focus_reset(int id, const char *) {
    // Numbering restarts at 0 along with the zeroed records, so sequences a client noted earlier
    // no longer identify the same calls.
    s_call_focus_seq = 0;
    zero_ring(s_call_focus, DEBUG_CALL_FOCUS_RECORDS);
    reply_ok(id);
}

}  // extern "C"
