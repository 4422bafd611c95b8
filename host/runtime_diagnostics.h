// The host frame's runtime diagnostics, each off unless asked for:
//
//  - the frame report (PSX_FRAME_REPORT_MS: a positive interval in ms): a
//    "tolvane: frames=... fps=... avg_fps=..." line on standard output
//    every interval;
//  - the FPS readout (PSX_FPS_TELEMETRY, toggled by the DisplayPerf host
//    key): every second the game's frame rate and speed in the window
//    title and the on-screen status, and an "[FPS]" line on standard
//    error (headless: the line only);
//  - the runtime-performance accounting (PSX_RUNTIME_PERF_DIAG): the host
//    frame's time split into guest work, pacer waits, overlay auto-capture
//    and the code provider's poll; a "tolvane: runtime cadence" line every
//    PSX_RUNTIME_PERF_DIAG_MS (5000, clamped to 250..600000), and one
//    "[BENCH]" line for the host frames PSX_BENCH_WINDOW ("start:end")
//    names;
//  - the stack profile: a sample every 128 host frames, the last 512 kept,
//    served as JSON to the debug server and the last-run report. The stack
//    use is not measured: every sample's kb is 0.
//
// Each variable is read once, on the first host frame. The clock is the
// diagnostics' seam (host/diag_clock.h). Emulation thread only, except
// stack_profile_json, which any thread may call (the debug server's, a
// crash handler): a reader never copies a sample half written and the
// writer never waits (host/seq_ring.h).
#ifndef PSX_HOST_RUNTIME_DIAGNOSTICS_H
#define PSX_HOST_RUNTIME_DIAGNOSTICS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Step 2 of every host frame: the frame report, the runtime-performance
 * start-up, accounting and line, the FPS readout and the stack sample. */
void runtime_diagnostics_frame(void);

/* The DisplayPerf key: the readout flips (with "FPS readout on" or "FPS
 * readout off" for 1500 ms); switching off puts the window's own title
 * back and clears the on-screen status. */
void fps_readout_toggle(void);
/* The measurement starts again at the next frame (a state load). */
void fps_readout_restart(void);

/* Non-zero while runtime-performance diagnostics are on. */
int runtime_perf_enabled(void);
/* Ticks of the performance counter spent in one timed section. */
enum { RUNTIME_PERF_AUTOCAPTURE = 0, RUNTIME_PERF_PROVIDER_POLL = 1, RUNTIME_PERF_PACER = 2 };
void runtime_perf_add(int section, uint64_t ticks);
/* The end of the host frame: guest work is counted from here. */
void runtime_perf_frame_end(void);

/* The stack profile as {"now":{"f":F,"kb":0},"max_kb":0,"stride":128,
 * "count":N,"samples":[{"f":F,"kb":0},...]}: the last N = min(samples,
 * 512) oldest first, as many as fit while more than 48 bytes of the buffer
 * are left; "]}" when it fits. Returns the length of the whole text, as
 * snprintf does (size 0 and a null buffer ask for the length only). */
int stack_profile_json(char *buffer, int size);
/* The frame's stack sample (host frame n; a profile sample when n is a
 * multiple of 128). */
void stack_profile_sample(uint64_t frame);

#ifdef __cplusplus
}

// What the runtime-performance accounting takes at once: the clock, the
// host frame, its four tick counters and the counters of the dirty-RAM
// interpreter, the overlay loader and overlay capture.
struct RuntimePerfSnapshot {
    uint64_t counter;
    uint64_t frame;
    uint64_t guest_ticks, pacer_ticks, autocapture_ticks, provider_poll_ticks;
    uint64_t dirty_insns, dirty_dispatches;
    uint64_t overlay_native, overlay_interp;
    int overlay_loads, overlay_invalidations, overlay_unregistered;
    uint64_t overlay_stale;
    int overlay_revalidations;
    uint32_t hot_native_owner;
    uint64_t hot_native_activations;
    uint64_t shadow_runs, shadow_divergences;
    uint32_t shadow_first_div;
    uint32_t capture_triggers;
    uint64_t capture_last_dispatch_delta;
    int capture_overlays;
};

// now: the performance counter's value to record. Takes the overlay
// loader's hot-native count (it restarts).
RuntimePerfSnapshot runtime_perf_snapshot(uint64_t now);
// The "runtime cadence" line when an interval has passed since the last
// one (the first call only takes the baseline).
void runtime_perf_diag_tick();
#endif

#endif
