// Stand-in for the SPU's registers until the SPU exists: they read 0 and
// ignore writes.
#include "core/psx_neighbours.h"

extern "C" {

uint32_t spu_read(uint32_t) { return 0; }
void spu_write(uint32_t, uint32_t) {}

}
