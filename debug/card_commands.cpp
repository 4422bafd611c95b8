// The memory-card traffic's commands: the port's transaction ring with the
// open transaction, the card read summary and the data-write watch with
// their resets, the pad-to-card hand-off ring, and the answer of the card
// access trace this system does not keep.
#include <cstring>

#include "debug/card_read_summary.h"
#include "debug/command_keys.h"
#include "debug/device_commands.h"
#include "debug/ring_window.h"
#include "devices/sio_diag.h"

namespace {

// Turns a transaction's close_kind into its text by indexing the table: 0 gives "open", 3 gives
// "abort_reset", and 7 or more gives "unknown" without touching the array. The bound in the return
// line must follow the table's length when a reason is added.
const char *end_reason_name(unsigned r) {
    static const char *const names[] = {"open",          "success",       "abort_reselect", "abort_reset",
                                        "abort_slot",    "abort_bad_cmd", "abort_other"};
    return r < 7 ? names[r] : "unknown";
}

// Kind 0 and kinds of 6 and up both answer "?", so a blank entry and an out-of-range one look
// alike in the listing. The literal 6 is the table's length and has to grow with it.
const char *handoff_kind_name(unsigned k) {
    static const char *const names[] = {"?", "probe_abort", "b7_set", "b7_clear", "tx", "card_ack"};
    return k < 6 ? names[k] : "?";
}

// The comma goes before each byte but the first, so one byte makes a list without a stray comma
// and n of 0 sends nothing, leaving the caller's brackets as a valid empty array.
void send_bytes(const uint8_t *bytes, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
        if (i) debug_server_send_line(",");
        debug_server_send_fmt("\"0x%02X\"", bytes[i]);
    }
}

// One transaction in pieces: its header, each byte sent, then each byte
// received.
void emit_card_txn_json(const SioCardTxn &t, bool live) {
    // The sector passes through uint16_t before it is widened, so a value of -1 prints as 0xFFFF
    // and not as eight digits.
    debug_server_send_fmt(
        "{\"txn_seq\":%u,\"slot\":%u,\"cmd\":\"0x%02X\",\"sector\":\"0x%04X\",\"bytes\":%u,\"acks\":%u,"
        "\"start_byte_seq\":%u,\"end_byte_seq\":%u,\"start_func\":\"0x%08X\",\"end_func\":\"0x%08X\","
        "\"end_reason\":\"%s\",\"terminal_state\":%u,\"live\":%s,\"tx\":[",
        t.seq, t.slot, t.cmd, unsigned(uint16_t(t.sector)), t.byte_count, t.acked_addresses, t.trace_seq_open,
        t.trace_seq_last, t.func_open, t.func_close, end_reason_name(t.close_kind), t.close_step,
        live ? "true" : "false");
    // byte_count can run past what the record stores, so the lists stop at SIO_TXN_BYTES while
    // "bytes" in the header still gives the full count. Both lists use the same n, so entry i of
    // tx pairs with entry i of rx.
    const unsigned n = t.byte_count < SIO_TXN_BYTES ? t.byte_count : SIO_TXN_BYTES;
    send_bytes(t.sent, n);
    debug_server_send_line("],\"rx\":[");
    send_bytes(t.received, n);
    debug_server_send_line("]}");
}

}  // namespace

extern "C" {

// Sends the newest closed transactions, oldest of them first, then the open one if there is one.
// The reply goes out in pieces, so its length needs no buffer.
void cmd_card_txn_dump(int id, const char *request) {
    const uint32_t count = uint32_t(command_clamp(json_get_int(request, "count", 16), 1, int(SIO_TXN_ENTRIES)));
    // A negative slot, the default, means no filter; 0 is a real slot.
    const int slot = json_get_int(request, "slot", -1);
    const SioCardTxn *ring = nullptr;
    uint32_t index = 0;
    int open = 0;
    const uint32_t closed = sio_get_card_txns(&ring, &index, &open);
    uint32_t n = count < closed ? count : closed;
    if (n > SIO_TXN_ENTRIES) n = SIO_TXN_ENTRIES;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total_closed\":%u,\"open\":%s,\"slot_filter\":%d,\"count\":%u,\"entries\":[", id,
        closed, open ? "true" : "false", slot, n);
    unsigned emitted = 0;
    for (uint32_t k = 0; k < n && ring; ++k) {
        // index is where the next closed record goes, so the n newest end just before it. With
        // index 2 and n 5 the walk starts at SIO_TXN_ENTRIES - 3, reaches 0 at k = 3 and ends at
        // 1. Adding the ring's size before taking n off keeps the unsigned sum from going below
        // zero.
        const SioCardTxn &t = ring[(index + SIO_TXN_ENTRIES - n + k) % SIO_TXN_ENTRIES];
        // The filter works inside the window already chosen, so it can only shorten the list;
        // "count" is the window's size and "emitted" tells how many entries passed.
        if (slot >= 0 && t.slot != unsigned(slot)) continue;
        if (emitted) debug_server_send_line(",");
        emit_card_txn_json(t, false);
        ++emitted;
    }
    // The open transaction is asked for only when the ring reported one, and it comes on top of
    // count: with 16 closed entries listed, emitted can be 17.
    const SioCardTxn *live = open ? sio_get_card_txn_live() : nullptr;
    if (live && (slot < 0 || live->slot == unsigned(slot))) {
        if (emitted) debug_server_send_line(",");
        emit_card_txn_json(*live, true);
        ++emitted;
    }
    debug_server_send_fmt("],\"emitted\":%u}\n", emitted);
}

void cmd_card_read_summary(int id, const char *) {
    constexpr size_t kSize = 16384;
    // An entry is begun only while more than 512 bytes of the buffer are left (16384 - 15871 =
    // 513).
    constexpr size_t kStop = 15871;
    ReplyBuffer r;
    // The buffer is had before anything is sent, so a failure answers with one error object and no
    // half listing.
    if (!r.open(kSize)) return command_reply_error(id, "oom");
    CardReadRecord *records = nullptr;
    const int n = card_read_summary_get(&records);
    r.put("{\"id\":%d,\"ok\":true,\"count\":%d,\"cap\":%d,\"entries\":[", id, n, CARD_READ_SUMMARY_MAX);
    for (int i = 0; i < n && records && r.pos() <= kStop; ++i) {
        const CardReadRecord &e = records[i];
        // Thirty-two digits and the terminator. Each pass writes two digits and a zero byte that
        // the next pass overwrites, so bytes 4D and 43 become "4D43".
        char peek[33];
        for (int b = 0; b < 16; ++b) std::snprintf(peek + 2 * b, 3, "%02X", e.data[b]);
        r.entry(8,
                "%s{\"seq\":%llu,\"cyc\":%llu,\"slot\":%u,\"cmd\":\"0x%02X\",\"sector\":%u,\"checksum\":\"0x%02X\","
                "\"data_idx\":%u,\"current_func\":\"0x%08X\",\"last_store_pc\":\"0x%08X\",\"dest_ram\":\"0x%08X\","
                "\"data_peek\":\"%s\"}",
                i ? "," : "", (unsigned long long)e.seq, (unsigned long long)e.cycle, e.slot, e.command, e.sector,
                e.checksum, e.data_index, e.func, e.store_pc, e.dest, peek);
    }
    r.put("]}");
    debug_server_send_line(r.text());
}

// Besides emptying the list this lets recording start again, since the summary takes no more reads
// once its 32 places are filled.
void cmd_card_read_summary_reset(int id, const char *) {
    card_read_summary_reset();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}\n", id);
}

void cmd_card_data_writes(int id, const char *request) {
    constexpr size_t kSize = 65536;
    // Entries stop 512 bytes short of the buffer's end. The walk runs from older to newer, so a
    // listing that reaches this mark ends before the newest records, while "count" still gives the
    // number selected.
    constexpr size_t kStop = 65024;
    const int count = command_clamp(json_get_int(request, "count", 256), 1, int(CARD_DATA_WRITES_SIZE));
    ReplyBuffer r;
    if (!r.open(kSize)) return command_reply_error(id, "oom");
    CardDataWriteRecord *ring = nullptr;
    uint64_t total = 0;
    int head = 0;
    const int avail = card_data_writes_get(&ring, &total, &head);
    const int n = count < avail ? count : avail;
    r.put("{\"id\":%d,\"ok\":true,\"total_seq\":%llu,\"avail\":%d,\"count\":%d,\"entries\":[", id,
          (unsigned long long)total, avail, n);
    for (int k = 0; k < n && ring && r.pos() < kStop; ++k) {
        // head is the next place to be written. With head 2 and n 5 the indices are 4093, 4094,
        // 4095, 0 and 1.
        const CardDataWriteRecord &e =
            ring[(uint32_t(head) + CARD_DATA_WRITES_SIZE - uint32_t(n) + uint32_t(k)) % CARD_DATA_WRITES_SIZE];
        r.entry(8,
                "%s{\"seq\":%llu,\"cyc\":%llu,\"addr\":\"0x%08X\",\"value\":\"0x%08X\",\"width\":%u,\"mc_state\":%u,"
                "\"mc_idx\":%u,\"slot\":%u,\"store_pc\":\"0x%08X\",\"func\":\"0x%08X\"}",
                k ? "," : "", (unsigned long long)e.seq, (unsigned long long)e.cycle, e.addr, e.value, e.size,
                e.state, e.index, e.slot, e.store_pc, e.func);
    }
    r.put("]}");
    debug_server_send_line(r.text());
}

// Also disarms a watch that is waiting for its store, so that store will not be recorded.
void cmd_card_data_writes_reset(int id, const char *) {
    card_data_writes_reset();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}\n", id);
}

void cmd_card_handoff(int id, const char *request) {
    // Unlike the other listings here, count has no lower limit: 0 or less gives an empty list,
    // which still reports armed and total.
    int count = json_get_int(request, "count", 64);
    uint32_t index = 0, total = 0;
    const SioCardHandoffEntry *ring = sio_get_card_handoff(&index, &total);
    const uint32_t cap = sio_card_handoff_cap();
    if (count > int(cap)) count = int(cap);
    // A negative count is taken as 0 for this comparison; cast directly, -1 would become
    // 4294967295, exceed total and turn into a full listing.
    if (uint32_t(count > 0 ? count : 0) > total) count = int(total);
    // With cap 0 the loop must not run, because its index is taken modulo cap.
    if (count < 0 || !ring || cap == 0) count = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%d,\"total\":%u,\"count\":%d,\"entries\":[", id,
                          sio_card_handoff_armed(), total, count);
    for (int k = 0; k < count; ++k) {
        const SioCardHandoffEntry &e = ring[(index + cap - uint32_t(count) + uint32_t(k)) % cap];
        if (k) debug_server_send_line(",");
        // The mask is cut to its low 11 bits, so three hex digits hold it.
        debug_server_send_fmt("{\"kind\":\"%s\",\"byte\":\"0x%02X\",\"imask\":\"0x%03X\",\"pc\":\"0x%08X\","
                              "\"func\":\"0x%08X\",\"ctrl\":\"0x%04X\",\"stat\":\"0x%04X\",\"card_state\":%u,"
                              "\"cyc\":%llu}",
                              handoff_kind_name(e.kind), e.value, e.i_mask & 0x7FFu, e.last_store_pc, e.func_addr,
                              e.ctrl, e.stat, e.card_step, (unsigned long long)e.cycle);
    }
    debug_server_send_line("]}\n");
}

// Answers in the shape of a trace listing with total 0 and no entries, whatever is asked. count is
// limited from above and then merely echoed.
void cmd_card_trace_dump(int id, const char *request) {
    constexpr size_t kSize = 2u << 20;  // the listing's buffer, had even for no entry
    int count = json_get_int(request, "count", 200);
    if (count > 65536) count = 65536;
    char probe[32];
    // Just the presence of either key matters; the text read into probe is not used.
    const bool filtered = json_get_str(request, "addr_lo", probe, sizeof probe) ||
                          json_get_str(request, "addr_hi", probe, sizeof probe);
    ReplyBuffer r;
    if (!r.open(kSize)) return command_reply_error(id, "oom");
    r.put("{\"id\":%d,\"ok\":true,\"total\":0,\"count\":%d,\"filtered\":%d,\"entries\":[]}\n", id, count,
          filtered ? 1 : 0);
    debug_server_send_line(r.text());
}

}  // extern "C"
