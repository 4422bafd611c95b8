// Stand-in for savestate slots until they exist: no save or load is ever
// requested, so the poll has nothing to carry out, and there are no slot
// files whose names a disc scope would change. Configuring keeps nothing,
// and a load request is refused.
#include "cdrom/cdrom_neighbours.h"
#include "host/bringup_neighbours.h"
#include "core/psx_neighbours.h"

extern "C" void savestate_poll(CPUState *, uint32_t) {}
extern "C" void savestate_set_disc_scope(int) {}
extern "C" void savestate_configure(const char *, uint32_t, uint32_t, const char *, int) {}
extern "C" int savestate_request_load(int) { return 0; }
