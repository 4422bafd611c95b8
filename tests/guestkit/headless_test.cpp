// psx-headless end to end: guest programs booted by our BIOS print their
// text and leave their results, with the same cycle count on every run;
// both thread modes agree; bad input is refused before anything runs; a
// run that misses what it asked for (a limit first, an executable never
// loaded, an output not written) fails with its reasons last; a trap ends
// the run with its report.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "exe_builder.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;
using guestkit::get32;

namespace {

const fs::path kGuest = PSX_GUEST_DIR;

ToolRun headless(const std::string &args, const std::string &prefix = "") {
    return run_tool(PSX_HEADLESS, args, prefix);
}

fs::path exe(const char *program) { return kGuest / (std::string(program) + ".exe"); }

// The last line of the output, which must be the summary.
struct Summary {
    bool found = false;
    unsigned long long frames = 0, cycles = 0;
};

// The output's lines, without their line ends.
std::vector<std::string> lines_of(const std::string &output) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        lines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

Summary summary_line(const std::string &line) {
    Summary s;
    double host = 0, speed = 0;
    s.found = std::sscanf(line.c_str(), "summary: frames=%llu cycles=%llu host_s=%lf speed=%lfx", &s.frames,
                          &s.cycles, &host, &speed) == 4;
    return s;
}

Summary summary_of(const std::string &output) {
    const std::vector<std::string> lines = lines_of(output);
    return lines.empty() ? Summary{} : summary_line(lines.back());
}

// A run that failed to reach what it asked for: status 1, the summary, then
// exactly the given reasons as its last lines.
void expect_failed_with(const ToolRun &r, const std::vector<std::string> &reasons) {
    EXPECT_EQ(r.status, 1) << r.output;
    const std::vector<std::string> lines = lines_of(r.output);
    ASSERT_GT(lines.size(), reasons.size()) << r.output;
    const size_t first = lines.size() - reasons.size();
    EXPECT_TRUE(summary_line(lines[first - 1]).found) << r.output;
    for (size_t i = 0; i < reasons.size(); ++i) EXPECT_EQ(lines[first + i], "psx-headless: " + reasons[i]) << r.output;
}

// The guest library's mailbox (guest/README.md): magic, status, code, halt
// pc, characters printed, then the results.
struct Mailbox {
    std::vector<uint8_t> bytes;
    uint32_t word(size_t i) const { return get32(bytes, 4 * i); }
    uint32_t status() const { return word(1); }
    uint32_t code() const { return word(2); }
    uint32_t result(size_t i) const { return word(8 + i); }
};

// Runs a program for a few frames (each ends in its halt loop well before)
// and reads its mailbox.
Mailbox run_to_halt(const char *program, const std::string &prefix = "") {
    ScratchDir dir("headless_mbx");
    ToolRun r = headless("--exe " + shell_word(exe(program)) + "--frames 10 --ram " +
                             shell_word(dir.file("mbx")) + "0x801FFF00 0x60",
                         prefix);
    EXPECT_EQ(r.status, 0) << r.output;
    return Mailbox{read_bytes(dir.file("mbx"))};
}

TEST(Headless, SumPrintsItsResultWithTheSameCyclesOnEveryRun) {
    ScratchDir dir("headless_sum");
    unsigned long long cycles[2] = {};
    for (int i = 0; i < 2; ++i) {
        ToolRun r = headless("--exe " + shell_word(exe("sum1to1000")) + "--until-tty 500500 --tty " +
                             shell_word(dir.file("tty.txt")));
        ASSERT_EQ(r.status, 0) << r.output;
        Summary s = summary_of(r.output);
        ASSERT_TRUE(s.found) << r.output;
        cycles[i] = s.cycles;
        EXPECT_EQ(dir.read("tty.txt"), "500500");
    }
    EXPECT_GT(cycles[0], 0u);
    EXPECT_EQ(cycles[0], cycles[1]);
}

struct ProgramCase {
    const char *program;
    uint32_t result0;
    const char *text;
};

class Programs : public testing::TestWithParam<ProgramCase> {};

TEST_P(Programs, EndWithTheirResultsAndText) {
    const ProgramCase &c = GetParam();
    ScratchDir dir("headless_prog");
    ToolRun r = headless("--exe " + shell_word(exe(c.program)) + "--frames 10 --tty " + shell_word(dir.file("tty")) +
                         "--ram " + shell_word(dir.file("mbx")) + "0x801FFF00 0x60");
    ASSERT_EQ(r.status, 0) << r.output;
    Mailbox m{read_bytes(dir.file("mbx"))};
    EXPECT_EQ(m.word(0), 0x58424D47u);  // "GMBX"
    EXPECT_EQ(m.status(), 2u);          // exited
    EXPECT_EQ(m.code(), 0u);
    EXPECT_EQ(m.result(0), c.result0);
    EXPECT_NE(dir.read("tty").find(c.text), std::string::npos) << dir.read("tty");
    EXPECT_EQ(summary_of(r.output).frames, 10u);
}

INSTANTIATE_TEST_SUITE_P(Guest, Programs,
                         testing::Values(ProgramCase{"hello", 500500, "hello, world\n"},
                                         ProgramCase{"sum1to1000", 500500, "500500\n"},
                                         ProgramCase{"tty_format", 194, "[%q] done\n"},
                                         ProgramCase{"gte_rtps", 0x00AA0104, "rtps 260,170 z=1000\n"}),
                         [](const testing::TestParamInfo<ProgramCase> &i) { return std::string(i.param.program); });

// Critical sections, a root-counter interrupt delivered as an event to a
// handler until 100 ticks, and ChangeThread between two threads: the same
// counts whether the run loop or host fibers switch the threads.
TEST(Headless, ThreadsAndTimerEventsGiveTheSameCountsInBothThreadModes) {
    for (const char *mode : {"PSX_HLE_SCHEDULER=1 ", "PSX_HLE_SCHEDULER=0 "}) {
        SCOPED_TRACE(mode);
        Mailbox m = run_to_halt("kernel_threads", mode);
        EXPECT_EQ(m.status(), 2u);
        EXPECT_EQ(m.code(), 0u);
        EXPECT_EQ(m.result(0), 100u);  // ticks
        EXPECT_EQ(m.result(1), 10u);   // main thread's turns
        EXPECT_EQ(m.result(2), 10u);   // worker's turns
        EXPECT_GT(m.result(3), 0u);    // it waited for the ticks
        EXPECT_EQ(m.result(4), 0u);    // Enter inside a critical section
    }
}

// The demo of the run command: it keeps drawing frames until stopped.
TEST(Headless, TheDemoRunsItsFrames) {
    ScratchDir dir("headless_demo");
    ToolRun r = headless("--exe " + shell_word(exe("demo")) + "--until-tty 'demo: frame 60' --display-png " +
                         shell_word(dir.file("d.png")) + "--ram " + shell_word(dir.file("mbx")) + "0x801FFF00 0x60");
    ASSERT_EQ(r.status, 0) << r.output;
    Mailbox m{read_bytes(dir.file("mbx"))};
    EXPECT_EQ(m.result(0), 60u);
    EXPECT_FALSE(read_bytes(dir.file("d.png")).empty());
}

TEST(Headless, WithoutAnExecutableTheShellSaysSo) {
    ToolRun r = headless("--until-tty 'nothing to boot'");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(summary_of(r.output).found);
}

TEST(Headless, ACycleLimitStopsTheRunThere) {
    ToolRun r = headless("--exe " + shell_word(exe("hello")) + "--cycles 2000000");
    ASSERT_EQ(r.status, 0) << r.output;
    Summary s = summary_of(r.output);
    EXPECT_GE(s.cycles, 2000000u);
    EXPECT_LT(s.cycles, 2000000u + 600000u);  // within a frame of the limit
}

// With a text or the exit call to wait for, the frame and cycle limits are
// time-outs: reaching one first fails the run, whose outputs are still
// written.
TEST(Headless, AFrameLimitReachedBeforeTheTtyTextFailsTheRun) {
    ScratchDir dir("headless_timeout");
    ToolRun r = headless("--exe " + shell_word(exe("hello")) + "--until-tty 'never printed' --frames 5 --tty " +
                         shell_word(dir.file("tty")));
    expect_failed_with(r, {"the limit of 5 frames was reached before the TTY text 'never printed'"});
    EXPECT_EQ(summary_line(lines_of(r.output).rbegin()[1]).frames, 5u);
    EXPECT_EQ(dir.read("tty"), "hello, world\n");
}

TEST(Headless, ACycleLimitReachedBeforeTheExitCallFailsTheRun) {
    ToolRun r = headless("--exe " + shell_word(exe("demo")) + "--until-exit --cycles 3000000");
    expect_failed_with(r, {"the limit of 3000000 cycles was reached before the guest's exit call (A0h:06h)"});
}

// The text printed in time wins over the limit, and --frames 0 with a text
// to wait for is a run without a frame limit.
TEST(Headless, TheTtyTextBeforeTheLimitPasses) {
    ToolRun r = headless("--exe " + shell_word(exe("hello")) + "--until-tty 'hello, world' --frames 0");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(summary_of(r.output).found) << r.output;
    r = headless("--exe " + shell_word(exe("hello")) + "--until-exit --frames 5");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(summary_of(r.output).found) << r.output;
}

// The first dispatch the runner sees comes well before the BIOS reaches the
// shell entry, where the executable would be loaded.
TEST(Headless, AnExecutableNeverLoadedFailsTheRun) {
    ToolRun r = headless("--exe " + shell_word(exe("hello")) + "--cycles 1");
    expect_failed_with(r, {"the EXE was never loaded: the BIOS never reached the shell entry (0x80030000)"});
}

// An output that cannot be written fails the run with a line naming it,
// after the other outputs were written.
TEST(Headless, AnOutputThatCannotBeWrittenFailsTheRun) {
    ScratchDir dir("headless_unwritable");
    ToolRun r = headless("--exe " + shell_word(exe("hello")) + "--frames 5 --regs " +
                         shell_word(dir.file("absent/regs")) + "--tty " + shell_word(dir.file("tty")));
    expect_failed_with(r, {dir.file("absent/regs") + ": cannot write the registers (No such file or directory)"});
    EXPECT_EQ(dir.read("tty"), "hello, world\n");
    EXPECT_FALSE(fs::exists(dir.file("tty.tmp")));
}

TEST(Headless, AFullDiskFailsTheRun) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ToolRun r = headless("--exe " + shell_word(exe("hello")) + "--frames 5 --tty /dev/full --vram-png /dev/full");
    expect_failed_with(r, {"/dev/full: cannot write the guest text (No space left on device)",
                           "/dev/full: cannot write the PNG picture (No space left on device)"});
}

// A BREAK as the program's first word: the run ends with the trap's text,
// its run report and exit status 1, and the summary is still the last line.
TEST(Headless, ATrapEndsTheRunWithItsReport) {
    ScratchDir dir("headless_trap");
    guestkit::ExeFields f;
    f.t_size = 2048;
    f.fill = 0;
    std::vector<uint8_t> bytes = guestkit::make_exe(f);
    guestkit::put32(bytes, 2048, 0x0000000Du | (0x12u << 6));  // break 0x12
    write_bytes(dir.file("trap.exe"), bytes);
    ToolRun r = headless("--exe " + shell_word(dir.file("trap.exe")), "cd " + shell_word(dir.path()) + "&& ");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("BREAK @ PC=0x80010000, code=0x00012"), std::string::npos) << r.output;
    EXPECT_NE(dir.read("psx_last_run_report.json").find("BREAK @ PC=0x80010000"), std::string::npos);
    EXPECT_TRUE(summary_of(r.output).found) << r.output;
}

struct BadInput {
    const char *name;
    std::string args;       // with {dir} standing for the scratch directory
    std::string expected;   // a part of the one line
};

class BadInputs : public testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, AreRefusedWithOneLineAndStatus2) {
    const BadInput &c = GetParam();
    ScratchDir dir("headless_bad");
    write_bytes(dir.file("short.bin"), std::vector<uint8_t>(1000, 0));
    write_bytes(dir.file("zeros.bin"), std::vector<uint8_t>(512 * 1024, 0));
    write_bytes(dir.file("text.exe"), std::vector<uint8_t>(4096, 'x'));
    guestkit::ExeFields truncated;
    truncated.t_size = 4096;
    truncated.payload_bytes = 100;
    write_bytes(dir.file("truncated.exe"), guestkit::make_exe(truncated));
    guestkit::ExeFields big;
    big.t_addr = big.pc0 = 0x801F8000;
    big.t_size = 0x10000;
    write_bytes(dir.file("big.exe"), guestkit::make_exe(big));
    const std::string sheet = "REM a sheet without FILE\n  TRACK 01 MODE2/2352\n";
    write_bytes(dir.file("nofile.cue"), std::vector<uint8_t>(sheet.begin(), sheet.end()));

    std::string args = c.args;
    for (size_t at; (at = args.find("{dir}")) != std::string::npos;) args.replace(at, 5, dir.path());
    ToolRun r = headless(args);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("summary:"), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Runner, BadInputs,
    testing::Values(
        BadInput{"short_bios", "--bios {dir}/short.bin", "short.bin: a BIOS image is 524288 bytes, this file has 1000"},
        BadInput{"missing_bios", "--bios {dir}/absent.bin", "absent.bin: cannot open the BIOS image"},
        BadInput{"untranslated_bios", "--bios {dir}/zeros.bin", "zeros.bin: no translated backend for this BIOS image"},
        BadInput{"not_an_exe", "--exe {dir}/text.exe", "text.exe: Invalid magic identifier"},
        BadInput{"truncated_exe", "--exe {dir}/truncated.exe", "truncated.exe: "},
        BadInput{"exe_past_ram", "--exe {dir}/big.exe", "big.exe: the image ends at 0x00208000, past the 2048 KiB of RAM"},
        BadInput{"missing_exe", "--exe {dir}/absent.exe", "absent.exe: "},
        BadInput{"missing_disc", "--disc {dir}/game.cue", "game.cue: no such file"},
        BadInput{"cue_without_file", "--disc {dir}/nofile.cue", "nofile.cue: the cue sheet names no FILE"},
        BadInput{"ram_range", "--ram {dir}/r 0x801FFFF0 0x100", "is not inside the 2048 KiB of RAM"},
        BadInput{"frames", "--frames ten", "--frames: 'ten' is not a decimal count"},
        BadInput{"no_stop_condition", "--frames 0", "no stop condition"},
        BadInput{"no_limit_at_all", "--exe {dir}/absent.exe --frames 0 --cycles 0", "no stop condition"},
        BadInput{"option", "--fast", "unknown option '--fast'"}),
    [](const testing::TestParamInfo<BadInput> &i) { return std::string(i.param.name); });

}  // namespace
