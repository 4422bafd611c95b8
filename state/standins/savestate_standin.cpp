// Stand-in for savestate slots until they exist: no slot holds a state and
// no save or load is ever staged (a request is refused), so the poll has
// nothing to carry out, the menu's overlay is never shown, and there are
// no slot files whose names a disc scope would change. Configuring keeps
// nothing.
#include "cdrom/cdrom_neighbours.h"
#include "core/psx_neighbours.h"
#include "host/bringup_neighbours.h"
#include "host/host_frame_neighbours.h"

extern "C" {

void savestate_poll(CPUState *, uint32_t) {}
void savestate_set_disc_scope(int) {}
void savestate_configure(const char *, uint32_t, uint32_t, const char *, int) {}
int savestate_request_save(int) { return 0; }
int savestate_request_load(int) { return 0; }
int savestate_slot_exists(int) { return 0; }
void psx_savestate_menu_set_state(int, int) {}

}
