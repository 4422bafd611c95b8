// A recording fake of the savestate slots, which do not exist yet: the
// disc scopes a swap hands them are kept; no save or load is requested.
#include "drive_world.h"

#include "core/psx_neighbours.h"

namespace drivetest {
std::vector<int> g_disc_scopes;
}

extern "C" void savestate_set_disc_scope(int scope) { drivetest::g_disc_scopes.push_back(scope); }
extern "C" void savestate_poll(CPUState *, uint32_t) {}
