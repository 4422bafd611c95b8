// Stand-in for the determinism self-check until it exists: never armed, so
// it supplies no button word, stages no pad sample and never re-simulates;
// arming it does nothing.
#include "core/psx_neighbours.h"
#include "host/bringup_neighbours.h"
#include "host/render_pass_neighbours.h"
#include "input/input_neighbours.h"

extern "C" int psx_selfcheck_enabled(void) { return 0; }
extern "C" void psx_selfcheck_poll(CPUState *, uint32_t) {}
extern "C" int psx_selfcheck_mash_override(uint16_t *) { return 0; }
extern "C" void psx_selfcheck_note_pad(int, uint16_t, uint8_t, uint8_t, uint8_t, uint8_t, int) {}
extern "C" int psx_selfcheck_resim_active(void) { return 0; }
extern "C" void psx_selfcheck_init(CPUState *, uint32_t, uint32_t) {}
