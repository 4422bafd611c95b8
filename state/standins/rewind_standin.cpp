// Stand-in for rewind until it exists: no capture is ever due and no load
// chosen, so the poll has nothing to do.
#include "core/psx_neighbours.h"

extern "C" void psx_rewind_poll(CPUState *, uint32_t) {}
