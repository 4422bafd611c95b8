// Stand-in for rewind until it exists: no capture is ever due and no load
// chosen, so the poll has nothing to do; the strip is never shown, so it
// never opens, its present tick has nothing to animate and there is
// nothing to navigate. Its set-up keeps nothing and its shutdown has
// nothing to release.
#include "core/psx_neighbours.h"
#include "host/bringup_neighbours.h"
#include "host/host_frame_neighbours.h"
#include "host/present_neighbours.h"
#include "host/render_pass_neighbours.h"

extern "C" {

void psx_rewind_poll(CPUState *, uint32_t) {}
void psx_rewind_present_tick(uint64_t) {}
int psx_rewind_is_open(void) { return 0; }
void psx_rewind_toggle(void) {}
void psx_rewind_note_frame(void) {}
void psx_rewind_nav_held(int, int, int, int, uint64_t) {}
void psx_rewind_set_enabled(int) {}
void psx_rewind_set_depth(int) {}
void psx_rewind_set_interval(int) {}
void psx_rewind_configure(uint32_t, uint32_t) {}
void psx_rewind_shutdown(void) {}

}
