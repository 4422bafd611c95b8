// A guest program's event calls end to end through its runner: the same
// lines whether the runtime serves the six calls or our BIOS answers them,
// translated and interpreted; the runner's plan lines and its count of the
// calls served in the host.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

const fs::path kGuest = PSX_GUEST_DIR;

// Whoever serves the calls must hand out the same descriptors, f1000000 and then f1000001. The
// handler's count stays at 3 when its event is delivered while disabled and goes to 4 once it is
// enabled again. After the closes the first descriptor is handed out anew.
constexpr const char *kExpectedText =
    "open ready=f1000000 call=f1000001\n"
    "test disabled=0 deliver=0 test=0\n"
    "enable=1 1 test=0\n"
    "deliver=0 test=1 test=0\n"
    "deliver 3x calls=3 test=0\n"
    "disable=1 deliver=0 calls=3 test=0\n"
    "enable=1 deliver=0 calls=4\n"
    "close=1 1 reopen=f1000000\n";

// OpenEvent 3, TestEvent 7, DeliverEvent 7, EnableEvent 3, DisableEvent 1,
// CloseEvent 3 (bios_events.c).
constexpr uint32_t kEventCalls = 24;

// PSX_BIOS_HLE=1 also wants the shell skipped (the intro is not kept), which
// it is with the executable as the game's entry.
constexpr const char *kHleLine =
    "tolvane: bios_backend=HLE (LLE fallback)  bios_boot=HLE (shell skipped)  image=KIT-BIOS";
constexpr const char *kHleIntroLine =
    "tolvane: bios_backend=HLE (LLE fallback)  bios_boot=LLE (real intro)  image=KIT-BIOS";
constexpr const char *kLleLine =
    "tolvane: bios_backend=LLE (recompiled BIOS)  bios_boot=LLE (real intro)  image=KIT-BIOS";

// Newlines are dropped and empty lines inside the text kept. A final newline adds no empty line,
// and a last line without one still counts. Empty output gives an empty vector, on which front()
// is undefined.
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

// Compares whole lines, so "bios_hle: served=2" is not found in output that says "bios_hle:
// served=24".
bool has_line(const std::string &output, const std::string &line) {
    for (const std::string &l : lines_of(output))
        if (l == line) return true;
    return false;
}

// Little-endian, as the guest stores it: bytes 18 00 00 00 give 0x18, or 24. Each byte is widened
// before its shift, so a high top byte cannot overflow an int. No bound is checked: offset + 3
// must lie inside b.
uint32_t word_at(const std::vector<uint8_t> &b, size_t offset) {
    return uint32_t(b[offset]) | uint32_t(b[offset + 1]) << 8 | uint32_t(b[offset + 2]) << 16 |
           uint32_t(b[offset + 3]) << 24;
}

struct EventsRun {
    ToolRun run;
    std::string text;
    std::vector<uint8_t> mailbox;
};

EventsRun run_events(const std::string &env, bool interp) {
    // The folder lives only as long as this call, so both files are read into r before it returns.
    ScratchDir dir("bios_events");
    EventsRun r;
    // The pieces after shell_word begin without a space, so the separator has to come from
    // shell_word. The env text goes in front of the command and may be an assignment or an "env
    // -u" command.
    r.run = run_tool(PSX_HEADLESS_EVENTS,
                     "--exe " + shell_word(kGuest / "bios_events.exe") + "--until-exit --frames 100 " +
                         (interp ? "--interp " : "") + "--tty " + shell_word(dir.file("tty.txt")) + "--ram " +
                         shell_word(dir.file("mbx")) + "0x801FFF00 0x60",
                     env + " ");
    r.text = dir.read("tty.txt");
    r.mailbox = read_bytes(dir.file("mbx"));
    return r;
}

struct Mode {
    const char *name;
    const char *env;
    bool interp;
    // The expected outcome, not an input: the run itself is told only env and interp.
    bool hle;
};

void PrintTo(const Mode &c, std::ostream *os) { *os << c.name; }

class GuestEvents : public ::testing::TestWithParam<Mode> {};

TEST_P(GuestEvents, PrintTheSameResultsWhoeverServesTheCalls) {
    const Mode &m = GetParam();
    const EventsRun r = run_events(m.env, m.interp);
    ASSERT_EQ(r.run.status, 0) << r.run.output;
    EXPECT_EQ(r.text, kExpectedText);
    // Has to end the case on a mismatch, because word_at below reads up to offset 0x27 unchecked.
    ASSERT_EQ(r.mailbox.size(), 0x60u) << r.run.output;
    EXPECT_EQ(word_at(r.mailbox, 4), 2u) << "exited";
    EXPECT_EQ(word_at(r.mailbox, 8), 0u) << "main's result";
    EXPECT_EQ(word_at(r.mailbox, 0x20), 4u) << "the handler's calls";
    // This count comes from guest RAM, so it is 24 even when the host served none of the calls.
    EXPECT_EQ(word_at(r.mailbox, 0x24), kEventCalls);

    const std::vector<std::string> lines = lines_of(r.run.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), m.hle ? kHleLine : kLleLine) << r.run.output;
    const std::string served = "bios_hle: served=" + std::to_string(kEventCalls);
    // Checks both directions: the line must be there with HLE on and missing with it off.
    EXPECT_EQ(has_line(r.run.output, served), m.hle) << r.run.output;
    if (m.hle) {
        // Just before the interpreter's count and the summary.
        ASSERT_GE(lines.size(), 3u);
        // The size check keeps size() - 3 from wrapping round, as the type is unsigned.
        EXPECT_EQ(lines[lines.size() - 3], served);
    } else {
        // Stricter than the comparison above: a served line with some other count must not appear
        // either.
        EXPECT_EQ(r.run.output.find("bios_hle: served="), std::string::npos);
    }
}

// "env -u" removes a value inherited from the calling shell, while "PSX_BIOS_HLE=" leaves the
// variable set but empty. Both must mean off.
INSTANTIATE_TEST_SUITE_P(Modes, GuestEvents,
                         ::testing::Values(Mode{"TranslatedHle", "PSX_BIOS_HLE=1", false, true},
                                           Mode{"TranslatedBios", "PSX_BIOS_HLE=0", false, false},
                                           Mode{"InterpretedHle", "PSX_BIOS_HLE=1", true, true},
                                           Mode{"InterpretedBios", "PSX_BIOS_HLE=0", true, false},
                                           Mode{"UnsetIsOff", "env -u PSX_BIOS_HLE", false, false},
                                           Mode{"EmptyIsOff", "PSX_BIOS_HLE=", false, false}),
                         [](const ::testing::TestParamInfo<Mode> &i) { return std::string(i.param.name); });

// --fast-boot wants the shell skipped; it is, with a game entry to go to.
TEST(GuestEventsFastBoot, SkipsTheShellOnlyWithAGameEntry) {
    ScratchDir dir("bios_fast_boot");
    // With PSX_BIOS_HLE removed, --fast-boot alone accounts for the skipped shell, and the kernel
    // calls stay with the BIOS.
    ToolRun with_exe = run_tool(PSX_HEADLESS_EVENTS,
                                "--fast-boot --exe " + shell_word(kGuest / "bios_events.exe") +
                                    "--until-exit --frames 100",
                                "env -u PSX_BIOS_HLE ");
    ASSERT_EQ(with_exe.status, 0) << with_exe.output;
    EXPECT_EQ(lines_of(with_exe.output).front(),
              "tolvane: bios_backend=LLE (recompiled BIOS)  bios_boot=HLE (shell skipped)  image=KIT-BIOS");

    // The keep-intro variable is removed so that it cannot be why the intro plays; the missing
    // game entry is. With no program to exit, the frame limit ends the run.
    ToolRun no_exe = run_tool(PSX_HEADLESS_EVENTS, "--fast-boot --frames 2", "env -u PSX_BIOS_HLE_KEEP_INTRO PSX_BIOS_HLE=1 ");
    ASSERT_EQ(no_exe.status, 0) << no_exe.output;
    EXPECT_EQ(lines_of(no_exe.output).front(), kHleIntroLine) << "the intro plays, and nothing is said about it";
    EXPECT_EQ(no_exe.output.find("unavailable"), std::string::npos);
    // With HLE on the count is printed even when it is zero.
    EXPECT_TRUE(has_line(no_exe.output, "bios_hle: served=0")) << no_exe.output;
}

}  // namespace
