// What the audio tests read back of the output: the frames pushed into the
// resampler so far and their samples, and the audio trace's newest events
// of one kind; and the output on SDL's dummy driver, opened and closed.
#pragma once

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/interrupts.h"
#include "core/psx_runtime.h"
#include "devices/audio_trace.h"
#include "host/audio_output.h"
#include "host/audio_resampler.h"
#include "host/psx_sdl_audio.h"
#include "host/startup_globals.h"

namespace audio_probe {

inline uint64_t pushed() {
    RabStats st;
    rab_get_stats(&s_drc, &st);
    return st.frames_pushed;
}

// Sample ch of the frame pushed `back` frames before the newest (0: the newest).
inline int16_t pushed_sample(uint64_t back, int ch) {
    const uint64_t n = s_drc.write_pos - 1 - back;
    const float v = s_drc.ring[(n % uint64_t(s_drc.ring_frames)) * 2 + uint64_t(ch)];
    return int16_t(std::lrint(v * 32768.0f));
}

// The newest trace events of a kind, oldest first.
inline std::vector<AudioTraceEvent> events_of(int kind) {
    std::vector<AudioTraceEvent> all(4096), out;
    all.resize(audio_trace_events_get(all.data(), uint32_t(all.size())));
    for (const AudioTraceEvent &e : all)
        if (e.kind == kind) out.push_back(e);
    return out;
}

// The output opened at rate on SDL's dummy driver with the guest clock at
// SPU frame 1,000; paused: the device stopped and its queue emptied, so
// that what is queued holds still (call it under ASSERT_NO_FATAL_FAILURE).
inline void open_dummy_output(int rate, bool paused) {
    SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
    psx_cycle_count = 1000 * 768;
    audio_output_open(rate, false);
    ASSERT_NE(sdl_audio_device, 0u) << SDL_GetError();
    if (!paused) return;
    ASSERT_TRUE(SDL_PauseAudioDevice(sdl_audio_device));
    psx_sdl_audio_clear();
}

// The output closed, SDL's audio shut down, the cycle core's pump unhooked.
inline void close_output() {
    audio_output_close();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    psx_set_midframe_audio_pump(nullptr);
}

}  // namespace audio_probe
