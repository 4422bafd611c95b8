/* The host frame's part of a netplay session. The guest may only advance
 * to the next frame once the netplay core admits its tick (the inputs of
 * every player for it are known), so a session's host frame ends, after
 * its present, in the barrier: it keeps the window alive, samples and
 * stages the local player's pad, shows the last image again at most once
 * per frame period, watches the link's time-outs and leaves the session on
 * errors. Around it: how a rollback resimulation is shown, a present
 * divider for 24-bit video, the switch of the presentation to a
 * CPU-authoritative renderer, and present-gap timing (PSX_NETPLAY_TIMING).
 *
 * With this build's offline netplay interface no session is ever active:
 * the barrier returns at once and every other path here is dormant.
 *
 * Ways out of a session, each through netplay_soft_exit with its reason:
 * "netplay_peer_disconnect", "netplay_boot_mismatch",
 * "netplay_load_failed", "netplay_load_stall", "netplay_link_stall",
 * "netplay_admit_stall", "sdl_window_close", "netplay_barrier_escape",
 * "netplay_escape". Emulation thread only. */
#ifndef PSX_HOST_NETPLAY_FRAME_H
#define PSX_HOST_NETPLAY_FRAME_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Waits until the session admits the next tick (admit_slot is always -1);
 * 0 at once without a session, touching nothing. While it waits, freeze
 * detection is paused. Time-outs: 90 s in a state-load barrier or without
 * a running link, 20 s with a running link that admits nothing; progress
 * at most every 2 s. 1 when admitted, 0 when the session was left. */
int netplay_barrier_admit(int admit_slot);

/* Leaves the session for reason: a peer disconnect while a boot-digest
 * mismatch is timed counts as the mismatch; the reason's text is kept and
 * the reason recorded as the exit origin; vsync pacing is handed back and
 * the session shut down. From the lobby: "tolvane: netplay ended (...) —
 * returning to lobby" and a return to the lobby is requested (the only way
 * this returns); otherwise the text on stderr, shutdown_runtime and exit
 * status 0. */
void netplay_soft_exit(const char *reason);

/* Shows the last image again, at most once per frame period (rounded to
 * whole ms, 8..33). */
void netplay_hold_last_present_tick(void);
/* netplay_hold_last_present_tick's interval for a frame period. */
int netplay_hold_interval_ms(double frame_period_ms);

/* Every completed present: with a session and timing on, the gap since
 * the previous present is kept (at most 128 per FPS report). */
void netplay_note_present(void);

/* Host frame step 12: with a session, a 24-bit display and MDEC active
 * within 8 frames, one present of PSX_NET_FMV_PRESENT_DIV frames (1..8,
 * default 2; 1 presents all); 1 when this frame is not presented. */
int netplay_depth24_present_skip(void);
/* PSX_NET_FMV_PRESENT_DIV's divider for a value (null: unset). */
int netplay_fmv_present_div_from(const char *value);

/* Host frame step 18, while the core resimulates: 1 when the last image is
 * held instead of a present (a replayed frame close to the confirmed
 * frontier or within 150 ms of the last live one, or FMV media). */
int netplay_resim_present_hold(void);

/* Switches the presentation to CPU-authoritative VRAM: OpenGL in dual
 * raster at its scale, else the software renderer at 1x through SDL's
 * renderer. Called again, it re-asserts the scale. Nothing calls it in
 * this build. */
void psx_frontend_netplay_force_sw_gpu(void);

/* A new session: the 24-bit present countdown back to 0. */
void netplay_frame_reset_session(void);

/* The highest simulation tick presented; 0 before a session starts. */
extern uint32_t s_netplay_present_sim_watermark;
/* The reason's text of the last session exit; null for none. */
extern const char *g_netplay_exit_reason_text;

/* 1 when PSX_NETPLAY_TIMING is on (read once). The barrier's timing since
 * the last FPS report is taken with netplay_timing_take
 * (host/diagnostics_neighbours.h). */
int netplay_timing_enabled(void);

#ifdef __cplusplus
}
#endif

#endif
