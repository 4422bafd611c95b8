// Recorded sound measured: the left channel of SDL's disk audio driver's
// file, and the strongest frequency and the level of a component in a
// stretch of samples, from Hann-windowed Goertzel sums.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace audio_spectrum {

// SDL_AudioFormat's values for the formats the disk driver writes here
// (SDL_AUDIO_S16LE, SDL_AUDIO_S32LE, SDL_AUDIO_F32LE); the low byte is the
// bits of a sample.
constexpr int kS16LE = 0x8010, kS32LE = 0x8020, kF32LE = 0x8120;

// x[from, to) times a Hann window, and the window's sum.
inline std::vector<double> hann(const std::vector<double> &x, size_t from, size_t to, double *sum) {
    const size_t n = to - from;
    std::vector<double> w(n);
    *sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double h = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (double(i) + 0.5) / double(n));
        w[i] = x[from + i] * h;
        *sum += h;
    }
    return w;
}

// |DFT|^2 of w at hz, by Goertzel's recurrence.
inline double power_at(const std::vector<double> &w, double rate, double hz) {
    const double c = 2 * std::cos(2 * std::numbers::pi * hz / rate);
    double s1 = 0, s2 = 0;
    for (double v : w) {
        const double s = v + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// |DFT|^2 of w at four frequencies at once (the sums are independent, so
// they overlap in the processor).
inline void power_at4(const std::vector<double> &w, double rate, const double hz[4], double out[4]) {
    double c[4], s1[4] = {}, s2[4] = {};
    for (int k = 0; k < 4; ++k) c[k] = 2 * std::cos(2 * std::numbers::pi * hz[k] / rate);
    for (double v : w) {
        for (int k = 0; k < 4; ++k) {
            const double s = v + c[k] * s1[k] - s2[k];
            s2[k] = s1[k];
            s1[k] = s;
        }
    }
    for (int k = 0; k < 4; ++k) out[k] = s1[k] * s1[k] + s2[k] * s2[k] - c[k] * s1[k] * s2[k];
}

}  // namespace audio_spectrum

// The left channel of a disk-driver file of channels interleaved samples in
// SDL format sdl_format, in 16-bit sample units; empty when the format is
// none of S16LE, S32LE and F32LE or the file cannot be read.
inline std::vector<double> disk_audio_left(const std::string &raw_path, int channels, int sdl_format) {
    using namespace audio_spectrum;
    if (channels < 1 || (sdl_format != kS16LE && sdl_format != kS32LE && sdl_format != kF32LE)) return {};
    std::ifstream in(raw_path, std::ios::binary);
    if (!in) return {};
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t sample = size_t(sdl_format & 0xFF) / 8;
    const size_t frame = sample * size_t(channels);
    std::vector<double> out;
    out.reserve(bytes.size() / frame);
    for (size_t at = 0; at + frame <= bytes.size(); at += frame) {
        const char *p = bytes.data() + at;
        if (sdl_format == kS16LE) {
            int16_t v;
            std::memcpy(&v, p, 2);
            out.push_back(v);
        } else if (sdl_format == kF32LE) {
            float v;
            std::memcpy(&v, p, 4);
            out.push_back(v * 32768.0);
        } else {
            int32_t v;
            std::memcpy(&v, p, 4);
            out.push_back(v / 65536.0);
        }
    }
    return out;
}

// The frequency of the strongest component of x[from, to) between lo_hz
// and hi_hz: the windowed spectrum scanned at a quarter of a bin, then the
// best step narrowed by golden section to a ten-thousandth of a bin. 0 for
// an empty stretch.
inline double spectrum_peak_hz(const std::vector<double> &x, size_t from, size_t to, double rate, double lo_hz,
                               double hi_hz) {
    using namespace audio_spectrum;
    if (to > x.size()) to = x.size();
    if (to < from + 2 || hi_hz < lo_hz) return 0;
    double sum = 0;
    const std::vector<double> w = hann(x, from, to, &sum);
    const double step = rate / double(to - from) / 4;
    const size_t steps = size_t((hi_hz - lo_hz) / step) + 1;
    double best_hz = lo_hz, best = -1;
    for (size_t i = 0; i < steps; i += 4) {
        double hz[4], p[4];
        for (int k = 0; k < 4; ++k) hz[k] = std::fmin(lo_hz + double(i + k) * step, hi_hz);
        power_at4(w, rate, hz, p);
        for (int k = 0; k < 4; ++k)
            if (p[k] > best) best = p[k], best_hz = hz[k];
    }
    // Within a step of the best the window's main lobe has one summit.
    const double g = (std::sqrt(5.0) - 1) / 2;
    double a = std::fmax(best_hz - step, lo_hz), b = std::fmin(best_hz + step, hi_hz);
    double c = b - g * (b - a), d = a + g * (b - a);
    double pc = power_at(w, rate, c), pd = power_at(w, rate, d);
    while (b - a > step * 4e-4) {
        if (pc > pd) {
            b = d, d = c, pd = pc;
            c = b - g * (b - a);
            pc = power_at(w, rate, c);
        } else {
            a = c, c = d, pc = pd;
            d = a + g * (b - a);
            pd = power_at(w, rate, d);
        }
    }
    return (a + b) / 2;
}

// The amplitude of the component at hz over x[from, to) in sample units (a
// sine of amplitude A gives about A), from the Hann-windowed sum at hz.
inline double spectrum_level(const std::vector<double> &x, size_t from, size_t to, double rate, double hz) {
    using namespace audio_spectrum;
    if (to > x.size()) to = x.size();
    if (to < from + 2) return 0;
    double sum = 0;
    const std::vector<double> w = hann(x, from, to, &sum);
    return 2 * std::sqrt(std::fmax(power_at(w, rate, hz), 0.0)) / sum;
}
