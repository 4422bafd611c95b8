// End to end: cd_swap boots from the first of two discs in the headless
// runner, which swaps the second in at host frame 120 (--disc-swap 120:2).
// The guest sees the tray open at once (INT5 0x11 0x08, status 0x11),
// closed two seconds (120 frames) later (0x12, then 0x02), and then reads
// the second disc's volume identifier. Interpreted and translated runs
// print the same. A swap to a disc the roster does not have is refused on
// the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

const std::string kRunner = std::string(PSX_RUNNER_DIR) + "/psx-headless-cd_swap";
const fs::path kDiscA = fs::path(PSX_GUEST_DIR) / "disc" / "cd_swap.cue";
const fs::path kDiscB = fs::path(PSX_GUEST_DIR) / "disc" / "cd_swap_b.iso";

// The guest's lines and the runner's swap line, in order.
std::vector<std::string> swap_lines(const std::string &output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("tty: ", 0) == 0) lines.push_back(line.substr(5));
        if (line.rfind("psx-headless: frame ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

struct Seen {
    unsigned frame;
    std::string what;  // "stat 02", "int5 11 08", "volume NAME"
};
std::vector<Seen> guest_lines(const std::vector<std::string> &lines) {
    std::vector<Seen> out;
    for (const std::string &l : lines) {
        unsigned frame = 0;
        int used = 0;
        if (std::sscanf(l.c_str(), "cd_swap: frame %u %n", &frame, &used) == 1 && used > 0)
            out.push_back({frame, l.substr(size_t(used))});
        else if (l.rfind("cd_swap: ", 0) == 0)
            out.push_back({0, l.substr(9)});
    }
    return out;
}

ToolRun run_swap(bool interp) {
    return run_tool(kRunner, "--disc " + shell_word(kDiscA) + "--disc " + shell_word(kDiscB) +
                                 "--disc-swap 120:2 --until-exit --frames 900" + (interp ? " --interp" : ""));
}

TEST(CdSwapGuest, SeesTheTrayOpenAndCloseOnTheSecondDiscAndReadsIt) {
    const ToolRun translated = run_swap(false);
    ASSERT_EQ(translated.status, 0) << translated.output;
    const std::vector<std::string> lines = swap_lines(translated.output);

    // The swap line, then the tray's interrupt and status as the first
    // things the guest sees after it.
    const std::string swap_line = "psx-headless: frame 120: disc 2 (" + kDiscB.string() + ") goes in";
    auto at = std::find(lines.begin(), lines.end(), swap_line);
    ASSERT_NE(at, lines.end()) << translated.output;
    const std::vector<Seen> before = guest_lines({lines.begin(), at});
    const std::vector<Seen> after = guest_lines({at + 1, lines.end()});
    ASSERT_EQ(before.size(), 1u) << translated.output;
    EXPECT_EQ(before[0].what, "stat 02");
    ASSERT_EQ(after.size(), 5u) << translated.output;
    EXPECT_EQ(after[0].what, "int5 11 08");
    EXPECT_EQ(after[1].what, "stat 11");
    EXPECT_EQ(after[0].frame, after[1].frame) << "the INT5 comes before the Getstat's answer of that frame";
    EXPECT_EQ(after[2].what, "stat 12");
    EXPECT_EQ(after[3].what, "stat 02");
    EXPECT_EQ(after[3].frame, after[2].frame + 1) << "the shell bit shows once";
    EXPECT_EQ(after[4].what, "volume CD_SWAP_B");
    // Two seconds are 120 frames of 564,480 cycles; the first Getstat that
    // sees the tray shut runs in the frame it closed in or the next.
    const unsigned open_frames = after[2].frame - after[1].frame;
    EXPECT_GE(open_frames, 120u);
    EXPECT_LE(open_frames, 121u);

    const ToolRun interpreted = run_swap(true);
    ASSERT_EQ(interpreted.status, 0) << interpreted.output;
    EXPECT_EQ(swap_lines(interpreted.output), lines);
}

struct Refusal {
    const char *name;
    std::string args;
    std::string line;
};
void PrintTo(const Refusal &c, std::ostream *os) { *os << c.name; }

class SwapOptions : public ::testing::TestWithParam<Refusal> {};

TEST_P(SwapOptions, AreRefusedOnTheCommandLine) {
    const Refusal &c = GetParam();
    const ToolRun r = run_tool(kRunner, c.args);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("summary:"), std::string::npos) << "nothing ran";
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, SwapOptions,
    ::testing::Values(
        Refusal{"a_disc_past_the_roster",
                "--disc " + shell_word(kDiscA) + "--disc " + shell_word(kDiscB) + "--disc-swap 120:3",
                "psx-headless: --disc-swap: disc 3 is not in the roster of 2 --disc images\n"},
        Refusal{"no_roster", "--disc-swap 10:1", "psx-headless: --disc-swap: disc 1 is not in the roster of 0 --disc images\n"},
        Refusal{"disc_0", "--disc " + shell_word(kDiscA) + "--disc-swap 5:0",
                "psx-headless: --disc-swap: '5:0' is not N:DISC"},
        Refusal{"not_a_number", "--disc " + shell_word(kDiscA) + "--disc-swap five:1",
                "psx-headless: --disc-swap: 'five:1' is not N:DISC"},
        Refusal{"a_second_disc_that_does_not_open",
                "--disc " + shell_word(kDiscA) + "--disc /nonexistent/b.iso --disc-swap 5:2", "/nonexistent/b.iso"}),
    [](const ::testing::TestParamInfo<Refusal> &i) { return std::string(i.param.name); });

} // namespace
