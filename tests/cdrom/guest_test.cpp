// A guest program (guest/cdrom_regs) drives the drive through its registers
// in the headless runner, with the build's test discs mounted by --disc and
// with none: every response byte follows from the disc's layout (tracks,
// size, serial), the first response is readable before its interrupt, and
// the interrupt reaches I_STAT 5,000 cycles after the command write.
// Translated and interpreted runs print the same. Images that do not open
// are refused before the run with the reader's reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cdrom/iso_reader.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

const std::string kRunner = std::string(PSX_RUNNER_DIR) + "/psx-headless-cdrom_regs";
const std::string kGenericRunner = std::string(PSX_RUNNER_DIR) + "/psx-headless";
const fs::path kExe = fs::path(PSX_GUEST_DIR) / "cdrom_regs.exe";
const fs::path kDiscs = fs::path(PSX_GUEST_DIR) / "disc";

// The guest's lines (the runner prefixes each with "tty: ").
std::vector<std::string> tty_lines(const std::string &output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("tty: ", 0) == 0) lines.push_back(line.substr(5));
    return lines;
}

std::string hex(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02x", v & 0xFFu);
    return b;
}
unsigned bcd(unsigned v) { return (v / 10) << 4 | (v % 10); }

// The timing line: cycles from the write to I_STAT bit 2, and the loop's pass.
struct Timing {
    bool found = false;
    unsigned after = 0, pass = 0;
};
Timing timing_of(const std::vector<std::string> &lines) {
    Timing t;
    for (const std::string &l : lines)
        if (std::sscanf(l.c_str(), "getstat interrupt after %u cycles (poll pass %u)", &t.after, &t.pass) == 2)
            t.found = true;
    return t;
}
std::vector<std::string> without_timing(std::vector<std::string> lines) {
    std::erase_if(lines, [](const std::string &l) { return l.rfind("getstat interrupt after", 0) == 0; });
    return lines;
}

// What the program prints for a disc of `tracks` tracks and `sectors`
// sectors whose serial's region gives the licence letter: the motor on
// (0x02), a far seek to 00:02:16 that leaves the read bit (0x22), the end
// of the disc at sectors + 150, track 1 at 00:02.
std::vector<std::string> expected_with_disc(unsigned tracks, unsigned sectors, char letter) {
    const unsigned end = sectors + 150;
    return {
        "getstat int3 02",
        "getstat readable before interrupt: yes",
        "setloc int3 02",
        "seekl int3 42",
        "seekl int2 22",
        "gettn int3 22 01 " + hex(bcd(tracks)),
        "gettd int3 22 " + hex(bcd(end / 4500)) + " " + hex(bcd(end % 4500 / 75)),
        "gettd 01 int3 22 00 02",
        "getid int3 22",
        "getid int2 22 00 20 00 53 43 45 " + hex(unsigned(letter)),
        "test 20 int3 94 09 19 c0",
        "unknown 1f int5 23",
        "cdrom_regs done",
    };
}

// Without a disc: the shell open (0x10); the seek, the track time and the
// identification fail with their error bits, the status byte unchanged.
const std::vector<std::string> kWithoutDisc = {
    "getstat int3 10",
    "getstat readable before interrupt: yes",
    "setloc int3 10",
    "seekl int5 15",
    "gettn int3 10 01 01",
    "gettd int5 11 80",
    "gettd 01 int5 11 80",
    "getid int3 10",
    "getid int5 18 80",
    "test 20 int3 94 09 19 c0",
    "unknown 1f int5 11",
    "cdrom_regs done",
};

ToolRun run_program(const std::string &disc_args, bool interp) {
    return run_tool(kRunner, "--exe " + shell_word(kExe) + disc_args + "--until-exit --frames 600" +
                                 (interp ? " --interp" : ""));
}

// Runs translated and interpreted; both must print the same and the
// interrupt must come within the pass of the polling loop that saw it.
std::vector<std::string> run_both(const std::string &disc_args) {
    const ToolRun translated = run_program(disc_args, false);
    const ToolRun interpreted = run_program(disc_args, true);
    EXPECT_EQ(translated.status, 0) << translated.output;
    EXPECT_EQ(interpreted.status, 0) << interpreted.output;
    const std::vector<std::string> lines = tty_lines(translated.output);
    EXPECT_EQ(lines, tty_lines(interpreted.output));
    const Timing t = timing_of(lines);
    EXPECT_TRUE(t.found) << translated.output;
    EXPECT_GE(t.after, 5000u) << "the bit appeared no sooner than 5,000 cycles after the write";
    EXPECT_GT(t.pass, 0u);
    EXPECT_LE(t.after - t.pass, 5000u) << "the bit appeared within the last pass of the loop";
    return without_timing(lines);
}

struct TestDisc {
    const char *name;
    const char *file;  // in the build's test disc folder
    char letter;       // the licence letter of its serial's region
};
void PrintTo(const TestDisc &c, std::ostream *os) { *os << c.name; }

class WithDisc : public ::testing::TestWithParam<TestDisc> {};

TEST_P(WithDisc, PrintsTheAnswersTheDiscsLayoutGives) {
    const TestDisc &d = GetParam();
    const fs::path image = kDiscs / d.file;
    unsigned tracks = 1, sectors;
    if (image.extension() == ".cue") {
        std::ifstream cue(image);
        tracks = 0;
        for (std::string line; std::getline(cue, line);)
            if (line.find("TRACK ") != std::string::npos) ++tracks;
        sectors = unsigned(fs::file_size(fs::path(image).replace_extension(".bin")) / 2352);
    } else {
        sectors = unsigned(fs::file_size(image) / 2048);
    }
    ASSERT_GT(sectors, 16u);
    EXPECT_EQ(run_both("--disc " + shell_word(image)), expected_with_disc(tracks, sectors, d.letter));
}

INSTANTIATE_TEST_SUITE_P(
    Discs, WithDisc,
    ::testing::Values(TestDisc{"ntsc_u_iso", "cdrom_regs_us.iso", 'A'}, TestDisc{"pal_cue", "cdrom_regs_eu.cue", 'E'},
                      TestDisc{"ntsc_j_cue", "cdrom_regs_jp.cue", 'I'}, TestDisc{"ntsc_j_iso", "cdrom_regs_jp.iso", 'I'},
                      TestDisc{"no_serial", "sum1to1000.iso", 'A'}),
    [](const ::testing::TestParamInfo<TestDisc> &i) { return std::string(i.param.name); });

TEST(WithoutDisc, PrintsTheEmptyDrivesAnswers) { EXPECT_EQ(run_both(""), kWithoutDisc); }

// ---- images that do not open ----

struct BadDisc {
    const char *name;
    const char *path;  // in the scratch folder
};
void PrintTo(const BadDisc &c, std::ostream *os) { *os << c.name; }

class BadDiscs : public ::testing::TestWithParam<BadDisc> {};

TEST_P(BadDiscs, AreRefusedBeforeTheRunWithTheReadersReason) {
    ScratchDir dir("cdrom_bad_disc");
    ASSERT_TRUE(dir.ok());
    const fs::path base = dir.path();
    fs::create_directory(base / "folder.iso");
    write_bytes(base / "empty.bin", {});
    const std::string lost = "FILE \"gone.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
    write_bytes(base / "lost.cue", std::vector<uint8_t>(lost.begin(), lost.end()));
    write_bytes(base / "music.wav", std::vector<uint8_t>(44 + 2352, 0));
    const std::string wave = "FILE \"music.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    write_bytes(base / "wave.cue", std::vector<uint8_t>(wave.begin(), wave.end()));
    // A CHD header cut after its length and version fields.
    const std::string chd("MComprHD\0\0\0\x7C\0\0\0\x05", 16);
    write_bytes(base / "cut.chd", std::vector<uint8_t>(chd.begin(), chd.end()));

    const fs::path image = base / GetParam().path;
    PS1::ISOReader reader;
    ASSERT_FALSE(reader.Open(image.string()));
    ASSERT_EQ(reader.LastOpenError().rfind(image.string(), 0), 0u) << "names the file: " << reader.LastOpenError();

    const ToolRun r = run_tool(kGenericRunner, "--exe " + shell_word(kExe) + "--disc " + shell_word(image));
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_EQ(r.output, "psx-headless: " + reader.LastOpenError() + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Images, BadDiscs,
    ::testing::Values(BadDisc{"missing", "absent.cue"}, BadDisc{"folder", "folder.iso"}, BadDisc{"empty", "empty.bin"},
                      BadDisc{"cue_missing_track_file", "lost.cue"}, BadDisc{"cue_wave_file", "wave.cue"},
                      BadDisc{"truncated_chd", "cut.chd"}),
    [](const ::testing::TestParamInfo<BadDisc> &i) { return std::string(i.param.name); });

} // namespace
