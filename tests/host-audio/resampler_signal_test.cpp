// The resampler's filter on tones: the pass band and the stop band when
// downsampling, and the purity of a tone converted up and down, measured
// with a windowed DFT. The input is fed at the output's pace, so that the
// fill stays at the target and the ratio is exact.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "host/audio_resampler.h"
#include "spectrum.h"

namespace {

using host_audio_test::db;
using host_audio_test::kMainLobeBins;
using host_audio_test::windowed_dft;

// `frames` left-channel output samples of a sine of hz and amplitude (in
// sample units) at in_rate converted to out_rate, taken after priming and
// the fade-in.
std::vector<double> resample_tone(double in_rate, double out_rate, double hz, double amplitude, size_t frames) {
    RabConfig c;
    rab_config_defaults(&c);
    c.input_rate = in_rate;
    c.output_rate = out_rate;
    RabState s{};
    EXPECT_EQ(rab_init(&s, &c), 0);

    uint64_t n = 0;
    std::vector<int16_t> in;
    auto push = [&](int64_t count) {
        in.resize(2 * size_t(count));
        for (int64_t i = 0; i < count; ++i, ++n) {
            const double t = 2.0 * std::numbers::pi * hz * double(n) / in_rate;
            in[2 * i] = in[2 * i + 1] = int16_t(std::lrint(amplitude * std::sin(t)));
        }
        rab_push(&s, in.data(), int(count));
    };
    const int64_t target = std::llround(0.180 * in_rate);
    push(15 + target);

    constexpr size_t kSkip = 1024;
    constexpr int kChunk = 256;
    std::vector<int16_t> chunk(2 * kChunk);
    std::vector<double> out;
    while (out.size() < kSkip + frames) {
        rab_pull(&s, chunk.data(), kChunk);
        for (int k = 0; k < kChunk; ++k) out.push_back(chunk[2 * k]);
        push(std::max<int64_t>(0, std::llround(s.read_pos + double(target)) - int64_t(s.write_pos)));
    }
    EXPECT_EQ(s.correction, 0.0);
    EXPECT_EQ(s.stats.underruns, 0u);
    EXPECT_EQ(s.stats.overruns, 0u);
    rab_free(&s);
    return std::vector<double>(out.begin() + kSkip, out.begin() + kSkip + frames);
}

TEST(ResamplerFilter, DownsamplingKeepsThePassBandAndStopsWhatWouldAlias) {
    // 48,000 Hz pulled at 32,000 Hz: the cut-off falls to 0.92 x 2/3 of the
    // input's half rate (14.7 kHz). 4,000 frames make 8 Hz bins.
    constexpr double kAmp = 16000.0;
    const auto pass = windowed_dft(resample_tone(48000, 32000, 6000, kAmp, 4000), 32000);
    ASSERT_EQ(pass.bin_hz, 8.0);
    EXPECT_EQ(pass.peak(), 750u);
    EXPECT_LT(std::fabs(db(pass.amplitude[750] / kAmp)), 1.0) << pass.amplitude[750];

    // 22 kHz is above the output's half rate; it would fold to 10 kHz.
    const auto stop = windowed_dft(resample_tone(48000, 32000, 22000, kAmp, 4000), 32000);
    double loudest = 0.0;
    for (double a : stop.amplitude) loudest = std::max(loudest, a);
    EXPECT_LE(db(loudest / kAmp), -40.0) << "at bin " << stop.peak();
}

TEST(ResamplerFilter, OneKilohertzStaysPureUpAndDown) {
    for (double out_rate : {48000.0, 32000.0}) {
        // 100 ms of output: 10 Hz bins, the tone on bin 100.
        const size_t frames = size_t(out_rate / 10.0);
        const auto sp = windowed_dft(resample_tone(44100, out_rate, 1000, 12000, frames), out_rate);
        const size_t peak = sp.peak();
        EXPECT_NEAR(double(peak), 1000.0 / sp.bin_hz, 1.0) << out_rate;
        const double spur = sp.largest_outside(peak, kMainLobeBins);
        EXPECT_LE(db(spur / sp.amplitude[peak]), -60.0) << out_rate;
    }
}

}  // namespace
