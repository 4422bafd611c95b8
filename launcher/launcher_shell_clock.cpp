// The shell's one clock for its waits (the sign-in page's): SDL's
// monotonic ticks in seconds, or the clock a test put.
#include <SDL3/SDL.h>

#include "launcher/launcher_shell_frame.h"

namespace {
double (*s_clock)(void) = nullptr;
}

double launcher_shell_clock(void) { return s_clock ? s_clock() : double(SDL_GetTicksNS()) / 1e9; }

void launcher_shell_set_clock(double (*clock)(void)) { s_clock = clock; }
