// Stand-in for savestate slots until they exist: no save or load is ever
// requested, so the poll has nothing to carry out.
#include "core/psx_neighbours.h"

extern "C" void savestate_poll(CPUState *, uint32_t) {}
