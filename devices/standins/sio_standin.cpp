// Stand-in for the serial port until it exists: no event is ever due, its
// registers read 0 and ignore writes, and nothing is watched.
#include "core/psx_neighbours.h"

extern "C" {

uint32_t sio_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
void sio_advance(uint32_t) {}

uint32_t sio_read(uint32_t) { return 0; }
void sio_write(uint32_t, uint32_t, int) {}
void sio_tick(uint32_t) {}
void sio_card_handoff_on_imask(uint32_t, uint32_t) {}

}
