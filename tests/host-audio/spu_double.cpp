/*
 * Stands in for the SPU: each wrapped render call logs its frame count, then fills stereo frames
 * from the current source. The logs, answers and source are globals that outlive a test, so
 * reset() comes before each fresh scenario.
 */
#include "spu_double.h"

#include <cmath>
#include <numbers>

namespace spu_double {

std::vector<int> g_calls;
uint64_t g_rendered = 0;
int g_netplay = 0;
int g_volume = 100;
namespace {
Source s_source = counter;
}

void reset() {
    g_calls.clear();
    g_rendered = 0;
    g_netplay = 0;
    g_volume = 100;
    s_source = counter;
}

void set_source(Source source) { s_source = std::move(source); }

int16_t counter(uint64_t n, int ch) {
    const int v = int(n % 32768);
    return int16_t(ch == 0 ? v : -v);
}

Source tone(double hz, double amplitude) {
    return [hz, amplitude](uint64_t n, int) {
        return int16_t(std::lrint(amplitude * std::sin(2.0 * std::numbers::pi * hz * double(n) / 44100.0)));
    };
}

}  // namespace spu_double

extern "C" {
void __wrap_spu_render(int16_t *frames, int count) {
    using namespace spu_double;
    g_calls.push_back(count);
    // g_rendered runs on across calls: after a call for 100 frames, the next one starts at n =
    // 100.
    for (int i = 0; i < count; ++i, ++g_rendered) {
        frames[2 * i] = s_source(g_rendered, 0);
        frames[2 * i + 1] = s_source(g_rendered, 1);
    }
}
int __wrap_psx_netplay_active(void) { return spu_double::g_netplay; }
int __wrap_host_volume_get(void) { return spu_double::g_volume; }
}
