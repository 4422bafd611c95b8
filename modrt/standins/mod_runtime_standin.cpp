// Stand-in for the mod runtime until it exists: no mod plan is committed,
// so a dispatch has nothing to apply.
#include "core/psx_neighbours.h"

extern "C" void mod_runtime_on_dispatch(uint32_t) {}
