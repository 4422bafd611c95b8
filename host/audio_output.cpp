// The audio pump, the resampler's pull callback, the output's statistics,
// and its opening and closing.
#include "host/audio_output.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "host/audio_neighbours.h"
#include "host/psx_sdl_audio.h"
#include "host/startup_globals.h"

namespace {

constexpr int kSpuRate = 44100;
constexpr uint32_t kBytesPerFrame = 4;  // stereo 16-bit
constexpr double kLegacyBytesPerSecond = 176400.0;

// The pump's count of guest time.
struct PumpClock {
    bool started = false;     // the first pump only records the clock
    uint64_t last_cycles = 0; // the guest clock at the previous pump
    uint64_t carry = 0;       // cycles not yet worth a frame, below 768
};
PumpClock s_clock;
uint64_t s_prev_underruns = 0;  // the resampler's underruns already reported
bool s_had_audio = false;       // a legacy chunk has been queued

std::atomic<int> s_legacy_mode{-1};  // -1 until TOLVANE_AUDIO_LEGACY is read

int32_t event_value(uint64_t v) { return int32_t(std::min<uint64_t>(v, INT32_MAX)); }

// Renders `frames` into the render buffer in chunks of at most 2,048, each
// over the last; answers the last chunk's size. A sink counts each chunk.
int render(uint64_t frames, bool sink) {
    int chunk = 0;
    while (frames > 0) {
        chunk = int(std::min<uint64_t>(frames, AUDIO_RENDER_FRAMES));
        spu_render(sdl_audio_buf, chunk);
        if (sink) {
            g_turbo_audio_sink_frames += uint64_t(chunk);
            audio_trace_event(AUDIO_EVENT_TURBO_SINK, chunk, 0);
        }
        frames -= uint64_t(chunk);
    }
    return chunk;
}

// The fade-in: frame k of the n still owed at `left` gets the gain
// (1764 - left + k) / 1764, truncated toward zero.
void apply_fade_in(int16_t *samples, int frames) {
    const int left = sdl_audio_fadein_left;
    if (left <= 0) return;
    const int n = std::min(left, frames);
    for (int k = 0; k < n; ++k) {
        const int gain = AUDIO_FADEIN_FRAMES - left + k;
        samples[2 * k] = int16_t(samples[2 * k] * gain / AUDIO_FADEIN_FRAMES);
        samples[2 * k + 1] = int16_t(samples[2 * k + 1] * gain / AUDIO_FADEIN_FRAMES);
    }
    sdl_audio_fadein_left = left - n;
}

// The host volume, 0 to 100 (100 leaves the samples as they are).
void apply_volume(int16_t *samples, int frames) {
    const int volume = host_volume_get();
    if (volume >= 100) return;
    for (int i = 0; i < 2 * frames; ++i) samples[i] = int16_t(samples[i] * volume / 100);
}

}  // namespace

extern "C" {

bool audio_legacy_mode(void) {
    int mode = s_legacy_mode.load(std::memory_order_relaxed);
    if (mode < 0) {
        const char *v = std::getenv("TOLVANE_AUDIO_LEGACY");
        mode = v && v[0] != '\0' && v[0] != '0';
        s_legacy_mode.store(mode, std::memory_order_relaxed);
    }
    return mode != 0;
}

void sdl_audio_pump(bool sink) {
    // Whether this pump's frames are dropped after rendering, and the level
    // noted for the trace.
    const bool legacy = audio_legacy_mode();
    bool drop = false;
    uint32_t level = 0;
    if (sink || sdl_audio_device == 0) {
        drop = true;
    } else if (legacy) {
        const uint32_t queued = psx_sdl_audio_queued_size();
        level = queued;
        if (queued == 0 && s_had_audio) {
            ++g_legacy_underruns;
            audio_trace_event(AUDIO_EVENT_UNDERRUN, 0, 0);
        }
        if (queued > AUDIO_LEGACY_QUEUE_LIMIT) {
            audio_trace_event(AUDIO_EVENT_PUMP_SKIP, event_value(queued), 0);
            drop = true;
        }
    } else if (!s_drc_ready) {
        drop = true;
    } else {
        RabStats stats;
        rab_get_stats(&s_drc, &stats);
        if (g_audio_unmute_resync) {
            s_prev_underruns = stats.underruns;
            g_audio_unmute_resync = 0;
        } else if (stats.underruns > s_prev_underruns) {
            audio_trace_event(AUDIO_EVENT_UNDERRUN, event_value(stats.underruns - s_prev_underruns), 1);
            s_prev_underruns = stats.underruns;
        }
        level = uint32_t(stats.fill_ms);
    }

    // A state load asks for a new start: the guest time that passed is not
    // caught up.
    const uint64_t now = psx_cycle_count;
    if (g_audio_cycle_resync) {
        s_clock.started = true;
        s_clock.last_cycles = now;
        s_clock.carry = 0;
        g_audio_cycle_resync = 0;
        if (legacy && sdl_audio_device != 0) psx_sdl_audio_clear();
        else g_audio_unmute_resync = 1;
        return;
    }

    const uint64_t elapsed = s_clock.started ? now - s_clock.last_cycles + s_clock.carry : 0;
    s_clock.started = true;
    s_clock.last_cycles = now;
    const uint64_t frames = elapsed / AUDIO_CYCLES_PER_FRAME;
    s_clock.carry = elapsed % AUDIO_CYCLES_PER_FRAME;
    if (frames == 0) return;

    // A netplay session renders its whole backlog, so that the SPU stays in
    // step on every machine; otherwise a backlog beyond one buffer is cut.
    int chunk;
    if (frames <= AUDIO_RENDER_FRAMES || psx_netplay_active()) {
        audio_trace_event(AUDIO_EVENT_PUMP, event_value(frames), level);
        chunk = render(frames, sink);
    } else {
        s_clock.carry = 0;
        audio_trace_event(AUDIO_EVENT_PUMP, AUDIO_RENDER_FRAMES, level);
        chunk = render(AUDIO_RENDER_FRAMES, sink);
    }
    if (drop || sdl_audio_device == 0) return;

    apply_fade_in(sdl_audio_buf, chunk);
    apply_volume(sdl_audio_buf, chunk);

    if (legacy) {
        audio_trace_pcm(AUDIO_TAP_HOST_OUT, sdl_audio_buf, chunk);
        psx_sdl_audio_queue(sdl_audio_device, sdl_audio_buf, uint32_t(chunk) * kBytesPerFrame);
        s_had_audio = true;
    } else {
        psx_sdl_audio_lock(sdl_audio_device);
        rab_push(&s_drc, sdl_audio_buf, chunk);
        psx_sdl_audio_unlock(sdl_audio_device);
    }
}

void sdl_audio_pump_midframe(void) {
    if (s_audio_gate == AUDIO_GATE_CLOSED) return;
    sdl_audio_pump(s_audio_gate == AUDIO_GATE_SINK);
}

void sdl_drc_callback(void *, uint8_t *buffer, int bytes) {
    if (!buffer || bytes <= 0) return;
    if (!s_drc_ready) {
        std::memset(buffer, 0, size_t(bytes));
        return;
    }
    const int frames = bytes / int(kBytesPerFrame);
    int16_t *out = reinterpret_cast<int16_t *>(buffer);
    rab_pull(&s_drc, out, frames);
    audio_trace_pcm(AUDIO_TAP_HOST_OUT, out, frames);
    const int tail = bytes - frames * int(kBytesPerFrame);  // a partial frame stays silent
    if (tail > 0) std::memset(buffer + frames * int(kBytesPerFrame), 0, size_t(tail));
}

int psx_audio_out_stats(double *fill_ms, double *target_ms, uint64_t *underruns, uint64_t *overruns,
                        double *correction, int *legacy, int *rate) {
    const bool legacy_mode = audio_legacy_mode();
    if (legacy) *legacy = legacy_mode;
    if (rate) *rate = g_audio_host_rate;
    if (!legacy_mode && s_drc_ready) {
        RabStats stats;
        rab_get_stats(&s_drc, &stats);
        if (fill_ms) *fill_ms = stats.fill_ms;
        if (target_ms) *target_ms = s_drc.cfg.target_fill_ms;
        if (underruns) *underruns = stats.underruns;
        if (overruns) *overruns = stats.overruns;
        if (correction) *correction = stats.correction;
        return 1;
    }
    const bool open = sdl_audio_device != 0;
    if (fill_ms) *fill_ms = open ? double(psx_sdl_audio_queued_size()) / kLegacyBytesPerSecond * 1000.0 : 0.0;
    if (target_ms) *target_ms = 0.0;
    if (underruns) *underruns = g_legacy_underruns;
    if (overruns) *overruns = 0;
    if (correction) *correction = 0.0;
    return open ? 1 : 0;
}

void audio_output_resampler_config(RabConfig *cfg, int output_rate) {
    if (!cfg) return;
    rab_config_defaults(cfg);
    cfg->channels = 2;
    cfg->input_rate = kSpuRate;
    cfg->output_rate = output_rate;
    cfg->taps = 32;
    cfg->phases = 512;
    cfg->target_fill_ms = 180.0;
    cfg->capacity_ms = 280.0;
    cfg->proportional_gain = 0.02;
    cfg->integral_gain = 0.0;
    cfg->max_correction = 0.005;
    cfg->error_time_constant_ms = 75.0;
    cfg->slew_limit = 0.75;
    cfg->dead_band_ms = 1.0;
}

void audio_output_open(int output_rate, bool headless) {
    audio_trace_init();
    s_clock = PumpClock{};
    s_prev_underruns = 0;
    s_had_audio = false;

    if (!headless && SDL_InitSubSystem(SDL_INIT_AUDIO)) {
        const bool legacy = audio_legacy_mode();
        PsxAudioSpec want{};
        want.rate = output_rate;
        want.format = PSX_AUDIO_S16LE;
        want.channels = 2;
        want.samples = 1024;
        want.callback = legacy ? nullptr : sdl_drc_callback;
        PsxAudioSpec have{};
        const uint32_t device = psx_sdl_audio_open(&want, &have);
        if (device != 0) {
            if (!legacy) {
                RabConfig cfg;
                audio_output_resampler_config(&cfg, have.rate);
                s_drc_ready = rab_init(&s_drc, &cfg) == 0;
            }
            sdl_audio_device = device;
            g_audio_host_rate = have.rate;
            audio_trace_set_tap_rate(AUDIO_TAP_HOST_OUT, uint32_t(have.rate));
            psx_sdl_audio_resume(device, have.rate);
        }
    }

    psx_set_midframe_audio_pump(sdl_audio_pump_midframe);
    sdl_audio_pump_midframe();
}

void audio_output_close(void) {
    // The stream goes first: once it is destroyed the audio thread no
    // longer pulls from the resampler's buffers.
    if (sdl_audio_device != 0) {
        psx_sdl_audio_clear();
        psx_sdl_audio_close(sdl_audio_device);
        sdl_audio_device = 0;
    }
    if (s_drc_ready) {
        rab_free(&s_drc);
        s_drc_ready = false;
    }
}

}  // extern "C"
