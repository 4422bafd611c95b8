// Stand-in for the serial port until it exists: no event is ever due, its
// registers read 0 and ignore writes, nothing is watched, no byte is ever
// routed and no memory-card exchange runs.
#include "core/psx_neighbours.h"

extern "C" {

uint32_t sio_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
void sio_advance(uint32_t) {}
uint32_t sio_get_seq(void) { return 0; }
int sio_card_protocol_active(void) { return 0; }
int sio_hold_present_for_card(void) { return 0; }

uint32_t sio_read(uint32_t) { return 0; }
void sio_write(uint32_t, uint32_t, int) {}
void sio_tick(uint32_t) {}
void sio_card_handoff_on_imask(uint32_t, uint32_t) {}

}
