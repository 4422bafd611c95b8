// The diagnostics' clock: SDL's, until a test replaces it.
#include "host/diag_clock.h"

#include <SDL3/SDL_timer.h>

namespace {

uint64_t sdl_counter() { return SDL_GetPerformanceCounter(); }
uint64_t sdl_frequency() { return SDL_GetPerformanceFrequency(); }
uint64_t sdl_ticks_ms() { return SDL_GetTicks(); }
constexpr DiagClock kSdlClock = {sdl_counter, sdl_frequency, sdl_ticks_ms};

}  // namespace

DiagClock g_diag_clock = kSdlClock;

void diag_clock_reset() { g_diag_clock = kSdlClock; }
