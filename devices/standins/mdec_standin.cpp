// Stand-in for the MDEC until it exists: its registers read 0 and ignore
// writes.
#include "core/psx_neighbours.h"

extern "C" {

uint32_t mdec_read(uint32_t) { return 0; }
void mdec_write(uint32_t, uint32_t) {}

}
