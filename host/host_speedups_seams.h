// Test seams of the speed-ups: whether the game window has input focus
// (SDL's window flags), which the Turbo key needs. speedup_seams_reset
// restores it and forgets the cached fast-forward multiplier, so that the
// next use reads PSX_FAST_FORWARD_SPEED again.
#ifndef PSX_HOST_HOST_SPEEDUPS_SEAMS_H
#define PSX_HOST_HOST_SPEEDUPS_SEAMS_H

struct SpeedupSeams {
    bool (*window_focused)();
};

extern SpeedupSeams g_speedup_seams;

void speedup_seams_reset();

#endif
