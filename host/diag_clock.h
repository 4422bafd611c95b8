// The clock of the runtime diagnostics (frame report, FPS readout,
// runtime-performance accounting, post-load probe, load transitions): SDL's
// performance counter and its frequency (1 when SDL reports 0), and SDL's
// millisecond tick. A test seam: each field starts as the real part; tests
// replace fields and restore them with diag_clock_reset.
#ifndef PSX_HOST_DIAG_CLOCK_H
#define PSX_HOST_DIAG_CLOCK_H

#include <cstdint>

struct DiagClock {
    uint64_t (*counter)();    // SDL_GetPerformanceCounter
    uint64_t (*frequency)();  // SDL_GetPerformanceFrequency
    uint64_t (*ticks_ms)();   // SDL_GetTicks
};

extern DiagClock g_diag_clock;

void diag_clock_reset();

// The counter's frequency, never 0.
inline uint64_t diag_clock_frequency() {
    const uint64_t f = g_diag_clock.frequency();
    return f ? f : 1;
}

#endif
