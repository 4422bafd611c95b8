// The overlay loader's rescan, wrapped at link time: counted, the loader
// itself not started.
#include "tests/overlay-autocompile/autocompile_world.h"

int g_rescans = 0;

extern "C" void __wrap_overlay_loader_rescan(void) { ++g_rescans; }
