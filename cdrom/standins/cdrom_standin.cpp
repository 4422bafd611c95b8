// Stand-in for the CD-ROM controller's clock interface until it exists: no
// interrupt is ever due.
#include "core/psx_neighbours.h"

extern "C" {

uint32_t cdrom_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
void cdrom_advance(uint32_t) {}

}
