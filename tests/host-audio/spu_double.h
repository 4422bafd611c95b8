// The test-double SPU and neighbours of the audio output, swapped in at
// link time (--wrap): spu_render records each call's frame count and
// writes frames from the chosen source; the netplay query and the host
// volume answer what the test sets.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace spu_double {

// Sample of channel ch (0 left, 1 right) of the n-th frame ever rendered.
using Source = std::function<int16_t(uint64_t n, int ch)>;

extern std::vector<int> g_calls;  // frames asked for, per call
extern uint64_t g_rendered;       // frames rendered so far (the next frame's n)
extern int g_netplay;             // psx_netplay_active's answer
extern int g_volume;              // host_volume_get's answer

// No calls, 0 rendered, no netplay, volume 100, the counter source.
void reset();
void set_source(Source source);

// Left n mod 32,768, right -(n mod 32,768): every frame tells its number.
int16_t counter(uint64_t n, int ch);
// A sine of hz at 44,100 Hz with the given amplitude in sample units, both
// channels.
Source tone(double hz, double amplitude);

}  // namespace spu_double
