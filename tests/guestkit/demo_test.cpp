// The run command's demo in psx-headless, booted from its disc by our BIOS:
// its tune in the WAV file (the first note at the frequency its voice pitch
// gives, the CD track's tone on the first pass and after CIRCLE), the pad's
// presses (the spin stopped, the look switched) and the save START writes
// to the card, which the next boot reads back; an unformatted card is said
// so and left as it is.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/demo_checks.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"
#include "tests/support/wav_file.h"

namespace {

using namespace demo_checks;

constexpr double kRate = 44100.0;
constexpr double kFrameSeconds = 1.0 / 59.94;

// Host frames of the presses (each held for two frames; the pad word is
// active low): UP twice and LEFT three times stop the spin, CROSS switches
// the look, CIRCLE plays the CD track (its first pass ended long before),
// START saves.
constexpr int kCircleFrame = 300, kStartFrame = 400, kLastFrame = 460;
const char *const kPresses =
    "--pad 0:FFFF --pad 100:FFEF --pad 102:FFFF --pad 104:FFEF --pad 106:FFFF "
    "--pad 110:FF7F --pad 112:FFFF --pad 114:FF7F --pad 116:FFFF --pad 118:FF7F --pad 120:FFFF "
    "--pad 130:BFFF --pad 132:FFFF --pad 300:DFFF --pad 302:FFFF --pad 400:FFF7 --pad 402:FFFF ";

ToolRun demo_run(const ScratchDir &dir, const std::string &args) {
    return run_tool(PSX_HEADLESS, "--bios " + shell_word(PSX_KIT_BIOS) + "--disc " + shell_word(PSX_DEMO_DISC) +
                                      "--memcard-dir " + shell_word(dir.path()) + args);
}

bool has_line(const std::string &output, const std::string &line) {
    return output.find("tty: " + line + "\n") != std::string::npos;
}

std::vector<double> left_of(const std::string &wav) {
    std::vector<int16_t> frames;
    std::string why;
    if (!wav_file::read(wav, frames, why)) return {};
    std::vector<double> left;
    for (int16_t v : wav_file::left(frames)) left.push_back(v);
    return left;
}

TEST(Demo, PlaysItsTuneAnswersThePadAndSavesToTheCard) {
    ScratchDir dir("guestkit_demo");
    ASSERT_TRUE(dir.ok());
    const ToolRun r = demo_run(dir, std::string(kPresses) + "--frames " + std::to_string(kLastFrame) + " --wav " +
                                        shell_word(dir.file("demo.wav")));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has_line(r.output, "demo: card: start NO SAVE ON CARD 300 200 100 8 c 0")) << r.output;
    for (const char *line : {"demo: spin 4 12", "demo: spin 0 12", "demo: spin 0 8", "demo: spin 0 4",
                             "demo: spin 0 0", "demo: look 1"})
        EXPECT_TRUE(has_line(r.output, line)) << line << "\n" << r.output;

    // The tune begins within two seconds of the run's start, and its first
    // note is the lead's pitch.
    const std::vector<double> left = left_of(dir.file("demo.wav"));
    ASSERT_GT(left.size(), size_t(kLastFrame * kFrameSeconds * kRate * 0.99));
    const size_t onset = first_sound(left);
    ASSERT_LT(onset, size_t(2 * kRate)) << "silent for the first two seconds";
    const double note_hz = first_note_hz(left, onset, kRate);
    EXPECT_NEAR(note_hz, kFirstNoteHz, kFirstNoteHz * 0.01);
    std::printf("sound at %.3f s of the WAV; first note %.3f Hz (%.3f Hz)\n", double(onset) / kRate, note_hz,
                kFirstNoteHz);

    // The CD track's tone: not under the first note, on the first pass from
    // the fifth step, gone before CIRCLE, back after it.
    const double lone = tone_level(left, onset, kRate, PSX_DEMO_CDDA_HZ);
    const double first_pass = tone_level(left, onset + size_t(1.0 * kRate), kRate, PSX_DEMO_CDDA_HZ);
    const double before = tone_level(left, size_t((kCircleFrame - 40) * kFrameSeconds * kRate), kRate,
                                     PSX_DEMO_CDDA_HZ);
    const double after = tone_level(left, size_t((kCircleFrame + 20) * kFrameSeconds * kRate), kRate,
                                    PSX_DEMO_CDDA_HZ);
    EXPECT_LT(lone, 100.0);
    EXPECT_GT(first_pass, 1000.0);
    EXPECT_LT(before, 100.0);
    EXPECT_GT(after, 1000.0);

    // START wrote the save: the state the TTY reported, in the first
    // directory entry and its block, and nothing else on the card changed.
    DemoState saved{};
    std::string why;
    ASSERT_TRUE(save_alone(read_bytes(dir.file("card1.mcd")), &saved, &why)) << why;
    EXPECT_EQ(saved.speed_x, 0);
    EXPECT_EQ(saved.speed_y, 0);
    EXPECT_EQ(saved.look, 1u);
    EXPECT_TRUE(has_line(r.output, "demo: card: saved SAVED TO CARD " + state_words(saved))) << r.output;

    // The next boot starts from it, and a second save rewrites the same
    // sectors.
    const ToolRun again = demo_run(dir, "--pad 0:FFFF --pad 100:FFF7 --pad 102:FFFF --frames 140");
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_TRUE(has_line(again.output, "demo: card: start LOADED FROM CARD " + state_words(saved))) << again.output;
    EXPECT_TRUE(has_line(again.output, "demo: card: saved SAVED TO CARD " + state_words(saved))) << again.output;
    DemoState again_saved{};
    EXPECT_TRUE(save_alone(read_bytes(dir.file("card1.mcd")), &again_saved, &why)) << why;
}

TEST(Demo, AnUnformattedCardIsSaidSoAndLeftAlone) {
    ScratchDir dir("guestkit_demo_unformatted");
    ASSERT_TRUE(dir.ok());
    const std::vector<uint8_t> blank(MEMCARD_IMAGE_BYTES, 0);
    write_bytes(dir.file("card1.mcd"), blank);
    const ToolRun r = demo_run(dir, "--pad 0:FFFF --pad 100:FFF7 --pad 102:FFFF --frames 140");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has_line(r.output, "demo: card: start CARD NOT FORMATTED 300 200 100 8 c 0")) << r.output;
    EXPECT_NE(r.output.find("tty: demo: card: saved CARD NOT FORMATTED "), std::string::npos) << r.output;
    EXPECT_EQ(read_bytes(dir.file("card1.mcd")), blank);
}

}  // namespace
