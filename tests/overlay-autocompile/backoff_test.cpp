// The back-off between failed runs over the clock seam, the broken-setup
// report at the third failure in a row, and what autocompile_configure
// checks: the command's length and its interpreter.
#include "tests/overlay-autocompile/autocompile_world.h"

#include <sys/stat.h>

#include <fstream>

namespace autocompile_test {
namespace {

// Ends just before the number of failures, so a warning at any count would be found.
const char *kWarning = "tolvane: WARNING: overlay autocompile has failed ";

size_t count(const std::string &text, const std::string &what) {
    size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches count too: "aa" is
    // in "aaa" twice.
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Twelve failed runs in a row: the gaps, the refused early requests, one
// warning with the output tail, one degraded reason.
TEST_F(AutocompileTest, BackoffDoublesToTheCapAndWarnsOnce) {
    testing::internal::CaptureStdout();
    autocompile_configure("echo 'cc1: fatal error: no input'; exit 1", "");
    testing::internal::GetCapturedStdout();
    // Doubling from one second reaches 256000 at the ninth failure; the next step, 512000, is cut
    // to the cap of 300000.
    const uint64_t kGaps[] = {1000, 2000, 4000, 8000, 16000, 32000, 64000, 128000, 256000, 300000, 300000, 300000};
    // Zero means no failure yet: the first pass has no gap to test and starts its run at once.
    uint64_t retry_at = 0;
    std::string reason_at_third;
    for (unsigned i = 0; i < 12; ++i) {
        SCOPED_TRACE(i + 1);
        if (retry_at) {
            // One millisecond early is refused without starting or counting a run, and the exact
            // millisecond is accepted. After the first failure at 1000000 the gap is 1000, so
            // 1000999 is refused and 1001000 starts the second run.
            g_now_ms = retry_at - 1;
            EXPECT_EQ(autocompile_request(), 0);
            EXPECT_EQ(autocompile_busy(), 0);
            EXPECT_EQ(number("runs"), i);
            g_now_ms = retry_at;
        }
        ASSERT_EQ(autocompile_request(), 1);
        // The warning is printed while the finished run is being collected, so the capture has to
        // surround collect().
        testing::internal::CaptureStdout();
        ASSERT_TRUE(collect());
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string s = status();
        // The fake clock stands still during collect(), so the wait left is the whole gap, however
        // long the command really took.
        EXPECT_EQ(number(s, "retry_ms"), (long long)kGaps[i]);
        EXPECT_EQ(number(s, "consecutive_fails"), i + 1);
        EXPECT_EQ(number(s, "fails"), i + 1);
        EXPECT_EQ(number(s, "last_exit"), 1);
        retry_at = g_now_ms + kGaps[i];
        if (i == 2) {
            EXPECT_EQ(out, "tolvane: WARNING: overlay autocompile has failed 3 consecutive runs (last exit 1).\n"
                           "  Nothing is being compiled to native code, so overlay execution stays in the "
                           "interpreter and\n"
                           "  frame times will be far worse than this build is capable of.\n"
                           "  Check [runtime] overlay_autocompile_cmd in game.toml: every path in it must resolve "
                           "from the\n"
                           "  process working directory, and the recompiler and tools/compile_overlays.py it names "
                           "must exist.\n"
                           "  Last compiler output:\n"
                           "cc1: fatal error: no input\n");
            ASSERT_NE(autocompile_degraded_reason(), nullptr);
            // Copied as text, so that the check after the loop compares contents and not a pointer
            // with itself.
            reason_at_third = autocompile_degraded_reason();
            EXPECT_EQ(reason_at_third,
                      "overlay autocompile failed 3 consecutive runs (last exit 1); nothing is being compiled to "
                      "native code, so overlay execution stays in the interpreter. Check [runtime] "
                      "overlay_autocompile_cmd in game.toml: every path in it must resolve from the process working "
                      "directory.");
            EXPECT_EQ(number(s, "degraded"), 1);
        } else {
            EXPECT_EQ(count(out, kWarning), 0u) << out;
            // No reason before the third failure, and one that remains after it, though the
            // warning is not printed again.
            EXPECT_EQ(autocompile_degraded_reason() != nullptr, i > 2);
        }
    }
    // After twelve failures the text still says 3 consecutive runs: later failures do not rewrite
    // it.
    EXPECT_EQ(reason_at_third, autocompile_degraded_reason());
}

TEST_F(AutocompileTest, WarningWithoutOutput) {
    testing::internal::CaptureStdout();
    // run() configures the command anew each time, so reaching the warning also needs
    // autocompile_configure to keep the count of failures when the command is the same.
    for (int i = 0; i < 3; ++i) run("exit 2");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count(out, kWarning), 1u);
    EXPECT_NE(out.find("(last exit 2).\n"), std::string::npos);
    const std::string tail = "  Last compiler output:\n    (no output captured)\n";
    // Without this check a shorter output would make the subtraction below wrap, and substr would
    // throw.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

// An output tail that does not end in a line feed gets one.
TEST_F(AutocompileTest, WarningEndsInALineFeed) {
    testing::internal::CaptureStdout();
    // printf adds no line feed of its own, unlike the echo of the back-off test, so the one
    // expected at the end comes from the report.
    for (int i = 0; i < 3; ++i) run("printf 'no newline'; exit 4");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string tail = "  Last compiler output:\nno newline\n";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST_F(AutocompileTest, CommandLengthLimit) {
    // ": " and then filler: a command the shell runs, of exactly the limit.
    const std::string at_limit = ": " + std::string(8189, 'a');
    ASSERT_EQ(at_limit.size(), 8191u);
    testing::internal::CaptureStderr();
    autocompile_configure(at_limit.c_str(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(autocompile_configured(), 1);
    EXPECT_EQ(number("configured"), 1);
    ASSERT_EQ(autocompile_request(), 1);
    ASSERT_TRUE(collect());
    EXPECT_EQ(number("last_exit"), 0);

    // Clears the accepted command and its one run; the zeros expected below would otherwise not
    // hold.
    autocompile_reset_for_tests();
    // One character more, 8192, turns the whole command down: it is not cut to fit, nothing is
    // configured and a request starts no run.
    const std::string over = at_limit + "a";
    testing::internal::CaptureStderr();
    autocompile_configure(over.c_str(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tolvane: overlay autocompile command is 8192 chars, over the 8191-char limit; autocompile DISABLED. "
              "Shorten the command (an @file for long --force-interior lists) instead of relying on truncation.\n");
    EXPECT_EQ(autocompile_configured(), 0);
    EXPECT_EQ(number("configured"), 0);
    EXPECT_EQ(autocompile_request(), 0);
    EXPECT_EQ(number("runs"), 0);
}

TEST_F(AutocompileTest, InterpreterReport) {
    // The space in the folder name makes the quotes in the first two commands necessary, and shows
    // that the reported word is taken from between them.
    const std::string executable = dir.file("python dir/python3");
    const std::string plain = dir.file("plain");
    std::filesystem::create_directories(dir.file("python dir"));
    for (const std::string &f : {executable, plain}) std::ofstream(f) << "#!/bin/sh\n";
    ASSERT_EQ(chmod(executable.c_str(), 0755), 0);
    // Present but not executable, which a shell answers with exit code 126; a missing file gives
    // 127.
    ASSERT_EQ(chmod(plain.c_str(), 0644), 0);
    const std::string missing = dir.file("missing/python3");

    // The checked word is the command's first, without its quotes, ended by a space or a tab. A
    // bare python3, which the shell looks up in PATH, and an empty command report nothing.
    const struct {
        std::string command;
        std::string word;  // empty: nothing reported
        bool usable;
        int exit_code;  // of a run, when not usable: the shell's
    } kCases[] = {
        {"\"" + executable + "\" compile.py --cps", executable, true, 0},
        {"'" + executable + "' compile.py", executable, true, 0},
        {plain + "\tcompile.py", plain, false, 126},
        {missing + " compile.py", missing, false, 127},
        {"python3 compile.py", "", true, 0},
        {"", "", true, 0},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.command);
        // A degraded reason, once set, is not replaced, so without the reset one case's reason
        // would show up in the next.
        autocompile_reset_for_tests();
        testing::internal::CaptureStdout();
        autocompile_configure(c.command.c_str(), "");
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.word.empty()) {
            EXPECT_EQ(out, "");
            EXPECT_EQ(autocompile_degraded_reason(), nullptr);
        } else if (c.usable) {
            EXPECT_EQ(out, "tolvane: overlay autocompile interpreter: " + c.word + "\n");
            EXPECT_EQ(autocompile_degraded_reason(), nullptr);
        } else {
            // The printed line puts the word in single quotes, the degraded reason in double
            // quotes.
            EXPECT_EQ(out, "tolvane: overlay autocompile interpreter '" + c.word +
                               "' is missing or not executable \xe2\x80\x94 every compile run will fail.\n");
            ASSERT_NE(autocompile_degraded_reason(), nullptr);
            EXPECT_EQ(std::string(autocompile_degraded_reason()),
                      "overlay autocompile interpreter \"" + c.word +
                          "\" is missing or not executable; every compile run will fail and overlay execution "
                          "will stay in the interpreter.");
            EXPECT_EQ(number("degraded"), 1);
            // Runs still start, and fail.
            EXPECT_EQ(number("configured"), 1);
            // A bad interpreter is reported but does not turn the compiler off: the request is
            // accepted and the shell's own exit code comes back as a counted failure.
            ASSERT_EQ(autocompile_request(), 1);
            ASSERT_TRUE(collect());
            EXPECT_EQ(number("last_exit"), c.exit_code);
            EXPECT_EQ(number("fails"), 1);
        }
    }
}

// The first degraded reason stays: three failures after a missing
// interpreter do not replace it.
TEST_F(AutocompileTest, FirstDegradedReasonStays) {
    // The first configure already sets the interpreter reason; the third failed run then reaches
    // the count at which the broken-setup reason would be set.
    for (int i = 0; i < 3; ++i) run(dir.file("none/sh") + " x");
    ASSERT_NE(autocompile_degraded_reason(), nullptr);
    // rfind with position 0 can match only at the very start, so a result of 0 means the reason
    // begins with this text.
    EXPECT_EQ(std::string(autocompile_degraded_reason()).rfind("overlay autocompile interpreter \"", 0), 0u);
}

}  // namespace
}  // namespace autocompile_test
