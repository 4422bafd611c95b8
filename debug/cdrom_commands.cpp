// The CD-ROM drive's commands: its state, the last sector, the sector,
// command and register traces with their clears, the timing records and
// statistics, the read bursts and the instant rate, the CD-ROM DMA log and
// the overwrite counters.
#include <cstring>

#include "cdrom/cdrom.h"
#include "debug/command_keys.h"
#include "debug/device_commands.h"
#include "debug/ring_window.h"
#include "devices/dma.h"

namespace {

// The most bytes one sector dump gives; it sets both the limit of len and the size of the stack
// buffer that receives them, so the two cannot drift apart.
constexpr int kSectorMax = 2340;
// Bytes per record of the register trace's budget: the widest entry (27
// keys) takes about 520, so a listing of count records fits count of them.
constexpr size_t kTraceEntryBytes = 640;

// Case matters in these letters: 'S' is a sector and 's' a skipped one, 'F' a fired interrupt and
// 'f' a masked one, 'A' is XA audio and 'a' an XA skip.
const char *trace_kind_name(uint8_t kind) {
    switch (kind) {
        case 'A': return "xa_audio";
        case 'C': return "cmd";
        case 'D': return "dma";
        case 'F': return "fire_irq";
        case 'I': return "set_irq";
        case 'N': return "init";
        case 'O': return "overwrite";
        case 'R': return "read";
        case 'S': return "sector";
        case 'W': return "write";
        case 'X': return "xa_unsupported";
        case 'a': return "xa_skip";
        case 'f': return "irq_masked";
        case 's': return "sector_skip";
        default: return "unknown";
    }
}

// Both ends are inclusive and a negative bound means none, which is why the callers default to -1.
// With lo 10 and hi -1, 10 and up pass; 0 is a real bound. The value comes as long long so that
// large unsigned frame numbers and negative sector addresses both keep their value.
bool bound_ok(long long v, int lo, int hi) {
    if (lo >= 0 && v < lo) return false;
    if (hi >= 0 && v > hi) return false;
    return true;
}

// "0x%02X" strings of up to limit bytes, stopping once the text reaches
// stop_at.
void put_byte_array(ReplyBuffer &r, const uint8_t *bytes, unsigned count, unsigned limit, size_t stop_at) {
    // The brackets are written even when the list is empty or cut short, so the JSON array is
    // closed. limit is the size of the caller's array and guards against a recorded count beyond
    // it.
    r.put("[");
    const unsigned n = count < limit ? count : limit;
    for (unsigned i = 0; i < n && r.pos() < stop_at; ++i) r.put("%s\"0x%02X\"", i ? "," : "", bytes[i]);
    r.put("]");
}

}  // namespace

extern "C" {

void cmd_cdrom_state(int id, const char *) {
    CdromDebugSnapshot s;
    // Zeroed first, so a field the snapshot call leaves alone reads as 0 and not as stack
    // contents.
    std::memset(&s, 0, sizeof s);
    cdrom_debug_snapshot(&s);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"seq\":%llu,\"has_disc\":%s,\"index\":%u,\"stat\":\"0x%02X\",\"request\":\"0x%02X\","
        "\"irq_enable\":\"0x%02X\",\"irq_flag\":\"0x%02X\",\"mode\":\"0x%02X\",\"param_count\":%d,"
        "\"response_read\":%d,\"response_count\":%d,\"sector_available\":%u,\"sector_read_pos\":%d,"
        "\"sector_size\":%d,\"reading\":%d,\"read_msf\":[%d,%d,%d],\"read_cmd\":\"0x%02X\",\"read_delay\":%d,"
        "\"read_hold_cycles\":%llu,\"read_hold_events\":%llu,\"int1_pended\":%llu,\"int1_lost\":%llu,"
        "\"int1_pending_now\":%u,\"accel_consumer_waits\":%llu,\"accel_consumer_wait_cycles\":%llu,"
        "\"ring_starved\":%llu,\"ring_dropped\":%llu,\"filter_file\":%u,\"filter_channel\":%u,\"muted\":%u,"
        "\"seek_msf\":[%u,%u,%u],\"pending\":{\"cmd\":\"0x%02X\",\"active\":%d,\"delay\":%u,\"phase\":%d},"
        "\"last_sector\":{\"lba\":%d,\"size\":%d,\"frame\":%u,\"mode\":\"0x%02X\",\"have_raw\":%u},"
        "\"i_stat\":\"0x%08X\"}",
        id, (unsigned long long)s.seq, s.has_disc ? "true" : "false", s.index, s.stat, s.request, s.irq_enable,
        s.irq_flag, s.mode, s.param_count, s.response_read, s.response_count, s.sector_available, s.sector_read_pos,
        s.sector_size, s.reading, s.read_m, s.read_s, s.read_f, s.read_cmd, s.read_delay,
        (unsigned long long)s.read_hold_cycles, (unsigned long long)s.read_hold_events,
        (unsigned long long)s.int1_pended, (unsigned long long)s.int1_lost, s.int1_pending_now,
        (unsigned long long)s.accel_consumer_waits, (unsigned long long)s.accel_consumer_wait_cycles,
        (unsigned long long)s.ring_starved, (unsigned long long)s.ring_dropped, s.filter_file, s.filter_channel,
        s.muted, s.seek_m, s.seek_s, s.seek_f, s.pending_cmd, s.pending_active, s.pending_delay, s.pending_phase,
        s.last_sector_lba, s.last_sector_size, s.last_sector_frame, s.last_sector_mode, s.last_sector_have_raw,
        s.i_stat);
}

// Dumps part of the last sector as hex, with the position in the current sector data beside it.
// The two come from one call, which fills both the bytes and info.
void cmd_cdrom_sector_dump(int id, const char *request) {
    // A negative offset becomes 0. There is no upper limit here: the copy's return value decides
    // how much is shown.
    int offset = json_get_int(request, "offset", 0);
    if (offset < 0) offset = 0;
    const int len = command_clamp(json_get_int(request, "len", 128), 1, kSectorMax);
    uint8_t bytes[kSectorMax];
    CdromLastSectorInfo info;
    std::memset(&info, 0, sizeof info);
    const int got = cdrom_debug_copy_last_sector(offset, len, bytes, &info);
    ReplyBuffer r;
    // Two digits a byte and 512 for the text around them: 2340 * 2 + 512 = 5192. This is the size
    // for the longest dump, whatever len asks for.
    if (!r.open(size_t(kSectorMax) * 2 + 512)) return command_reply_error(id, "oom");
    r.put("{\"id\":%d,\"ok\":true,\"current\":{\"available\":%d,\"read_pos\":%d,\"size\":%d},"
          "\"last\":{\"lba\":%d,\"size\":%d,\"frame\":%u,\"mode\":\"0x%02X\",\"have_raw\":%u},\"offset\":%d,"
          "\"len\":%d,\"hex\":\"",
          id, info.available, info.read_pos, info.size, info.last_sector_lba, info.last_sector_size,
          info.last_sector_frame, info.last_sector_mode, info.last_sector_have_raw, offset, got > 0 ? got : 0);
    // Zero or a negative result leaves "hex" an empty string, and "len" was written as 0 for the
    // same case.
    if (got > 0) r.hex(bytes, size_t(got), 3);
    r.put("\"}");
    debug_server_send_line(r.text());
}

// Searches the whole history from its oldest record and lists the first count that match, so a
// small count shows the oldest matches and not the latest.
void cmd_cdrom_sector_history(int id, const char *request) {
    const uint64_t count =
        uint64_t(command_clamp(json_get_int(request, "count", 64), 1, int(CDROM_SECTOR_HISTORY_ENTRIES)));
    uint32_t lba = 0;
    // Whether the key was given is kept apart from its value, because 0 is itself a sector address
    // that can be asked for.
    const bool by_lba = command_hex_key(request, "lba", &lba);
    const CdromSectorRecord *ring = nullptr;
    const uint64_t total = cdrom_debug_get_sector_history(&ring);
    const uint64_t oldest = ring_oldest(total, CDROM_SECTOR_HISTORY_ENTRIES);
    ReplyBuffer r;
    // 760 bytes for each entry asked for and 256 for the text around the list.
    const size_t size = size_t(count) * 760 + 256;
    // Size less 760, so an entry begins only with a whole entry's budget left. For count 1 the
    // size is 1016 and the stop 256, which the opening text does not reach, so the one entry still
    // gets in.
    const size_t stop = size_t(count) * 760 - 504;
    if (!r.open(size)) return command_reply_error(id, "oom");
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[", id, (unsigned long long)total,
          (unsigned long long)oldest);
    uint64_t emitted = 0;
    // The first function tells the walk how to read a record's sequence number; the second handles
    // the record, answering true to go on and false to end the walk.
    ring_walk(ring, CDROM_SECTOR_HISTORY_ENTRIES, oldest, total, true, [](const CdromSectorRecord &e) { return e.seq; },
              [&](const CdromSectorRecord &e, uint64_t) {
                  // count limits the entries written, not the records looked at, so records passed
                  // over by the filter do not use it up.
                  if (emitted >= count || r.pos() >= stop) return false;
                  if (by_lba && uint32_t(e.lba) != lba) return true;
                  // The 300 is for what follows the entry's opening: up to 256 hex digits, then
                  // the closing quote and brace. Without it an entry could begin that has no space
                  // to end.
                  if (!r.entry(300,
                               "%s{\"seq\":%llu,\"lba\":%d,\"size\":%d,\"frame\":%u,\"mode\":\"0x%02X\",\"have_raw\":%u,"
                               "\"raw_mode\":\"0x%02X\",\"xa_file\":%u,\"xa_channel\":%u,\"xa_submode\":\"0x%02X\","
                               "\"xa_coding\":\"0x%02X\",\"data_delivered\":%u,\"xa_audio_delivered\":%u,"
                               "\"skip_reason\":%u,\"bytes_len\":%u,\"hex\":\"",
                               emitted ? "," : "", (unsigned long long)e.seq, e.lba, e.size, e.frame, e.mode,
                               e.have_raw, e.raw_mode, e.xa_file, e.xa_channel, e.xa_submode, e.xa_coding,
                               e.data_delivered, e.xa_audio_delivered, e.skip_reason, e.bytes_len))
                      return false;
                  // At most 128 bytes are shown; "bytes_len" still gives the recorded length, so a
                  // reader can tell that the hex was cut.
                  r.hex(e.bytes, e.bytes_len < 128 ? e.bytes_len : 128, 4);
                  r.put("\"}");
                  ++emitted;
                  return true;
              });
    r.put("],\"emitted\":%llu}", (unsigned long long)emitted);
    debug_server_send_line(r.text());
}

void cmd_cdrom_sector_history_clear(int id, const char *) {
    cdrom_debug_clear_sector_history();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

// Works like the sector history: it starts at the oldest command record, filters by frame and
// stops after count matches. Narrowing frame_lo and frame_hi is therefore the way to reach late
// commands with a small count.
void cmd_cdrom_command_history(int id, const char *request) {
    const uint64_t count =
        uint64_t(command_clamp(json_get_int(request, "count", 128), 1, int(CDROM_COMMAND_HISTORY_ENTRIES)));
    const int lo = json_get_int(request, "frame_lo", -1);
    const int hi = json_get_int(request, "frame_hi", -1);
    const CdromCommandRecord *ring = nullptr;
    const uint64_t total = cdrom_debug_get_command_history(&ring);
    const uint64_t oldest = ring_oldest(total, CDROM_COMMAND_HISTORY_ENTRIES);
    ReplyBuffer r;
    // The entries' budget, 800 bytes each. The buffer adds 256, and the three stop marks below are
    // all measured from this value.
    const size_t base = size_t(count) * 800;
    if (!r.open(base + 256)) return command_reply_error(id, "oom");
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[", id, (unsigned long long)total,
          (unsigned long long)oldest);
    uint64_t emitted = 0;
    ring_walk(ring, CDROM_COMMAND_HISTORY_ENTRIES, oldest, total, true,
              [](const CdromCommandRecord &e) { return e.seq; },
              [&](const CdromCommandRecord &e, uint64_t) {
                  // With 256 added to the buffer, base - 544 leaves 800 bytes, one entry's budget.
                  // For count 1 the mark is at 256, past the opening text.
                  if (emitted >= count || r.pos() >= base - 544) return false;
                  if (!bound_ok(e.frame, lo, hi)) return true;
                  // 'C' marks a command carried out and 'Q' one that was queued, so one command
                  // can show up under both kinds.
                  const char *kind = e.kind == 'C' ? "exec" : e.kind == 'Q' ? "queued" : "unknown";
                  // Room for the parameters, the rest and the responses.
                  if (!r.entry(640,
                               "%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"kind\":\"%s\",\"cmd\":\"0x%02X\","
                               "\"param_count\":%u,\"params\":",
                               emitted ? "," : "", (unsigned long long)e.seq, (unsigned long long)e.cycle, e.frame,
                               kind, e.cmd, e.param_count))
                      return false;
                  // No more than 16 parameters are printed even if param_count is higher. A full
                  // list takes 113 characters: 16 quoted bytes of 6, 15 commas and the brackets.
                  // This mark lies below the one for the responses, so the parameters cannot use
                  // up the last of the buffer.
                  put_byte_array(r, e.params, e.param_count, 16, base + 160);
                  r.put(",\"stat\":%u,\"request\":%u,\"irq_enable\":%u,\"irq_flag\":%u,\"mode\":\"0x%02X\","
                        "\"seek_msf\":[%u,%u,%u],\"read_msf\":[%u,%u,%u],\"read_cmd\":\"0x%02X\",\"reading\":%u,"
                        "\"pending_cmd\":\"0x%02X\",\"pending\":%u,\"queued_cmd\":\"0x%02X\",\"queued\":%u,"
                        "\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"response\":",
                        e.stat, e.request, e.irq_enable, e.irq_flag, e.mode, e.seek_m, e.seek_s, e.seek_f, e.read_m,
                        e.read_s, e.read_f, e.read_cmd, e.reading, e.pending_cmd, e.pending, e.queued_cmd, e.queued,
                        e.func, e.pc, e.i_stat);
                  // The response is the entry's last list, so it may run closer to the buffer's
                  // end than the parameters.
                  put_byte_array(r, e.response, e.response_count, 16, base + 240);
                  r.put("}");
                  ++emitted;
                  return true;
              });
    r.put("],\"emitted\":%llu}", (unsigned long long)emitted);
    debug_server_send_line(r.text());
}

void cmd_cdrom_command_history_clear(int id, const char *) {
    cdrom_debug_clear_command_history();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

// Lists the newest count trace entries, in order. The window is chosen first and the frame bounds
// then thin it out, unlike the command history, where the filter runs over the whole ring until
// count entries match.
void cmd_cdrom_trace_dump(int id, const char *request) {
    const uint64_t count = uint64_t(command_clamp(json_get_int(request, "count", 256), 1, int(CDROM_TRACE_ENTRIES)));
    const int lo = json_get_int(request, "frame_lo", -1);
    const int hi = json_get_int(request, "frame_hi", -1);
    const CdromTraceEntry *ring = nullptr;
    const uint64_t total = cdrom_debug_get_trace(&ring);
    const uint64_t oldest = ring_oldest(total, CDROM_TRACE_ENTRIES);
    ReplyBuffer r;
    // For the default count of 256 this is 256 * 640 + 256 = 164096 bytes.
    const size_t size = size_t(count) * kTraceEntryBytes + 256;
    // 400 bytes short of the buffer's end; an entry that starts before this mark and still does
    // not fit is turned down by entry, which ends the walk.
    const size_t stop = size_t(count) * kTraceEntryBytes - 144;
    if (!r.open(size)) return command_reply_error(id, "oom");
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[", id, (unsigned long long)total,
          (unsigned long long)oldest);
    unsigned emitted = 0;
    // The walk starts at the newest count records and not at oldest, which is only reported. A
    // client can use "oldest" to see how far back a larger count could reach.
    ring_walk(ring, CDROM_TRACE_ENTRIES, ring_newest_start(total, CDROM_TRACE_ENTRIES, count), total, false,
              [](const CdromTraceEntry &e) { return e.seq; },
              [&](const CdromTraceEntry &e, uint64_t) {
                  if (r.pos() >= stop) return false;
                  if (!bound_ok(e.frame, lo, hi)) return true;
                  if (!r.entry(32,
                               "%s{\"seq\":%llu,\"kind\":\"%s\",\"addr\":\"0x%08X\",\"val\":\"0x%08X\",\"w\":%u,"
                               "\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"frame\":%u,\"i_stat\":\"0x%08X\",\"index\":%u,"
                               "\"stat\":\"0x%02X\",\"request\":\"0x%02X\",\"irq_enable\":\"0x%02X\","
                               "\"irq_flag\":\"0x%02X\",\"mode\":\"0x%02X\",\"param\":%u,\"resp_read\":%u,"
                               "\"resp_count\":%u,\"sector_avail\":%u,\"sector_pos\":%d,\"sector_size\":%d,"
                               "\"pending_cmd\":\"0x%02X\",\"pending\":%u,\"pending_delay\":%d,\"reading\":%u,"
                               "\"read_cmd\":\"0x%02X\",\"read_delay\":%d}",
                               emitted ? "," : "", (unsigned long long)e.seq, trace_kind_name(e.kind), e.addr, e.val,
                               e.w, e.func, e.pc, e.frame, e.i_stat, e.index, e.stat, e.request, e.irq_enable,
                               e.irq_flag, e.mode, e.param, e.resp_read, e.resp_count, e.sector_avail, e.sector_pos,
                               e.sector_size, e.pending_cmd, e.pending, e.pending_delay, e.reading, e.read_cmd,
                               e.read_delay))
                      return false;
                  // Counted after the entry is written, so the comma test sees 0 until one has
                  // really gone out, even when the first records were filtered away.
                  ++emitted;
                  return true;
              });
    r.put("],\"emitted\":%u}", emitted);
    debug_server_send_line(r.text());
}

void cmd_cdrom_trace_clear(int id, const char *) {
    cdrom_debug_clear_trace();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

// Sends each record as it is read and builds no buffer, so the reply has no size limit of its own.
// The sector bounds thin out the tail chosen by sequence number, so fewer than tail records may
// come.
void cmd_cdrom_timing_dump(int id, const char *request) {
    const uint64_t tail = uint64_t(command_clamp(json_get_int(request, "tail", 1024), 1, int(CDROM_TIMING_ENTRIES)));
    const int lo = json_get_int(request, "lba_lo", -1);
    const int hi = json_get_int(request, "lba_hi", -1);
    const uint64_t total = cdrom_timing_total();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, (unsigned long long)total);
    // A flag of its own, because the first sequence numbers may be skipped and s cannot tell
    // whether an entry was sent before.
    bool comma = false;
    // The comparison guards the unsigned subtraction: with total 10 and tail 1024 the walk starts
    // at 0, where 10 - 1024 would wrap to a huge number and list nothing.
    for (uint64_t s = total > tail ? total - tail : 0; s < total; ++s) {
        CdromTimingRecord t;
        // A sequence number whose record cannot be had is passed over, and the listing goes on
        // with the next.
        if (!cdrom_timing_record(s, &t)) continue;
        if (!bound_ok(t.lba, lo, hi)) continue;
        // The six marks at the end are bits 0 to 5 of flags, in the order printed: 0x13 gives data
        // 1, dma 1, pended 0, lost 0, irq_armed 1 and intc_seen 0.
        debug_server_send_fmt("%s{\"seq\":%llu,\"lba\":%d,\"frame\":%u,\"due\":%llu,\"buffer\":%llu,\"irq_arm\":%llu,"
                              "\"intc\":%llu,\"data\":%u,\"dma\":%u,\"pended\":%u,\"lost\":%u,\"irq_armed\":%u,"
                              "\"intc_seen\":%u}",
                              comma ? "," : "", (unsigned long long)t.seq, t.lba, t.frame, (unsigned long long)t.due,
                              (unsigned long long)t.buffer, (unsigned long long)t.irq_arm,
                              (unsigned long long)t.intc, t.flags & 1u, (t.flags >> 1) & 1u, (t.flags >> 2) & 1u,
                              (t.flags >> 3) & 1u, (t.flags >> 4) & 1u, (t.flags >> 5) & 1u);
        comma = true;
    }
    debug_server_send_line("]}\n");
}

void cmd_cdrom_timing(int id, const char *request) {
    // The reset comes before the statistics are read, so a request with "reset":1 gets the figures
    // from after it. To keep the old ones, ask once without it first. Values other than 1 do not
    // reset.
    if (json_get_int(request, "reset", 0) == 1) cdrom_timing_reset();
    char fragment[2048];
    // Makes the fragment a valid string before it is handed over, so the reply below never reads
    // unset bytes.
    fragment[0] = '\0';
    // The fragment is put straight into the reply's own object, so it has to be a run of members
    // without braces around it.
    cdrom_timing_stats_json(fragment, int(sizeof fragment));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}\n", id, fragment);
}

void cmd_cdrom_bursts(int id, const char *request) {
    // The upper limit is the length of the array below; raising one needs the other raised too.
    const int count = command_clamp(json_get_int(request, "count", 32), 1, 128);
    CdromBurst bursts[128];
    // The listing trusts n, the number of bursts filled in, and not count, which is only the most
    // that may be written.
    const int n = cdrom_get_bursts(bursts, count);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"instant_max_per_frame\":%d,\"bursts\":[", id,
                          cdrom_get_burst_total(), cdrom_get_instant_rate());
    for (int i = 0; i < n; ++i) {
        const CdromBurst &b = bursts[i];
        // Both frames belong to the burst, hence the + 1: from frame 100 to 104 is 5 frames, and a
        // burst within one frame counts 1.
        debug_server_send_fmt("%s{\"start_frame\":%u,\"end_frame\":%u,\"frames\":%u,\"ms\":%llu,\"sectors\":%u,"
                              "\"rate\":%u,\"divisor\":%u}",
                              i ? "," : "", b.start_frame, b.end_frame, b.end_frame - b.start_frame + 1,
                              (unsigned long long)(b.end_ms - b.start_ms), b.sectors, b.rate, b.divisor);
    }
    debug_server_send_line("]}\n");
}

// Reads and sets with one command: without n, or with n of 0 or less, the rate stays as it is. The
// reply reads the rate back instead of echoing n, so it shows the value in force.
void cmd_cdrom_instant_rate(int id, const char *request) {
    const int n = json_get_int(request, "n", 0);
    if (n > 0) cdrom_set_instant_rate(n);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"instant_max_per_frame\":%d}\n", id, cdrom_get_instant_rate());
}

void cmd_cd_read_log(int id, const char *request) {
    const int tail = json_get_int(request, "tail", 256);
    const int lo = json_get_int(request, "lba_lo", -1);
    const int hi = json_get_int(request, "lba_hi", -1);
    const int max_entries = json_get_int(request, "max_entries", 65536);
    const uint32_t total = cd_dma_log_get_total();
    // total goes on counting after the log is full, so the entries that can still be listed are
    // limited to its capacity.
    const uint32_t kept = total < DMA_CD_LOG_ENTRIES ? total : DMA_CD_LOG_ENTRIES;
    // A negative tail asks for everything kept. It is tested before the cast, and a tail larger
    // than what is kept comes to the same; 0 gives an empty list.
    const uint32_t count = tail < 0 || uint32_t(tail) > kept ? kept : uint32_t(tail);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"count\":%u,\"entries\":[", id, total, count);
    int listed = 0;
    // i is an entry's number in the whole log, not its place in the ring: with total 10 and count
    // 4 it runs over 6, 7, 8 and 9. count never exceeds total, so the subtraction cannot wrap.
    for (uint32_t i = total - count; i < total; ++i) {
        // max_entries counts listed entries, so filtered ones are free. The walk runs from older
        // to newer, so reaching the limit leaves out the newest; 0 or less lists none.
        if (listed >= max_entries) break;
        // Preset to -1 so that an entry the call does not fill in is dropped by the test for a
        // negative address below.
        int32_t lba = -1;
        uint32_t dest = 0, size = 0;
        cd_dma_log_get_entry(i, &lba, &dest, &size);
        if (lba < 0 || !bound_ok(lba, lo, hi)) continue;
        debug_server_send_fmt("%s{\"lba\":%d,\"dest\":\"0x%08X\",\"size\":%u}", listed ? "," : "", lba, dest, size);
        ++listed;
    }
    debug_server_send_line("]}\n");
}

// Reads the counters directly and changes nothing. "first" and "last" describe the two ends of the
// run; after a single overwrite, look at "overwrites" to know that they stand for the same event.
void cmd_cd_overwrite(int id, const char *) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"overwrites\":%u,\"first\":{\"prev_int\":%u,\"new_int\":%u,"
                          "\"frame\":%u},\"last\":{\"prev_int\":%u,\"new_int\":%u,\"frame\":%u}}\n",
                          id, g_cd_overwrite_count, g_cd_overwrite_first_prev, g_cd_overwrite_first_new,
                          g_cd_overwrite_first_frame, g_cd_overwrite_last_prev, g_cd_overwrite_last_new,
                          g_cd_overwrite_last_frame);
}

}  // extern "C"
