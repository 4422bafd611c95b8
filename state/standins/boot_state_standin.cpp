// Stand-in for the machine snapshots until they exist: no capture path is
// set, so the boot capture writes nothing.
#include "core/psx_neighbours.h"

extern "C" void boot_state_trigger_capture(CPUState *) {}
