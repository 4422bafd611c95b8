// A plain windowed DFT for the audio tests: a four-term Blackman-Harris
// window (side lobes below -92 dB, main lobe four bins either side) and
// the magnitude of every bin up to half the rate, scaled so that a sine of
// amplitude A centred on a bin reads A there.
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace host_audio_test {

struct Spectrum {
    std::vector<double> amplitude;  // bins 0 .. n/2
    double bin_hz = 0.0;

    size_t peak() const {
        size_t best = 1;
        for (size_t k = 1; k < amplitude.size(); ++k)
            if (amplitude[k] > amplitude[best]) best = k;
        return best;
    }
    // The largest bin further than `lobe` bins from `centre`.
    double largest_outside(size_t centre, size_t lobe) const {
        double m = 0.0;
        for (size_t k = 0; k < amplitude.size(); ++k) {
            const size_t d = k > centre ? k - centre : centre - k;
            if (d > lobe && amplitude[k] > m) m = amplitude[k];
        }
        return m;
    }
};

constexpr size_t kMainLobeBins = 4;

inline Spectrum windowed_dft(const std::vector<double> &x, double rate) {
    const size_t n = x.size();
    const double two_pi = 2.0 * std::numbers::pi;
    std::vector<double> w(n), c(n), s(n);
    double wsum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = two_pi * double(i) / double(n);
        w[i] = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        wsum += w[i];
        c[i] = std::cos(t);
        s[i] = std::sin(t);
    }
    std::vector<double> xw(n);
    for (size_t i = 0; i < n; ++i) xw[i] = x[i] * w[i];
    Spectrum out;
    out.bin_hz = rate / double(n);
    out.amplitude.resize(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k) {
        double re = 0.0, im = 0.0;
        size_t idx = 0;
        for (size_t i = 0; i < n; ++i) {
            re += xw[i] * c[idx];
            im -= xw[i] * s[idx];
            idx += k;
            if (idx >= n) idx -= n;
        }
        out.amplitude[k] = 2.0 * std::sqrt(re * re + im * im) / wsum;
    }
    return out;
}

inline double db(double ratio) { return 20.0 * std::log10(ratio); }

}  // namespace host_audio_test
