// Compile runs of shell one-liners and a small script: the result line,
// the success rule, the failed-shards total and one rescan after every
// run. Each case runs after one failed run, so that a success is seen to
// clear the back-off and a failure to extend it.
#include "tests/overlay-autocompile/autocompile_world.h"

#include <sys/stat.h>

#include <fstream>

namespace autocompile_test {
namespace {

// One row: a command and the status values expected once it has run. success is kept apart from
// exit_code because an exit of 0 is not enough: the no_result row exits with 0 and still counts as
// a failure.
struct RunCase {
    const char *name;
    std::string command;  // the run after the failed one
    bool success;
    int exit_code;
    // Can be 1 for a failed run: in exit_3 a valid line came, so its shard counts are taken over
    // all the same.
    int seen;  // shard_result_seen
    unsigned ok, failed, skipped;
};

// Must stand above kRuns, whose commands are joined from it during initialization, in order of
// definition. It has no newline, so a row can add text to the same line.
const std::string kLine = "PSX_SHARD_RESULT ok=3 failed=0 skipped=1";
const std::string kLong(1500, 'x');

// The shell gets \n as two characters and printf makes the newline. In unterminated_result the
// line without one is still parsed (ok 3, skipped 1), yet the run fails; in overflowed_line a
// valid result after the 1500-byte line does not save the run either.
const RunCase kRuns[] = {
    {"result_line", "printf '" + kLine + "\\n'", true, 0, 1, 3, 0, 1},
    {"key_value_tokens", "printf '" + kLine + " a=1 b_2=22\\n'", true, 0, 1, 3, 0, 1},
    {"lone_word", "printf '" + kLine + " word\\n'", false, 0, 0, 0, 0, 0},
    {"comma", "printf '" + kLine + ",\\n'", false, 0, 0, 0, 0, 0},
    {"last_line_counts", "printf 'PSX_SHARD_RESULT ok=1 failed=4 skipped=0\\nnoise\\n" + kLine + "\\n'", true, 0, 1, 3,
     0, 1},
    {"last_valid_line_counts", "printf '" + kLine + "\\nPSX_SHARD_RESULT ok=9 failed=0 skipped=0 ,\\n'", true, 0, 1, 3,
     0, 1},
    {"unterminated_result", "printf '" + kLine + "'", false, 0, 1, 3, 0, 1},
    {"no_result", "echo compiled nothing", false, 0, 0, 0, 0, 0},
    {"exit_3", "printf '" + kLine + "\\n'; exit 3", false, 3, 1, 3, 0, 1},
    {"failed_shards", "printf 'PSX_SHARD_RESULT ok=1 failed=2 skipped=0\\n'", false, 0, 1, 1, 2, 0},
    {"overflowed_line", "printf '" + kLong + "\\n" + kLine + "\\n'", false, 0, 1, 3, 0, 1},
    {"result_on_stderr_with_crlf", "echo progress; printf '" + kLine + "\\r\\n' >&2", true, 0, 1, 3, 0, 1},
};

void PrintTo(const RunCase &c, std::ostream *os) { *os << c.name; }

class RunTest : public AutocompileTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunTest, ResultAndBackoff) {
    const RunCase &c = GetParam();
    run("echo broken; exit 1");
    ASSERT_EQ(number("consecutive_fails"), 1);
    ASSERT_EQ(number("retry_ms"), 1000);

    run(c.command);
    const std::string s = status();
    SCOPED_TRACE(s);
    EXPECT_EQ(number(s, "runs"), 2);
    EXPECT_EQ(number(s, "rescans"), 2);
    EXPECT_EQ(g_rescans, 2);
    EXPECT_EQ(number(s, "last_exit"), c.exit_code);
    EXPECT_EQ(number(s, "shard_result_seen"), c.seen);
    EXPECT_EQ(number(s, "shard_ok"), c.ok);
    EXPECT_EQ(number(s, "shard_fail"), c.failed);
    EXPECT_EQ(number(s, "shard_skipped"), c.skipped);
    // The first run printed no result line, so the total is this row's count alone: 2 for
    // failed_shards, 0 for last_line_counts, where the later line replaces failed=4.
    EXPECT_EQ(number(s, "shard_fail_total"), c.failed);
    // The opening failure is already counted: a success leaves fails at 1, a second failure makes
    // it 2 and doubles the wait from 1000 to 2000.
    EXPECT_EQ(number(s, "fails"), c.success ? 1 : 2);
    EXPECT_EQ(number(s, "consecutive_fails"), c.success ? 0 : 2);
    EXPECT_EQ(number(s, "retry_ms"), c.success ? 0 : 2000);
    EXPECT_NE(s.find("\"state\":\"idle\""), std::string::npos);
}

// GoogleTest needs these names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Runs, RunTest, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<RunCase> &i) { return std::string(i.param.name); });

// A script as the command, its interpreter checked at configure time; the
// failed-shards total adds up over runs.
TEST_F(AutocompileTest, ScriptRunsAndFailedShardsAddUp) {
    const std::string script = dir.file("compile.sh");
    {
        // The block closes the stream before the script runs: text could still be buffered, and
        // Linux refuses to execute a file that is open for writing.
        std::ofstream out(script);
        out << "#!/bin/sh\necho \"compiling $1\"\necho \"PSX_SHARD_RESULT ok=2 failed=$2 skipped=0 took_ms=5\"\n"
               "exit 0\n";
    }
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    run(quoted(script) + " captures.json 2");
    run(quoted(script) + " captures.json 3");
    EXPECT_EQ(number("shard_fail_total"), 5);
    EXPECT_EQ(number("fails"), 2);
    // A success clears the consecutive count and the wait but leaves the total at 2 + 3 = 5.
    run(quoted(script) + " captures.json 0");
    const std::string s = status();
    EXPECT_EQ(number(s, "shard_fail_total"), 5);
    EXPECT_EQ(number(s, "consecutive_fails"), 0);
    EXPECT_EQ(number(s, "retry_ms"), 0);
    EXPECT_EQ(g_rescans, 3);
    EXPECT_NE(s.find("compiling captures.json"), std::string::npos) << s;
}

// The grammar on its own: what may follow the three fields.
TEST(ResultLine, Grammar) {
    // Extra tokens need a key, "=" and digits, but no space between them: "a=1b=2" passes as a=1
    // followed by b=2.
    const struct {
        const char *text;
        int valid;
    } kLines[] = {
        {"PSX_SHARD_RESULT ok=3 failed=0 skipped=1", 1},
        {"PSX_SHARD_RESULT ok=3 failed=0 skipped=1 \t\r", 1},
        {"PSX_SHARD_RESULT ok=3 failed=0 skipped=1 a=1b=2", 1},
        {"PSX_SHARD_RESULT ok=3 failed=0 skipped=1 Key_9=0", 1},
        {"PSX_SHARD_RESULT ok=3 failed=0 skipped=1 a=", 0},
        {"PSX_SHARD_RESULT ok=3 failed=0 skipped=1 =5", 0},
        {"PSX_SHARD_RESULT ok=3 failed=0 skipped=1 a=x", 0},
        {"PSX_SHARD_RESULT ok=3 failed=0 skipped=1 a-b=1", 0},
        {"PSX_SHARD_RESULT ok=3 failed=0", 0},
        {"PSX_SHARD_RESULT ok=-3 failed=0 skipped=1", 0},
        {"PSX_SHARD_RESULT ok=3 skipped=1 failed=0", 0},
        {" PSX_SHARD_RESULT ok=3 failed=0 skipped=1", 0},
        {"PSX_SHARD_RESULTS ok=3 failed=0 skipped=1", 0},
    };
    for (const auto &l : kLines) {
        // No line contains 99, so an output left unwritten by a successful parse would show.
        uint32_t ok = 99, failed = 99, skipped = 99;
        EXPECT_EQ(autocompile_parse_result_line(l.text, std::strlen(l.text), &ok, &failed, &skipped), l.valid)
            << l.text;
        if (l.valid) {
            EXPECT_EQ(ok, 3u);
            EXPECT_EQ(failed, 0u);
            EXPECT_EQ(skipped, 1u);
        }
    }
}

}  // namespace
}  // namespace autocompile_test
