// The DMA controller's commands: dma_state, dma_trace_dump,
// dma_trace_clear and dma_cdrom_history.
#include "debug/command_keys.h"
#include "debug/debug_json.h"
#include "debug/device_commands.h"
#include "debug/ring_window.h"
#include "devices/dma.h"

namespace {

// Formats the DMA controller's debug state and its two rings as JSON. The state command fills a
// fixed stack buffer and stops its lists at a mark near the end. The two ring commands clamp the
// requested count, size a heap buffer from it, and walk from a chosen first sequence up to the
// total, with a callback that prints an entry or ends the walk.
constexpr size_t kStateSize = 4096;
// Leaves 192 bytes of the 4,096 for the list item that is started just below the mark and for the
// text that closes the reply.
constexpr size_t kStateStop = 3904;

// A kind outside the three known values is printed as "unknown" rather than refused, so the entry
// still shows.
const char *trace_kind_name(uint32_t kind) {
    return kind == DMA_TRACE_START ? "start" : kind == DMA_TRACE_DICR_WRITE ? "write"
                                          : kind == DMA_TRACE_COMPLETE   ? "complete"
                                                                         : "unknown";
}

// Both bounds are inclusive and a negative bound is open: lo 100 with hi 100 passes frame 100
// alone, lo 100 with hi -1 passes 100 and later. The sign is tested first because a negative
// number cast to unsigned would become a huge frame.
bool frame_in(uint32_t frame, int lo, int hi) {
    if (lo >= 0 && frame < uint32_t(lo)) return false;
    if (hi >= 0 && frame > uint32_t(hi)) return false;
    return true;
}

}  // namespace

extern "C" {

void cmd_dma_state(int id, const char *) {
    DmaDebugState st = {};
    dma_debug_get_state(&st);
    DmaGpuOtStats ot = {};
    dma_debug_get_gpu_ot_stats(&ot);
    char buf[kStateSize];
    size_t pos = 0;
    reply_text_put(buf, sizeof buf, &pos, "{\"id\":%d,\"ok\":true,\"dpcr\":\"0x%08X\",\"dicr\":\"0x%08X\",\"channels\":[",
                   id, st.dpcr, st.dicr);
    for (int ch = 0; ch < DMA_CHANNELS && pos < kStateStop; ++ch) {
        const DmaDebugChannel &c = st.ch[ch];
        reply_text_put(buf, sizeof buf, &pos,
                       "%s{\"ch\":%d,\"madr\":\"0x%08X\",\"bcr\":\"0x%08X\",\"chcr\":\"0x%08X\",\"active\":%u,"
                       "\"remaining_words\":%u,\"cycles_accum\":%u}",
                       ch ? "," : "", ch, c.madr, c.bcr, c.chcr, c.busy, c.remaining, c.cycles);
    }
    reply_text_put(buf, sizeof buf, &pos,
                   "],\"gpu_ot\":{\"starts\":%llu,\"starts_dropped\":%llu,\"completes\":%llu,\"cancels\":%llu,"
                   "\"nodes_last\":%u,\"nodes_max\":%u,\"words_last\":%u,\"words_max\":%u,\"cycles_last\":%llu,"
                   "\"cycles_max\":%llu,\"active\":%u},\"gpu_ot_chcr\":{\"reads_total\":%llu,\"reads_in_walk\":%llu,"
                   "\"cancel_ring_count\":%u,\"initiator_pc\":\"0x%08X\"},\"gpu_ot_cancels\":[",
                   (unsigned long long)ot.walks_started, (unsigned long long)ot.starts_refused,
                   (unsigned long long)ot.walks_completed, (unsigned long long)ot.walks_cancelled, ot.last_nodes,
                   ot.max_nodes, ot.last_words, ot.max_words, (unsigned long long)ot.last_cycles,
                   (unsigned long long)ot.max_cycles, ot.walk_active, (unsigned long long)ot.chcr_reads,
                   (unsigned long long)ot.chcr_reads_during_walk, ot.cancel_count, ot.initiator_pc);
    // The oldest kept cancel first: slot 0 until the ring of 8 filled,
    // then the slot the next cancel overwrites.
    const uint32_t kept = ot.cancel_count < 8 ? ot.cancel_count : 8;
    // With 5 cancels the walk covers slots 0 to 4. With 11 the ring has wrapped: start is 11 % 8 =
    // 3 and the order is 3 to 7, then 0 to 2.
    const uint32_t start = ot.cancel_count < 8 ? 0 : ot.cancel_count % 8;
    for (uint32_t k = 0; k < kept && pos < kStateStop; ++k) {
        const DmaGpuOtCancel &c = ot.cancels[(start + k) % 8];
        reply_text_put(buf, sizeof buf, &pos,
                       "%s{\"pc\":\"0x%08X\",\"chcr\":\"0x%08X\",\"nodes\":%u,\"words\":%u,\"cycles\":%u,\"polls\":%u}",
                       k ? "," : "", c.store_pc, c.chcr, c.nodes, c.words, c.cycles, c.chcr_reads);
    }
    // Written whatever the loops did, so a list cut at the mark still closes.
    reply_text_put(buf, sizeof buf, &pos, "]}");
    debug_server_send_line(buf);
}

void cmd_dma_trace_dump(int id, const char *request) {
    // The lower limit of 1 matters beyond taste: the stop mark below is count * 512 - 256, which
    // would wrap to a huge size for a count of 0.
    const uint64_t count = uint64_t(command_clamp(json_get_int(request, "count", 256), 1, int(DMA_TRACE_ENTRIES)));
    const DmaTraceEntry *ring = nullptr;
    const uint64_t total = dma_debug_get_trace(&ring);
    const uint64_t oldest = ring_oldest(total, DMA_TRACE_ENTRIES);
    ReplyBuffer r;
    // The mark lies 512 bytes before the end of the buffer, one entry's share. For count 256 the
    // buffer is 131,328 bytes and the mark 130,816; for count 1 they are 768 and 256, and the
    // header is short enough to leave the first entry its turn.
    const size_t stop = size_t(count) * 512 - 256;
    if (!r.open(size_t(count) * 512 + 256)) return command_reply_error(id, "oom");
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[", id, (unsigned long long)total,
          (unsigned long long)oldest);
    unsigned emitted = 0;
    ring_walk(ring, DMA_TRACE_ENTRIES, ring_newest_start(total, DMA_TRACE_ENTRIES, count), total, false,
              [](const DmaTraceEntry &e) { return e.seq; },
              [&](const DmaTraceEntry &e, uint64_t) {
                  // Returning false ends the walk, true goes on to the next entry.
                  if (r.pos() >= stop) return false;
                  // The 32 is room kept back for the closing text with the emitted count.
                  if (!r.entry(32,
                               "%s{\"seq\":%llu,\"frame\":%u,\"kind\":\"%s\",\"ch\":%u,\"words\":%u,\"madr\":\"0x%08X\","
                               "\"bcr\":\"0x%08X\",\"chcr\":\"0x%08X\",\"dpcr\":\"0x%08X\",\"dicr_before\":\"0x%08X\","
                               "\"dicr_after\":\"0x%08X\",\"i_stat_before\":\"0x%08X\",\"i_stat_after\":\"0x%08X\","
                               "\"func\":\"0x%08X\",\"pc\":\"0x%08X\"}",
                               emitted ? "," : "", (unsigned long long)e.seq, e.frame, trace_kind_name(e.kind),
                               e.channel, e.value, e.madr, e.bcr, e.chcr, e.dpcr, e.dicr_before, e.dicr_after,
                               e.i_stat_before, e.i_stat_after, e.func_addr, e.store_pc))
                      return false;
                  // Counted only once the entry is in the buffer, because the next comma and the
                  // final figure depend on it.
                  ++emitted;
                  return true;
              });
    r.put("],\"emitted\":%u}", emitted);
    debug_server_send_line(r.text());
}

void cmd_dma_trace_clear(int id, const char *) {
    dma_debug_clear_trace();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

void cmd_dma_cdrom_history(int id, const char *request) {
    const uint64_t count =
        uint64_t(command_clamp(json_get_int(request, "count", 256), 1, int(DMA_CDROM_HISTORY_ENTRIES)));
    const int lo = json_get_int(request, "frame_lo", -1);
    const int hi = json_get_int(request, "frame_hi", -1);
    const bool newest = json_get_int(request, "newest", 0) != 0;
    const CdDmaHistoryEntry *ring = nullptr;
    const uint64_t total = dma_debug_get_cdrom_history(&ring);
    const uint64_t oldest = ring_oldest(total, DMA_CDROM_HISTORY_ENTRIES);
    // The two starts differ once a frame filter is used. From the oldest, the walk goes on until
    // count entries have passed the filter. With newest it begins at the last count entries, so
    // those the filter drops are not made up for with older ones.
    const uint64_t first = newest ? ring_newest_start(total, DMA_CDROM_HISTORY_ENTRIES, count) : oldest;
    ReplyBuffer r;
    const size_t size = size_t(count) * 1152 + 256;
    // One full share of 1,152 bytes before the end. For count 1 the buffer is 1,408 bytes and the
    // mark 256; a count of 0 would wrap here too, hence the clamp to at least 1.
    const size_t stop = size_t(count) * 1152 - 896;
    if (!r.open(size)) return command_reply_error(id, "oom");
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[", id, (unsigned long long)total,
          (unsigned long long)oldest);
    uint64_t emitted = 0;
    ring_walk(ring, DMA_CDROM_HISTORY_ENTRIES, first, total, false, [](const CdDmaHistoryEntry &e) { return e.seq; },
              [&](const CdDmaHistoryEntry &e, uint64_t) {
                  if (emitted >= count || r.pos() >= stop) return false;
                  // Returns true to pass over the entry and keep walking. Only the start frame is
                  // tested, so a transfer that began before frame_lo and ended inside the window
                  // is left out.
                  if (!frame_in(e.start_frame, lo, hi)) return true;
                  // The entry's two word arrays need up to 2 x 200 bytes beyond
                  // its fixed part; an entry that cannot close is left out.
                  if (!r.entry(600,
                               "%s{\"seq\":%llu,\"frame_start\":%u,\"frame_end\":%u,\"start_addr\":\"0x%08X\","
                               "\"final_addr\":\"0x%08X\",\"requested_words\":%u,\"moved_words\":%u,\"bcr\":\"0x%08X\","
                               "\"chcr\":\"0x%08X\",\"dpcr\":\"0x%08X\",\"dicr_start\":\"0x%08X\",\"dicr_end\":\"0x%08X\","
                               "\"i_stat_start\":\"0x%08X\",\"i_stat_end\":\"0x%08X\",\"func\":\"0x%08X\","
                               "\"pc\":\"0x%08X\",\"lba\":%d,\"sector_size\":%d,\"sector_read_pos_start\":%d,"
                               "\"sector_read_pos_end\":%d,\"mode\":\"0x%02X\",\"sector_available_start\":%u,"
                               "\"sector_available_end\":%u,\"completed\":%u,\"first_words\":",
                               emitted ? "," : "", (unsigned long long)e.seq, e.start_frame, e.end_frame,
                               e.start_addr, e.end_addr, e.words_requested, e.words_transferred, e.bcr, e.chcr,
                               e.dpcr, e.dicr_start, e.dicr_end, e.i_stat_start, e.i_stat_end, e.func_addr,
                               e.store_pc, int32_t(e.sector_lba), int32_t(e.sector_bytes),
                               int32_t(e.read_pos_start), int32_t(e.read_pos_end), e.sector_mode,
                               e.data_remaining_start, e.data_remaining_end, e.completed))
                      return false;
                  // Appends through the buffer's raw text and position, after the entry call has
                  // already accepted the fixed part; the 600 bytes it was asked to keep back are
                  // what these arrays and the closing brace use. At most 16 words are printed
                  // whatever the stored count says.
                  append_word_array(r.text(), r.size(), r.pos_ptr(), e.first_words,
                                    e.first_count < 16 ? e.first_count : 16);
                  r.put(",\"last_words\":");
                  append_word_array(r.text(), r.size(), r.pos_ptr(), e.last_words,
                                    e.last_count < 16 ? e.last_count : 16);
                  r.put("}");
                  // Raised after the closing brace, so it counts whole entries and is also what
                  // the count limit above is checked against.
                  ++emitted;
                  return true;
              });
    r.put("],\"emitted\":%llu}", (unsigned long long)emitted);
    debug_server_send_line(r.text());
}

}  // extern "C"
