// Stand-in for the determinism self-check until it exists: never armed, so
// it never re-simulates.
#include "core/psx_neighbours.h"
#include "host/render_pass_neighbours.h"

extern "C" int psx_selfcheck_enabled(void) { return 0; }
extern "C" void psx_selfcheck_poll(CPUState *, uint32_t) {}
extern "C" int psx_selfcheck_resim_active(void) { return 0; }
