// The host clock (host/host_time.h).
#include "host/host_time.h"

#include <cerrno>
#include <ctime>

namespace {

// Reads the monotonic clock in milliseconds and sleeps through g_host_nanosleep, splitting each
// request into whole seconds and a nanosecond rest below one billion, the range nanosleep accepts.
constexpr uint32_t kMaxSleepMs = 1000000;

void sleep_for(time_t seconds, long nanoseconds) {
    timespec request = {seconds, nanoseconds};
    timespec remaining = {};
    while (g_host_nanosleep(&request, &remaining) != 0) {
        if (errno != EINTR) return;
        // Going on with the time left, not the full request, keeps repeated signals from
        // stretching the sleep.
        request = remaining;
    }
}

}  // namespace

int (*g_host_nanosleep)(const timespec *, timespec *) = nanosleep;

extern "C" int64_t psx_host_mono_ms(void) {
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return int64_t(time(nullptr)) * 1000;
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

extern "C" void psx_host_sleep_ms(uint32_t ms) {
    if (ms == 0) return;
    if (ms > kMaxSleepMs) ms = kMaxSleepMs;
    sleep_for(time_t(ms / 1000), long(ms % 1000) * 1000000L);
}

extern "C" void psx_host_sleep_micros(uint32_t us) {
    if (us == 0) return;
    sleep_for(time_t(us / 1000000), long(us % 1000000) * 1000L);
}
