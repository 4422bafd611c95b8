// The dispatch family of debug commands: dispatch statistics, the lookup
// table nothing fills, the recent-dispatch tail (no recorder), and the
// unknown-dispatch log with its tail and its summary, which rebuilds the
// distinct-target table from the records still in the ring.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/psx_bios_backend.h"
#include "core/psx_segment_miss.h"
#include "debug/code_commands.h"
#include "debug/command_keys.h"
#include "debug/debug_server.h"
#include "debug/ring_window.h"

extern "C" {

// Answers questions about dispatch from counters, a lookup table and the unknown-dispatch ring.
// The table here is an open-addressed hash in which 0 marks a free slot; the check command probes
// it. The log command has two paths: a tail read straight from the ring by sequence number, and a
// summary picked from a copy of the per-target counts, after which the live counts are rebuilt.
uint32_t s_dispatch_unique[DEBUG_DISPATCH_UNIQUE] = {};

int dispatch_unique_contains(uint32_t addr) {
    // Zero marks a free slot, so it can never be a stored target and must be turned away before
    // the probe.
    if (addr == 0) return 0;
    // Instruction addresses are multiples of 4, so the two low bits are dropped: 0x80010000 and
    // 0x80010004 start in neighbouring slots. The mask works as a modulo only while the table size
    // is a power of two.
    const uint32_t start = (addr >> 2) & (DEBUG_DISPATCH_UNIQUE - 1);
    for (uint32_t i = 0; i < DEBUG_DISPATCH_UNIQUE; ++i) {
        const uint32_t v = s_dispatch_unique[(start + i) & (DEBUG_DISPATCH_UNIQUE - 1)];
        if (v == addr) return 1;
        // A free slot ends the probe chain, so entries must not be removed singly. The loop bound
        // ends the search when the table is full.
        if (v == 0) return 0;
    }
    return 0;
}

void cmd_dispatch_stats(int id, const char *) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"static_hits\":%llu,\"miss_total\":%llu,\"miss_unique\":%u,"
        "\"segment_miss_total\":%llu,\"segment_miss_unique\":%u}",
        id, (unsigned long long)g_dispatch_static_hits, (unsigned long long)crash_trace_unknown_seq_get(),
        psx_unknown_dispatch_unique_count(), (unsigned long long)psx_segment_miss_total(), psx_segment_miss_unique());
}

void cmd_dispatch_check(int id, const char *request) {
    char text[40];
    uint32_t addr = 0;
    // Base 0 takes "0x1000" as hex, "4096" as decimal and a leading 0 as octal; the cast keeps the
    // low 32 bits. Without the key addr stays 0, which is reported as not found.
    if (json_get_str(request, "addr", text, sizeof text)) addr = uint32_t(std::strtoull(text, nullptr, 0));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"addr\":\"0x%08X\",\"found\":%s,\"total\":0}\n", id, addr,
                          dispatch_unique_contains(addr) ? "true" : "false");
}

void cmd_dispatch_tail(int id, const char *request) {
    (void)json_get_int(request, "count", 64);  // read; the tail has no recorder
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"count\":0,\"addrs\":[", id);
    debug_server_send_line("]}\n");
}

void cmd_unknown_dispatch_log(int id, const char *request) {
    constexpr size_t kBuffer = 2097152;
    const int tail = json_get_int(request, "tail", 0);
    const uint64_t total = crash_trace_unknown_seq_get();
    const uint32_t unique = psx_unknown_dispatch_unique_count();
    ReplyBuffer r;
    if (!r.open(kBuffer)) {
        command_reply_error(id, "oom");
        return;
    }
    if (tail >= 1) {
        uint64_t shown = uint64_t(tail) < UNKNOWN_DISPATCH_RING_SIZE ? uint64_t(tail) : UNKNOWN_DISPATCH_RING_SIZE;
        // Keeps total - shown from wrapping when fewer records exist than were asked for.
        if (shown > total) shown = total;
        r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%u,\"tail\":%llu,\"entries\":[", id,
              (unsigned long long)total, unique, (unsigned long long)shown);
        for (uint64_t s = total - shown; s < total && r.pos() <= kBuffer - 256; ++s) {
            PsxUnknownDispatchRecord e{};
            // The low bits of the sequence give the slot, which needs a ring size that is a power
            // of two.
            crash_trace_unknown_get(&e, unsigned(s & (UNKNOWN_DISPATCH_RING_SIZE - 1)));
            r.put(
                "%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"phys\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\","
                "\"a1\":\"0x%08X\",\"frame\":%u}",
                s == total - shown ? "" : ",", (unsigned long long)e.seq, e.target, e.phys, e.ra, e.a0, e.a1, e.frame);
        }
        r.put("]}\n");
        debug_server_send_line(r.text());
        return;
    }
    // The summary: the largest counts first (ties: the lower slot), each
    // pick taken out of a copy of the table so the next finds the next.
    static uint32_t keys[UNKNOWN_DISPATCH_KEYS];
    static uint64_t counts[UNKNOWN_DISPATCH_KEYS];
    for (unsigned i = 0; i < UNKNOWN_DISPATCH_KEYS; ++i) psx_unknown_dispatch_key_slot(i, &keys[i], &counts[i]);
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%u,\"summary\":[", id, (unsigned long long)total, unique);
    // Up to 200 picks, each a full scan of the table. Counts 5, 9, 9 in slots 0 to 2 come out as
    // slots 1, 2, 0.
    for (int picked = 0; picked < 200 && r.pos() <= kBuffer - 128; ++picked) {
        unsigned best = UNKNOWN_DISPATCH_KEYS;
        for (unsigned i = 0; i < UNKNOWN_DISPATCH_KEYS; ++i)
            if (counts[i] && (best == UNKNOWN_DISPATCH_KEYS || counts[i] > counts[best])) best = i;
        if (best == UNKNOWN_DISPATCH_KEYS) break;
        r.put("%s{\"phys\":\"0x%08X\",\"count\":%llu}", picked ? "," : "", keys[best],
              (unsigned long long)counts[best]);
        counts[best] = 0;
    }
    r.put("]}\n");
    debug_server_send_line(r.text());
    // Runs after the reply is sent, so this summary shows the counts from before the rebuild. The
    // tail path returns earlier and leaves the table alone.
    psx_unknown_dispatch_rebuild_keys();
}

}  // extern "C"
