// The sound measures of tests/support/audio_spectrum.h over made-up
// signals: a tone of 440.08 Hz with a weaker one at 1,250 Hz and a little
// noise, 0.3 s at 44,100 Hz; the same with a stretch of silence in the
// middle; and the disk driver's file in each format it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numbers>
#include <utility>
#include <vector>

#include "tests/support/audio_spectrum.h"
#include "tests/support/scratch_dir.h"

namespace {

constexpr double kRate = 44100.0;
constexpr double kTone = 440.08, kToneAmp = 8000, kOther = 1250, kOtherAmp = 2000, kNoiseAmp = 100;
constexpr size_t kSamples = 13230;  // 0.3 s

// The two tones and noise evenly spread over +-kNoiseAmp.
std::vector<double> two_tones() {
    std::vector<double> x(kSamples);
    uint32_t seed = 12345;
    for (size_t i = 0; i < x.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (double(seed >> 8) / double(1u << 24) * 2 - 1) * kNoiseAmp;
        const double t = double(i) / kRate;
        x[i] = kToneAmp * std::sin(2 * std::numbers::pi * kTone * t + 0.3) +
               kOtherAmp * std::sin(2 * std::numbers::pi * kOther * t + 1.1) + noise;
    }
    return x;
}

TEST(AudioSpectrum, ThePeakIsTheStrongerToneWithinAFractionOfAHertz) {
    const std::vector<double> x = two_tones();
    EXPECT_NEAR(spectrum_peak_hz(x, 0, x.size(), kRate, 40, 5000), kTone, kTone * 0.0005);
    // Above the stronger tone the weaker one is the peak.
    EXPECT_NEAR(spectrum_peak_hz(x, 0, x.size(), kRate, 600, 5000), kOther, kOther * 0.0005);
}

TEST(AudioSpectrum, TheLevelsAreTheTonesAmplitudes) {
    const std::vector<double> x = two_tones();
    EXPECT_NEAR(spectrum_level(x, 0, x.size(), kRate, kTone), kToneAmp, kToneAmp * 0.05);
    EXPECT_NEAR(spectrum_level(x, 0, x.size(), kRate, kOther), kOtherAmp, kOtherAmp * 0.05);
    // Between the tones only noise and the window's leakage.
    EXPECT_LT(spectrum_level(x, 0, x.size(), kRate, 3000), kNoiseAmp);
}

TEST(AudioSpectrum, APeakAcrossASilentGapIsStillTheTone) {
    std::vector<double> x = two_tones();
    for (size_t i = kSamples * 2 / 5; i < kSamples * 3 / 5; ++i) x[i] = 0;
    EXPECT_NEAR(spectrum_peak_hz(x, 0, x.size(), kRate, 40, 5000), kTone, kTone * 0.0005);
    // A gap off the middle too.
    x = two_tones();
    for (size_t i = kSamples / 5; i < kSamples * 3 / 10; ++i) x[i] = 0;
    EXPECT_NEAR(spectrum_peak_hz(x, 0, x.size(), kRate, 40, 5000), kTone, kTone * 0.0005);
}

TEST(AudioSpectrum, AStretchInsideTheSamplesIsMeasuredAlone) {
    std::vector<double> x(kSamples * 2, 0.0);
    const std::vector<double> tones = two_tones();
    std::copy(tones.begin(), tones.end(), x.begin() + kSamples);
    EXPECT_NEAR(spectrum_peak_hz(x, kSamples, x.size(), kRate, 40, 5000), kTone, kTone * 0.0005);
    EXPECT_NEAR(spectrum_level(x, kSamples, x.size(), kRate, kTone), kToneAmp, kToneAmp * 0.05);
    EXPECT_EQ(spectrum_level(x, 0, kSamples, kRate, kTone), 0.0);
    EXPECT_EQ(spectrum_peak_hz(x, 5, 5, kRate, 40, 5000), 0.0) << "an empty stretch";
}

template <typename T>
void append(std::vector<char> &bytes, T v) {
    char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    bytes.insert(bytes.end(), b, b + sizeof v);
}

TEST(AudioSpectrum, TheDiskFileIsReadInEachFormatAsSixteenBitUnits) {
    ScratchDir dir("audio_spectrum");
    ASSERT_TRUE(dir.ok());
    // Two stereo frames: left 1000 then -16384, right something else.
    std::vector<char> s16, s32, f32;
    for (int left : {1000, -16384}) {
        append(s16, int16_t(left)), append(s16, int16_t(7));
        append(s32, int32_t(left * 65536)), append(s32, int32_t(7));
        append(f32, float(left / 32768.0)), append(f32, 0.5f);
    }
    const std::vector<double> want = {1000, -16384};
    for (auto [format, bytes] : {std::pair{audio_spectrum::kS16LE, s16}, std::pair{audio_spectrum::kS32LE, s32},
                                 std::pair{audio_spectrum::kF32LE, f32}}) {
        std::ofstream(dir.file("out.raw"), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        EXPECT_EQ(disk_audio_left(dir.file("out.raw"), 2, format), want) << "format " << std::hex << format;
    }
    // A partial frame at the end is left out; another format (unsigned
    // 8-bit) gives nothing.
    s16.push_back(1);
    std::ofstream(dir.file("out.raw"), std::ios::binary).write(s16.data(), std::streamsize(s16.size()));
    EXPECT_EQ(disk_audio_left(dir.file("out.raw"), 2, audio_spectrum::kS16LE), want);
    EXPECT_TRUE(disk_audio_left(dir.file("out.raw"), 2, 0x0008).empty());
    EXPECT_TRUE(disk_audio_left(dir.file("missing.raw"), 2, audio_spectrum::kS16LE).empty());
}

}  // namespace
