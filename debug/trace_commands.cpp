// The parity and device traces' commands: parity_ctl, parity_dump,
// devtrace_ctl and devtrace_dump. The dumps write one preallocated 12 MiB
// text and send it as one line; every reply carries a line feed of its own.
#include "debug/trace_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "debug/debug_json.h"
#include "debug/debug_server_io.h"
#include "debug/device_trace.h"
#include "debug/parity_trace.h"
#include "debug/reply_text.h"

namespace {

// Both dumps build their whole reply in one buffer of this size. The stop marks below leave room
// for one more entry and the closing text: 12582912 - 2048 = 12580864 for parity entries, 12582912
// - 256 = 12582656 for the shorter device events.
constexpr size_t kDumpText = 12582912;            // 12 MiB
constexpr size_t kParityStop = kDumpText - 2048;  // entries stop once the text passes this
constexpr size_t kDeviceStop = kDumpText - 256;

// The buffers come from malloc, so they must go back through free, not delete. Ownership in a
// unique_ptr also covers the early returns when only one of two allocations succeeded.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeDeleter>;

// The error text goes into the JSON unescaped, so it must hold no quotes or backslashes.
void reply_error(int id, const char *error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}

// Writes a leading comma, so it must follow another member of the same object. v must point to at
// least six words.
void put_hex6(char *buf, size_t size, size_t *pos, const char *key, const uint32_t *v) {
    reply_text_put(buf, size, pos, ",\"%s\":[\"0x%08X\",\"0x%08X\",\"0x%08X\",\"0x%08X\",\"0x%08X\",\"0x%08X\"]", key, v[0], v[1],
        v[2], v[3], v[4], v[5]);
}

// Writes one complete object without a separator; the caller puts the comma between entries. reps
// is the number of ring records the entry stands for, 1 when nothing was folded.
void put_parity_entry(char *buf, size_t size, size_t *pos, const ParityRecord &r, unsigned reps) {
    reply_text_put(buf, size, pos,
        "{\"seq\":%llu,\"frame\":%u,\"cycle\":%llu,\"reps\":%u,\"kind\":\"%s\",\"cur_tcb\":\"0x%08X\",\"pc\":\"0x%08X\","
        "\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"epc\":\"0x%08X\",\"state\":\"0x%08X\",\"target\":\"0x%08X\"",
        (unsigned long long)r.seq, r.frame, (unsigned long long)r.cycle, reps, parity_kind_str(r.kind), r.cur_tcb, r.pc,
        r.ra, r.sp, r.epc, r.state, r.target);
    put_hex6(buf, size, pos, "w", r.w);
    put_hex6(buf, size, pos, "wwpc", r.wwpc);
    reply_text_put(buf, size, pos, ",\"wwcy\":[%llu,%llu,%llu,%llu,%llu,%llu]", (unsigned long long)r.wwcy[0],
        (unsigned long long)r.wwcy[1], (unsigned long long)r.wwcy[2], (unsigned long long)r.wwcy[3],
        (unsigned long long)r.wwcy[4], (unsigned long long)r.wwcy[5]);
    reply_text_put(buf, size, pos, ",\"wwf\":[%u,%u,%u,%u,%u,%u]", r.wwf[0], r.wwf[1], r.wwf[2], r.wwf[3], r.wwf[4], r.wwf[5]);
    put_hex6(buf, size, pos, "wwt", r.wwt);
    reply_text_put(buf, size, pos, "}");
}

// A dispatch record folds into its successor when both are dispatches with
// the same saved pc, state and watched values.
bool folds(const ParityRecord &a, const ParityRecord &b) {
    // cur_tcb, pc, ra and sp are not compared, so records that differ only there still fold, and
    // the entry shows the values of the last one.
    return a.kind == 0 && b.kind == 0 && a.epc == b.epc && a.state == b.state && std::memcmp(a.w, b.w, sizeof a.w) == 0;
}

// "reset" first, then an "arm" of exactly 0 or 1.
void control(const char *request, void (*reset)(), void (*arm)(int)) {
    // With both keys in one request, old records are dropped before recording starts. Without
    // "arm" the default of -1 matches neither value and the armed state stays, so a request with
    // neither key only reads the status.
    if (json_get_int(request, "reset", 0)) reset();
    const int on = json_get_int(request, "arm", -1);
    if (on == 0 || on == 1) arm(on);
}

// Cycle counts are 64 bits wide and would not fit an int, so they travel as text. Base 0 takes
// decimal, 0x hex and leading-zero octal: "0x100" gives 256 and "010" gives 8. Text that is no
// number gives 0, not def.
uint64_t cycle_key(const char *request, const char *key, uint64_t def) {
    char text[32];
    if (!json_get_str(request, key, text, sizeof text)) return def;
    return std::strtoull(text, nullptr, 0);
}

}  // namespace

extern "C" {

void cmd_parity_ctl(int id, const char *request) {
    control(request, parity_trace_reset, parity_trace_arm);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%d,\"frozen\":%d,\"total\":%llu}\n", id,
                          parity_trace_is_armed(), parity_trace_is_frozen(), (unsigned long long)parity_trace_total());
}

void cmd_parity_dump(int id, const char *request) {
    int count = json_get_int(request, "count", int(PARITY_RING_RECORDS));
    // The clamp to at least 1 also keeps malloc from being asked for zero bytes, where a null
    // result would look like a failed allocation.
    count = count < 1 ? 1 : count > int(PARITY_RING_RECORDS) ? int(PARITY_RING_RECORDS) : count;
    const int transitions = json_get_int(request, "transitions", 0);
    Owned<ParityRecord> records(static_cast<ParityRecord *>(std::malloc(size_t(count) * sizeof(ParityRecord))));
    Owned<char> text(static_cast<char *>(std::malloc(kDumpText)));
    if (!records || !text) {
        reply_error(id, "oom");
        return;
    }
    const unsigned n = parity_trace_get(records.get(), unsigned(count));
    char *buf = text.get();
    size_t pos = 0;
    reply_text_put(buf, kDumpText, &pos, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"armed\":%d,\"frozen\":%d,\"count\":%u,\"entries\":[",
        id, (unsigned long long)parity_trace_total(), parity_trace_is_armed(), parity_trace_is_frozen(), n);
    unsigned emitted = 0;
    // The text position is tested before an entry starts, so an entry is written whole or not at
    // all.
    for (unsigned i = 0; i < n && pos <= kParityStop; ++i) {
        unsigned reps = 1;
        // With "transitions" set, a run collapses into its last record. Four records A A A B,
        // where the A's fold, give A with reps 3 and the seq of the third, then B with reps 1.
        while (transitions && i + 1 < n && folds(records.get()[i], records.get()[i + 1])) {
            ++i;
            ++reps;
        }
        // The test is on emitted, not i, because folding can move i past 0 before the first entry
        // is written.
        if (emitted) reply_text_put(buf, kDumpText, &pos, ",");
        put_parity_entry(buf, kDumpText, &pos, records.get()[i], reps);
        ++emitted;
    }
    // "count" in the header is the number of records fetched; "emitted" is lower when records
    // folded or the text limit ended the loop.
    reply_text_put(buf, kDumpText, &pos, "],\"emitted\":%u}\n", emitted);
    debug_server_send_line(buf);
}

void cmd_devtrace_ctl(int id, const char *request) {
    control(request, device_trace_reset, device_trace_arm);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%d,\"total\":%llu}\n", id, device_trace_is_armed(),
                          (unsigned long long)device_trace_total());
}

void cmd_devtrace_dump(int id, const char *request) {
    int count = json_get_int(request, "count", 65536);
    // The count limits the records fetched, before the filters below run. A narrow cycle window
    // therefore finds only events among those fetched records.
    count = count < 1 ? 1 : count > int(DEVICE_TRACE_RECORDS) ? int(DEVICE_TRACE_RECORDS) : count;
    const uint64_t lo = cycle_key(request, "cyc_lo", 0);
    const uint64_t hi = cycle_key(request, "cyc_hi", ~0ull);
    const int src = json_get_int(request, "src", -1);
    Owned<DeviceTraceRecord> records(
        static_cast<DeviceTraceRecord *>(std::malloc(size_t(count) * sizeof(DeviceTraceRecord))));
    Owned<char> text(static_cast<char *>(std::malloc(kDumpText)));
    if (!records || !text) {
        reply_error(id, "oom");
        return;
    }
    const unsigned n = device_trace_get(records.get(), unsigned(count));
    char *buf = text.get();
    size_t pos = 0;
    reply_text_put(buf, kDumpText, &pos, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"armed\":%d,\"count\":%u,\"events\":[", id,
        (unsigned long long)device_trace_total(), device_trace_is_armed(), n);
    unsigned emitted = 0;
    for (unsigned i = 0; i < n && pos <= kDeviceStop; ++i) {
        const DeviceTraceRecord &r = records.get()[i];
        // The window is half-open: cyc_lo is included and cyc_hi is not, so adjacent windows share
        // no event.
        if (r.cycle < lo || r.cycle >= hi) continue;
        // A negative "src", the default, lets every source through.
        if (src >= 0 && r.source != uint32_t(src)) continue;
        // Skipped records make i useless for placing commas, so the first event written is told by
        // emitted being 0.
        reply_text_put(buf, kDumpText, &pos, "%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"srcn\":%u,\"src\":\"%s\",\"detail\":%u}",
            emitted ? "," : "", (unsigned long long)r.seq, (unsigned long long)r.cycle, r.frame, r.source,
            device_source_str(r.source), r.detail);
        ++emitted;
    }
    reply_text_put(buf, kDumpText, &pos, "],\"emitted\":%u}\n", emitted);
    debug_server_send_line(buf);
}

}  // extern "C"
