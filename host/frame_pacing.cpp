// The frame pacer (host/frame_pacing.h).
#include "host/frame_pacing.h"

#include <SDL3/SDL_timer.h>

#include "host/host_time.h"

namespace {

// More than this many periods late, the pacer gives up catching up.
constexpr uint64_t kReanchorPeriods = 12;

// Paces frames against absolute deadlines: long waits are slept in steps, and the last stretch is
// spun on the counter. Time and sleep both go through g_frame_pacer_clock, so replacing that
// record redirects the whole wait.
uint64_t sdl_counter() { return SDL_GetPerformanceCounter(); }
uint64_t sdl_frequency() { return SDL_GetPerformanceFrequency(); }

constexpr FramePacerClock kRealClock = {sdl_counter, sdl_frequency, psx_host_sleep_ms};

void spin_until(uint64_t deadline) {
    while (g_frame_pacer_clock.counter() < deadline) {
    }
}

}  // namespace

FramePacerClock g_frame_pacer_clock = kRealClock;

void frame_pacer_clock_reset() { g_frame_pacer_clock = kRealClock; }

extern "C" uint32_t frame_pacing_sleep_ms(uint64_t now, uint64_t deadline, uint64_t frequency, uint64_t cap) {
    if (now >= deadline || frequency == 0) return 0;
    uint64_t left = deadline - now;
    if (left > cap) left = cap;
    // At 1,000,000 ticks a second, 16,683 ticks left give 16 ms and a sleep of 15; 1,683 left give
    // 1 ms, so the caller spins.
    const uint64_t ms = left * 1000 / frequency;
    return ms >= 2 ? uint32_t(ms - 1) : 0;
}

extern "C" void frame_pacer_wait(uint64_t *deadline, double period_ms) {
    const uint64_t frequency = g_frame_pacer_clock.frequency();
    const uint64_t period = uint64_t(period_ms / 1000.0 * double(frequency));
    const uint64_t now = g_frame_pacer_clock.counter();
    if (*deadline == 0 || now >= *deadline + kReanchorPeriods * period) {
        *deadline = now + period;
        return;
    }
    if (now >= *deadline) {
        *deadline += period;
        return;
    }
    // Without a frequency ticks cannot be turned into milliseconds, so spinning is the only way to
    // wait.
    if (frequency == 0) {
        spin_until(*deadline);
    } else {
        for (;;) {
            // Read again after each sleep, because a sleep may end later than asked.
            const uint64_t t = g_frame_pacer_clock.counter();
            if (t >= *deadline) break;
            const uint32_t ms = frame_pacing_sleep_ms(t, *deadline, frequency, period);
            if (ms == 0) {
                spin_until(*deadline);
                break;
            }
            g_frame_pacer_clock.sleep_ms(ms);
        }
    }
    *deadline += period;
}
