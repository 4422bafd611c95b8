// Stand-in for the netplay frame barrier until it exists: no session runs,
// so no present is held back and none needs noting, and a new session
// has no present divider to reset.
#include "host/bringup_neighbours.h"
#include "host/present_neighbours.h"

extern "C" void netplay_note_present(void) {}
extern "C" void netplay_frame_reset_session(void) {}
