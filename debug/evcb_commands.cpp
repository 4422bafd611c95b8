// The kernel's event control blocks: a live snapshot read from guest RAM
// without touching the bus (the table's address and size at 0x120 and
// 0x124, at most 32 blocks of 28 bytes), the snapshot ring that server
// start allocates (nothing appends to it in this build) and its counters.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "core/psx_neighbours.h"
#include "core/psx_ram_geometry.h"
#include "core/psx_runtime.h"
#include "debug/command_keys.h"
#include "debug/kernel_commands.h"

namespace {

using ull = unsigned long long;

// Reports kernel event blocks as JSON by two routes that share one formatter. The live command
// fills an EvcbSnapshot on its own stack from guest RAM and the CPU registers, while the walk dump
// prints records held in s_evcb_ring. Replies go out in pieces: a command sends its opening, lets
// the formatter add complete snapshot objects, then sends the closing with the newline. An error
// reply therefore has to come before the first piece, which is why the pointer checks stand at the
// top.
constexpr uint32_t kTablePtr = 0x120u;   // the kernel's event-block table
constexpr uint32_t kTableSize = 0x124u;  // and its size in bytes
constexpr uint32_t kBlockBytes = 28u;    // one event control block
// Bounds both the loop that fills a snapshot and the one that prints it, so it must not exceed the
// rows of EvcbSnapshot::entries.
constexpr uint32_t kMaxBlocks = 32u;

// Assembles the word from single bytes, lowest address first, so the result does not depend on the
// host's byte order: 78 56 34 12 in guest RAM gives 0x12345678.
uint32_t peek_word(uint32_t address) {
    uint8_t b[4] = {};
    memory_peek_guest(address, b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint32_t peek_byte(uint32_t address) {
    uint8_t b = 0;
    memory_peek_guest(address, &b, 1);
    return b;
}

}  // namespace

extern "C" {

// Sends one complete object without a newline, so callers can nest it or put it in an array.
void emit_evcb_snapshot_json(const EvcbSnapshot *s) {
    debug_server_send_fmt("{\"seq\":%llu,\"fn_entry_seq\":%llu,\"tag\":\"%s\",\"evcb_base\":\"0x%08X\","
                          "\"evcb_total_bytes\":%u,\"entry_count\":%u,\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
                          "\"v0\":\"0x%08X\",\"counter_7514\":%u,\"flag_755A\":\"0x%08X\",\"flag_75C0\":\"0x%08X\","
                          "\"frame\":%u,\"entries\":[",
                          (ull)s->seq, (ull)s->fn_entry_seq, s->is_exit ? "exit" : "entry", s->evcb_base,
                          s->evcb_total_bytes, s->entry_count, s->a0, s->a1, s->v0, s->counter_7514, s->flag_755A,
                          s->flag_75C0, s->frame);
    // Limits the rows read from the record; the entry_count sent above is the stored value,
    // unclamped.
    const uint32_t n = s->entry_count < kMaxBlocks ? s->entry_count : kMaxBlocks;
    for (uint32_t i = 0; i < n; ++i) {
        if (i) debug_server_send_line(",");
        const uint32_t *w = s->entries[i];
        debug_server_send_fmt("{\"i\":%u,\"class\":\"0x%08X\",\"status\":\"0x%08X\",\"spec\":\"0x%08X\","
                              "\"mode\":\"0x%08X\",\"fhandler\":\"0x%08X\"}",
                              i, w[0], w[1], w[2], w[3], w[4]);
    }
    debug_server_send_line("]}");
}

void cmd_evcb_snapshot(int id, const char *) {
    const CPUState *cpu = debug_cpu_ptr;
    if (!cpu) return command_reply_error(id, "no cpu ptr");
    EvcbSnapshot s;
    // Zeroing leaves is_exit at 0, so a live snapshot is tagged "entry", and rows that are not
    // filled below print as zeros.
    std::memset(&s, 0, sizeof s);
    s.evcb_base = peek_word(kTablePtr);
    s.evcb_total_bytes = peek_word(kTableSize);
    // All ones stands for "no sequence": a live snapshot has no place in the ring.
    s.seq = s.fn_entry_seq = ~uint64_t(0);
    s.a0 = cpu->gpr[4];
    s.a1 = cpu->gpr[5];
    s.v0 = cpu->gpr[2];
    s.counter_7514 = peek_word(0x7514u);
    s.flag_755A = peek_byte(0x755Au);
    s.flag_75C0 = peek_word(0x75C0u);
    s.frame = uint32_t(s_frame_count);
    // The division drops a partial block: 100 bytes give 3 blocks, 895 give 31, and 896 or more
    // give 32.
    s.entry_count = s.evcb_total_bytes > kMaxBlocks * kBlockBytes - 1 ? kMaxBlocks
                                                                     : s.evcb_total_bytes / kBlockBytes;
    // Strips the segment bits to get a RAM offset: with a mask of 0x1FFFFF, 0xA000E028 becomes
    // 0xE028. The reply still shows the pointer as the kernel stored it.
    const uint32_t base = s.evcb_base & g_psx_ram_mask & 0x7FFFFFu;
    for (uint32_t i = 0; i < s.entry_count; ++i) {
        const uint64_t at = uint64_t(base) + uint64_t(i) * kBlockBytes;
        // The sum is 64-bit so it cannot wrap. Stopping here leaves entry_count alone, and the
        // remaining blocks are listed as zeros.
        if (at + kBlockBytes > g_psx_ram_size) break;
        // Copies the first five of a block's seven words, the ones the formatter names.
        for (int w = 0; w < 5; ++w) s.entries[i][w] = peek_word(uint32_t(at) + 4u * uint32_t(w));
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"snapshot\":", id);
    emit_evcb_snapshot_json(&s);
    debug_server_send_line("}\n");
}

void cmd_evcb_walk_dump(int id, const char *request) {
    if (!s_evcb_ring) return command_reply_error(id, "evcb ring not allocated");
    const int count = command_clamp(json_get_int(request, "count", 8), 1, int(DEBUG_EVCB_RECORDS));
    const uint64_t available = s_evcb_ring_seq < DEBUG_EVCB_RECORDS ? s_evcb_ring_seq : DEBUG_EVCB_RECORDS;
    const uint64_t shown = uint64_t(count) < available ? uint64_t(count) : available;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entry_count\":%llu,\"exit_count\":%llu,"
                          "\"shown\":%llu,\"snapshots\":[",
                          id, (ull)s_evcb_ring_seq, (ull)s_evcb_ring_entry_count, (ull)s_evcb_ring_exit_count,
                          (ull)shown);
    // Walks from the oldest shown record to the newest. With no records the range is empty and the
    // array closes as [].
    for (uint64_t s = s_evcb_ring_seq - shown; s < s_evcb_ring_seq; ++s) {
        if (s != s_evcb_ring_seq - shown) debug_server_send_line(",");
        emit_evcb_snapshot_json(&s_evcb_ring[s % DEBUG_EVCB_RECORDS]);
    }
    debug_server_send_line("]}\n");
}

// Reads counters alone, so it answers even when the ring has not been allocated.
void cmd_evcb_walk_stats(int id, const char *) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entry_count\":%llu,\"exit_count\":%llu,"
                          "\"unwound_count\":%llu,\"pending_active\":%d,\"ring_cap\":%u,\"max_entries\":%u}\n",
                          id, (ull)s_evcb_ring_seq, (ull)s_evcb_ring_entry_count, (ull)s_evcb_ring_exit_count,
                          (ull)s_evcb_unwound_count, s_evcb_pending_active, DEBUG_EVCB_RECORDS, kMaxBlocks);
}

}  // extern "C"
