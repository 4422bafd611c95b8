// Stand-in for the display aspect until it exists: no adaptive view is
// kept, so a new session has nothing to reset, and no netplay split screen
// runs, so its local viewport stays off.
#include "host/bringup_neighbours.h"

extern "C" void display_aspect_reset_session(void) {}
extern "C" void apply_netplay_local_viewport_aspect(int) {}
