// Recording doubles for the display aspect's and the host services' tests:
// the GTE's and the GPU's widescreen calls, recorded and then carried out
// by the real modules; the hardware renderers' aspect and native-wide
// calls, the on-screen messages, the netplay session's answers, and what a
// state load tells the mod runtime, the save-state menu, the host frame
// and the diagnostics, which have no module here to carry them out. Each is a link-time wrapper
// (tests/host-services/CMakeLists.txt lists them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Every recorded call, as "name(arg, ...)", in order.
extern std::vector<std::string> g_calls;
// The recorded calls whose text starts with prefix.
std::vector<std::string> calls_of(const std::string &prefix);

// The netplay session the wrappers answer for: active, its local slot.
extern int g_fake_netplay_active;
extern int g_fake_local_slot;
// What OpenGL's native-wide fit turns every aspect into (0:0: leaves it).
extern int g_fake_fit_num, g_fake_fit_den;
// The host frame's millisecond clock.
extern uint64_t g_fake_now_ms;

// Everything back to a quiet start: no calls, offline, no fit, the clock at 0.
void doubles_reset();
