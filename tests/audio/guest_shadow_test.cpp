// End to end: the square-wave program (guest/spu_tone, which plays on at
// 787.5 Hz after its four parts) run for 120 frames by its headless runner
// with --wav, once as the SPU mixes it and once with the float shadow on.
// The runner's audio line is the trace's count of tap 0: the WAV's frames
// and its largest magnitude. The shadow's output is the canonical one bit
// for bit until the render call in which the verifier judges its first
// window (65,536 frames) good, differs after it, and keeps the tone's
// fundamentals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"
#include "tests/support/wav_file.h"

namespace {

constexpr size_t kFramesPerBlank = 735;  // NTSC: 564,480 cycles of 768
constexpr size_t kSegment = 20 * kFramesPerBlank;
constexpr size_t kMargin = 1000;
constexpr size_t kWindow = 65536;
constexpr size_t kMaxCall = 2048;

struct RunnerOutput {
    std::vector<int16_t> frames;
    unsigned long long tap0_frames = 0;
    int peak = -1;
    std::string output;
};

void run(const std::string &shadow, RunnerOutput &out) {
    ScratchDir dir("audio_shadow");
    ASSERT_TRUE(dir.ok());
    const std::string exe = std::string(PSX_GUEST_DIR) + "/spu_tone.exe";
    const ToolRun r = run_tool(PSX_HEADLESS_SPU_TONE,
                               "--exe " + shell_word(exe) + "--frames 120 --wav " + shell_word(dir.file("out.wav")),
                               "PSX_AUDIO_SHADOW=" + shadow + " ");
    out.output = r.output;
    ASSERT_EQ(r.status, 0) << r.output;
    std::string why;
    ASSERT_TRUE(wav_file::read(dir.file("out.wav"), out.frames, why)) << why;
    const size_t at = r.output.find("audio: tap0 ");
    ASSERT_NE(at, std::string::npos) << r.output;
    ASSERT_EQ(std::sscanf(r.output.c_str() + at, "audio: tap0 frames=%llu peak=%d", &out.tap0_frames, &out.peak), 2)
        << r.output;
    ASSERT_LT(at, r.output.find("summary: ")) << "before the summary";
}

int largest_magnitude(const std::vector<int16_t> &s) {
    int m = 0;
    for (int16_t v : s) m = std::max(m, std::abs(int(v)));
    return m;
}

TEST(GuestShadow, TheShadowTakesOverAfterItsFirstGoodWindow) {
    RunnerOutput canon, shadow;
    run("0", canon);
    run("1", shadow);
    if (HasFatalFailure()) return;

    for (const RunnerOutput *r : {&canon, &shadow}) {
        EXPECT_EQ(r->tap0_frames, r->frames.size() / 2) << "tap 0 counted the WAV's frames";
        EXPECT_EQ(r->peak, largest_magnitude(r->frames)) << "and its peak";
    }
    EXPECT_EQ(shadow.output.find("DEGRADED"), std::string::npos) << shadow.output;
    ASSERT_EQ(canon.frames.size(), shadow.frames.size());
    ASSERT_GT(canon.frames.size() / 2, kWindow + 20000) << "a window of audio and more";

    size_t first = 0;  // the first frame that differs
    while (first < canon.frames.size() / 2 && canon.frames[2 * first] == shadow.frames[2 * first] &&
           canon.frames[2 * first + 1] == shadow.frames[2 * first + 1])
        ++first;
    EXPECT_GT(first + kMaxCall, kWindow) << "identical up to the call that judges the first window";
    EXPECT_LT(first, kWindow) << "and replaced from that call on";
    size_t differing = 0;
    for (size_t j = first; j < canon.frames.size() / 2; ++j) differing += canon.frames[2 * j] != shadow.frames[2 * j];
    EXPECT_GT(differing, (canon.frames.size() / 2 - first) / 2) << "most of the shadow's frames are its own";

    // The four parts (the first ones canonical) and the tone after the
    // shadow took over.
    const std::vector<int16_t> s = wav_file::left(shadow.frames);
    size_t t0 = 0;
    while (t0 < s.size() && std::abs(int(s[t0])) < 1000) ++t0;
    const double want[4] = {1575.0, 787.5, 787.5, 787.5};
    for (int k = 0; k < 4; ++k) {
        const wav_file::Measure m = wav_file::measure(s, t0 + k * kSegment + kMargin, t0 + (k + 1) * kSegment - kMargin);
        EXPECT_NEAR(m.hz, want[k], want[k] / 100) << "part " << k;
    }
    const wav_file::Measure tail = wav_file::measure(s, first + kMargin, s.size() - kMargin);
    EXPECT_NEAR(tail.hz, 787.5, 7.875) << "the shadow's own output";
    EXPECT_GT(tail.rms, 20000.0);
}

}  // namespace
