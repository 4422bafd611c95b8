// Test seams of the host frame: the millisecond tick (SDL_GetTicks) that
// times the menu's direction repeat and the input guard, and the modal
// loops' 8 ms pause (SDL_Delay), which a test uses to act between passes.
// Each starts as the real part; host_frame_seams_reset restores them.
#ifndef PSX_HOST_HOST_FRAME_SEAMS_H
#define PSX_HOST_HOST_FRAME_SEAMS_H

#include <cstdint>

struct HostFrameSeams {
    uint64_t (*ticks_ms)();
    void (*delay_ms)(uint32_t ms);
};

extern HostFrameSeams g_host_frame_seams;

void host_frame_seams_reset();

#endif
