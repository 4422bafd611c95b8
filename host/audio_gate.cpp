// The audio gate of every host frame (host/host_speedups.h): the fade-out
// and mute of a skipped movie, the turbo sink, and the frame's pump.
#include "core/psx_neighbours.h"
#include "devices/audio_trace.h"
#include "devices/spu.h"
#include "host/audio_neighbours.h"
#include "host/audio_output.h"
#include "host/host_speedups.h"
#include "host/psx_sdl_audio.h"
#include "host/startup_globals.h"

namespace {

// The fade-out's length: 40 ms at 44,100 Hz, as the fade-in's.
constexpr int kFadeFrames = AUDIO_FADEIN_FRAMES;
// Frames the mute outlasts the last skipped movie frame.
constexpr int kHangoverFrames = 8;
constexpr uint32_t kBytesPerFrame = 4;  // stereo 16-bit

// Sound fades out from where it stands (a fade-in still running starts it
// lower) to silence over 1,764 frames rendered from the SPU, at the host
// volume; the frames go straight to the output.
void fade_out() {
    const double g = (1.0 - double(sdl_audio_fadein_left) / kFadeFrames) * host_volume_get() / 100.0;
    sdl_audio_fadein_left = 0;
    spu_render(sdl_audio_buf, kFadeFrames);
    for (int k = 0; k < kFadeFrames; ++k) {
        const double gain = g - double(k) * g / kFadeFrames;
        sdl_audio_buf[2 * k] = int16_t(sdl_audio_buf[2 * k] * gain);
        sdl_audio_buf[2 * k + 1] = int16_t(sdl_audio_buf[2 * k + 1] * gain);
    }
    audio_trace_event(AUDIO_EVENT_MUTE, kFadeFrames, 0);
    if (sdl_audio_device == 0) return;
    if (audio_legacy_mode()) {
        audio_trace_pcm(AUDIO_TAP_HOST_OUT, sdl_audio_buf, kFadeFrames);
        psx_sdl_audio_queue(sdl_audio_device, sdl_audio_buf, uint32_t(kFadeFrames) * kBytesPerFrame);
    } else if (s_drc_ready) {
        psx_sdl_audio_lock(sdl_audio_device);
        rab_push(&s_drc, sdl_audio_buf, kFadeFrames);
        psx_sdl_audio_unlock(sdl_audio_device);
    }
}

// Sound resumes after a silence: a fade-in, and the pump's underrun count
// taken afresh.
void resume(uint32_t source) {
    sdl_audio_fadein_left = kFadeFrames;
    audio_trace_event(AUDIO_EVENT_UNMUTE, kFadeFrames, source);
    g_audio_unmute_resync = 1;
}

}  // namespace

extern "C" void audio_gate_frame(int fmv_skip, int turbo) {
    AudioGateState &a = s_audio_mute;
    audio_trace_note_frame(uint32_t(s_frame_count));
    if (fmv_skip) {
        if (!a.muted) {
            fade_out();
            a.muted = 1;
        }
        s_audio_gate = AUDIO_GATE_CLOSED;
        a.hangover = kHangoverFrames;
        return;
    }
    if (a.muted) {
        // The gate stays closed: neither this frame nor the cycle core pumps.
        if (a.hangover >= 1) {
            --a.hangover;
            return;
        }
        a.muted = 0;
        resume(0);
    }
    if (turbo && g_turbo_audio_sink_enabled) {
        if (!a.sink_was_active) {
            audio_trace_event(AUDIO_EVENT_MUTE, 0, AUDIO_GATE_SINK);
            a.sink_was_active = 1;
        }
        g_turbo_audio_sink_active = 1;
        s_audio_gate = AUDIO_GATE_SINK;
        sdl_audio_pump(true);
        return;
    }
    g_turbo_audio_sink_active = 0;
    if (a.sink_was_active) {
        a.sink_was_active = 0;
        resume(AUDIO_GATE_SINK);
    }
    s_audio_gate = AUDIO_GATE_OPEN;
    sdl_audio_pump(false);
}
