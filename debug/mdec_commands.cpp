// The MDEC's debug commands and the host's full-motion-video settings:
// mdec_state, mdec_trace, mdec_trace_clear and fmv_state. They only read,
// except mdec_trace_clear, which empties the decoder's trace.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "cdrom/cdrom.h"
#include "core/interrupts.h"
#include "debug/command_keys.h"
#include "debug/gpu_commands.h"
#include "debug/ring_window.h"
#include "devices/mdec.h"
#include "devices/sio.h"
#include "host/host_services.h"

namespace {

// Bytes per listed trace record (its widest entry is about 300) and the
// text after the list.
constexpr size_t kTraceEntryBytes = 384;
// Allocated on top of the per-record space, so the closing text does not compete with the entries.
constexpr size_t kTraceTail = 256;

// The kind is used directly as the index, so the order of the names must follow the decoder's
// numbering. Kind 0 and anything from 12 up give "unknown".
const char *trace_kind_name(uint32_t kind) {
    static const char *const names[] = {"unknown",       "reset",       "ctrl_write",  "cmd_begin",
                                        "cmd_done",      "decode_done", "dma_in_start", "dma_in_end",
                                        "dma_out_start", "dma_out_end", "output_drained", "read_underflow"};
    return kind < sizeof names / sizeof names[0] ? names[kind] : "unknown";
}

// A sequence key given as a number or as text (at most 31 characters,
// base detected).
bool seq_key(const char *request, const char *key, uint64_t *out) {
    char text[32];
    if (!json_get_str(request, key, text, sizeof text)) return false;
    char *end = nullptr;
    // Base 0 lets the prefix decide: "0x10" is 16, "010" is 8 and "10" is ten. Parsing stops at
    // the first character that does not fit, so "12ab" yields 12.
    const unsigned long long v = std::strtoull(text, &end, 0);
    // No digits were consumed. The output stays untouched, so the caller keeps its default.
    if (end == text) return false;
    *out = v;
    return true;
}

// The event array comes from malloc and must go back through free; the default deleter would call
// delete on it. Ownership by the smart pointer covers the early error return as well.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

}  // namespace

extern "C" {

// Works on a local copy of the decoder's state. Several reply keys differ from the field names,
// for instance input_full prints reserved and decode_input_end prints input_halfwords, so the
// argument order must be kept in step with the format string.
void cmd_mdec_state(int id, const char *) {
    MdecDebugState s{};
    mdec_debug_get_state(&s);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"command\":\"0x%08X\",\"expected_halfwords\":%u,\"input_count\":%u,"
        "\"output_size\":%u,\"output_pos\":%u,\"output_depth\":%u,\"output_signed\":%u,\"output_bit15\":%u,"
        "\"busy\":%u,\"input_full\":%u,\"enable_dma_in\":%u,\"enable_dma_out\":%u,\"last_status\":\"0x%08X\","
        "\"decode_macroblocks\":%u,\"decode_blocks\":%u,\"decode_stop_reason\":%u,\"decode_input_pos\":%u,"
        "\"decode_input_end\":%u,\"dma_in_words\":%u,\"dma_out_words\":%u,\"dma_read_underflows\":%u,"
        "\"trace_total\":%llu}",
        id, s.command, s.expected, s.received, s.out_len, s.out_pos, s.depth, s.is_signed, s.bit15, s.busy,
        s.reserved, s.dma_in_enable, s.dma_out_enable, s.last_status, s.macroblocks, s.blocks, s.end_reason,
        s.end_position, s.input_halfwords, s.dma_in_words, s.out_words_read, s.out_underruns,
        (unsigned long long)mdec_debug_get_event_total());
}

void cmd_mdec_trace(int id, const char *request) {
    const uint64_t total = mdec_debug_get_event_total();
    const uint64_t oldest = ring_oldest(total, MDEC_TRACE_ENTRIES);
    // By default the window covers the last 256 events: a total of 1000 gives 744 to 1000, and a
    // total of 100 starts at 0 instead of wrapping below it.
    uint64_t seq_lo = total > 256 ? total - 256 : 0, seq_hi = total, v = 0;
    if (seq_key(request, "seq_lo", &v)) seq_lo = v;
    if (seq_key(request, "seq_hi", &v)) seq_hi = v < total ? v : total;
    // Applied after the request's own value, so a caller asking for events already overwritten
    // starts at the oldest one still held.
    if (seq_lo < oldest) seq_lo = oldest;
    // Bounded before it is used as a size, because both the event array and the reply buffer are
    // allocated from it.
    const uint32_t count = uint32_t(command_clamp(json_get_int(request, "count", 256), 1, int(MDEC_TRACE_ENTRIES)));

    std::unique_ptr<MdecTraceEvent, FreeDeleter> events(
        static_cast<MdecTraceEvent *>(std::malloc(sizeof(MdecTraceEvent) * count)));
    ReplyBuffer reply;
    if (!events || !reply.open(size_t(count) * kTraceEntryBytes + kTraceTail)) {
        command_reply_error(id, "oom");
        return;
    }
    // A start at or past the end, such as a seq_lo beyond the total, is not an error: nothing is
    // copied and the reply carries an empty list.
    const uint32_t n = seq_hi > seq_lo ? mdec_debug_copy_events(seq_lo, seq_hi, events.get(), count) : 0;
    reply.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"seq_lo\":%llu,\"seq_hi\":%llu,\"entries\":[",
              id, (unsigned long long)total, (unsigned long long)oldest, (unsigned long long)seq_lo,
              (unsigned long long)seq_hi);
    // Stops adding entries once the text comes within 384 bytes of the requested size, 128 here
    // plus the 256 of the tail. For a count of 256 the limit is 98176 characters.
    const size_t stop_at = size_t(count) * kTraceEntryBytes - 128;
    uint32_t emitted = 0;
    for (uint32_t i = 0; i < n && reply.pos() < stop_at; ++i) {
        const MdecTraceEvent &e = events.get()[i];
        if (!reply.entry(kTraceTail, "%s{\"seq\":%llu,\"frame\":%u,\"kind\":\"%s\",\"value\":\"0x%08X\","
                                     "\"command\":\"0x%08X\",\"input_count\":%u,\"expected_halfwords\":%u,"
                                     "\"output_size\":%u,\"output_pos\":%u,\"macroblocks\":%u,\"blocks\":%u,"
                                     "\"stop_reason\":%u,\"underruns\":%u}",
                         emitted ? "," : "", (unsigned long long)e.seq, e.frame, trace_kind_name(e.kind), e.value,
                         e.command, e.input_count, e.expected_halfwords, e.output_size, e.output_pos, e.macroblocks,
                         e.blocks, e.stop_reason, e.underruns))
            break;
        ++emitted;
    }
    // Counts the entries actually written, which can be fewer than were copied when the space
    // limit ended the loop early.
    reply.put("],\"emitted\":%u}", emitted);
    debug_server_send_line(reply.text());
}

void cmd_mdec_trace_clear(int id, const char *) {
    mdec_debug_clear();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

void cmd_fmv_state(int id, const char *) {
    // Initialised before the call so that the reply never prints indeterminate values if a setting
    // is left unset.
    uint32_t auto_skip = 0, table = 0, movie = 0, no_xa_hold = 0;
    const char *path = nullptr;
    debug_get_fmv_config(&auto_skip, &table, &movie, &no_xa_hold, &path);
    char escaped[1024];
    // The path goes inside a JSON string, where a quote or a backslash would break the reply. A
    // null path is shown as the text "(null)".
    json_escape_string(escaped, sizeof escaped, path ? path : "(null)");
    MdecDebugState s{};
    mdec_debug_get_state(&s);
    // Combines sources: the settings, the decoder's state copy and its separate decode counter,
    // the CD drive's counters and the pad's buttons. The 64-bit counters are cast to match %llu.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"config_path\":\"%s\",\"auto_skip_fmv\":%u,\"fmv_skip_no_xa_hold\":%u,"
        "\"fmv_skip_total_table\":\"0x%08X\",\"fmv_skip_movie_id\":\"0x%08X\",\"mdec_decode_count\":%u,"
        "\"mdec_decode_macroblocks\":%u,\"mdec_dma_out_words\":%u,\"xa_stream_active\":%d,"
        "\"cd_dataready_fires\":%llu,\"cd_irq_delivered\":%llu,\"pad1\":\"0x%04X\"}",
        id, escaped, auto_skip, no_xa_hold, table, movie, mdec_get_decode_count(), s.macroblocks, s.out_words_read,
        cdrom_xa_stream_active(), (unsigned long long)cdrom_get_dataready_fires(),
        (unsigned long long)g_cdrom_deliver_count, unsigned(sio_get_pad_buttons()));
}

}  // extern "C"
