// The host frame's counters that other modules read: the frame number and
// the save-state input guard (input/host_pad.h). Kept apart from the host
// frame so that what reads them links without it.
#include <cstdint>

#include "input/host_pad.h"

extern "C" {
uint64_t s_frame_count = 0;
}
uint32_t g_savestate_input_guard_min_until = 0;
uint32_t g_savestate_input_guard_max_until = 0;
