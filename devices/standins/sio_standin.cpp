// Stand-in for the serial port's clock interface until it exists: no event
// is ever due.
#include "core/psx_neighbours.h"

extern "C" {

uint32_t sio_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
void sio_advance(uint32_t) {}

}
