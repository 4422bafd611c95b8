// What the audio tests read back of the output: the frames pushed into the
// resampler so far and their samples, and the audio trace's newest events
// of one kind.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "devices/audio_trace.h"
#include "host/audio_resampler.h"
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

}  // namespace audio_probe
