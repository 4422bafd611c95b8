// Stand-in for the post-load probe and the load-transition ring until they
// exist: nothing is probed after a state load, no transition is recorded.
#include "host/host_frame_neighbours.h"

extern "C" void post_load_probe_on_vblank(int, int) {}
extern "C" void load_transition_note(int, int, int, int) {}
