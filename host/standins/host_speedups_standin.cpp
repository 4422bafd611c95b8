// Stand-in for the host frame's speed-ups (fast forward, turbo loads, FMV
// skip) until they exist: nothing ever speeds the presentation up, so a
// new session has no skip counters to reset.
#include "host/bringup_neighbours.h"
#include "host/render_pass_neighbours.h"

extern "C" int psx_presentation_fast_forward(void) { return 0; }
extern "C" void host_speedups_reset_session(void) {}
