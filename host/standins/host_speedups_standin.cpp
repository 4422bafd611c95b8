// Stand-in for the host frame's speed-ups (fast forward, turbo loads, FMV
// skip) until they exist: nothing ever speeds the presentation up.
#include "host/render_pass_neighbours.h"

extern "C" int psx_presentation_fast_forward(void) { return 0; }
