// Stand-in for the display aspect and the widescreen projection until they
// exist: the aspect stays as start-up set it and no projection is applied,
// so the picture stays 4:3 whatever the window's shape; no adaptive view is
// kept, so a new session has nothing to reset, and no netplay split screen
// runs, so its local viewport stays off.
#include "host/bringup_neighbours.h"
#include "host/host_frame_neighbours.h"

extern "C" {

int g_ws_projection_mode = -1;
void refresh_widescreen_projection(void) {}
void refresh_adaptive_display_aspect(void) {}
void display_aspect_reset_session(void) {}
void apply_netplay_local_viewport_aspect(int) {}

}
