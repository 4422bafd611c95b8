// Stand-in for the host frame's speed-ups (fast forward, turbo loads, FMV
// skip) and its audio gate until they exist: nothing ever speeds up, every
// frame presents and paces, sound reaches the audio output through the
// cycle core's pump after each vblank, and a new session has no skip
// counters to reset.
#include "host/bringup_neighbours.h"
#include "host/host_frame_neighbours.h"
#include "host/render_pass_neighbours.h"

extern "C" {

int psx_presentation_fast_forward(void) { return 0; }
int turbo_load_frame(void) { return 0; }
int fmv_skip_frame(void) { return 0; }
void audio_gate_frame(int, int) {}
void presentation_fast_forward_set(int) {}
int speedups_skip_present(int, int, int *) { return 0; }
void fast_forward_toggle_flip(void) {}
void host_speedups_reset_session(void) {}

}
