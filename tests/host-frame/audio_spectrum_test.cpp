// The sound measures of tests/support/audio_spectrum.h over made-up
// signals: a tone of 440.08 Hz with a weaker one at 1,250 Hz and a little
// noise, 0.3 s at 44,100 Hz; the same with a stretch of silence in the
// middle; the demo's first note as a device that keeps time plays it and
// as a slow one does; and the disk driver's file in each format it writes.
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
#include "tests/support/demo_checks.h"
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

// The first note as the output plays it from frame 1,000: a wave of three
// harmonics (as the demo's instruments) at the note's pitch, bent by the
// output's steering; from every push of a frame's 735 frames the oldest
// `dropped` gone (a full buffer: the device ran slow), or after every
// push `held` frames of its last value (the buffer ran dry: the host fell
// behind).
std::vector<double> played_note(double bend, size_t dropped, size_t held = 0) {
    const double hz = demo_checks::kFirstNoteHz * (1 + bend);
    const size_t onset = 1000, length = size_t(DEMO_FIRST_NOTE_STEPS * demo_checks::kStepSeconds * kRate) + 4000;
    std::vector<double> x(onset, 0.0);
    double phase = 0;  // the guest's sound, in cycles, at the next frame read
    for (size_t n = 0; x.size() < onset + length; ++n) {
        if (n > 0 && n % (735 - dropped) == 0) {
            phase += double(dropped) * hz / kRate;
            x.insert(x.end(), held, x.back());
        }
        const double w = 2 * std::numbers::pi * phase;
        x.push_back(6000 * std::sin(w) + 3000 * std::sin(2 * w + 0.4) + 1500 * std::sin(3 * w + 1.0));
        phase += hz / kRate;
    }
    return x;
}

TEST(AudioSpectrum, TheFirstNoteIsItsPitchEvenWhereTheOutputDroppedOrHeldSound) {
    const double want = demo_checks::kFirstNoteHz;
    struct Case {
        double bend;
        size_t dropped;
        size_t held;
        double within;
    };
    for (const Case &c : {Case{0, 0, 0, 0.001}, Case{0.005, 0, 0, 0.006}, Case{0, 12, 0, 0.002},
                          Case{0.005, 25, 0, 0.007}, Case{0, 0, 300, 0.002}, Case{-0.005, 0, 500, 0.007}}) {
        const std::vector<double> x = played_note(c.bend, c.dropped, c.held);
        const size_t onset = demo_checks::first_sound(x);
        EXPECT_EQ(onset, 1000u);
        EXPECT_NEAR(demo_checks::first_note_hz(x, onset, kRate), want, want * c.within)
            << "bend " << c.bend << ", " << c.dropped << " dropped and " << c.held << " held a push";
    }
    // A note off its pitch measures off; one a third off measures as none.
    EXPECT_NEAR(demo_checks::first_note_hz(played_note(0.03, 0), 1000, kRate), want * 1.03, want * 0.001);
    EXPECT_EQ(demo_checks::first_note_hz(played_note(0.33, 0), 1000, kRate), 0.0);
    // Where the drops are, a stretch's strongest component is off by more
    // than the demo's test allows.
    const std::vector<double> x = played_note(0.005, 25);
    EXPECT_GT(spectrum_peak_hz(x, 3000, 3000 + size_t(0.06 * kRate), kRate, 40, 5000), want * 1.01);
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
