// Stand-in for the determinism self-check until it exists: never armed.
#include "core/psx_neighbours.h"

extern "C" int psx_selfcheck_enabled(void) { return 0; }
extern "C" void psx_selfcheck_poll(CPUState *, uint32_t) {}
