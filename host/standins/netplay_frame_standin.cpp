// Stand-in for the netplay frame barrier until it exists: no session runs,
// so no present is held back, none needs noting and no frame is timed.
#include "host/diagnostics_neighbours.h"
#include "host/present_neighbours.h"

extern "C" void netplay_note_present(void) {}
extern "C" int netplay_timing_take(NetplayFrameTiming *) { return 0; }
