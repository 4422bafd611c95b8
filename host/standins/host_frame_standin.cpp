// Stand-in for the host frame until it exists: a vblank shows no picture,
// reads no input and paces nothing, and a new session has no per-session
// state to reset.
#include "host/bringup_neighbours.h"

void sdl_vblank_present() {}
void host_frame_reset_session() {}
