/* The console's sound to the host: the pump that renders from the SPU
 * exactly the 44,100 Hz frames that guest time has advanced (768 guest
 * cycles a frame) and pushes them into the resampler under the audio
 * stream's lock, the pull callback that SDL's audio thread runs to drain
 * the resampler at the output rate, and the output's opening and closing.
 *
 * TOLVANE_AUDIO_LEGACY (on when set, non-empty and not starting with "0")
 * replaces the resampler by queueing the SPU's frames into the stream as
 * they are.
 *
 * The state the host frame and the state loads share with the pump (the
 * device id, the render buffer, the resampler, the gate, the resync flags,
 * the fade-in and the counters) is in host/startup_globals.h. Threads: the
 * main thread, except sdl_drc_callback on SDL's audio thread. All C
 * linkage. */
#ifndef PSX_HOST_AUDIO_OUTPUT_H
#define PSX_HOST_AUDIO_OUTPUT_H

#include <stdbool.h>
#include <stdint.h>

#include "host/audio_resampler.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 44,100 Hz stereo frames of the render buffer. */
#define AUDIO_RENDER_FRAMES 2048
/* Guest cycles per 44,100 Hz frame at 33.8688 MHz. */
#define AUDIO_CYCLES_PER_FRAME 768u
/* The fade-in the host frame starts when sound resumes: 40 ms. */
#define AUDIO_FADEIN_FRAMES 1764
/* The legacy queue above which a pump's frames are dropped: 200 ms of
 * 44,100 Hz stereo 16-bit. */
#define AUDIO_LEGACY_QUEUE_LIMIT 35280u

/* Gate states (s_audio_gate), set by the host frame. */
enum { AUDIO_GATE_OPEN = 0, AUDIO_GATE_CLOSED = 1, AUDIO_GATE_SINK = 2 };

/* TOLVANE_AUDIO_LEGACY, read once. */
bool audio_legacy_mode(void);

/* One pump; with sink the frames are rendered and discarded. */
void sdl_audio_pump(bool sink);
/* The cycle core's pump: nothing while the gate is closed, a sink pump
 * while it is a sink, else a pump. */
void sdl_audio_pump_midframe(void);
/* The resampler path's pull callback: bytes / 4 stereo frames from the
 * resampler (counted on trace tap 2), zeros while it is not ready. */
void sdl_drc_callback(void *user, uint8_t *buffer, int bytes);

/* The output's figures for the diagnostics: the resampler's fill, target,
 * underruns, overruns and correction (answer 1) while its path is active;
 * otherwise the stream's queue in ms (0 without a device), target 0, the
 * legacy underruns, 0, 0, answering 1 with a device open, else 0. The
 * legacy flag and the rate are set either way. Null pointers are skipped. */
int psx_audio_out_stats(double *fill_ms, double *target_ms, uint64_t *underruns, uint64_t *overruns,
                        double *correction, int *legacy, int *rate);

/* The resampler's configuration at the output rate: stereo, 44,100 Hz in,
 * 32 taps, 512 phases, 180 ms target, 280 ms capacity, proportional gain
 * 0.02, no integral term, at most 0.5 % correction, 75 ms error filter,
 * 0.75 % per second slew, 1 ms dead band. */
void audio_output_resampler_config(RabConfig *cfg, int output_rate);

/* Opens the output at output_rate (the settings' rate): the audio trace,
 * SDL's audio subsystem, the stream (with the resampler's pull callback
 * unless in legacy mode), the resampler, then resumes the device; then
 * registers sdl_audio_pump_midframe with the cycle core and calls it once,
 * which starts the pump's count of guest time. Without an audio subsystem
 * or a device the run goes on silent; a headless run opens no device. */
void audio_output_open(int output_rate, bool headless);
/* Clears and closes the stream (its audio thread has stopped pulling when
 * this returns), then frees the resampler. */
void audio_output_close(void);

#ifdef __cplusplus
}
#endif

#endif
