// Stand-in for rewind until it exists: no capture is ever due and no load
// chosen, so the poll has nothing to do; the strip is never shown, so its
// present tick has nothing to animate and it is never open. Its set-up
// keeps nothing and its shutdown has nothing to release.
#include "core/psx_neighbours.h"
#include "host/bringup_neighbours.h"
#include "host/present_neighbours.h"
#include "host/render_pass_neighbours.h"

extern "C" void psx_rewind_poll(CPUState *, uint32_t) {}
extern "C" void psx_rewind_present_tick(uint64_t) {}
extern "C" int psx_rewind_is_open(void) { return 0; }
extern "C" {
void psx_rewind_set_enabled(int) {}
void psx_rewind_set_depth(int) {}
void psx_rewind_set_interval(int) {}
void psx_rewind_configure(uint32_t, uint32_t) {}
void psx_rewind_shutdown(void) {}
}
