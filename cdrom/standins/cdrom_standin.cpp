// Stand-in for the CD-ROM controller until it exists: no interrupt is ever
// due, its registers read 0 and ignore writes, and the read speed has
// nothing to switch.
#include "core/psx_neighbours.h"

extern "C" {

uint32_t cdrom_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
void cdrom_advance(uint32_t) {}

uint32_t cdrom_read(uint32_t) { return 0; }
void cdrom_write(uint32_t, uint32_t) {}
void cdrom_notify_game_started(void) {}

}
