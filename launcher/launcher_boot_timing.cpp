// Boot-timing marks (see launcher_boot_timing.h).
#include "launcher/launcher_boot_timing.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Set before the environment and the clock are tried, so a failed first attempt is final and later
// marks cost two tests.
int s_decided;     // the switch has been read
int s_on;
double s_origin_ms, s_last_ms;

bool now_ms(double *out) {
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return false;
    *out = double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1.0e6;
    return true;
}

// An empty first variable falls through to the second, but a first one of "0" is non-empty and so
// hides the second.
const char *switch_value() {
    const char *v = std::getenv("PSX_LAUNCHER_BOOT_TIMING");
    if (!v || !*v) v = std::getenv("LNG_BOOT_TIMING");
    return v && *v ? v : nullptr;
}

}  // namespace

extern "C" void launcher_boot_timing_mark(const char *label) {
    if (!s_decided) {
        s_decided = 1;
        const char *v = switch_value();
        double start = 0.0;
        if (v && v[0] != '0' && now_ms(&start)) {
            s_on = 1;
            // Both references start equal, so the first mark prints a time near zero in both
            // columns.
            s_origin_ms = s_last_ms = start;
        }
    }
    if (!s_on) return;
    double now = 0.0;
    if (!now_ms(&now)) return;
    std::fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", now - s_last_ms, now - s_origin_ms,
                 label && *label ? label : "?");
    std::fflush(stderr);
    // Takes the time read before printing, so the cost of the print counts towards the next
    // interval.
    s_last_ms = now;
}
