// The runtime diagnostics' frame step and the frame report
// (host/runtime_diagnostics.h).
#include "host/runtime_diagnostics.h"

#include <cstdio>
#include <cstdlib>

#include "core/psx_neighbours.h"
#include "host/diag_clock.h"
#include "host/runtime_diagnostics_parts.h"

namespace {

// PSX_FRAME_REPORT_MS: -1 until read, then the interval (0 off).
int s_frame_report_ms = -1;
// The first time stays fixed for the running average; the last time and count move with each
// report and bound the current window.
uint64_t s_frame_report_first_ms = 0, s_frame_report_last_ms = 0;
uint64_t s_frame_report_last_count = 0;

// Unset, empty, negative or not a number: off.
int frame_report_interval() {
    const char *v = std::getenv("PSX_FRAME_REPORT_MS");
    if (!v || !*v) return 0;
    const long ms = std::strtol(v, nullptr, 10);
    return ms > 0 && ms <= 0x7FFFFFFF ? int(ms) : 0;
}

// A zero span gives 0 instead of a division by zero; 120 frames in 2000 ms give 60.
double per_second(uint64_t count, uint64_t ms) { return ms > 0 ? double(count) * 1000.0 / double(ms) : 0.0; }

void frame_report_frame() {
    const uint64_t now = g_diag_clock.ticks_ms();
    // The first frame reads the setting and starts both windows at now, so it prints no fps line
    // itself.
    if (s_frame_report_ms < 0) {
        s_frame_report_ms = frame_report_interval();
        s_frame_report_first_ms = s_frame_report_last_ms = now;
        s_frame_report_last_count = s_frame_count;
        if (s_frame_report_ms > 0) {
            std::printf("tolvane: frame report every %d ms\n", s_frame_report_ms);
            std::fflush(stdout);
        }
    }
    // A clock that stepped back must be caught before the subtraction, which is unsigned and would
    // wrap to a huge interval.
    if (s_frame_report_ms <= 0 || now < s_frame_report_last_ms ||
        now - s_frame_report_last_ms < uint64_t(s_frame_report_ms))
        return;
    const uint64_t elapsed = now - s_frame_report_first_ms;
    std::printf("tolvane: frames=%llu elapsed_ms=%llu fps=%.1f avg_fps=%.1f\n", (unsigned long long)s_frame_count,
                (unsigned long long)elapsed,
                per_second(s_frame_count - s_frame_report_last_count, now - s_frame_report_last_ms),
                per_second(s_frame_count, elapsed));
    std::fflush(stdout);
    // The next window starts at the actual report time: with 1000 ms set, a report at 1016 is
    // followed by one no earlier than 2016.
    s_frame_report_last_ms = now;
    s_frame_report_last_count = s_frame_count;
}

}  // namespace

extern "C" void runtime_diagnostics_frame(void) {
    frame_report_frame();
    runtime_perf_frame();
    fps_readout_frame();
    stack_profile_sample(s_frame_count);
}
