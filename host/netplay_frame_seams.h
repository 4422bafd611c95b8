// Test seams of the netplay barrier and present hold: SDL's millisecond
// tick that times the barrier's time-outs, progress lines and held
// presents, the monotonic clock of the boot-digest mismatch, and the
// barrier's pause after an input desync (SDL_Delay). Each starts as the
// real part; netplay_frame_seams_reset restores them.
#ifndef PSX_HOST_NETPLAY_FRAME_SEAMS_H
#define PSX_HOST_NETPLAY_FRAME_SEAMS_H

#include <cstdint>

struct NetplayFrameSeams {
    uint64_t (*ticks_ms)();
    uint32_t (*mono_ms)();
    void (*delay_ms)(uint32_t ms);
};

extern NetplayFrameSeams g_netplay_frame_seams;

void netplay_frame_seams_reset();

#endif
