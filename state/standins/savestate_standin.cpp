// Stand-in for savestate slots until they exist: no save or load is ever
// requested, so the poll has nothing to carry out, and there are no slot
// files whose names a disc scope would change.
#include "cdrom/cdrom_neighbours.h"
#include "core/psx_neighbours.h"

extern "C" void savestate_poll(CPUState *, uint32_t) {}
extern "C" void savestate_set_disc_scope(int) {}
