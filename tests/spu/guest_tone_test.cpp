// End to end: a guest program (guest/spu_tone) uploads a looping square-wave
// block by DMA and plays it on voice 0, changing pitch and then volume right
// after vertical blanks; the headless runner records the SPU's output as a
// WAV file, from which the fundamentals and the loudness are measured, for
// the translated program and for the interpreter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace {

constexpr double kRate = 44100.0;
// An NTSC vertical blank is 564,480 cycles: 735 frames of 768 cycles.
constexpr size_t kFramesPerBlank = 735;
constexpr size_t kSegment = 20 * kFramesPerBlank;
constexpr size_t kMargin = 1000;

uint32_t le(const std::vector<uint8_t> &b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(b[at + i]) << (8 * i);
    return v;
}

// The left channel of a 16-bit stereo 44,100 Hz WAV file.
bool read_wav(const std::string &path, std::vector<int16_t> &left, std::string &why) {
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
    if (bytes + 44 != b.size() || le(b, 4, 4) != b.size() - 8) {
        why = "chunk sizes disagree with the file";
        return false;
    }
    for (size_t at = 44; at + 4 <= b.size(); at += 4) left.push_back(int16_t(le(b, at, 2)));
    return true;
}

// The fundamental from rising zero crossings (each placed between its two
// samples), and the RMS level.
struct Measure {
    double hz = 0, rms = 0;
};
Measure measure(const std::vector<int16_t> &s, size_t from, size_t to) {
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

class GuestTone : public ::testing::TestWithParam<bool> {};

TEST_P(GuestTone, PitchAndVolumeChangesAreHeard) {
    ScratchDir dir("spu_tone");
    ASSERT_TRUE(dir.ok());
    const std::string exe = std::string(PSX_GUEST_DIR) + "/spu_tone.exe";
    const ToolRun r = run_tool(PSX_HEADLESS_SPU_TONE, std::string(GetParam() ? "--interp " : "") + "--exe " +
                                                          shell_word(exe) + "--until-tty 'spu_tone done' --wav " +
                                                          shell_word(dir.file("out.wav")) + "--ram " +
                                                          shell_word(dir.file("mailbox.bin")) + "0x801FFF20 8");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<uint8_t> results = read_bytes(dir.file("mailbox.bin"));
    ASSERT_EQ(results.size(), 8u);
    EXPECT_EQ(le(results, 0, 4) & 1u, 1u) << "ENDX: the voice started its looping block";
    EXPECT_EQ(le(results, 4, 4), 0x7FFFu) << "the envelope held at full";

    std::vector<int16_t> s;
    std::string why;
    ASSERT_TRUE(read_wav(dir.file("out.wav"), s, why)) << why;
    size_t t0 = 0;  // the tone starts (within its attack)
    while (t0 < s.size() && std::abs(int(s[t0])) < 1000) ++t0;
    ASSERT_GE(s.size(), t0 + 4 * kSegment - kMargin) << "the four parts of the tone";

    Measure part[4];
    for (int k = 0; k < 4; ++k) part[k] = measure(s, t0 + k * kSegment + kMargin, t0 + (k + 1) * kSegment - kMargin);
    EXPECT_NEAR(part[0].hz, 1575.0, 15.75) << "pitch 0x1000: 44,100 / 28";
    EXPECT_NEAR(part[1].hz, 787.5, 7.875) << "pitch 0x0800";
    EXPECT_NEAR(part[2].hz, 787.5, 7.875);
    EXPECT_NEAR(part[3].hz, 787.5, 7.875);
    EXPECT_NEAR(part[2].rms / part[1].rms, 0.5, 0.01) << "half the volume";
    EXPECT_NEAR(part[2].rms / part[3].rms, 0.5, 0.01);
    EXPECT_GT(part[1].rms, 20000.0);
}

INSTANTIATE_TEST_SUITE_P(Runs, GuestTone, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "interp" : "translated"; });

}  // namespace
