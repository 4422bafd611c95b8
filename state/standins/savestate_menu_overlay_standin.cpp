// Stand-in for the save-state menu's overlay until it exists: it is never
// shown and shows no slots, so a new save leaves it nothing to re-read.
#include "host/host_frame_neighbours.h"
#include "host/host_services_neighbours.h"

extern "C" {

void psx_savestate_menu_set_state(int, int) {}
void psx_savestate_menu_note_slots_changed(void) {}

}
