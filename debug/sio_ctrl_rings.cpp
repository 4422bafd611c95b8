// The JOY_CTRL register trace and the card manager's trace with their
// commands: sio_ctrl_reg_trace, sio_ctrl_reg_window, sio_ctrl_reg_clear,
// card_mgr_trace and card_mgr_clear.
#include "debug/sio_ctrl_rings.h"

#include <cstring>

#include "debug/command_keys.h"
#include "debug/device_commands.h"
#include "debug/ring_window.h"

// Serves two diagnostic rings as JSON listings and empties them on request. A handler reads a
// ring's running sequence, works out which sequences are still held, and has ring_walk pass those
// records to a callback that prints them. The register trace goes out piece by piece during the
// walk, while the card manager's listing is built whole in a ReplyBuffer and sent once. A sequence
// tells the handlers how much of its ring is filled, so the two must be zeroed together.
SioCtrlRegTraceEntry s_sio_ctrl_reg_trace[SIO_CTRL_REG_TRACE_ENTRIES];
uint64_t s_sio_ctrl_reg_trace_seq = 0;
CardMgrTraceEntry s_card_mgr_trace[CARD_MGR_TRACE_ENTRIES];
uint64_t s_card_mgr_trace_seq = 0;

namespace {

// Bytes per record of the listing's budget: an entry with its 24 keyed
// words takes up to about 800.
constexpr size_t kCardMgrEntryBytes = 896;

// Index i names words[i] of a record, both in the listing and through card_mgr_trace_word_key, so
// this order must follow the order in which the words are stored. A list shorter than
// CARD_MGR_WORDS would still compile and leave null keys at its end.
const char *const kWordKeys[CARD_MGR_WORDS] = {"s9f20", "s9f24", "s9f28", "s9f2c", "s9f30", "s9f34",
                                               "s7258", "s725c", "s7264", "s74bc", "s7500", "s7504",
                                               "s7508", "s750c", "s7510", "s7514", "s7518", "s751c",
                                               "s7520", "s7528", "s752c", "s7558", "s7568", "s756c"};

// Sends one record at once, without a buffer. The separator goes in front, so a caller passes
// false for the first record or when it has already sent the comma itself.
void send_ctrl_entry(const SioCtrlRegTraceEntry &e, bool comma) {
    debug_server_send_fmt(
        "%s{\"seq\":%llu,\"pc\":\"0x%08X\",\"func\":\"0x%08X\",\"value\":\"0x%08X\",\"byte_seq\":%u,"
        "\"cpu_pc\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"v0\":\"0x%08X\",\"v1\":\"0x%08X\","
        "\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"sr\":\"0x%08X\",\"epc\":\"0x%08X\","
        "\"istat\":\"0x%08X\",\"imask\":\"0x%08X\",\"width\":%u,\"in_exc\":%u,\"ctr\":%u}",
        comma ? "," : "", (unsigned long long)e.seq, e.pc, e.func, e.value, e.byte_seq, e.cpu_pc, e.ra, e.sp, e.v0,
        e.v1, e.a0, e.a1, e.a2, e.a3, e.sr, e.epc, e.istat, e.imask, e.width, e.in_exc, e.ctr);
}

uint64_t ctrl_seq(const SioCtrlRegTraceEntry &e) { return e.seq; }

}  // namespace

extern "C" {

const char *card_mgr_trace_word_key(unsigned i) { return i < CARD_MGR_WORDS ? kWordKeys[i] : "?"; }

void sio_ctrl_reg_trace_clear(void) {
    std::memset(s_sio_ctrl_reg_trace, 0, sizeof s_sio_ctrl_reg_trace);
    s_sio_ctrl_reg_trace_seq = 0;
}

void card_mgr_trace_clear(void) {
    std::memset(s_card_mgr_trace, 0, sizeof s_card_mgr_trace);
    s_card_mgr_trace_seq = 0;
}

void cmd_sio_ctrl_reg_trace(int id, const char *request) {
    // A count of 0 is accepted and gives the totals with an empty list.
    const int count = command_clamp(json_get_int(request, "count", 200), 0, int(SIO_CTRL_REG_TRACE_ENTRIES));
    const uint64_t total = s_sio_ctrl_reg_trace_seq;
    const uint64_t available = total < SIO_CTRL_REG_TRACE_ENTRIES ? total : SIO_CTRL_REG_TRACE_ENTRIES;
    // n cannot exceed available, nor available total, so total - n below does not wrap. With total
    // 70000 and count 200, available is 65536 and the walk covers sequences 69800 to 69999.
    const uint64_t n = uint64_t(count) < available ? uint64_t(count) : available;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id,
                          (unsigned long long)total, (unsigned long long)available);
    bool first = true;
    ring_walk(s_sio_ctrl_reg_trace, SIO_CTRL_REG_TRACE_ENTRIES, total - n, total, false, ctrl_seq,
              [&](const SioCtrlRegTraceEntry &e, uint64_t) {
                  send_ctrl_entry(e, !first);
                  first = false;
                  return true;
              });
    debug_server_send_line("]}\n");
}

void cmd_sio_ctrl_reg_window(int id, const char *request) {
    int byte_seq = 0;
    // A negative byte_seq is answered like an absent one, so the bounds below start from 0 or
    // more.
    if (!command_required_int(request, "byte_seq", &byte_seq) || byte_seq < 0)
        return command_reply_error(id, "missing byte_seq");
    const int before = json_get_int(request, "before", 8);
    const int after = json_get_int(request, "after", 16);
    // The bounds use 64 bits because byte_seq + after can pass the int range. A negative before or
    // after counts as 0. With byte_seq 5 and the defaults 8 and 16 the window is 0 to 21, both
    // ends included.
    const long long b = before < 0 ? 0 : before;
    const long long lo = b < byte_seq ? byte_seq - b : 0;
    const long long hi = after < 0 ? byte_seq : (long long)byte_seq + after;
    const uint64_t total = s_sio_ctrl_reg_trace_seq;
    const uint64_t available = total < SIO_CTRL_REG_TRACE_ENTRIES ? total : SIO_CTRL_REG_TRACE_ENTRIES;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"byte_seq\":%d,\"entries\":[",
                          id, (unsigned long long)total, (unsigned long long)available, byte_seq);
    unsigned emitted = 0;
    // Walks the whole held range, since the window is on byte_seq and not on the ring's own
    // sequence; a record outside it is skipped and the walk goes on.
    ring_walk(s_sio_ctrl_reg_trace, SIO_CTRL_REG_TRACE_ENTRIES, total - available, total, false, ctrl_seq,
              [&](const SioCtrlRegTraceEntry &e, uint64_t) {
                  if (e.byte_seq < lo || e.byte_seq > hi) return true;
                  if (emitted) debug_server_send_line(",");
                  send_ctrl_entry(e, false);
                  ++emitted;
                  return true;
              });
    debug_server_send_fmt("],\"emitted\":%u}\n", emitted);
}

void cmd_sio_ctrl_reg_clear(int id, const char *) {
    sio_ctrl_reg_trace_clear();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

void cmd_card_mgr_trace(int id, const char *request) {
    const uint64_t count = uint64_t(command_clamp(json_get_int(request, "count", 256), 1, int(CARD_MGR_TRACE_ENTRIES)));
    const bool newest = json_get_int(request, "newest", 0) != 0;
    const int before = json_get_int(request, "before", -1);
    const uint64_t total = s_card_mgr_trace_seq;
    const uint64_t oldest = ring_oldest(total, CARD_MGR_TRACE_ENTRIES);
    // before is an exclusive end, so a client pages backwards by passing the lowest sequence it
    // has received. With total 70000, oldest 4464, before 5000 and count 256 the window is 4744 to
    // 4999. A missing or too large before selects the newest records, and one older than the ring
    // is raised to oldest, which leaves an empty window.
    uint64_t end = before >= 0 && uint64_t(before) < total ? uint64_t(before) : total;
    if (end < oldest) end = oldest;
    const uint64_t first = end - oldest < count ? oldest : end - count;
    ReplyBuffer r;
    const size_t size = size_t(end - first) * kCardMgrEntryBytes + 256;
    if (!r.open(size)) return command_reply_error(id, "oom");
    r.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[", id, (unsigned long long)total,
          (unsigned long long)oldest);
    bool comma = false;
    ring_walk(s_card_mgr_trace, CARD_MGR_TRACE_ENTRIES, first, end, newest,
              [](const CardMgrTraceEntry &e) { return e.seq; },
              [&](const CardMgrTraceEntry &e, uint64_t) {
                  // Stops while less than a full record's budget would remain, so the closing
                  // brackets still fit after the last entry.
                  if (r.pos() >= size - kCardMgrEntryBytes) return false;
                  // A keyed word takes 21 characters (comma, quoted key, colon, quoted value), so
                  // 24 bytes for each word leave room for the terminator.
                  char words[CARD_MGR_WORDS * 24];
                  size_t wp = 0;
                  for (unsigned i = 0; i < CARD_MGR_WORDS; ++i)
                      reply_text_put(words, sizeof words, &wp, ",\"%s\":\"0x%08X\"", kWordKeys[i], e.words[i]);
                  if (!r.entry(4,
                               "%s{\"seq\":%llu,\"src\":%u,\"rep\":%u,\"frame\":%u,\"func\":\"0x%08X\",\"pc\":\"0x%08X\","
                               "\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\","
                               "\"a3\":\"0x%08X\",\"v0\":\"0x%08X\",\"t0\":\"0x%08X\",\"t1\":\"0x%08X\"%s}",
                               comma ? "," : "", (unsigned long long)e.seq, e.src, e.rep, e.frame, e.func, e.pc, e.ra,
                               e.a0, e.a1, e.a2, e.a3, e.v0, e.t0, e.t1, words))
                      return false;
                  comma = true;
                  return true;
              });
    r.put("]}");
    debug_server_send_line(r.text());
}

void cmd_card_mgr_clear(int id, const char *) {
    card_mgr_trace_clear();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

}  // extern "C"
