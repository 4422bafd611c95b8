// End to end: cd_audio's disc in the headless runner, recorded with --wav.
// The program plays CD-DA track 2 for about a second and then MUSIC.XA;
// the recording holds the CD-DA tone and then the XA tone, each at the
// frequency the disc was made with, and the interpreted and the translated
// runs record the same samples.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"
#include "tests/support/wav_file.h"

namespace fs = std::filesystem;

namespace {

const std::string kRunner = std::string(PSX_RUNNER_DIR) + "/psx-headless";
const std::string kTranslated = std::string(PSX_RUNNER_DIR) + "/psx-headless-cd_audio";
const fs::path kDisc = fs::path(PSX_GUEST_DIR) / "disc" / "cd_audio.cue";
constexpr double kCddaHz = PSX_CD_AUDIO_CDDA_HZ;
constexpr double kXaHz = PSX_CD_AUDIO_XA_HZ;

std::vector<std::string> tty_lines(const std::string &output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("tty: ", 0) == 0) lines.push_back(line.substr(5));
    return lines;
}

// The stretches of sound between silences of at least 32 frames (the SPU
// fills a CD-audio ring that runs dry with silence), as [from, to).
std::vector<std::pair<size_t, size_t>> sound_stretches(const std::vector<int16_t> &s) {
    std::vector<std::pair<size_t, size_t>> out;
    size_t start = 0, zeros = 0;
    bool in_sound = false;
    for (size_t i = 0; i <= s.size(); ++i) {
        const bool silent = i == s.size() || s[i] == 0;
        zeros = silent ? zeros + 1 : 0;
        if (!in_sound && !silent) {
            in_sound = true;
            start = i;
        } else if (in_sound && (zeros >= 32 || i == s.size())) {
            in_sound = false;
            out.push_back({start, i + 1 - zeros});
        }
    }
    return out;
}

struct Recording {
    ToolRun tool;
    std::vector<int16_t> frames;
};

Recording record(const std::string &runner, const ScratchDir &dir, const std::string &name) {
    Recording r;
    r.tool = run_tool(runner, "--disc " + shell_word(kDisc) + "--until-exit --frames 3000 --wav " +
                                  shell_word(dir.file(name)));
    std::string why;
    if (r.tool.status == 0) {
        EXPECT_TRUE(wav_file::read(dir.file(name), r.frames, why)) << why;
    }
    return r;
}

TEST(CdAudioGuest, RecordsTheCddaToneThenTheXaToneAndTranslatedRecordsTheSame) {
    ScratchDir dir("cdrom_audio_guest");
    ASSERT_TRUE(dir.ok());
    const Recording interpreted = record(kRunner, dir, "interpreted.wav");
    ASSERT_EQ(interpreted.tool.status, 0) << interpreted.tool.output;
    const std::vector<std::string> lines = tty_lines(interpreted.tool.output);
    ASSERT_EQ(lines.size(), 4u) << interpreted.tool.output;
    EXPECT_EQ(lines[0].rfind("cd_audio: MUSIC.XA at LBA ", 0), 0u);
    EXPECT_NE(lines[0].find(", 153 sectors"), std::string::npos) << "20 audio sectors, one in eight";
    EXPECT_EQ(lines[1], "cd_audio: track 2 played");
    EXPECT_EQ(lines[2], "cd_audio: MUSIC.XA played, 133 data sectors") << "seven between each two audio sectors";
    EXPECT_EQ(lines[3], "cd_audio done");

    // Every stretch of a quarter second or more is one of the two tones,
    // the CD-DA one first.
    const std::vector<int16_t> left = wav_file::left(interpreted.frames);
    std::vector<double> tones;
    double cdda_seconds = 0, xa_seconds = 0;
    for (const auto &[from, to] : sound_stretches(left)) {
        if (to - from < 11025) continue;
        const double hz = wav_file::measure(left, from + 100, to - 100).hz;
        tones.push_back(hz);
        if (std::abs(hz - kCddaHz) <= 1.0) cdda_seconds += double(to - from) / 44100;
        else if (std::abs(hz - kXaHz) <= 1.0) xa_seconds += double(to - from) / 44100;
        else ADD_FAILURE() << "a stretch at " << hz << " Hz, frames " << from << " to " << to;
    }
    ASSERT_GE(tones.size(), 2u);
    EXPECT_NEAR(tones.front(), kCddaHz, 1.0) << "the CD-DA tone first";
    EXPECT_NEAR(tones.back(), kXaHz, 1.0) << "the XA tone last";
    const auto first_xa = std::find_if(tones.begin(), tones.end(), [](double hz) { return std::abs(hz - kXaHz) <= 1.0; });
    EXPECT_TRUE(std::all_of(first_xa, tones.end(), [](double hz) { return std::abs(hz - kXaHz) <= 1.0; }))
        << "no CD-DA after the XA";
    EXPECT_GT(cdda_seconds, 0.8) << "about a second of CD-DA";
    EXPECT_GT(xa_seconds, 0.8) << "20 audio sectors of 2,352 frames: 1.07 s of XA";

    const Recording translated = record(kTranslated, dir, "translated.wav");
    ASSERT_EQ(translated.tool.status, 0) << translated.tool.output;
    EXPECT_EQ(tty_lines(translated.tool.output), lines);
    EXPECT_TRUE(translated.frames == interpreted.frames) << "the same samples";
}

} // namespace
