// Stand-in for the determinism self-check until it exists: never armed, so
// it supplies no button word, replays and locks no input, stages no pad
// sample or load and never re-simulates; arming it does nothing.
#include "core/psx_neighbours.h"
#include "host/bringup_neighbours.h"
#include "host/host_frame_neighbours.h"
#include "host/render_pass_neighbours.h"
#include "input/input_neighbours.h"

extern "C" {

int psx_selfcheck_enabled(void) { return 0; }
void psx_selfcheck_poll(CPUState *, uint32_t) {}
int psx_selfcheck_mash_override(uint16_t *) { return 0; }
void psx_selfcheck_note_pad(int, uint16_t, uint8_t, uint8_t, uint8_t, uint8_t, int) {}
int psx_selfcheck_resim_active(void) { return 0; }
int psx_selfcheck_replay_input(void) { return 0; }
void psx_selfcheck_finish_frame(int) {}
int psx_selfcheck_input_locked(void) { return 0; }
void psx_selfcheck_flush_load(void) {}
void psx_selfcheck_init(CPUState *, uint32_t, uint32_t) {}

}
