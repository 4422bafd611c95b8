// Serial port 0's recording: the byte trace, the acknowledge-interrupt and
// card-transaction rings, the card hand-off ring, the synchronous pad
// path's audit and the counters (devices/sio_diag.h). The port calls the
// recording points of sio_state.h at fixed places; nothing here feeds back
// into what the guest sees. The trace sequence is also the interrupt
// controller's sign of serial progress.
#include "devices/sio_diag.h"

#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_runtime.h"
#include "core/starvation_ring.h"
#include "devices/sio_state.h"

// Turns what the serial port reports into rings and counters that readers can walk later. Byte and
// interrupt records go straight into their rings. A card transaction is instead built up in one
// working record: sio_record_card_event opens it, sio_record_card_byte fills it, and txn_close
// copies it into the ring. Hand-off events are dropped until a card access or a cut-off read arms
// that ring. Readers get pointers into the live storage, not copies, except for the audit, pace
// and burst structures, which are filled in for the caller.
SioAdvanceCount g_sio_advance_count = {};

namespace {

// The rings: static arrays (about 107 MB together, touched only as they
// fill).
SioTraceEntry sio_trace_buf[SIO_TRACE_ENTRIES];
SioIrqRecord sio_irq_buf[SIO_IRQ_ENTRIES];
SioCardTxn sio_txn_buf[SIO_TXN_ENTRIES];
SioCardHandoffEntry s_card_handoff[SIO_HANDOFF_ENTRIES];

// Each of these counts the records ever written and is also the number of the next one. Masking
// with the ring size minus one gives the slot, so transaction 65536 lands in slot 0 again. The
// mask works only because the sizes are powers of two.
uint32_t s_irq_seq = 0;
uint32_t s_txn_seq = 0;
uint32_t s_handoff_total = 0;

// The card transaction being recorded.
SioCardTxn s_txn;
// s_txn means something to readers only while this is true; after a close it still holds the
// finished transaction's bytes.
bool s_txn_open = false;

// The guest RAM byte every trace and interrupt record carries.
constexpr uint32_t kWatchedRamByte = 0x7514;

constexpr uint8_t kCmdRead = 'R';
// Steps after which the card protocol is back at idle having finished a
// command: the read's and write's end bytes, the last identification byte.
constexpr int32_t kStepReadEnd = 12, kStepWriteEnd = 18, kStepIdentEnd = 22;
// Both are compared with the step before a byte is taken, so they name the byte being received:
// the command at 1, the low sector byte at 5.
constexpr int32_t kStepCommand = 1, kStepSectorLsb = 5;
// Steps in which the card sends sector data, its checksum and its end byte.
constexpr int32_t kStepReadData = 10;

// Mostly totals, but mc_last_caller, mc_abort_state, mc_abort_ctrl and last_ctrl_on_tx hold the
// latest value, and mc_max_state a high-water mark.
struct Counters {
    uint32_t mc_probes, mc_acks, mc_cmds, mc_reads, mc_reads_done;
    uint32_t mc_last_caller;
    uint32_t mc_aborts, mc_abort_state, mc_abort_ctrl;
    uint32_t mc_max_state;
    uint32_t tx_writes, tx_gated, last_ctrl_on_tx;
    uint64_t buffered, dropped, promoted, promoted_during_card, pad_during_card_data;
};
Counters s_count;

struct HandoffAudit {
    // Latches: once set it stays set until sio_record_reset.
    bool armed;
};
HandoffAudit s_handoff;

SioCardArmAudit s_arm;
int32_t s_arm_countdown[3];

inline uint8_t watched_ram_byte() { return memory_get_ram_ptr()[kWatchedRamByte]; }

// ---- the hand-off ring ---------------------------------------------------------------------

void handoff(uint8_t kind, uint8_t value, uint32_t mask = i_mask) {
    // Until armed, events leave no entry and do not advance the total, so the ring is not filled
    // by activity from before the first card access.
    if (!s_handoff.armed) return;
    SioCardHandoffEntry &e = s_card_handoff[s_handoff_total++ & (SIO_HANDOFF_ENTRIES - 1)];
    e.kind = kind;
    e.value = value;
    // The default argument reads i_mask afresh at each call; sio_card_handoff_on_imask passes its
    // new mask instead. Bits above 10 are cut off.
    e.i_mask = uint16_t(mask & 0x7FFu);
    e.last_store_pc = g_debug_last_store_pc;
    e.func_addr = g_debug_current_func_addr;
    e.ctrl = g_sio.ctrl;
    e.stat = g_sio.stat;
    e.card_step = uint32_t(g_mc.state);
    e.cycle = psx_get_cycle_count();
}

// ---- card transactions -----------------------------------------------------------------------

void txn_open(int slot) {
    // An open record is kept, so a transaction that is parked and then resumed carries on in the
    // same record.
    if (s_txn_open) return;
    s_txn = SioCardTxn{};
    // Provisional until the close: the sequence advances only there and one record is open at a
    // time, so the number still matches the slot it is stored in.
    s_txn.seq = s_txn_seq;
    s_txn.trace_seq_open = s_txn.trace_seq_last = g_sio_trace_seq;
    s_txn.func_open = g_debug_current_func_addr;
    s_txn.slot = uint8_t(slot);
    // Marks that no sector has been received, since 0 is a real sector number.
    s_txn.sector = -1;
    s_txn_open = true;
}

// Files the working record under the given ending. Does nothing when no record is open, so callers
// need not check first.
void txn_close(uint8_t kind, int32_t step) {
    if (!s_txn_open) return;
    s_txn.close_step = uint8_t(step);
    s_txn.close_kind = kind;
    s_txn.func_close = g_debug_current_func_addr;
    sio_txn_buf[s_txn_seq++ & (SIO_TXN_ENTRIES - 1)] = s_txn;
    s_txn_open = false;
    // A read cut off after its command and one more byte: the guest handed
    // the port to something else mid-command.
    if (kind == SIO_TXN_OTHER_END && s_txn.byte_count == 3 && s_txn.sent[0] == 0x81 && s_txn.sent[1] == kCmdRead) {
        // Armed before the call, or handoff would drop the very event that does the arming.
        s_handoff.armed = true;
        handoff(SIO_HANDOFF_READ_CUT, kCmdRead);
    }
}

// Judges an ending by the step the card was in before it fell back to idle: 12 gives completed, 1
// an unknown command, and 7, for example, another end.
uint8_t close_kind_from(int32_t step) {
    if (step == kStepReadEnd || step == kStepWriteEnd || step == kStepIdentEnd) return SIO_TXN_COMPLETED;
    if (step == kStepCommand) return SIO_TXN_UNKNOWN_COMMAND;
    return SIO_TXN_OTHER_END;
}

// The step of a busy transaction, active or parked in the slot's record.
int32_t busy_step(int slot) {
    // The active transaction comes first; the parked record counts only when the active state is
    // idle. A slot other than 0 or 1 yields 0, which keeps the array index in range.
    if (g_mc.state != 0) return g_mc.state;
    return slot == 0 || slot == 1 ? g_mc_slots[slot].state : 0;
}

void count_abort(int32_t step) {
    ++s_count.mc_aborts;
    s_count.mc_abort_state = uint32_t(step);
    s_count.mc_abort_ctrl = g_sio.ctrl;
}

}  // namespace

// ---- recording points ------------------------------------------------------------------------

void sio_record_byte(const SioByteNote &note) {
    const SioState &s = g_sio;
    SioTraceEntry &e = sio_trace_buf[g_sio_trace_seq & (SIO_TRACE_ENTRIES - 1)];
    e.seq = g_sio_trace_seq;
    e.sent = note.sent;
    e.received = note.received;
    e.card_step_before = note.card_step_before;
    e.card_step_after = note.card_step_after;
    e.device_before = note.device_before;
    e.device_after = note.device_after;
    e.ctrl = s.ctrl;
    e.func_addr = g_debug_current_func_addr;
    e.card_abandoned = note.card_abandoned;
    // Clamped to fit one byte: -5 is stored as 0 and 300 as 255.
    e.countdown = uint8_t(s.irq_countdown < 0 ? 0 : s.irq_countdown > 255 ? 255 : s.irq_countdown);
    e.in_exception = uint8_t(psx_get_in_exception() != 0);
    e.ram_7514 = watched_ram_byte();
    e.sr = memory_get_sr();
    e.parked_step[0] = uint8_t(g_mc_slots[0].state);
    e.parked_step[1] = uint8_t(g_mc_slots[1].state);
    // The pad's address byte while the card was sending a sector.
    if (note.sent == kPadAddress && note.card_step_before >= kStepReadData && note.card_step_before <= kStepReadEnd)
        ++s_count.pad_during_card_data;
    // Advanced last, because the slot and the entry's seq both come from the old value.
    ++g_sio_trace_seq;
}

// Must run after the protocol has taken the byte, since the step after it is read from g_mc. The
// counters are kept even when no transaction record is open.
void sio_record_card_byte(uint8_t byte, int32_t step_before, uint8_t reply, int ack) {
    const int32_t step_after = g_mc.state;
    // The test for a positive step keeps a negative one from turning into a huge unsigned maximum.
    if (step_after > 0 && uint32_t(step_after) > s_count.mc_max_state) s_count.mc_max_state = uint32_t(step_after);
    if (step_before == 0 && byte == kCardAddress) {
        ++s_count.mc_probes;
        if (ack) ++s_count.mc_acks;
    } else if (step_before == kStepCommand) {
        // Counts whatever byte arrives in the command step, including commands the card does not
        // know.
        ++s_count.mc_cmds;
        if (byte == kCmdRead) ++s_count.mc_reads;
    } else if (step_before == kStepReadEnd && step_after == 0) {
        ++s_count.mc_reads_done;
    }

    if (!s_txn_open) return;
    SioCardTxn &t = s_txn;
    // Bytes past the 256th are still counted below but not stored, so byte_count can exceed what
    // the arrays hold.
    if (t.byte_count < SIO_TXN_BYTES) {
        t.sent[t.byte_count] = byte;
        t.received[t.byte_count] = reply;
    }
    if (t.byte_count < 0xFFFFu) ++t.byte_count;
    t.trace_seq_last = g_sio_trace_seq;
    if (step_before == kStepCommand && t.cmd == 0 && byte != 0) t.cmd = byte;
    // Read after the byte was taken, when both halves are in: 0x01 then 0x02 gives sector 258.
    if (step_before == kStepSectorLsb) t.sector = int16_t(g_mc.sector);
    if (step_before == 0 && byte == kCardAddress && ack && t.acked_addresses < 0xFFFFu) ++t.acked_addresses;
    // Comes last so that the final byte is in the record before it is copied. An address byte that
    // leaves the card idle goes from 0 to 0 and does not close the record.
    if (step_before != 0 && step_after == 0) txn_close(close_kind_from(step_before), step_before);
}

// Abandonments take their step from g_mc or the parked record, so they have to be reported before
// that state is cleared, or step 0 is recorded.
void sio_record_card_event(SioCardEvent event, int slot) {
    switch (event) {
    case kCardAddressed:
        s_count.mc_last_caller = g_debug_current_func_addr;
        txn_open(slot);
        break;
    case kCardResumed:
        txn_open(slot);
        break;
    // The record stays open, because the transaction may be resumed.
    case kCardParked:
        break;
    case kCardAbandonReaddressed:
        count_abort(g_mc.state);
        txn_close(SIO_TXN_READDRESSED, g_mc.state);
        break;
    case kCardAbandonOtherSlot:
        count_abort(g_mc.state);
        txn_close(SIO_TXN_OTHER_SLOT, g_mc.state);
        break;
    case kCardAbandonReset: {
        // The open record's own slot is preferred to the one passed in. A reset with no step in
        // progress is not counted as an abort, but still closes an open record.
        const int32_t step = busy_step(s_txn_open ? s_txn.slot : slot);
        if (step != 0) count_abort(step);
        txn_close(SIO_TXN_RESET, step);
        break;
    }
    case kCardSelectEnded:
        // Not counted as an abort, unlike the abandonments above. If the transaction is resumed
        // later, txn_open starts a new record for the rest of it.
        txn_close(SIO_TXN_OTHER_END, busy_step(s_txn_open ? s_txn.slot : slot));
        break;
    }
}

void sio_record_ack_irq(uint32_t i_stat_before, int from_countdown) {
    const SioState &s = g_sio;
    SioIrqRecord &r = sio_irq_buf[s_irq_seq & (SIO_IRQ_ENTRIES - 1)];
    r.seq = s_irq_seq++;
    r.byte_seq = s.irq_meta.byte_seq - 1;  // the metadata holds the sequence after the byte
    r.i_stat_before = i_stat_before;
    // Read live, so the interrupt must already be raised when this is called; the caller supplies
    // the value from before.
    r.i_stat_after = i_stat;
    r.card_step = s.irq_meta.card_state;
    r.device = uint32_t(s.active_device);
    r.ctrl = s.ctrl;
    r.func_addr = g_debug_current_func_addr;
    r.ram_7514 = watched_ram_byte();
    r.source = s.irq_meta.source;
    r.slot = s.irq_meta.slot;
    r.delay = s.irq_meta.delay;
    (void)from_countdown;
    if (s.irq_meta.source == 1) handoff(SIO_HANDOFF_CARD_IRQ, 0);
}

void sio_record_data_write(uint8_t byte, int sent) {
    ++s_count.tx_writes;
    if (!sent) ++s_count.tx_gated;
    s_count.last_ctrl_on_tx = g_sio.ctrl;
    // Arming comes before the hand-off call, so the address byte that arms the ring is also its
    // first entry.
    if (byte == kCardAddress && (g_sio.ctrl & SIO_CTRL_SELECT)) s_handoff.armed = true;
    // Chosen by value alone: a data byte that happens to equal one of these is recorded too.
    if (byte == kCardAddress || byte == 'R' || byte == 'S' || byte == 'W') handoff(SIO_HANDOFF_CARD_BYTE, byte);
}

void sio_record_queue(SioQueueEvent event) {
    switch (event) {
    case kQueueBuffered:
        ++s_count.buffered;
        break;
    case kQueueDropped:
        ++s_count.dropped;
        break;
    case kQueuePromoted:
        ++s_count.promoted;
        // Judged by who owns the bus at the moment of the call.
        if (g_sio.bus_owner == kBusCard) ++s_count.promoted_during_card;
        break;
    }
}

void sio_record_sync_byte(int device, int acked, uint16_t ctrl, uint16_t stat_before, uint16_t stat_after) {
    const int group = device == kDeviceCard  ? SIO_ARM_GROUP_CARD
                      : device == kDevicePad ? SIO_ARM_GROUP_PAD
                                             : SIO_ARM_GROUP_NONE;
    sio_card_arm_audit_record(group, acked, ctrl, stat_before, stat_after, g_sio.irq_countdown);
}

// An open transaction is dropped without reaching the ring, and the next one reuses its number.
// The hand-off ring is disarmed, but its old entries stay readable.
void sio_record_reset() {
    s_count = Counters{};
    g_sio_advance_count = SioAdvanceCount{};
    s_handoff = HandoffAudit{};
    s_arm = SioCardArmAudit{};
    for (int32_t &c : s_arm_countdown) c = 0;
    s_txn_open = false;
}

// The clock's starvation ring, with the transfer state packed: shifting,
// byte buffered, pulse pending, the model active, the bus owner.
void sio_record_pace(SioPaceKind kind, uint32_t byte) {
    const SioState &s = g_sio;
    // One bit per flag from bit 0, then the owner in bits 4-5. Shifting with a pulse pending and
    // owner 2 packs to 1 + 4 + 32 = 0x25. The mask keeps the owner within its two bits.
    const uint32_t state = uint32_t(s.shift_active != 0) | uint32_t(s.tx_buffered != 0) << 1 |
                           uint32_t(s.pending_ack != 0) << 2 | uint32_t(s.timing_active != 0) << 3 |
                           (uint32_t(s.bus_owner) & 3u) << 4;
    starvation_ring_record(kind, byte, state);
}

// ---- readers -----------------------------------------------------------------------------------

extern "C" {

void sio_card_handoff_on_imask(uint32_t old_mask, uint32_t new_mask) {
    const uint32_t bit = 1u << PSX_IRQ_SIO;
    // The exclusive-or picks out a change of the serial bit, so mask writes that leave it alone
    // add no entry. Going from 0x001 to 0x081 records IRQ_ON.
    if ((old_mask ^ new_mask) & bit)
        handoff((new_mask & bit) ? SIO_HANDOFF_IRQ_ON : SIO_HANDOFF_IRQ_OFF, 0, new_mask);
}

uint32_t sio_get_trace(const SioTraceEntry **ring, uint32_t *index) {
    if (ring) *ring = sio_trace_buf;
    // The slot written next, which is the oldest entry once the ring has wrapped; the newest is
    // one before it, modulo the size. Either pointer may be null.
    if (index) *index = g_sio_trace_seq & (SIO_TRACE_ENTRIES - 1);
    return g_sio_trace_seq;
}

uint32_t sio_get_irq_ring(const SioIrqRecord **ring, uint32_t *index) {
    if (ring) *ring = sio_irq_buf;
    if (index) *index = s_irq_seq & (SIO_IRQ_ENTRIES - 1);
    return s_irq_seq;
}

// The transaction still being recorded is not in the ring; open tells the caller to fetch it with
// sio_get_card_txn_live.
uint32_t sio_get_card_txns(const SioCardTxn **ring, uint32_t *index, int *open) {
    if (ring) *ring = sio_txn_buf;
    if (index) *index = s_txn_seq & (SIO_TXN_ENTRIES - 1);
    if (open) *open = s_txn_open ? 1 : 0;
    return s_txn_seq;
}

// Points at the working record itself, which changes with each card byte and is reused by the next
// transaction.
const SioCardTxn *sio_get_card_txn_live(void) { return s_txn_open ? &s_txn : nullptr; }

const SioCardHandoffEntry *sio_get_card_handoff(uint32_t *index, uint32_t *count) {
    if (index) *index = s_handoff_total & (SIO_HANDOFF_ENTRIES - 1);
    // The oldest entry is at (index - count) modulo 256. After 10 events that is slot 0; after
    // 300, index and oldest are both 44.
    if (count) *count = s_handoff_total < SIO_HANDOFF_ENTRIES ? s_handoff_total : SIO_HANDOFF_ENTRIES;
    return s_card_handoff;
}

uint32_t sio_card_handoff_cap(void) { return SIO_HANDOFF_ENTRIES; }
int sio_card_handoff_armed(void) { return s_handoff.armed ? 1 : 0; }

void sio_get_card_arm_audit(SioCardArmAudit *out) {
    if (out) *out = s_arm;
}

int32_t sio_get_card_arm_countdown_after(void) { return s_arm_countdown[SIO_ARM_GROUP_CARD]; }

void sio_card_arm_audit_record(int group, int acked, uint16_t ctrl, uint16_t stat_before, uint16_t stat_after,
                               int32_t countdown) {
    // Guards the array index, since outside callers can pass any group.
    if (group < 0 || group > 2) return;
    SioCardArmGroup &g = s_arm.group[group];
    const bool irq_enabled = (ctrl & SIO_CTRL_ACK_IRQ_ENABLE) != 0;
    ++g.bytes;
    // Each byte falls into exactly one of these three cases, so armed, not_acked and acked_irq_off
    // add up to bytes.
    if (acked && irq_enabled) ++g.armed;
    if (!acked) ++g.not_acked;
    if (acked && !irq_enabled) ++g.acked_irq_off;
    g.last_ctrl = ctrl;
    g.last_stat_before = stat_before;
    g.last_stat_after = stat_after;
    s_arm_countdown[group] = countdown;
}

uint32_t sio_get_mc_probe_count(void) { return s_count.mc_probes; }
uint32_t sio_get_mc_ack_count(void) { return s_count.mc_acks; }
uint32_t sio_get_mc_cmd_count(void) { return s_count.mc_cmds; }
uint32_t sio_get_mc_read_count(void) { return s_count.mc_reads; }
uint32_t sio_get_mc_read_done(void) { return s_count.mc_reads_done; }
uint32_t sio_get_mc_last_caller(void) { return s_count.mc_last_caller; }
uint32_t sio_get_mc_abort_count(void) { return s_count.mc_aborts; }
uint32_t sio_get_mc_abort_state(void) { return s_count.mc_abort_state; }
uint32_t sio_get_mc_abort_ctrl(void) { return s_count.mc_abort_ctrl; }
uint32_t sio_get_mc_max_state(void) { return s_count.mc_max_state; }
uint32_t sio_get_tx_writes(void) { return s_count.tx_writes; }
uint32_t sio_get_tx_gated(void) { return s_count.tx_gated; }
uint32_t sio_get_last_ctrl_on_tx(void) { return s_count.last_ctrl_on_tx; }

void sio_get_pace_state(SioPaceState *out) {
    if (!out) return;
    const SioState &s = g_sio;
    *out = SioPaceState{};
    out->timing_model = 1;
    out->quantum = 64;
    out->shift_active = uint64_t(s.shift_active);
    // Widened through a signed type so that a negative count keeps its value when the reader
    // converts it back: -1 becomes all ones.
    out->shift_remaining = uint64_t(int64_t(s.shift_remaining));
    out->byte_buffered = uint64_t(s.tx_buffered);
    out->pulse_pending = uint64_t(s.pending_ack);
    out->ack_remaining = uint64_t(int64_t(s.ack_remaining));
    out->bus_owner = uint64_t(s.bus_owner);
    out->bus_byte_index = uint64_t(s.bus_byte_index);
    out->bytes_buffered = s_count.buffered;
    out->bytes_dropped = s_count.dropped;
    out->promotions = s_count.promoted;
    out->promotions_during_card = s_count.promoted_during_card;
    out->pad_bytes_during_card_data = s_count.pad_during_card_data;
}

int32_t sio_get_timing_active(void) { return g_sio.timing_active; }

void sio_get_burst_stats(SioBurstStats *out) {
    // Clears the caller's structure, so it reads as zeros rather than leftovers.
    if (out) *out = SioBurstStats{};
}

uint64_t sio_get_advance_called(void) { return g_sio_advance_count.called; }
uint64_t sio_get_advance_with_work(void) { return g_sio_advance_count.with_work; }

}  // extern "C"
