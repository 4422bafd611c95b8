// The interrupt controller's and timing commands: irq_state, vblank_rate,
// cycles_to_next_event, timers_state, imask_trace and irqctx_ring. They
// only read.
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "core/psx_video_timing.h"
#include "core/timers.h"
#include "cdrom/cdrom.h"
#include "debug/command_keys.h"
#include "debug/device_commands.h"
#include "debug/ring_window.h"
#include "devices/dma.h"
#include "devices/sio.h"
#include "gpu/gpu_state.h"

namespace {

// Bytes per record of the listing's budget: the widest entry (25 keys,
// fifteen of them hexadecimal words) takes about 600, so a listing of n
// records fits n of them.
constexpr size_t kIrqCtxEntryBytes = 768;

// A negative bound is open, and the -1 default of both keys therefore lets every frame through.
// Given bounds are inclusive: 10 and 12 accept 10, 11 and 12.
bool in_frames(uint32_t frame, int lo, int hi) {
    if (lo >= 0 && frame < uint32_t(lo)) return false;
    if (hi >= 0 && frame > uint32_t(hi)) return false;
    return true;
}

}  // namespace

extern "C" {

void cmd_irq_state(int id, const char *) {
    // Coprocessor 0 register 12 is the MIPS status register. Without a CPU pointer it reads as 0,
    // so IEc, IM2 and BEV then print 0 whatever the interrupt registers hold.
    const uint32_t sr = debug_cpu_ptr ? debug_cpu_ptr->cop0[12] : 0;
    // Pending is the plain AND of status and mask. It does not take the CPU's own enable bits into
    // account, so a pending interrupt may still be held off by IEc or IM2, printed beside it.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"pending\":\"0x%08X\","
                          "\"cop0_sr\":\"0x%08X\",\"IEc\":%u,\"IM2\":%u,\"BEV\":%u,\"dpcr\":\"0x%08X\","
                          "\"dicr\":\"0x%08X\"}",
                          id, i_stat, i_mask, i_stat & i_mask, sr, sr & 1u, (sr >> 10) & 1u, (sr >> 22) & 1u,
                          dma_get_dpcr(), dma_get_dicr());
}

// Prints counters and timing values as they stand and computes no rate. A client that wants one
// must sample twice and compare.
void cmd_vblank_rate(int id, const char *) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"cycle_paced_raise\":%llu,\"delivered\":%llu,\"pollhack_raise\":%llu,"
                          "\"doff_min\":%d,\"doff_max\":%d,\"doff_cnt\":%d,\"video_standard\":\"%s\","
                          "\"vblank_cycles\":%u,\"hblank_cycles\":%u,\"lines_per_frame\":%u,"
                          "\"video_standard_changes\":%d}",
                          id, (unsigned long long)g_vblank_raise_count, (unsigned long long)g_vblank_deliver_count,
                          (unsigned long long)g_pollhack_vblank_count, g_doff_min_last, g_doff_max_last,
                          g_doff_cnt_last, psx_video_timing_is_pal() ? "PAL" : "NTSC", g_psx_vblank_cycles,
                          g_psx_hblank_cycles, g_psx_lines_per_frame, psx_video_timing_generation());
}

void cmd_cycles_to_next_event(int id, const char *) {
    // Read once, so the mask in the reply is the one that the four per-device answers were
    // computed with.
    const uint32_t mask = i_mask;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\","
                          "\"cycles_to_next_event\":%u,\"timers\":%u,\"cdrom\":%u,\"dma\":%u,\"sio\":%u}",
                          id, i_stat, mask, cycles_to_next_event(), timers_cycles_to_irq(mask),
                          cdrom_cycles_to_irq(mask), dma_cycles_to_irq(mask), sio_cycles_to_irq(mask));
}

void cmd_timers_state(int id, const char *) {
    uint16_t counts[3], targets[3];
    uint32_t modes[3], lines[3], fractions[3];
    // One snapshot fills the arrays before any formatting, so the three channels are printed from
    // the same call.
    timers_get_snapshot(counts, modes, targets, lines, fractions);
    // An entry takes at most 101 bytes, so three of them and the frame around them fit well within
    // 768. The mode's width of 4 is a minimum, and higher bits would print as more digits.
    char buf[768];
    size_t pos = 0;
    reply_text_put(buf, sizeof buf, &pos, "{\"id\":%d,\"ok\":true,\"timers\":[", id);
    for (int ch = 0; ch < 3; ++ch)
        reply_text_put(buf, sizeof buf, &pos,
                       "%s{\"ch\":%d,\"counter\":%u,\"mode\":\"0x%04X\",\"target\":%u,\"irq_line\":%d,\"frac\":%u}",
                       ch ? "," : "", ch, counts[ch], modes[ch], targets[ch], int(lines[ch]), fractions[ch]);
    reply_text_put(buf, sizeof buf, &pos, "]}");
    debug_server_send_line(buf);
}

// Sends its reply in pieces: the head, then entries and commas, then the closing brackets with the
// newline. An early return between them would leave the client with broken JSON.
void cmd_imask_trace(int id, const char *request) {
    int count = json_get_int(request, "count", 64);
    const bool only_cleared = json_get_int(request, "only_b7c", 0) != 0;
    uint32_t index = 0;
    uint64_t total = 0;
    const PsxImaskTraceEntry *ring = memory_get_imask_trace(&index, &total);
    if (count <= 0) count = 1;
    const uint64_t held = total < PSX_IMASK_TRACE_ENTRIES ? total : PSX_IMASK_TRACE_ENTRIES;
    // Compared in 64 bits before narrowing; the result cannot exceed the ring's size.
    const uint32_t n = uint64_t(count) < held ? uint32_t(count) : uint32_t(held);
    // The count key is the number of records examined. With only_b7c set, fewer may be listed, as
    // the filter runs later.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"bit7_sets\":%llu,\"bit7_clears\":%llu,\"total\":%llu,"
                          "\"count\":%u,\"entries\":[",
                          id, (unsigned long long)memory_get_imask_bit7_set_count(),
                          (unsigned long long)memory_get_imask_bit7_clear_count(), (unsigned long long)total, n);
    unsigned listed = 0;
    // A null ring gives an empty list, but the closing brackets are still sent.
    for (uint32_t k = 0; k < n && ring; ++k) {
        // Walks the n slots that end just before index, oldest first. Adding the ring's size keeps
        // the unsigned sum from wrapping: with 8 slots, index 2 and n 3, it visits slots 7, 0 and
        // 1.
        const PsxImaskTraceEntry &e =
            ring[(index + PSX_IMASK_TRACE_ENTRIES - n + k) % PSX_IMASK_TRACE_ENTRIES];
        if (only_cleared && !e.bit7_cleared) continue;
        // Counts listed entries rather than k, so skipped records leave no stray comma.
        if (listed++) debug_server_send_line(",");
        debug_server_send_fmt("{\"old\":\"0x%03X\",\"new\":\"0x%03X\",\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"w\":%u,"
                              "\"b7s\":%u,\"b7c\":%u,\"exc\":%u}",
                              e.old_mask, e.new_mask, e.func_addr, e.store_pc, e.width, e.bit7_set, e.bit7_cleared,
                              e.in_exception);
    }
    debug_server_send_line("]}\n");
}

// Lists the last count records, oldest first. The frame bounds filter within those records and do
// not reach further back, so finding older frames takes a larger count.
void cmd_irqctx_ring(int id, const char *request) {
    const int lo = json_get_int(request, "frame_lo", -1);
    const int hi = json_get_int(request, "frame_hi", -1);
    const uint64_t count = uint64_t(command_clamp(json_get_int(request, "count", 128), 1, int(PSX_IRQCTX_RING_SIZE)));
    const uint64_t total = g_irqctx_seq;
    const uint64_t available = total < PSX_IRQCTX_RING_SIZE ? total : PSX_IRQCTX_RING_SIZE;
    const uint64_t n = count < available ? count : available;
    ReplyBuffer r;
    // Entries stop being started at this position, and the extra 512 bytes in the buffer leave
    // room for the tail.
    const size_t stop = size_t(n) * kIrqCtxEntryBytes;
    if (!r.open(stop + 512)) return command_reply_error(id, "oom");
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, (unsigned long long)total);
    unsigned emitted = 0;
    ring_walk(g_irqctx_ring, PSX_IRQCTX_RING_SIZE, total - n, total, false,
              [](const PsxIrqCtxRecord &e) { return e.seq; },
              [&](const PsxIrqCtxRecord &e, uint64_t) {
                  if (r.pos() >= stop) return false;
                  if (!in_frames(e.frame, lo, hi)) return true;
                  // Several keys differ from their fields: take_pc is candidate_pc, real_epc is
                  // epc, and the _saved values come from the _entry fields. A false result ends
                  // the walk before the entry is counted, so emitted covers accepted entries
                  // alone.
                  if (!r.entry(32,
                               "%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"vblank\":%u,\"d44\":\"0x%08X\","
                               "\"cdrom_active\":%u,\"dma_depth\":%d,\"sr\":\"0x%08X\",\"istat\":\"0x%08X\","
                               "\"imask\":\"0x%08X\",\"take_pc\":\"0x%08X\",\"real_epc\":\"0x%08X\","
                               "\"exit_pc\":\"0x%08X\",\"exit_reason\":%u,\"same_thread\":%u,\"restored\":%u,"
                               "\"v0_exit\":\"0x%08X\",\"v0_saved\":\"0x%08X\",\"v1_exit\":\"0x%08X\","
                               "\"v1_saved\":\"0x%08X\",\"ra_exit\":\"0x%08X\",\"ra_saved\":\"0x%08X\","
                               "\"redirects\":%u,\"entry_sp\":\"0x%08X\",\"pump_site\":%u}",
                               emitted ? "," : "", (unsigned long long)e.seq, (unsigned long long)e.cycle, e.frame,
                               e.vblank_pending, e.word_79d44, e.cdrom_dma_active, int32_t(e.dma_exec_depth), e.sr,
                               e.i_stat, e.i_mask, e.candidate_pc, e.epc, e.exit_pc, e.exit_reason, e.same_thread,
                               e.restored, e.v0_exit, e.v0_entry, e.v1_exit, e.v1_entry, e.ra_exit, e.ra_entry,
                               e.restore_jumps, e.sp_entry, e.pump_site))
                      return false;
                  ++emitted;
                  return true;
              });
    r.put("],\"emitted\":%u}", emitted);
    debug_server_send_line(r.text());
}

}  // extern "C"
