// The BIOS debug commands: the active image's identity against the loaded
// ROM, the BIOS-call ring with its recorder and per-pair count table, the
// high-level BIOS layer's call ring and state, the guest's TTY output and
// the vsync-query replacement's switches and counters.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bios_hle.h"
#include "core/guest_tty.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "core/psx_vsync_query_hle.h"
#include "debug/command_keys.h"
#include "debug/kernel_commands.h"
#include "debug/ring_window.h"

extern "C" {
// Record number n lives in slot n % DEBUG_BIOSCALL_RECORDS, so new calls overwrite the oldest
// ones.
BiosCallRecord s_bioscall_ring[DEBUG_BIOSCALL_RECORDS];
// The number the next call will get, and so also the total of calls recorded.
uint64_t s_bioscall_seq = 0;
// An open-addressed hash table keyed by table and index. A count of 0 marks a free slot, which is
// why static zero initialization is all the setup it needs.
BiosCallCount s_bioscall_unique[DEBUG_BIOSCALL_PAIRS];
uint32_t s_bioscall_unique_count = 0;
}

namespace {

using ull = unsigned long long;

void reply_oom(int id) { debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"oom\"}\n", id); }

// The index and table filters of the BIOS-call dump.
struct CallFilter {
    // Negative means no index filter.
    int index = -1;
    bool has_table = false;
    uint32_t table = 0;
    // Both filters must hold when both are set. With index 5 alone, call 5 of every table passes;
    // with a table alone, all of its calls pass.
    bool pass(uint32_t t, uint32_t i) const {
        if (index >= 0) return i == uint32_t(index) && (!has_table || t == table);
        return !has_table || t == table;
    }
};

}  // namespace

extern "C" {

// Records one BIOS call twice: in full in the ring, where it is eventually overwritten, and as a
// count for its table and index pair, which outlives the ring entry.
void psx_bioscall_record(uint32_t table, uint32_t index, uint32_t func, uint32_t a0, uint32_t a1, uint32_t a2,
                         uint32_t a3, uint32_t ra) {
    const uint64_t seq = s_bioscall_seq++;
    BiosCallRecord &r = s_bioscall_ring[seq % DEBUG_BIOSCALL_RECORDS];
    r.seq = seq;
    r.table = table;
    r.index = index;
    r.func = func;
    r.a0 = a0;
    r.a1 = a1;
    r.a2 = a2;
    r.a3 = a3;
    r.ra = ra;
    r.current_func = g_debug_current_func_addr;
    r.frame = uint32_t(s_frame_count);
    r.in_exc = psx_get_in_exception() ? 1 : 0;
    // The start slot for probing. The product wraps modulo 2^32, which is well defined for
    // unsigned values: index 1 of table 0xA0 gives 0x9E3779B1 ^ 0x28 = 0x9E377999, reduced to the
    // table size in the loop.
    const uint32_t home = (index * 0x9E3779B1u) ^ (table >> 2);
    // Linear probing visits each slot at most once. When the table is full, a new pair finds no
    // place and is not counted, but the ring still has the call.
    for (uint32_t k = 0; k < DEBUG_BIOSCALL_PAIRS; ++k) {
        BiosCallCount &c = s_bioscall_unique[(home + k) % DEBUG_BIOSCALL_PAIRS];
        // Slots are not freed here, so reaching an empty one proves that the pair is not stored
        // further along and can be added on the spot.
        if (c.count == 0) {
            c = {table, index, 1};
            ++s_bioscall_unique_count;
            return;
        }
        if (c.table == table && c.index == index) {
            ++c.count;
            return;
        }
    }
}

void cmd_bios_info(int id, const char *) {
    const PsxBiosImage &b = psx_bios_image;
    char image_id[256], sha[160];
    json_escape_string(image_id, sizeof image_id, b.image_id ? b.image_id : "");
    json_escape_string(sha, sizeof sha, b.sha256 ? b.sha256 : "");
    // The word sum of the ROM in memory, set against the one stored with the active image; "match"
    // is 1 only when the two are equal.
    const uint32_t loaded = memory_get_bios_checksum();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"image_id\":\"%s\",\"sha256\":\"%s\",\"crc32\":\"%08X\","
                          "\"size\":%u,\"bundled\":%d,\"kbless_ram_lo\":\"0x%X\",\"kbless_ram_hi\":\"0x%X\","
                          "\"kbless_rom_off\":\"0x%X\",\"shell_entry_phys\":\"0x%X\",\"deliver_event_ret\":\"0x%X\","
                          "\"image_wordsum\":\"%08X\",\"loaded_wordsum\":\"%08X\",\"match\":%d}\n",
                          id, image_id, sha, b.crc32, b.size, b.bundled, b.kbless_ram_lo, b.kbless_ram_hi,
                          b.kbless_rom_off, b.shell_entry_phys, b.deliver_event_ret, b.image_wordsum, loaded,
                          b.image_wordsum == loaded ? 1 : 0);
}

// Without a positive tail, the reply is the count table in slot order, not sorted; with one, it is
// the latest ring entries, oldest first. The index and table filters apply to both.
void cmd_bioscall_dump(int id, const char *request) {
    const int tail = json_get_int(request, "tail", 0);
    CallFilter f;
    f.index = json_get_int(request, "index", -1);
    char table[32];
    if (json_get_str(request, "table", table, sizeof table)) {
        f.has_table = true;
        // Base 0 accepts the table as "0xB0" or as "176".
        f.table = uint32_t(std::strtoul(table, nullptr, 0));
    }
    ReplyBuffer r;
    if (!r.open(2u << 20)) {
        reply_oom(id);
        return;
    }
    if (tail <= 0) {
        r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%u,\"counts\":[", id, (ull)s_bioscall_seq,
              s_bioscall_unique_count);
        bool first = true;
        // The buffer is 2 MiB, or 0x200000 bytes. Stopping past 0x1FFF00 keeps 256 bytes in hand
        // for one more entry and the closing brackets.
        for (uint32_t i = 0; i < DEBUG_BIOSCALL_PAIRS && r.pos() <= 0x1FFF00u; ++i) {
            const BiosCallCount &c = s_bioscall_unique[i];
            if (!c.count || !f.pass(c.table, c.index)) continue;
            r.put("%s{\"table\":\"0x%08X\",\"index\":%u,\"count\":%llu}", first ? "" : ",", c.table, c.index,
                  (ull)c.count);
            first = false;
        }
    } else {
        uint64_t n = uint64_t(tail);
        // Limits n to what the ring holds and to what has been recorded. The second limit also
        // keeps the subtraction in the loop below from wrapping: with 40 calls recorded, a tail of
        // 100 becomes 40 and the loop starts at 0.
        if (n > DEBUG_BIOSCALL_RECORDS) n = DEBUG_BIOSCALL_RECORDS;
        if (n > s_bioscall_seq) n = s_bioscall_seq;
        r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"tail\":%llu,\"entries\":[", id, (ull)s_bioscall_seq, (ull)n);
        bool first = true;
        // Ring entries are longer than count entries, so this loop keeps 512 bytes free.
        for (uint64_t s = s_bioscall_seq - n; s < s_bioscall_seq && r.pos() <= 0x1FFE00u; ++s) {
            const BiosCallRecord &e = s_bioscall_ring[s % DEBUG_BIOSCALL_RECORDS];
            // The filter runs inside the window of n calls, so fewer than "tail" entries may be
            // listed.
            if (!f.pass(e.table, e.index)) continue;
            r.put("%s{\"seq\":%llu,\"table\":\"0x%08X\",\"index\":%u,\"func\":\"0x%08X\",\"a0\":\"0x%08X\","
                  "\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"ra\":\"0x%08X\","
                  "\"current_func\":\"0x%08X\",\"in_exc\":%u,\"frame\":%u}",
                  first ? "" : ",", (ull)e.seq, e.table, e.index, e.func, e.a0, e.a1, e.a2, e.a3, e.ra,
                  e.current_func, unsigned(e.in_exc), e.frame);
            first = false;
        }
    }
    // Closes the array and the object that either branch left open.
    r.put("]}\n");
    debug_server_send_line(r.text());
}

// Without a positive tail, this reports only the layer's state, even if "since" is given.
// Otherwise it lists ring entries from a start number up to the total, filtered by function and
// route, where a negative filter matches everything.
void cmd_hle_dump(int id, const char *request) {
    const int tail = json_get_int(request, "tail", 0);
    const int fn = json_get_int(request, "fn", -1);
    const int route = json_get_int(request, "route", -1);
    const int since = json_get_int(request, "since", -1);
    const uint64_t total = psx_hle_ring_seq();
    if (tail <= 0) {
        char backend[128];
        json_escape_string(backend, sizeof backend, psx_bios_hle_backend_name());
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"backend\":\"%s\",\"boot_skip\":%d,\"boot_turbo_active\":%d,"
                              "\"total\":%llu}\n",
                              id, backend, psx_bios_hle_boot_skip_enabled(), psx_bios_hle_boot_turbo_active(),
                              (ull)total);
        return;
    }
    constexpr uint64_t kKept = PSX_HLE_RING_SIZE;
    uint64_t start;
    if (since < 0) {
        const uint64_t held = total < kKept ? total : kKept;
        const uint64_t want = uint64_t(tail) < kKept ? uint64_t(tail) : kKept;
        // Goes back by the smallest of tail, total and ring size: total 100 with tail 20 starts at
        // 80, and total 5 with tail 20 starts at 0.
        start = total - (held < want ? held : want);
    } else {
        start = uint64_t(since);
        // With "since", the listing runs to the total whatever the size of tail, and a start that
        // has left the ring moves up to the oldest entry that can still be held. A start at or
        // past the total gives an empty list.
        if (start + kKept < total) start = total - kKept;
    }
    ReplyBuffer r;
    if (!r.open(8u << 20)) {
        reply_oom(id);
        return;
    }
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"start\":%llu,\"entries\":[", id, (ull)total, (ull)start);
    bool first = true, truncated = false;
    for (uint64_t s = start; s < total; ++s) {
        // Leaves 512 bytes of the 8 MiB for the last entry and the ending. The flag tells the
        // client that later entries are missing, so it can ask again with a higher "since".
        if (r.pos() > 0x7FFE00u) {
            truncated = true;
            break;
        }
        const PsxHleRingRecord *e = psx_hle_ring_entry(s);
        // A sequence number without an entry is skipped, not treated as the end.
        if (!e) continue;
        if (fn >= 0 && e->function != uint32_t(fn)) continue;
        if (route >= 0 && e->outcome != uint32_t(route)) continue;
        r.put("%s{\"seq\":%llu,\"cycle\":%llu,\"cycle_last\":%llu,\"vec\":\"0x%X\",\"fn\":\"0x%02X\","
              "\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"ra\":\"0x%08X\","
              "\"v0\":\"0x%08X\",\"repeat\":%u,\"tcb\":\"0x%08X\",\"exc\":%u,\"route\":%u}",
              first ? "" : ",", (ull)e->seq, (ull)e->first_cycle, (ull)e->last_cycle, e->target, e->function, e->a0,
              e->a1, e->a2, e->a3, e->ra, e->result, e->repeat, e->thread, unsigned(e->in_exception),
              unsigned(e->outcome));
        first = false;
    }
    r.put("],\"truncated\":%d}\n", truncated ? 1 : 0);
    debug_server_send_line(r.text());
}

void cmd_guest_tty_dump(int id, const char *request) {
    const int tail = command_clamp(json_get_int(request, "tail", 4096), 0, int(PSX_GUEST_TTY_RING_BYTES));
    char *bytes = static_cast<char *>(std::malloc(PSX_GUEST_TTY_RING_BYTES));
    ReplyBuffer r;
    // Each byte becomes two hex digits, and the extra 256 bytes hold the JSON around them. Either
    // allocation can fail, and free accepts the null pointer.
    if (!bytes || !r.open(2 * PSX_GUEST_TTY_RING_BYTES + 256)) {
        std::free(bytes);
        reply_oom(id);
        return;
    }
    uint64_t total = 0;
    const uint32_t n = psx_guest_tty_snapshot(bytes, uint32_t(tail), &total);
    // "tail" reports the n bytes the snapshot returned, not the number requested. Hex keeps quotes
    // and control characters in the guest's output from breaking the JSON.
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"tail\":%u,\"hex\":\"", id, (ull)total, n);
    r.hex(reinterpret_cast<const uint8_t *>(bytes), n, 8);
    r.put("\"}\n");
    std::free(bytes);
    debug_server_send_line(r.text());
}

// The three switches are independent, and each changes only on an explicit 0 or 1. They are set
// before the statistics are read, so the reply is taken after the change.
void cmd_vsync_query_hle(int id, const char *request) {
    const int enable = json_get_int(request, "enable", -1);
    const int horizon = json_get_int(request, "horizon", -1);
    const int extra = json_get_int(request, "extra", -1);
    if (enable == 0 || enable == 1) psx_vsync_query_hle_set_enabled(enable);
    if (horizon == 0 || horizon == 1) psx_vsync_query_hle_set_horizon_enabled(horizon);
    if (extra == 0 || extra == 1) psx_vsync_query_hle_set_extra_horizon_enabled(extra);
    char stats[512];
    const int n = psx_vsync_query_hle_stats_json(stats, sizeof stats);
    // A negative length is an error, and one that does not fit means cut text. Either is dropped
    // entirely, because a partial list of members would make the reply invalid JSON.
    if (n < 0 || size_t(n) >= sizeof stats) stats[0] = '\0';
    debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}", id, stats[0] ? "," : "", stats);
}

}  // extern "C"
