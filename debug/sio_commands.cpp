// The serial port's and memory cards' commands: the port's registers and
// counters, the card images, the synchronous path's audit, the byte trace
// and interrupt ring with their windows, the pad, and the answers of the
// rings this system does not keep. Every read goes through the port's and
// cards' getters, which change nothing.
#include <cstring>
#include <vector>

#include "debug/command_keys.h"
#include "debug/device_commands.h"
#include "debug/input_override.h"
#include "debug/ring_window.h"
#include "devices/memcard.h"
#include "devices/sio.h"
#include "devices/sio_diag.h"

namespace {

// Turns the diagnostic state of the serial port and the memory cards into JSON replies. Small
// answers go out in one formatted send or from one buffer; the ring dumps and the arm audit send
// an opening, then entries separated by commas, then a closing. Arguments are therefore checked
// before the opening goes out, since an error reply could not follow it. Trace and interrupt
// records each have one printer, shared by two commands: the plain dump, which takes the latest
// records by ring index, and the window, which selects around a sequence number.
constexpr uint32_t kImage = 131072;  // bytes of a card image

// Gives the JSON literals, unquoted; any nonzero value counts as true.
const char *bool_text(int v) { return v ? "true" : "false"; }

// Sends one complete object without comma or newline; the caller places the commas, because it
// alone knows whether an entry came before. The keys are the protocol's own names and differ from
// the fields, such as mc_pre for card_step_before and ctr for ram_7514.
void send_trace_entry(const SioTraceEntry &e) {
    debug_server_send_fmt(
        "{\"seq\":%u,\"tx\":\"0x%02X\",\"rx\":\"0x%02X\",\"mc_pre\":%u,\"mc_post\":%u,\"dev_pre\":%u,\"dev_post\":%u,"
        "\"ctrl\":\"0x%04X\",\"func\":\"0x%08X\",\"abort\":%u,\"irq_cd\":%u,\"in_exc\":%u,\"ctr\":%u,\"sr\":\"0x%08X\","
        "\"slot0\":%u,\"slot1\":%u}",
        e.seq, e.sent, e.received, e.card_step_before, e.card_step_after, e.device_before, e.device_after, e.ctrl,
        e.func_addr, e.card_abandoned, e.countdown, e.in_exception, e.ram_7514, e.sr, e.parked_step[0],
        e.parked_step[1]);
}

// The same numbers serve as the src filter of the two interrupt commands: 1 for the card and 2 for
// the pad.
const char *irq_source_name(unsigned src) { return src == 1 ? "card" : src == 2 ? "pad" : "unknown"; }

// Like the trace printer, it leaves commas to the caller. seq is the record's own number in the
// interrupt ring, while byte_seq is the number that cmd_sio_irq_window selects by.
void send_irq_entry(const SioIrqRecord &r) {
    debug_server_send_fmt(
        "{\"seq\":%u,\"src\":\"%s\",\"slot\":%u,\"delay\":%u,\"byte_seq\":%u,\"mc_state\":%u,\"active_device\":%u,"
        "\"ctrl\":\"0x%04X\",\"func\":\"0x%08X\",\"counter_7514\":%u,\"i_stat_before\":\"0x%08X\","
        "\"i_stat_after\":\"0x%08X\"}",
        r.seq, irq_source_name(r.source), r.slot, r.delay, r.byte_seq, r.card_step, r.device, r.ctrl, r.func_addr,
        r.ram_7514, r.i_stat_before, r.i_stat_after);
}

// The window [lo, hi] around byte_seq: before and after of the request,
// a negative before counting as 0 and a negative after as none.
void byte_window(long long byte_seq, int before, int after, long long *lo, long long *hi) {
    // The lower end stops at 0: byte 5 with before 8 and after 16 gives 0 to 21, and byte 100
    // gives 92 to 116. The sums are made in long long, so a large after cannot overflow an int.
    const long long b = before < 0 ? 0 : before;
    *lo = b < byte_seq ? byte_seq - b : 0;
    *hi = after < 0 ? byte_seq : byte_seq + after;
}

// Appends one keyed object for a port at pos, without a comma on either side, so the caller must
// add the one between two slots.
void put_slot(char *buf, size_t size, size_t *pos, const char *key, int port) {
    uint8_t sticks[4];
    sio_get_pad_sticks(port, sticks);
    reply_text_put(buf, size, pos, "\"%s\":{\"buttons\":\"0x%04X\",\"connected\":%s,\"analog\":%s,\"sticks\":[%u,%u,%u,%u]}",
                   key, sio_get_pad_buttons_slot(port), bool_text(sio_get_pad_connected(port)),
                   bool_text(sio_get_pad_analog(port)), sticks[0], sticks[1], sticks[2], sticks[3]);
}

}  // namespace

extern "C" {

// Port registers are taken with the peek getters, so asking for the state does not disturb a
// transfer. The masks on the two stored control values keep them to the four digits that their
// format shows.
void cmd_sio_state(int id, const char *) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"sio_stat\":\"0x%04X\",\"sio_ctrl\":\"0x%04X\",\"sio_rx\":\"0x%02X\","
        "\"pad_buttons\":\"0x%04X\",\"mc_probes\":%d,\"mc_acks\":%d,\"mc_cmds\":%d,\"mc_reads\":%d,"
        "\"mc_read_done\":%d,\"mc_last_caller\":%d,\"mc_aborts\":%d,\"mc_abort_state\":%d,"
        "\"mc_abort_ctrl\":\"0x%04X\",\"mc_max_state\":%d,\"tx_writes\":%d,\"tx_gated\":%d,"
        "\"last_ctrl_on_tx\":\"0x%04X\"}",
        id, sio_peek_stat(), sio_peek_ctrl(), sio_peek_rx_data(), sio_get_pad_buttons(), int(sio_get_mc_probe_count()),
        int(sio_get_mc_ack_count()), int(sio_get_mc_cmd_count()), int(sio_get_mc_read_count()),
        int(sio_get_mc_read_done()), int(sio_get_mc_last_caller()), int(sio_get_mc_abort_count()),
        int(sio_get_mc_abort_state()), sio_get_mc_abort_ctrl() & 0xFFFFu, int(sio_get_mc_max_state()),
        int(sio_get_tx_writes()), int(sio_get_tx_gated()), sio_get_last_ctrl_on_tx() & 0xFFFFu);
}

void cmd_mc_status(int id, const char *) {
    // Sized for the worst path: 1023 characters at six each make 6138, and the fixed text and the
    // magic fit in the rest.
    char slots[2][6400];
    for (int slot = 0; slot < 2; ++slot) {
        char path[1024] = "";
        // These starting values, with the empty path, describe an absent card with no data and are
        // what is reported wherever the call below fills nothing in.
        uint8_t first[2] = {0, 0};
        int present = 0, dirty = 0;
        memcard_debug_info(slot, path, sizeof path, first, &present, &dirty);
        char escaped[6 * sizeof path + 1];
        json_escape_string(escaped, sizeof escaped, path);
        // Printable bytes as themselves, others as "?"; a quote or a
        // backslash escaped like any text.
        char magic[3];
        for (int i = 0; i < 2; ++i) magic[i] = first[i] >= 32 && first[i] <= 126 ? char(first[i]) : '?';
        magic[2] = '\0';
        char magic_text[16];
        json_escape_string(magic_text, sizeof magic_text, magic);
        std::snprintf(slots[slot], sizeof slots[slot],
                      "{\"present\":%s,\"dirty\":%s,\"path\":\"%s\",\"magic\":\"%s\",\"magic_hex\":\"%02X%02X\"}",
                      bool_text(present), bool_text(dirty), escaped, magic_text, first[0], first[1]);
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot0\":%s,\"slot1\":%s}", id, slots[0], slots[1]);
}

void cmd_card_buffer_dump(int id, const char *request) {
    const int slot = json_get_int(request, "slot", 0);
    const int offset = json_get_int(request, "offset", 0);
    int len = json_get_int(request, "len", 256);
    if (slot != 0 && slot != 1) return command_reply_error(id, "bad slot");
    // An offset equal to the image size passes this test, but leaves a length of 0 and ends in the
    // read error below.
    if (offset < 0 || offset > int(kImage)) return command_reply_error(id, "bad offset");
    if (len <= 0) return command_reply_error(id, "bad len");
    if (len > int(kImage)) len = int(kImage);
    // The length is cut so that the read ends at the image's end: offset 131000 with len 256 gives
    // 72.
    if (len > int(kImage) - offset) len = int(kImage) - offset;
    std::vector<uint8_t> bytes;
    ReplyBuffer reply;
    try {
        // The extra byte keeps the vector from being empty when len was cut to 0, so data() points
        // at real storage.
        bytes.resize(size_t(len) + 1);
    } catch (...) {
        // The vector reports failure by throwing. It is caught here and turned into an error
        // reply, so it does not leave a handler with C linkage.
        return command_reply_error(id, "alloc failed");
    }
    // A result of 0 covers both an empty range and a failed read. A short read is accepted, and
    // the reply's len is then the number of bytes obtained, not the number asked for.
    const uint32_t got = len > 0 ? memcard_debug_read_buffer(slot, uint32_t(offset), uint32_t(len), bytes.data()) : 0;
    if (got == 0) return command_reply_error(id, "slot empty or read failed");
    // Two digits per byte and 128 for the surrounding text, sized by what was read: 72 bytes ask
    // for 272.
    if (!reply.open(size_t(got) * 2 + 128)) return command_reply_error(id, "alloc failed");
    reply.put("{\"id\":%d,\"ok\":true,\"slot\":%d,\"offset\":%d,\"len\":%u,\"hex\":\"", id, slot, offset, got);
    reply.hex(bytes.data(), got, 3);
    reply.put("\"}");
    debug_server_send_line(reply.text());
}

void cmd_sio_arm_audit(int id, const char *) {
    SioCardArmAudit audit;
    // Cleared first, so a group that the getter leaves untouched is reported with zeros and not
    // with stale stack contents.
    std::memset(&audit, 0, sizeof audit);
    sio_get_card_arm_audit(&audit);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"countdown_after_last_card\":%d,\"by_device\":{", id,
                          int(sio_get_card_arm_countdown_after()));
    const char *const names[3] = {"card", "pad", "none"};
    // Runs parallel to names: entry i of one belongs to entry i of the other. Going through this
    // table fixes the order in the reply, whatever values the group constants have.
    const int groups[3] = {SIO_ARM_GROUP_CARD, SIO_ARM_GROUP_PAD, SIO_ARM_GROUP_NONE};
    for (int i = 0; i < 3; ++i) {
        const SioCardArmGroup &g = audit.group[groups[i]];
        if (i) debug_server_send_line(",");
        debug_server_send_fmt("\"%s\":{\"tx_total\":%u,\"armed\":%u,\"no_ack\":%u,\"no_ackirqen\":%u,"
                              "\"ctrl_last\":\"0x%04X\",\"stat_pre_last\":\"0x%04X\",\"stat_post_last\":\"0x%04X\"}",
                              names[i], g.bytes, g.armed, g.not_acked, g.acked_irq_off, g.last_ctrl,
                              g.last_stat_before, g.last_stat_after);
    }
    // Closes by_device as well as the reply object, both of which were opened by the first send.
    debug_server_send_line("}}\n");
}

void cmd_sio_burst_stats(int id, const char *) {
    // The port measures no bursts: its record holds zeros, and the loop
    // counters below have no recorder at all.
    SioBurstStats s;
    std::memset(&s, 0, sizeof s);
    sio_get_burst_stats(&s);
    const unsigned reason = 0;
    const char *reason_name = reason == 1 ? "idle" : reason == 2 ? "mode_clear" : reason == 3 ? "capped" : "n/a";
    // Three values come from the record: bursts as calls, bytes as iters_total and longest as
    // iter_max. The other counters are literal zeros in the format, so clients still find every
    // key.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"calls\":%llu,\"iters_total\":%llu,\"iter_max\":%llu,"
                          "\"break_idle\":0,\"break_mode_clear\":0,\"break_capped\":0,\"fires_in_burst\":0,"
                          "\"last_iters\":0,\"last_break_reason\":\"%s\"}\n",
                          id, (unsigned long long)s.bursts, (unsigned long long)s.bytes,
                          (unsigned long long)s.longest, reason_name);
}

// The answer is a fixed empty list in the shape of the other dumps, so a client can parse it
// without a special case.
void cmd_chain_trace(int id, const char *request) {
    (void)json_get_int(request, "count", 200);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[]}", id);
}

// Also a fixed empty list, here sent in two parts, with the newline after the closing brackets.
void cmd_sio_pc_trace(int id, const char *request) {
    (void)json_get_int(request, "count", 200);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[", id);
    debug_server_send_line("]}\n");
}

void cmd_sio_pc_window(int id, const char *request) {
    int byte_seq = 0;
    // byte_seq is still required and checked, although the list is empty, and it is echoed so that
    // a client can match the answer to its question.
    if (!command_required_int(request, "byte_seq", &byte_seq) || byte_seq < 0)
        return command_reply_error(id, "missing byte_seq");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"byte_seq\":%d,\"entries\":[", id,
                          byte_seq);
    debug_server_send_line("],\"emitted\":0}\n");
}

void cmd_sio_trace(int id, const char *request) {
    // The count is at least 1 and at most the ring's size, so the cast to unsigned cannot turn a
    // negative number into a huge one.
    const uint32_t count = uint32_t(command_clamp(json_get_int(request, "count", 64), 1, int(SIO_TRACE_ENTRIES)));
    const SioTraceEntry *ring = nullptr;
    uint32_t index = 0;
    const uint32_t total = sio_get_trace(&ring, &index);
    // The smallest of three limits: what was asked for, what was ever recorded, and what the ring
    // can hold. The last is needed because total goes on counting after old records are
    // overwritten.
    uint32_t n = count < total ? count : total;
    if (n > SIO_TRACE_ENTRIES) n = SIO_TRACE_ENTRIES;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"count\":%u,\"entries\":[", id, total, n);
    // With no ring the list is left empty, but the closing text is still sent.
    for (uint32_t k = 0; k < n && ring; ++k) {
        if (k) debug_server_send_line(",");
        // index is the slot after the newest record, so the walk begins n slots before it and runs
        // from oldest to newest. Adding the ring size first keeps the unsigned subtraction from
        // wrapping. In a ring of 8 with index 2 and n 5, slots 5, 6, 7, 0 and 1 are sent.
        send_trace_entry(ring[(index + SIO_TRACE_ENTRIES - n + k) % SIO_TRACE_ENTRIES]);
    }
    debug_server_send_line("]}\n");
}

void cmd_sio_trace_window(int id, const char *request) {
    int seq = 0;
    if (!command_required_int(request, "seq", &seq) || seq < 0) return command_reply_error(id, "missing seq");
    const int before = json_get_int(request, "before", 8);
    const int after = json_get_int(request, "after", 16);
    const SioTraceEntry *ring = nullptr;
    uint32_t index = 0;
    const uint64_t total = sio_get_trace(&ring, &index);
    // The lowest sequence still held; the window's start is never set below it, and the reply
    // states it so that a client can tell when its wanted records were overwritten.
    const uint64_t oldest = ring_oldest(total, SIO_TRACE_ENTRIES);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"seq\":%d,\"entries\":[", id,
                          (unsigned long long)total, (unsigned long long)oldest, seq);
    unsigned emitted = 0;
    // Guards the total - 1 below, which would wrap to a huge number when nothing was recorded.
    if (total > 0) {
        const uint64_t b = before < 0 ? 0 : uint64_t(before);
        // Starts before entries back, or at the oldest record if that would pass below zero or
        // below what is held. With oldest 100 and before 8, seq 105 starts at 100 and seq 120 at
        // 112.
        const uint64_t first = b < uint64_t(seq) && uint64_t(seq) - b >= oldest ? uint64_t(seq) - b : oldest;
        uint64_t last = after < 0 ? uint64_t(seq) : uint64_t(seq) + uint64_t(after);
        // The newest record has sequence total - 1, so a window reaching into the future is cut
        // there.
        if (last > total - 1) last = total - 1;
        // last is inclusive while the walk takes an exclusive end, hence the + 1. The first lambda
        // hands over the sequence stored in a record, which can differ from the one expected in a
        // reused slot.
        ring_walk(ring, SIO_TRACE_ENTRIES, first, last + 1, false, [](const SioTraceEntry &e) { return e.seq; },
                  [&](const SioTraceEntry &e, uint64_t) {
                      if (emitted) debug_server_send_line(",");
                      send_trace_entry(e);
                      ++emitted;
                      return true;
                  });
    }
    debug_server_send_fmt("],\"emitted\":%u}\n", emitted);
}

void cmd_sio_irq_dump(int id, const char *request) {
    const uint32_t count = uint32_t(command_clamp(json_get_int(request, "count", 64), 1, int(SIO_IRQ_ENTRIES)));
    // A negative src, the default, turns the filter off.
    const int src = json_get_int(request, "src", -1);
    const SioIrqRecord *ring = nullptr;
    uint32_t index = 0;
    const uint32_t total = sio_get_irq_ring(&ring, &index);
    uint32_t shown = count < total ? count : total;
    if (shown > SIO_IRQ_ENTRIES) shown = SIO_IRQ_ENTRIES;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"shown\":%u,\"src_filter\":%d,\"entries\":[", id,
                          total, shown, src);
    unsigned emitted = 0;
    for (uint32_t k = 0; k < shown && ring; ++k) {
        const SioIrqRecord &r = ring[(index + SIO_IRQ_ENTRIES - shown + k) % SIO_IRQ_ENTRIES];
        // The filter works within the records already chosen and does not reach further back to
        // replace those it drops. With shown 64, emitted may therefore be much lower.
        if (src >= 0 && r.source != unsigned(src)) continue;
        // The test is on emitted and not on k: if the first records are filtered out, k is already
        // above 0 and would put a comma at the head of the list.
        if (emitted) debug_server_send_line(",");
        send_irq_entry(r);
        ++emitted;
    }
    debug_server_send_fmt("],\"emitted\":%u}\n", emitted);
}

void cmd_sio_irq_window(int id, const char *request) {
    int byte_seq = 0;
    if (!command_required_int(request, "byte_seq", &byte_seq) || byte_seq < 0)
        return command_reply_error(id, "missing byte_seq");
    long long lo = 0, hi = 0;
    // The window is measured in byte numbers, not in interrupt sequence numbers, and includes both
    // ends.
    byte_window(byte_seq, json_get_int(request, "before", 8), json_get_int(request, "after", 16), &lo, &hi);
    const int src = json_get_int(request, "src", -1);
    const SioIrqRecord *ring = nullptr;
    uint32_t index = 0;
    const uint64_t total = sio_get_irq_ring(&ring, &index);
    // The records that the ring still holds, before either the window or the source filter is
    // applied.
    const uint64_t available = total < SIO_IRQ_ENTRIES ? total : SIO_IRQ_ENTRIES;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"byte_seq\":%d,\"src_filter\":%d,\"entries\":[", id,
        (unsigned long long)total, (unsigned long long)available, byte_seq, src);
    unsigned emitted = 0;
    // The whole held range is walked, because a record's byte_seq is a field of it and gives no
    // direct way to its slot.
    ring_walk(ring, SIO_IRQ_ENTRIES, ring_oldest(total, SIO_IRQ_ENTRIES), total, false,
              [](const SioIrqRecord &r) { return r.seq; },
              [&](const SioIrqRecord &r, uint64_t) {
                  // A record outside the window is passed over without ending the walk, so that
                  // later ones are still examined.
                  if (r.byte_seq < lo || r.byte_seq > hi) return true;
                  if (src >= 0 && r.source != unsigned(src)) return true;
                  if (emitted) debug_server_send_line(",");
                  send_irq_entry(r);
                  ++emitted;
                  return true;
              });
    debug_server_send_fmt("],\"emitted\":%u}\n", emitted);
}

void cmd_pad_status(int id, const char *) {
    int32_t word = -1, frames = 0;
    // Centre positions for the four axes, shown if the peek leaves them unset; override_axes_valid
    // tells a client whether they count.
    uint8_t axes[4] = {128, 128, 128, 128};
    int axes_valid = 0;
    // Looks at the override without using up any of its frames, so asking for the status does not
    // shorten a press.
    input_override_peek(&word, &frames, axes, &axes_valid);
    char buf[512];
    size_t pos = 0;
    // "pad" repeats the buttons of port 0, which also appear within slot0.
    reply_text_put(buf, sizeof buf, &pos, "{\"id\":%d,\"ok\":true,\"pad\":\"0x%04X\",", id, sio_get_pad_buttons_slot(0));
    put_slot(buf, sizeof buf, &pos, "slot0", 0);
    reply_text_put(buf, sizeof buf, &pos, ",");
    put_slot(buf, sizeof buf, &pos, "slot1", 1);
    // The override word is printed as a signed decimal, so its starting value shows as -1, unlike
    // the hexadecimal button words above it.
    reply_text_put(buf, sizeof buf, &pos,
                   ",\"override\":%d,\"override_frames\":%d,\"override_axes\":[%u,%u,%u,%u],"
                   "\"override_axes_valid\":%s}\n",
                   int(word), int(frames), axes[0], axes[1], axes[2], axes[3], bool_text(axes_valid));
    debug_server_send_line(buf);
}

}  // extern "C"
