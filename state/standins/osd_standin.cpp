// Stand-in for the on-screen display until it exists: no message, status
// line, volume bar, rewind strip or save-state menu is ever shown, so
// nothing is drawn over the picture and no overlay asks for a present; the
// master volume stays at its initial 100. No hotkey file is read: the
// host hotkeys are not matched against anything.
#include "host/audio_neighbours.h"
#include "host/bringup_neighbours.h"
#include "host/present_neighbours.h"

extern "C" int host_volume_get(void) { return 100; }
extern "C" void host_osd_draw_sdl(SDL_Renderer *) {}
extern "C" int host_osd_present_done(void) { return 0; }
extern "C" void host_keymap_load(const char *) {}
