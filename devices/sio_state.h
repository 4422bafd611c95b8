// Serial port 0's state and the points its source files share (registers,
// timing and routing in sio.cpp, the pad in sio_pad.cpp, the snapshot in
// sio_snapshot.cpp, the recording points in sio_diag.cpp). Not for other
// modules: they use devices/sio.h (and the memory-card module
// devices/sio_card.h).
#pragma once

#include <cstdint>

#include "devices/sio.h"
#include "devices/sio_card.h"

// Who a selection talks to, decided by its first byte.
enum SioBusOwner : int32_t { kBusUndecided = 0, kBusCard = 1, kBusPad = 2, kBusOther = 3 };
// The device the routing hands bytes to.
enum SioDevice : int32_t { kDeviceNone = 0, kDevicePad = 1, kDeviceCard = 2 };

constexpr uint8_t kPadAddress = 0x01;
constexpr uint8_t kCardAddress = 0x81;

// What the next acknowledge interrupt is recorded as.
struct SioIrqMeta {
    uint8_t source;      // 1 memory card, 2 other
    uint8_t slot;
    uint8_t delay;       // always 170
    uint8_t card_state;
    uint32_t byte_seq;
};

// The pad on port 1.
struct SioPad {
    int32_t state;           // 0 idle, 1 address taken (next: the command), 2 replying
    uint8_t cmd;
    uint8_t response[34];    // sized for a multitap reply; 8 are used
    uint8_t response_len;
    uint8_t response_idx;
    int32_t active_logical;  // the port of the exchange (-1: none valid)
    uint8_t connected;       // bit n: a pad in port n+1
    uint16_t buttons;        // active low
    uint8_t stick[4];        // left X, left Y, right X, right Y
    uint8_t analog;
    uint8_t in_config;
    int8_t type_req;         // 0 digital, 1 analog, -1 none
    uint8_t mode_locked;
    uint8_t supports_config;
    uint8_t rumble_map[6];   // set by 0x4D: 0 small motor, 1 large motor
    uint8_t rumble_small;
    uint8_t rumble_large;
};

struct SioState {
    // Registers.
    uint8_t tx_data;   // last byte written to JOY_DATA
    uint8_t rx_data;   // last byte received
    uint16_t stat, mode, ctrl, baud;

    // The cycle-paced transfer.
    int32_t timing_active;
    int32_t shift_active;
    uint8_t shift_byte;
    int32_t shift_remaining;
    int32_t shift_ack_irq_en;      // CTRL bit 12 when the byte was written
    int32_t tx_buffered;
    uint8_t tx_buffer;
    int32_t tx_buffer_ack_irq_en;
    int32_t pending_ack;
    int32_t ack_remaining;
    int32_t pending_ack_irq_en;
    int32_t ack_visible_reads;     // JOY_STAT reads that still see bit 7
    int32_t bus_owner;             // SioBusOwner
    int32_t bus_byte_index;        // bytes sent since the select line rose
    SioIrqMeta irq_meta;
    int32_t irq_pending;           // the access countdown is armed (only a snapshot arms it)
    int32_t irq_countdown;

    // Routing.
    int32_t active_device;         // SioDevice
    int32_t selected_slot;         // CTRL bit 13 at a selection's first byte

    SioPad pad;
    int32_t pad_legacy_cfg;
    int32_t multitap_analog;
};

extern SioState g_sio;
// The trace sequence: one step per routed byte.
extern uint32_t g_sio_trace_seq;

// The power-on state (the records of both card slots with FLAG 0x08).
SioState sio_power_on_state();
void sio_card_power_on();

// ---- the pad (sio_pad.cpp) ------------------------------------------------------------

// One byte of the pad protocol: the reply in *reply, 1 when the pad
// acknowledges.
int pad_process_byte(uint8_t byte, uint8_t *reply);
// The exchange back to idle: state, reply length, index and command 0.
void pad_exchange_idle();

// ---- recording points (sio_diag.cpp) --------------------------------------------------
//
// What the diagnostics' rings and counters hold (devices/sio_diag.h); the
// trace sequence advances once per routed byte (the interrupt controller
// watches it and the snapshot restores it).

struct SioByteNote {
    uint8_t sent, received;
    uint8_t card_step_before, card_step_after;
    uint8_t device_before, device_after;
    uint8_t card_abandoned;  // a card transaction was given up during this byte
};
void sio_record_byte(const SioByteNote &note);
// A byte the card protocol took: its step before, its reply and whether it
// acknowledged (the step after is g_mc.state). Comes before the byte's
// sio_record_byte.
void sio_record_card_byte(uint8_t byte, int32_t step_before, uint8_t reply, int ack);

// Events of the card transactions.
enum SioCardEvent {
    kCardAddressed,           // 0x81 addressed the selected slot's card
    kCardResumed,             // a byte resumed the slot's parked transaction
    kCardParked,              // a pad address byte parked the transaction
    kCardAbandonReaddressed,  // its slot was addressed again with 0x81
    kCardAbandonReset,        // JOY_CTRL reset
    kCardAbandonOtherSlot,    // a byte for another slot found it parked
    kCardSelectEnded,         // the select line fell
};
// An abandonment, a reset and the select line's fall are recorded while the
// port still holds the card state they end (every reset and fall: the
// recording decides what they ended).
void sio_record_card_event(SioCardEvent event, int slot);

// An acknowledge interrupt raised (from_countdown: by the access countdown),
// with I_STAT before the raise.
void sio_record_ack_irq(uint32_t i_stat_before, int from_countdown);

// A JOY_DATA write (sent: TX was enabled) and the fate of a sent byte.
void sio_record_data_write(uint8_t byte, int sent);
enum SioQueueEvent { kQueueBuffered, kQueueDropped, kQueuePromoted };
void sio_record_queue(SioQueueEvent event);

// A byte taken by the synchronous pad path, with its device, whether it
// armed an acknowledge, and the registers around it.
void sio_record_sync_byte(int device, int acked, uint16_t ctrl, uint16_t stat_before, uint16_t stat_after);

// Every register access, walk event and routing decision (the clock's
// starvation ring).
enum SioPaceKind : uint32_t {
    kPaceRead = 1,
    kPaceWrite = 2,
    kPaceShiftDone = 3,
    kPaceAckPulse = 4,
    kPaceRoute = 5,
};
void sio_record_pace(SioPaceKind kind, uint32_t byte);

// sio_advance calls, in total and with work to do (inline: the device
// service calls it at every step).
struct SioAdvanceCount {
    uint64_t called, with_work;
};
extern SioAdvanceCount g_sio_advance_count;
inline void sio_record_advance(bool with_work) {
    ++g_sio_advance_count.called;
    g_sio_advance_count.with_work += with_work;
}

// Power-on: no transaction open, the audits disarmed, the counters at 0
// (the rings and their sequences run on).
void sio_record_reset();
