// End to end: a guest program (guest/spu_tone) uploads a looping square-wave
// block by DMA and plays it on voice 0, changing pitch and then volume right
// after vertical blanks; the headless runner records the SPU's output as a
// WAV file, from which the fundamentals and the loudness are measured, for
// the translated program and for the interpreter.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"
#include "tests/support/wav_file.h"

namespace {

// An NTSC vertical blank is 564,480 cycles: 735 frames of 768 cycles.
constexpr size_t kFramesPerBlank = 735;
constexpr size_t kSegment = 20 * kFramesPerBlank;
constexpr size_t kMargin = 1000;

using wav_file::le;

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

    std::vector<int16_t> frames;
    std::string why;
    ASSERT_TRUE(wav_file::read(dir.file("out.wav"), frames, why)) << why;
    const std::vector<int16_t> s = wav_file::left(frames);
    size_t t0 = 0;  // the tone starts (within its attack)
    while (t0 < s.size() && std::abs(int(s[t0])) < 1000) ++t0;
    ASSERT_GE(s.size(), t0 + 4 * kSegment - kMargin) << "the four parts of the tone";

    wav_file::Measure part[4];
    for (int k = 0; k < 4; ++k)
        part[k] = wav_file::measure(s, t0 + k * kSegment + kMargin, t0 + (k + 1) * kSegment - kMargin);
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
