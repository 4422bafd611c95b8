// The host frame: everything the program does once per emulated vertical
// blank, with the guest stopped. The GPU's vblank calls sdl_vblank_present
// on the emulation thread (start-up registers it), which runs one frame:
//
//  - the diagnostics' frame step, overlay auto-capture and the code
//    provider's poll;
//  - with a window: SDL's events and the host shortcuts (keys through the
//    host keymap, three gamepad chords on their press edges), then the
//    save-state menu and the rewind view, modal loops that hold the guest
//    while they are open (host/savestate_menu.h);
//  - input: the host player sampled into pad slot 0 (headless: both pads
//    released), the multitap switched on once the game runs with more than
//    two offline pads, the self-check's input steps; then the pad's rumble
//    sent to the player's gamepad (host/host_rumble.h);
//  - the speed-ups (fast forward, turbo loads, FMV skip) and the audio gate;
//  - pacing in the frame pacer for g_frame_period_ms, low-latency
//    re-sampling, the mod frame hooks, the 24-bit hold, widescreen
//    engagement once the game has started, and the present.
//
// Closing the window outside netplay ends the process: the exit origin
// "sdl_window_close", shutdown_runtime, exit status 0. A pending soft exit
// (SIGINT, SIGTERM) is taken at the start of every host frame and in every
// pass of the modal loops.
//
// The host frame runs inside the device service, which a guest longjmp may
// cross: its functions keep no C++ object with a destructor on their
// frames.
#ifndef PSX_HOST_HOST_FRAME_H
#define PSX_HOST_HOST_FRAME_H

#include <cstdint>

// What one host frame reports to the vblank callback.
struct HostFrameOutcome {
    int32_t netplay;     // a netplay session was active when input was handled
    int32_t skipped;     // the present was dropped to run faster (speed-ups, headless)
    int32_t admit_slot;  // always -1, for the netplay barrier
};

// The vblank callback: cadence, one host frame, then (netplay only) the
// barrier and its pacing.
void sdl_vblank_present();
// One host frame up to and including the present.
HostFrameOutcome sdl_vblank_present_body();

// Appends a mod frame hook, run every frame after pacing and before the
// present in registration order; null is ignored, hooks are never removed.
extern "C" void mod_register_frame_hook(void (*hook)(void));

// Waits in the frame pacer for period_ms on the host frame's deadline (the
// frame period, or a fraction of it under fast forward and turbo loads);
// the wait counts as pacer time in the runtime diagnostics.
void host_frame_pace(double period_ms);

// The host frame's per-session state back to a new session's: the pacer's
// deadline, the present bookkeeping (display-off frame, forced present,
// held image, 24-bit cut-over), the FPS title base and the audio fade-in.
void host_frame_reset_session();

// Host frames since start (the headless runner counts its own frames in
// it); never reset but by a new session.
extern "C" uint64_t s_frame_count;

#endif
