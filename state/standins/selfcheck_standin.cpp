// Stand-in for the determinism self-check until it exists: never armed.
#include "core/psx_neighbours.h"

extern "C" int psx_selfcheck_enabled(void) { return 0; }
