// Stand-in for the netplay frame barrier and presentation until they exist:
// no session runs, so the barrier admits at once, no present is held back
// or divided and none needs noting, there is no session to leave, and a
// new session has no present divider to reset.
#include "host/bringup_neighbours.h"
#include "host/host_frame_neighbours.h"
#include "host/present_neighbours.h"

extern "C" {

void netplay_note_present(void) {}
int netplay_barrier_admit(int) { return 0; }
void netplay_soft_exit(const char *) {}
int netplay_depth24_present_skip(void) { return 0; }
int netplay_resim_present_hold(void) { return 0; }
void netplay_frame_reset_session(void) {}

}
