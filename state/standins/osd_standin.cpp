// Stand-in for the on-screen display until it exists: no message, status
// line, volume bar, rewind strip or save-state menu is ever shown, so
// nothing is drawn over the picture and no overlay asks for a present.
#include "host/present_neighbours.h"

extern "C" void host_osd_draw_sdl(SDL_Renderer *) {}
extern "C" int host_osd_present_done(void) { return 0; }
