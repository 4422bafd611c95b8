// A guest program (guest/pad_read) reads the pad through serial port 0's
// registers and its acknowledge interrupt once a frame, translated and
// interpreted, while the headless runner's --pad options change the
// buttons from given host frames on; malformed --pad values are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/tool_run.h"

namespace {

// The runner's file name carries the guest's name, and both folders come in as macros from the
// build, so the test depends on pad_read having been built in both forms.
const std::string kRunner = std::string(PSX_RUNNER_DIR) + "/psx-headless-pad_read";
const std::string kExe = std::string(PSX_GUEST_DIR) + "/pad_read.exe";

// The button words the guest printed, one per frame, in order.
std::vector<std::string> words(const std::string &output) {
    std::vector<std::string> out;
    const std::string tag = "tty: pad ";
    // The search resumes one character past the last hit, so each tag is found once and in the
    // order printed.
    for (size_t at = output.find(tag); at != std::string::npos; at = output.find(tag, at + 1)) {
        const size_t start = at + tag.size();
        // If the output stops without a line feed, find gives npos and the length becomes larger
        // than the rest, so substr takes everything to the end.
        out.push_back(output.substr(start, output.find('\n', start) - start));
    }
    return out;
}

// Runs of equal words: (word, count).
std::vector<std::pair<std::string, size_t>> runs(const std::vector<std::string> &w) {
    // For example, 0xFFFF, 0xFFFF, 0xFFEF becomes (0xFFFF, 2), (0xFFEF, 1). A word that returns
    // later starts a new run, so order is kept.
    std::vector<std::pair<std::string, size_t>> r;
    for (const std::string &x : w) {
        if (!r.empty() && r.back().first == x)
            ++r.back().second;
        else
            r.emplace_back(x, 1);
    }
    return r;
}

// The parameter is true for the interpreter and false for translated code; both must see the same
// words.
class PadRead : public ::testing::TestWithParam<bool> {};

TEST_P(PadRead, TenFramesOfAHeldButtonBetweenReleasedOnes) {
    const bool interp = GetParam();
    // A clear bit means a pressed button: FFEF holds bit 4 down from frame 10 and FFFF releases it
    // at frame 20. No blank is written before --pad, so shell_word's result has to end with one.
    ToolRun r = run_tool(kRunner, "--exe " + shell_word(kExe) + "--pad 10:FFEF --pad 20:FFFF" +
                                      (interp ? " --interp" : ""));
    ASSERT_EQ(r.status, 0) << r.output;
    const auto got = runs(words(r.output));
    // Exactly three runs also means that no frame saw a word other than the two given.
    ASSERT_EQ(got.size(), 3u) << r.output;
    EXPECT_EQ(got[0].first, "0xFFFF");
    EXPECT_EQ(got[1].first, "0xFFEF");
    EXPECT_EQ(got[1].second, 10u) << "frames 10 to 19";
    EXPECT_EQ(got[2].first, "0xFFFF");
    // The last word has to stay in force for the rest of the run, not just for a few frames.
    EXPECT_GT(got[2].second, 100u);
}

INSTANTIATE_TEST_SUITE_P(Guest, PadRead, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) {
                             return std::string(i.param ? "interpreted" : "translated");
                         });

TEST(PadRead, AButtonWordFromTheStartIsSeenInTheFirstFrame) {
    ToolRun r = run_tool(kRunner, "--exe " + shell_word(kExe) + "--pad 0:7FFE --frames 20");
    ASSERT_EQ(r.status, 0) << r.output;
    const auto got = runs(words(r.output));
    // A single run means that no frame saw the released word before the option took effect.
    ASSERT_EQ(got.size(), 1u) << r.output;
    EXPECT_EQ(got[0].first, "0x7FFE");
}

class BadPad : public ::testing::TestWithParam<const char *> {};

// The first line feed must be the last character, which proves exactly one line. rfind with
// position 0 tests only the start of the output.
TEST_P(BadPad, IsRefusedWithOneLineAndStatus2) {
    ToolRun r = run_tool(kRunner, "--exe " + shell_word(kExe) + "--pad " + shell_word(GetParam()));
    EXPECT_EQ(r.status, 2) << r.output;
    ASSERT_FALSE(r.output.empty());
    EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << "one line: " << r.output;
    EXPECT_EQ(r.output.rfind("psx-headless: --pad: '", 0), 0u) << r.output;
    EXPECT_EQ(r.output.find("summary:"), std::string::npos) << r.output;
}

// Each value breaks the frame:word form in one way: a word that is not hex, no colon, an empty
// word or frame, a frame that is not a number or is negative, five digits, three digits, a 0x
// prefix, and a third field.
INSTANTIATE_TEST_SUITE_P(Values, BadPad,
                         ::testing::Values("10:XYZ", "10", "10:", ":FFEF", "x:FFEF", "-1:FFEF", "10:FFEFF",
                                           "10:FFE", "10:0xFF", "10:FFEF:1"));

}  // namespace
