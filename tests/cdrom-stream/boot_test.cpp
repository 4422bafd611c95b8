// Our BIOS boots discs in the headless runner: cd_read's disc as .iso and
// as cue/bin, whose program prints the CRC-32 of its 100 KiB data file as
// it read it through the drive's registers and DMA (checked against
// Python's zlib.crc32 of the build's file); the translated runner booted
// from the disc against its side-loaded run; the run command's demo; the
// forms of SYSTEM.CNF's BOOT line; and bad boot discs, each with the
// BIOS's line and the runner's warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "disc_fixtures.h"
#include "tests/support/png15.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

const std::string kRunner = std::string(PSX_RUNNER_DIR) + "/psx-headless";
const std::string kCdReadRunner = std::string(PSX_RUNNER_DIR) + "/psx-headless-cd_read";
const std::string kDemoRunner = std::string(PSX_RUNNER_DIR) + "/psx-headless-demo";
const fs::path kGuest = PSX_GUEST_DIR;
const fs::path kDiscs = kGuest / "disc";

std::vector<std::string> tty_lines(const std::string &output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("tty: ", 0) == 0) lines.push_back(line.substr(5));
    return lines;
}

std::string line_starting(const std::string &output, const std::string &prefix) {
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) return line;
    return std::string();
}

// The CRC-32 of the data file, by Python's zlib, in upper-case hex.
std::string zlib_crc32(const fs::path &file) {
    const ToolRun r = run_tool(PSX_PYTHON3, "-c 'import sys, zlib; print(\"%08X\" % zlib.crc32(open(sys.argv[1], "
                                            "\"rb\").read()))' " +
                                                shell_word(file));
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output.substr(0, 8);
}

// ---- cd_read ----

class CdReadDisc : public ::testing::TestWithParam<const char *> {};

TEST_P(CdReadDisc, BootsAndReadsItsDataFileWithTheRightCrc) {
    const std::string crc = zlib_crc32(kGuest / "cd_read" / "DATA.BIN");
    const ToolRun r = run_tool(kRunner, "--disc " + shell_word(kDiscs / GetParam()) + "--until-exit --frames 3000");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(tty_lines(r.output), (std::vector<std::string>{"cd_read: DATA.BIN 102400 bytes",
                                                             "cd_read: normal crc32=" + crc,
                                                             "cd_read: whole-sector crc32=" + crc, "cd_read done"}));
    EXPECT_EQ(line_starting(r.output, "psx-headless: warning"), "");
}

INSTANTIATE_TEST_SUITE_P(Images, CdReadDisc, ::testing::Values("cd_read.iso", "cd_read.cue"),
                         [](const ::testing::TestParamInfo<const char *> &i) {
                             return std::string(fs::path(i.param).extension().string().substr(1));
                         });

// Booted by our BIOS, the program's bytes come by DMA; the runner has
// registered them as the game's text, so its translated code runs as when
// it is side-loaded, and the interpreter runs the same instructions (its
// callbacks, which the translation does not reach).
TEST(TranslatedBoot, RunsAsTheSideLoadedProgramDoes) {
    const std::string disc = "--disc " + shell_word(kDiscs / "cd_read.cue");
    const ToolRun booted = run_tool(kCdReadRunner, disc + "--until-exit --frames 3000");
    const ToolRun loaded = run_tool(kCdReadRunner, "--exe " + shell_word(kGuest / "cd_read.exe") + disc +
                                                       "--until-exit --frames 3000");
    ASSERT_EQ(booted.status, 0) << booted.output;
    ASSERT_EQ(loaded.status, 0) << loaded.output;
    EXPECT_EQ(tty_lines(booted.output), tty_lines(loaded.output));
    EXPECT_EQ(tty_lines(booted.output).back(), "cd_read done");
    const std::string interpreted = line_starting(booted.output, "interpreted: ");
    EXPECT_NE(interpreted, "");
    EXPECT_EQ(interpreted, line_starting(loaded.output, "interpreted: "));
}

// The translated demo runner booting the demo's cue sheet for 300 frames,
// writing the display.
TEST(DemoRunner, BootsTheDemoFromItsDiscAndWritesItsDisplay) {
    ScratchDir dir("cdrom_stream_demo");
    ASSERT_TRUE(dir.ok());
    const ToolRun r = run_tool(kDemoRunner, "--disc " + shell_word(kDiscs / "demo.cue") + "--frames 300 --display-png " +
                                                shell_word(dir.file("demo.png")));
    ASSERT_EQ(r.status, 0) << r.output;
    // Without a card folder the runner has no memory card; the CD track
    // starts at the tune's fifth step.
    EXPECT_EQ(tty_lines(r.output), (std::vector<std::string>{"demo: running",
                                                             "demo: card: start NO MEMORY CARD 300 200 100 8 c 0",
                                                             "demo: cd track 2", "demo: frame 60"}));
    Png15 png;
    ASSERT_TRUE(png.load(dir.file("demo.png")));
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(png.height, 240);
    std::vector<uint16_t> colours = png.pixels;
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 16) << "a drawn picture";
}

// ---- discs made here ----

struct DiscFile {
    std::string path;  // in the tree, '/' between folders
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> text(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> sum_exe() { return read_bytes(kGuest / "sum1to1000.exe"); }

// sum1to1000's EXE loading at 0x801FF000: its image runs past 2 MiB.
std::vector<uint8_t> too_big_exe() {
    std::vector<uint8_t> exe = read_bytes(kGuest / "cd_read.exe");
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) exe[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put32(0x10, 0x801FF000u);  // entry
    put32(0x18, 0x801FF000u);  // load address
    return exe;
}

// An ISO9660 image of these files, made by psx-disc-build.
fs::path make_disc(const ScratchDir &dir, const std::vector<DiscFile> &files) {
    const fs::path tree = fs::path(dir.path()) / "tree";
    fs::create_directories(tree);
    for (const DiscFile &f : files) {
        fs::create_directories((tree / f.path).parent_path());
        write_bytes(tree / f.path, f.bytes);
    }
    const fs::path stem = fs::path(dir.path()) / "boot";
    const ToolRun r = run_tool(PSX_DISC_BUILD, "--tree " + shell_word(tree) + "--out " + shell_word(stem));
    EXPECT_EQ(r.status, 0) << r.output;
    return stem.string() + ".iso";
}

struct BootLineCase {
    const char *name;
    const char *cnf;
    const char *exe_path;
};
void PrintTo(const BootLineCase &c, std::ostream *os) { *os << c.name; }

class BootLine : public ::testing::TestWithParam<BootLineCase> {};

TEST_P(BootLine, NamesTheBootFileInAnyOfItsForms) {
    ScratchDir dir("cdrom_stream_bootline");
    ASSERT_TRUE(dir.ok());
    const fs::path disc = make_disc(dir, {{"SYSTEM.CNF", text(GetParam().cnf)}, {GetParam().exe_path, sum_exe()}});
    const ToolRun r = run_tool(kRunner, "--disc " + shell_word(disc) + "--until-tty '500500\n' --frames 600");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(tty_lines(r.output), std::vector<std::string>{"500500"}) << r.output;
    EXPECT_EQ(line_starting(r.output, "psx-headless: warning"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Forms, BootLine,
    ::testing::Values(BootLineCase{"root_backslash_version", "BOOT = cdrom:\\SUM.EXE;1\r\nTCB = 4\r\n", "SUM.EXE"},
                      BootLineCase{"lower_case_slash_folder", "boot=CDROM:/bin/sum.exe\n", "BIN/SUM.EXE"},
                      BootLineCase{"mixed_case_backslash_folder", "BOOT\t=\tCdRom:\\BIN\\SUM.EXE;1\r\n", "BIN/SUM.EXE"},
                      BootLineCase{"after_other_lines_no_separator", "TCB = 4\r\nEVENT = 10\r\n  BOOT = cdrom:SUM.EXE;1\r\n",
                                   "SUM.EXE"}),
    [](const ::testing::TestParamInfo<BootLineCase> &i) { return std::string(i.param.name); });

struct BadCase {
    const char *name;
    std::vector<DiscFile> (*files)();
    const char *reason;  // the BIOS's line after "kit bios: ", the runner's reason
    const char *runner_reason;  // when the runner says more than the BIOS
};
void PrintTo(const BadCase &c, std::ostream *os) { *os << c.name; }

class BadBootDisc : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadBootDisc, TheBiosSaysWhatIsWrongAndTheRunnerWarns) {
    const BadCase &c = GetParam();
    ScratchDir dir("cdrom_stream_bad_boot");
    ASSERT_TRUE(dir.ok());
    fs::path disc;
    if (c.files) {
        disc = make_disc(dir, c.files());
    } else {
        // A volume whose root directory lies past the image's end: the
        // drive reads zeros there.
        discfix::Volume v(24);
        v.descriptor("LOST", 500, 2048);
        disc = fs::path(dir.path()) / "lost.iso";
        ASSERT_TRUE(discfix::write_file(disc, v.bytes()));
    }
    const std::string line = std::string("kit bios: ") + c.reason;
    const ToolRun r = run_tool(kRunner, "--disc " + shell_word(disc) + "--until-tty '" + line + "\n' --frames 600");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(tty_lines(r.output), std::vector<std::string>{line});
    EXPECT_EQ(line_starting(r.output, "psx-headless: warning"),
              "psx-headless: warning: " + disc.string() + ": " + (c.runner_reason ? c.runner_reason : c.reason) +
                  "; nothing is registered as game code");
}

INSTANTIATE_TEST_SUITE_P(
    Discs, BadBootDisc,
    ::testing::Values(
        BadCase{"no_system_cnf", [] { return std::vector<DiscFile>{{"DATA.TXT", text("no boot\n")}}; },
                "no SYSTEM.CNF on the disc", nullptr},
        BadCase{"no_boot_line",
                [] { return std::vector<DiscFile>{{"SYSTEM.CNF", text("TCB = 4\r\nEVENT = 10\r\n")}}; },
                "SYSTEM.CNF has no BOOT line", nullptr},
        BadCase{"missing_boot_file",
                [] {
                    return std::vector<DiscFile>{{"SYSTEM.CNF", text("BOOT = cdrom:\\GONE.EXE;1\r\n")},
                                                 {"SUM.EXE", sum_exe()}};
                },
                "boot file GONE.EXE not found", nullptr},
        BadCase{"two_folders_down",
                [] {
                    return std::vector<DiscFile>{{"SYSTEM.CNF", text("BOOT = cdrom:\\A\\B\\SUM.EXE;1\r\n")},
                                                 {"A/B/SUM.EXE", sum_exe()}};
                },
                "boot file A\\B\\SUM.EXE not found", nullptr},
        BadCase{"not_an_exe",
                [] {
                    return std::vector<DiscFile>{{"SYSTEM.CNF", text("BOOT = cdrom:\\NOTEXE.EXE;1\r\n")},
                                                 {"NOTEXE.EXE", std::vector<uint8_t>(4096, 'x')}};
                },
                "NOTEXE.EXE is not a PS-X EXE", nullptr},
        BadCase{"past_the_end_of_ram",
                [] {
                    return std::vector<DiscFile>{{"SYSTEM.CNF", text("BOOT = cdrom:\\BIG.EXE;1\r\n")},
                                                 {"BIG.EXE", too_big_exe()}};
                },
                "BIG.EXE does not fit in RAM", nullptr},
        BadCase{"root_past_the_image_end", nullptr, "no SYSTEM.CNF on the disc", nullptr}),
    [](const ::testing::TestParamInfo<BadCase> &i) { return std::string(i.param.name); });

} // namespace
