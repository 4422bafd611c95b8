// Serial port 0: the registers, the cycle-paced byte exchange and the
// routing of every shifted byte to the pad or a memory card.
#include <cstdlib>

#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "devices/sio_neighbours.h"
#include "devices/sio_state.h"

SioState g_sio = sio_power_on_state();
uint32_t g_sio_trace_seq = 0;

// An idle card record with the FLAG byte a card has from power-on.
constexpr McTransaction kIdleCard = {0, 0, 0, 0, 0, {}, 0, 0, MC_FLAG_POWER_ON};
McTransaction g_mc = kIdleCard;
int32_t g_mc_slot = 0;
McTransaction g_mc_slots[2] = {kIdleCard, kIdleCard};

namespace {

SioState &s = g_sio;

// The synchronous pad path's acknowledge comes this long after the write:
// the byte time and the acknowledge delay together.
constexpr int32_t kSyncAckCycles = SIO_BYTE_CYCLES + SIO_ACK_DELAY_CYCLES;
// Ten NTSC frames: how long netplay's present waits for a card transaction
// that stopped moving.
constexpr uint64_t kPresentHoldCycles = 5644800;
// Runtime event ring: the synchronous path armed an acknowledge (kind 9),
// an acknowledge interrupt was raised (kind 10); detail 28 is the port's.
constexpr int kEventSyncArmed = 9;
constexpr int kEventAckIrq = 10;
constexpr int kEventDetail = 28;

uint32_t s_access_count = 0;

// Netplay's present hold: armed with the trace sequence and the cycle.
struct PresentHold {
    bool armed;
    uint32_t seq;
    uint64_t cycle;
};
PresentHold s_present_hold = {};

inline int ctrl_ack_irq_enable() { return (s.ctrl & SIO_CTRL_ACK_IRQ_ENABLE) ? 1 : 0; }
inline int ctrl_port() { return (s.ctrl & SIO_CTRL_PORT2) ? 1 : 0; }

// PSX_SIO_PAD_SYNC_RX: on when its first character is "1"; read once.
bool pad_sync_rx() {
    static const bool on = [] {
        const char *v = std::getenv("PSX_SIO_PAD_SYNC_RX");
        return v && v[0] == '1';
    }();
    return on;
}

// ---- the transfer ------------------------------------------------------------------

void clear_transfer() {
    s.shift_active = 0;
    s.shift_byte = 0;
    s.shift_remaining = 0;
    s.shift_ack_irq_en = 0;
    s.tx_buffered = 0;
    s.tx_buffer = 0;
    s.tx_buffer_ack_irq_en = 0;
    s.pending_ack = 0;
    s.ack_remaining = 0;
    s.pending_ack_irq_en = 0;
}

void clear_bus() {
    s.bus_owner = kBusUndecided;
    s.bus_byte_index = 0;
}

// TX enable cleared under a running transfer: the byte, the one behind it
// and the pulse are gone; the transmitter is ready and idle again.
void cancel_transfer() {
    clear_transfer();
    s.stat |= SIO_STAT_TX_READY | SIO_STAT_TX_IDLE;
    s.timing_active = 0;
}

void start_shift(uint8_t byte, int ack_irq_en) {
    s.shift_active = 1;
    s.shift_byte = byte;
    s.shift_remaining = SIO_BYTE_CYCLES;
    s.shift_ack_irq_en = ack_irq_en;
    s.timing_active = 1;
}

void raise_ack_irq(int from_countdown) {
    const uint32_t i_stat_before = i_stat;
    psx_irq_raise(PSX_IRQ_SIO, s.irq_meta.source);
    sio_record_ack_irq(i_stat_before, from_countdown);
    event_ring_record_aux(kEventAckIrq, kEventDetail, from_countdown ? 1u : 0u);
}

// The access countdown (armed only by a restored snapshot): one step per
// counting point; at 0 it acts as an acknowledge with its interrupt.
void countdown_step() {
    if (!s.irq_pending || s.irq_countdown <= 0) return;
    if (--s.irq_countdown != 0) return;
    s.stat |= SIO_STAT_TX_READY | SIO_STAT_TX_IDLE | SIO_STAT_ACK | SIO_STAT_IRQ;
    s.irq_pending = 0;
    s.ack_visible_reads = 2;
    raise_ack_irq(1);
}

// Every register access counts; every 1,024th polls the debug server.
void count_access() {
    if ((++s_access_count & 1023u) == 0) debug_server_poll();
}

// ---- routing -------------------------------------------------------------------------

// A device's answer: the byte the guest reads and the receive bits; the
// acknowledge shows as STAT bit 7.
int device_reply(uint8_t reply, int ack) {
    s.rx_data = reply;
    s.stat |= SIO_STAT_TX_READY | SIO_STAT_RX_READY | SIO_STAT_TX_IDLE;
    if (ack) s.stat |= SIO_STAT_ACK;
    return ack;
}

// Nobody answers: the line floats high.
int no_reply() {
    s.rx_data = 0xFF;
    s.stat |= SIO_STAT_TX_READY | SIO_STAT_TX_IDLE;
    return 0;
}

int to_pad(uint8_t byte) {
    uint8_t reply = 0xFF;
    const int ack = pad_process_byte(byte, &reply);
    return device_reply(reply, ack);
}

int to_card(uint8_t byte) {
    uint8_t reply = 0xFF;
    const int32_t step = g_mc.state;
    const int ack = mc_process_byte(byte, &reply);
    sio_record_card_byte(byte, step, reply, ack);
    return device_reply(reply, ack);
}

// The selected slot's parked transaction becomes the active one (the
// record keeps only the card's FLAG byte).
void load_parked(int slot) {
    McTransaction &parked = g_mc_slots[slot];
    g_mc = parked;
    const uint8_t flag = parked.flag;
    parked = McTransaction{};
    parked.flag = flag;
}

// 0x01 addresses the pad; a card transaction in progress waits in its
// slot's record.
int address_pad(uint8_t byte) {
    if (g_mc.state != 0) {
        g_mc_slots[g_mc_slot] = g_mc;
        g_mc.state = 0;
        sio_record_card_event(kCardParked, g_mc_slot);
    }
    s.active_device = kDevicePad;
    return to_pad(byte);
}

// The first byte with no device active picks one on the selected port.
int route_unaddressed(uint8_t byte, uint8_t &abandoned) {
    s.selected_slot = ctrl_port();
    const int slot = s.selected_slot;
    if (byte == kPadAddress) return address_pad(byte);
    load_parked(slot);
    if (byte == kCardAddress) {
        if (g_mc.state != 0) {
            sio_record_card_event(kCardAbandonReaddressed, slot);
            g_mc.state = 0;
            abandoned = 1;
        }
        s.active_device = kDeviceCard;
        g_mc_slot = slot;
        sio_record_card_event(kCardAddressed, slot);
        return to_card(byte);
    }
    if (g_mc.state != 0 && slot == g_mc_slot) {
        s.active_device = kDeviceCard;
        sio_record_card_event(kCardResumed, slot);
        return to_card(byte);
    }
    if (g_mc.state != 0) {
        abandoned = 1;
        sio_record_card_event(kCardAbandonOtherSlot, slot);
    }
    g_mc.state = 0;
    return no_reply();
}

// A byte that has been shifted goes to the device the selection talks to;
// answers 1 when that device acknowledges it.
int route(uint8_t byte) {
    SioByteNote note = {};
    note.sent = byte;
    note.card_step_before = uint8_t(g_mc.state);
    note.device_before = uint8_t(s.active_device);
    sio_record_pace(kPaceRoute, byte);

    int ack = 0;
    switch (s.active_device) {
    case kDevicePad:
        ack = to_pad(byte);
        break;
    case kDeviceCard:
        if (g_mc.state != 0) {
            ack = to_card(byte);
        } else if (byte == kCardAddress) {  // a new command for the same card
            sio_record_card_event(kCardAddressed, g_mc_slot);
            ack = to_card(byte);
        } else {  // the card's turn is over
            s.active_device = kDeviceNone;
            s.selected_slot = ctrl_port();
            ack = byte == kPadAddress ? address_pad(byte) : no_reply();
        }
        break;
    default:
        ack = route_unaddressed(byte, note.card_abandoned);
        break;
    }

    note.received = s.rx_data;
    note.card_step_after = uint8_t(g_mc.state);
    note.device_after = uint8_t(s.active_device);
    sio_record_byte(note);
    return ack;
}

// ---- the walk --------------------------------------------------------------------------

// The byte has left the shifter: the device answers now, its /ACK pulse
// (when it acknowledges) comes later, and a buffered byte follows at once.
void shift_complete() {
    const uint8_t byte = s.shift_byte;
    sio_record_pace(kPaceShiftDone, byte);
    s.shift_active = 0;
    s.shift_remaining = 0;
    const int ack = route(byte);
    s.irq_meta.source = s.active_device == kDeviceCard ? 1 : 2;
    s.irq_meta.slot = uint8_t(s.selected_slot);
    s.irq_meta.delay = SIO_ACK_DELAY_CYCLES;
    s.irq_meta.card_state = uint8_t(g_mc.state);
    s.irq_meta.byte_seq = g_sio_trace_seq;
    s.stat &= ~SIO_STAT_ACK;  // seen only when the pulse arrives
    if (ack) {
        s.pending_ack = 1;
        s.ack_remaining = SIO_ACK_DELAY_CYCLES;
        s.pending_ack_irq_en = s.shift_ack_irq_en;
    }
    s.shift_ack_irq_en = 0;
    if (s.tx_buffered) {
        const uint8_t next = s.tx_buffer;
        const int next_irq_en = s.tx_buffer_ack_irq_en;
        s.tx_buffered = 0;
        s.tx_buffer = 0;
        s.tx_buffer_ack_irq_en = 0;
        start_shift(next, next_irq_en);
        s.stat = uint16_t((s.stat & ~SIO_STAT_ACK) | SIO_STAT_RX_READY | SIO_STAT_TX_IDLE);
        sio_record_queue(kQueuePromoted);
    } else {
        s.stat |= SIO_STAT_TX_READY | SIO_STAT_RX_READY | SIO_STAT_TX_IDLE;
        if (!s.pending_ack) s.timing_active = 0;
    }
}

void ack_pulse() {
    sio_record_pace(kPaceAckPulse, s.rx_data);
    s.pending_ack = 0;
    s.ack_remaining = 0;
    s.stat |= SIO_STAT_ACK;
    s.ack_visible_reads = 2;
    if (s.pending_ack_irq_en || ctrl_ack_irq_enable()) {
        s.pending_ack_irq_en = 0;
        s.stat |= SIO_STAT_IRQ;
        raise_ack_irq(0);
    }
    if (!s.tx_buffered && !s.shift_active && !s.pending_ack) s.timing_active = 0;
}

// Consumes n cycles in event order: the earlier of shift completion and
// pulse first, the shift first on a tie; a timer at 0 or below is due at
// once.
void walk(uint32_t n) {
    int64_t left = n;
    for (;;) {
        const bool shifting = s.shift_active != 0, acking = s.pending_ack != 0;
        if (!shifting && !acking) return;
        const int64_t due_shift = shifting ? (s.shift_remaining > 0 ? s.shift_remaining : 0) : INT64_MAX;
        const int64_t due_ack = acking ? (s.ack_remaining > 0 ? s.ack_remaining : 0) : INT64_MAX;
        const int64_t step = due_shift < due_ack ? due_shift : due_ack;
        const int64_t spend = step > left ? left : step;
        if (shifting) s.shift_remaining = int32_t(s.shift_remaining - spend);
        if (acking) s.ack_remaining = int32_t(s.ack_remaining - spend);
        if (step > left) return;
        left -= step;
        if (due_shift <= due_ack)
            shift_complete();
        else
            ack_pulse();
    }
}

// ---- register writes ---------------------------------------------------------------------

// The synchronous pad path: the byte is answered at once; an acknowledged
// byte with CTRL bit 12 set raises its interrupt a byte time and an
// acknowledge delay after the write.
void sync_exchange(uint8_t byte) {
    const uint16_t stat_before = s.stat;
    clear_transfer();
    s.timing_active = 0;
    s.bus_owner = kBusPad;
    const int ack = route(byte);
    if (ack && ctrl_ack_irq_enable()) {
        s.stat &= ~(SIO_STAT_TX_READY | SIO_STAT_TX_IDLE | SIO_STAT_ACK);
        s.pending_ack = 1;
        s.ack_remaining = kSyncAckCycles;
        s.pending_ack_irq_en = 1;
        s.timing_active = 1;
        event_ring_record_aux(kEventSyncArmed, kEventDetail, uint32_t(kSyncAckCycles));
    } else {
        s.stat |= SIO_STAT_TX_READY | SIO_STAT_TX_IDLE;
    }
    sio_record_sync_byte(s.active_device, ack, s.ctrl, stat_before, s.stat);
}

bool sync_path_takes(uint8_t byte) {
    if (!pad_sync_rx() || s.active_device == kDeviceCard) return false;
    return s.active_device == kDevicePad || s.bus_owner == kBusPad || byte == kPadAddress;
}

void write_data(uint8_t byte) {
    s.tx_data = byte;
    const bool sent = (s.ctrl & SIO_CTRL_TX_ENABLE) != 0;
    sio_record_data_write(byte, sent);
    if (!sent) return;
    if (sync_path_takes(byte)) {
        sync_exchange(byte);
        return;
    }
    if (!s.shift_active) {
        s.stat &= ~(SIO_STAT_TX_READY | SIO_STAT_TX_IDLE);
        start_shift(byte, ctrl_ack_irq_enable());
    } else if (!s.tx_buffered) {
        s.tx_buffered = 1;
        s.tx_buffer = byte;
        s.tx_buffer_ack_irq_en = ctrl_ack_irq_enable();
        s.stat &= ~SIO_STAT_TX_IDLE;
        sio_record_queue(kQueueBuffered);
    } else {
        sio_record_queue(kQueueDropped);
    }
    if (s.bus_byte_index == 0)
        s.bus_owner = byte == kCardAddress ? kBusCard : byte == kPadAddress ? kBusPad : kBusOther;
    ++s.bus_byte_index;
}

// JOY_CTRL bit 6: the port as at power-on (the pad and card settings stay).
void reset_port() {
    sio_record_card_event(kCardAbandonReset, g_mc_slot);
    s.stat = SIO_STAT_RESET;
    s.mode = s.ctrl = s.baud = 0;
    pad_exchange_idle();
    g_mc.state = 0;
    for (McTransaction &parked : g_mc_slots) parked.state = 0;
    s.active_device = kDeviceNone;
    s.irq_pending = 0;
    clear_transfer();
    clear_bus();
    s.timing_active = 0;
}

// The select line fell: every exchange and card transaction ends; each
// card keeps its FLAG byte.
void end_selection() {
    if (s.active_device == kDeviceCard) g_mc_slots[g_mc_slot].flag = g_mc.flag;
    sio_record_card_event(kCardSelectEnded, g_mc_slot);
    s.stat |= SIO_STAT_TX_READY | SIO_STAT_TX_IDLE;
    g_mc.state = 0;
    for (McTransaction &parked : g_mc_slots) {
        const uint8_t flag = parked.flag;
        parked = McTransaction{};
        parked.flag = flag;
    }
    pad_exchange_idle();
    s.active_device = kDeviceNone;
    clear_transfer();
    clear_bus();
    s.timing_active = 0;
}

void write_ctrl(uint16_t value) {
    const uint16_t old = s.ctrl;
    s.ctrl = value;
    if (value & SIO_CTRL_ACK) {
        s.stat &= ~(SIO_STAT_ACK | SIO_STAT_IRQ);
        s.ack_visible_reads = 0;
    }
    if (value & SIO_CTRL_RESET) reset_port();

    const bool tx_disabled = (old & SIO_CTRL_TX_ENABLE) && !(value & SIO_CTRL_TX_ENABLE);
    const bool cancel = tx_disabled && (s.shift_active || s.tx_buffered || s.pending_ack);
    const bool selected = (value & SIO_CTRL_SELECT) != 0;
    if (!(old & SIO_CTRL_SELECT)) {
        if (selected) clear_bus();  // a new selection
        if (cancel) {
            cancel_transfer();
            clear_bus();
        }
        return;
    }
    if (cancel) {
        cancel_transfer();
        if (!selected) clear_bus();
    }
    if (!selected) end_selection();
}

}  // namespace

// ---- power-on --------------------------------------------------------------------------------

SioState sio_power_on_state() {
    SioState st = {};
    st.stat = SIO_STAT_RESET;
    st.rx_data = 0xFF;
    st.pad.buttons = 0xFFFF;
    for (uint8_t &v : st.pad.stick) v = 0x80;
    st.pad.type_req = -1;
    st.pad.supports_config = 1;
    for (uint8_t &v : st.pad.rumble_map) v = 0xFF;
    return st;
}

void sio_card_power_on() {
    g_mc = kIdleCard;
    g_mc_slot = 0;
    g_mc_slots[0] = g_mc_slots[1] = kIdleCard;
}

extern "C" {

void sio_init(void) {
    // The legacy and multitap settings are the host's, applied after this.
    const int32_t legacy = g_sio.pad_legacy_cfg, multitap_analog = g_sio.multitap_analog;
    g_sio = sio_power_on_state();
    g_sio.pad_legacy_cfg = legacy;
    g_sio.multitap_analog = multitap_analog;
    sio_card_power_on();
    s_present_hold = PresentHold{};
    sio_record_reset();
}

// ---- bus side --------------------------------------------------------------------------------

uint32_t sio_read(uint32_t address) {
    count_access();
    sio_record_pace(kPaceRead, address & 0xFFu);
    countdown_step();
    switch (address) {
    case SIO_REG_DATA: {
        const uint8_t v = s.rx_data;
        s.stat &= ~SIO_STAT_RX_READY;
        // Steps 10-12: the card sends sector data, its checksum, its end byte.
        if (g_mc.state >= 10 && g_mc.state <= 12) card_data_writes_arm(v, g_mc.state, g_mc.data_idx, g_mc_slot);
        return v;
    }
    case SIO_REG_STAT: {
        // The /ACK level stays visible to exactly two reads after a pulse.
        const uint16_t v = s.stat;
        if (s.ack_visible_reads > 0 && --s.ack_visible_reads == 0) s.stat &= ~SIO_STAT_ACK;
        return v;
    }
    case SIO_REG_MODE:
        return s.mode;
    case SIO_REG_CTRL:
        return s.ctrl;
    case SIO_REG_BAUD:
        return s.baud;
    default:
        return 0;
    }
}

void sio_write(uint32_t address, uint32_t value, int width) {
    count_access();
    debug_server_log_sio_write(address, value, width);
    sio_record_pace(kPaceWrite, value & 0xFFu);
    const uint32_t v = width == 1 ? value & 0xFFu : value & 0xFFFFu;
    switch (address) {
    case SIO_REG_DATA:
        write_data(uint8_t(v));
        break;
    case SIO_REG_MODE:
        s.mode = uint16_t(v);
        break;
    case SIO_REG_CTRL:
        write_ctrl(uint16_t(v));
        break;
    case SIO_REG_BAUD:
        s.baud = uint16_t(v);
        break;
    default:  // JOY_STAT and the rest of the window
        break;
    }
    countdown_step();
}

void sio_advance(uint32_t cycles) {
    const bool work = s.timing_active && cycles != 0;
    sio_record_advance(work);
    if (work) walk(cycles);
}

uint32_t sio_cycles_to_irq(uint32_t irq_mask) {
    if (!(irq_mask & (1u << PSX_IRQ_SIO))) return 0xFFFFFFFFu;
    uint32_t best = 0xFFFFFFFFu;
    auto take = [&best](int32_t v) {
        if (v > 0 && uint32_t(v) < best) best = uint32_t(v);
    };
    if (s.irq_pending) take(s.irq_countdown);
    if (s.pending_ack && s.timing_active) take(s.ack_remaining);
    if (s.shift_active) take(s.shift_remaining);
    return best;
}

void sio_tick(uint32_t cycles) {
    if (cycles > 0) sio_advance(cycles);
    countdown_step();
}

void sio_tick_quantum(void) { sio_tick(64); }

uint16_t sio_peek_stat(void) { return s.stat; }
uint16_t sio_peek_ctrl(void) { return s.ctrl; }
uint8_t sio_peek_rx_data(void) { return s.rx_data; }

// ---- queries ---------------------------------------------------------------------------------

int sio_card_protocol_active(void) {
    return g_mc.state != 0 || g_mc_slots[0].state != 0 || g_mc_slots[1].state != 0;
}

int sio_hold_present_for_card(void) {
    if (!sio_card_protocol_active()) {
        s_present_hold.armed = false;
        return 0;
    }
    const uint64_t now = psx_get_cycle_count();
    if (s_present_hold.armed && s_present_hold.seq == g_sio_trace_seq)
        return now - s_present_hold.cycle < kPresentHoldCycles ? 1 : 0;
    s_present_hold = PresentHold{true, g_sio_trace_seq, now};
    return 1;
}

uint32_t sio_get_seq(void) { return g_sio_trace_seq; }

void sio_get_freeze_diag(int *pending, int *countdown, uint16_t *stat, uint16_t *ctrl, int *card_active) {
    if (pending) *pending = s.irq_pending;
    if (countdown) *countdown = s.irq_countdown;
    if (stat) *stat = s.stat;
    if (ctrl) *ctrl = s.ctrl;
    if (card_active) *card_active = sio_card_protocol_active();
}

}  // extern "C"
