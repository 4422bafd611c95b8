// Stand-in for the host frame until it exists: a vblank shows no picture,
// reads no input and paces nothing, and a new session has no per-session
// state to reset; no input is read, so none needs guarding after a state
// load, and no pacer deadline to forget.
#include "host/bringup_neighbours.h"
#include "host/host_services_neighbours.h"

void sdl_vblank_present() {}
void host_frame_reset_session() {}
uint64_t host_frame_now_ms() { return 0; }
void host_frame_set_input_guard(uint64_t) {}
void host_frame_pacer_restart() {}
