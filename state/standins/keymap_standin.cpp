// Stand-in for the host hotkeys until they exist: no hotkey file is read,
// and no key event and no keyboard state matches a host action.
#include "host/bringup_neighbours.h"
#include "host/host_frame_neighbours.h"

extern "C" void host_keymap_load(const char *) {}

extern "C" int host_keymap_match_event(int, uint32_t, int, uint32_t) { return 0; }
extern "C" int host_keymap_down(int, const bool *, uint32_t) { return 0; }
