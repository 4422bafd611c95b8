// The host frame's speed-ups: how fast the guest runs within each host
// frame, and what sound and presentation do meanwhile. Four of them:
//
//  - fast forward by the player: the Turbo key held (only while the window
//    has input focus, or without a window), the latch flipped by
//    TurboToggle or the gamepad toggle chord, or the gamepad fast-forward
//    chord held. PSX_FAST_FORWARD_SPEED (read once) gives the multiplier
//    M: unset, empty or anything but 2..16 is 4, "0", "max" or "MAX" is
//    unlimited. The pacer waits a period / M per frame (no wait when
//    unlimited), and one frame in 2 (M <= 4) or in 4 is presented;
//  - turbo loads: once the game has started, more than three frames in a
//    row of the drive loading (or a state load waiting for it) turn them
//    on, and they stay on for g_turbo_load_release_frames after loading
//    stops (a new loading frame restarts that count). Turbo frames wait a
//    period / g_turbo_load_wall_multiplier when the multiplier is above 1,
//    else not at all, and one in 30 is presented. Never in a netplay
//    session or a self-check resimulation;
//  - the HLE BIOS boot's turbo, which counts as turbo loads;
//  - FMV auto-skip (g_auto_skip_fmv): while MDEC decodes with XA audio
//    playing (or without, with g_fmv_skip_no_xa), each frame marks the
//    movie finished in the game's table of frame totals, or presses Start
//    on pad 0 when the game has no table; one frame in 30 is presented.
//
// The audio gate fades the sound out over 1,764 frames (40 ms) on the
// first skipped movie frame and stops pumping the SPU until 8 frames after
// the last one, then fades back in; during turbo, with
// g_turbo_audio_sink_enabled, the SPU's output is rendered and discarded.
//
// The host frame calls the steps in this order: turbo_load_frame,
// fmv_skip_frame, audio_gate_frame (not while resimulating),
// presentation_fast_forward_set, and with a window speedups_skip_present.
// Emulation thread only; the debug server reads the state below.
#ifndef PSX_HOST_HOST_SPEEDUPS_H
#define PSX_HOST_HOST_SPEEDUPS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- state -------------------------------------------------------------------------- */

/* Fast forward latched on by the toggle. */
extern int g_manual_turbo_latched;
/* 1 while any speed-up runs this frame. */
extern int s_presentation_fast_forward;
/* Frames presented or dropped under turbo loads (or the boot's turbo). */
extern uint64_t g_turbo_loads_frames;
/* The turbo audio sink is engaged this frame. */
extern uint32_t g_turbo_audio_sink_active;
/* Present dividers, counting modulo 30. */
extern int s_turbo_present_skip, s_fmv_skip_present_skip;
/* Frames the movie skip still holds; the MDEC decode count seen last frame. */
extern int s_fmv_skip_hold;
extern uint32_t s_fmv_skip_last_mdec;

/* Fast forward's memory: active last frame (for the start message), and
 * the frame count modulo the present divider. */
typedef struct FastForwardState {
    int turbo_was_down;
    int turbo_skip;
} FastForwardState;
extern FastForwardState s_fast_forward;

/* Turbo loads: consecutive loading frames (saturating past 0xFFFFF) and
 * the release frames still to run. */
typedef struct TurboLoadState {
    int load_run;
    int release_run;
} TurboLoadState;
extern TurboLoadState s_turbo_load;

/* The audio gate: the movie mute in force, the frames it still holds after
 * the last skipped frame, and the turbo sink engaged last frame. */
typedef struct AudioGateState {
    int muted;
    int hangover;
    int sink_was_active;
} AudioGateState;
extern AudioGateState s_audio_mute;

/* ---- queries -------------------------------------------------------------------------- */

/* s_presentation_fast_forward. */
int psx_presentation_fast_forward(void);
/* The cached multiplier: -1 unlimited, else 2..16. */
int manual_fast_forward_multiplier(void);
/* The multiplier rule for a PSX_FAST_FORWARD_SPEED text (null: unset). */
int fast_forward_speed_parse(const char *text);

/* ---- the frame's steps ------------------------------------------------------------------ */

/* The fast-forward latch flipped, with its message for 900 ms. */
void fast_forward_toggle_flip(void);
/* The turbo-load decision and the load-transition note: 1 when turbo
 * (turbo loads or the HLE boot's turbo) runs this frame. */
int turbo_load_frame(void);
/* FMV auto-skip: 1 when this frame skips a movie (the skip is applied). */
int fmv_skip_frame(void);
/* The audio gate: the movie fade-out and mute, the turbo sink, the pump. */
void audio_gate_frame(int fmv_skip, int turbo);
/* s_presentation_fast_forward for this frame (fast forward sets it again). */
void presentation_fast_forward_set(int on);
/* With a window: fast forward, turbo-load pacing and the FMV-skip present
 * divider; 1 when the frame ends without a present. *paced is set when a
 * speed-up took the frame's pacing on itself. */
int speedups_skip_present(int turbo, int fmv_skip, int *paced);

/* A new session: the present dividers, the movie skip's hold and last
 * decode count. */
void host_speedups_reset_session(void);

#ifdef __cplusplus
}
#endif

#endif
