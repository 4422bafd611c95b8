// Serial port 0's recording points. The debug server's rings and counters
// of the port (byte trace, acknowledge interrupts, card transactions, the
// card hand-off audit, the synchronous pad path's audit) come with the
// memory cards; until then nothing is recorded here but the trace
// sequence, which the interrupt controller watches for serial progress and
// the snapshot restores.
#include "core/starvation_ring.h"
#include "devices/sio_state.h"

void sio_record_byte(const SioByteNote &) { ++g_sio_trace_seq; }

void sio_record_card_event(SioCardEvent, int) {}
void sio_record_ack_irq(uint32_t, int) {}
void sio_record_data_write(uint8_t, int) {}
void sio_record_queue(SioQueueEvent) {}
void sio_record_sync_byte(int, int, uint16_t, uint16_t, uint16_t) {}
void sio_record_advance(int) {}
void sio_record_reset() {}

// The clock's starvation ring, with the transfer state packed: shifting,
// byte buffered, pulse pending, the model active, the bus owner.
void sio_record_pace(SioPaceKind kind, uint32_t byte) {
    const SioState &s = g_sio;
    const uint32_t state = uint32_t(s.shift_active != 0) | uint32_t(s.tx_buffered != 0) << 1 |
                           uint32_t(s.pending_ack != 0) << 2 | uint32_t(s.timing_active != 0) << 3 |
                           (uint32_t(s.bus_owner) & 3u) << 4;
    starvation_ring_record(kind, byte, state);
}

extern "C" void sio_card_handoff_on_imask(uint32_t, uint32_t) {}
