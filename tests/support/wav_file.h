// The headless runner's WAV files (16-bit stereo PCM at 44,100 Hz), read
// back for the audio tests, and the fundamental and loudness of a stretch
// of one channel.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"

namespace wav_file {

constexpr double kRate = 44100.0;

inline uint32_t le(const std::vector<uint8_t> &b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(b[at + i]) << (8 * i);
    return v;
}

// The frames as left, right pairs; false with why when the file is not one
// of those.
inline bool read(const std::string &path, std::vector<int16_t> &frames, std::string &why) {
    const std::vector<uint8_t> b = read_bytes(path);
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVEfmt ", 8) ||
        std::memcmp(b.data() + 36, "data", 4)) {
        why = "not a WAV file";
        return false;
    }
    if (le(b, 20, 2) != 1 || le(b, 22, 2) != 2 || le(b, 24, 4) != 44100 || le(b, 34, 2) != 16) {
        why = "not 16-bit stereo PCM at 44,100 Hz";
        return false;
    }
    const uint32_t bytes = le(b, 40, 4);
    if (bytes + 44 != b.size() || le(b, 4, 4) != b.size() - 8 || bytes % 4 != 0) {
        why = "chunk sizes disagree with the file";
        return false;
    }
    frames.clear();
    for (size_t at = 44; at + 2 <= b.size(); at += 2) frames.push_back(int16_t(le(b, at, 2)));
    return true;
}

inline std::vector<int16_t> left(const std::vector<int16_t> &frames) {
    std::vector<int16_t> l(frames.size() / 2);
    for (size_t i = 0; i < l.size(); ++i) l[i] = frames[2 * i];
    return l;
}

// The fundamental from rising zero crossings (each placed between its two
// samples), and the RMS level, of samples [from, to).
struct Measure {
    double hz = 0, rms = 0;
};
inline Measure measure(const std::vector<int16_t> &s, size_t from, size_t to) {
    std::vector<double> crossings;
    double energy = 0;
    for (size_t i = from; i < to; ++i) {
        energy += double(s[i]) * s[i];
        if (i > from && s[i - 1] < 0 && s[i] >= 0)
            crossings.push_back(double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]));
    }
    Measure m;
    if (crossings.size() >= 2)
        m.hz = double(crossings.size() - 1) / ((crossings.back() - crossings.front()) / kRate);
    m.rms = std::sqrt(energy / double(to - from));
    return m;
}

}  // namespace wav_file
