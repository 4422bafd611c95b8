// Stand-in for rewind until it exists: no capture is ever due and no load
// chosen, so the poll has nothing to do, and the strip is never open.
#include "core/psx_neighbours.h"
#include "host/render_pass_neighbours.h"

extern "C" void psx_rewind_poll(CPUState *, uint32_t) {}
extern "C" int psx_rewind_is_open(void) { return 0; }
