// The runner over the fake generator: its progress lines turned into
// reports, the last line and the last error line, the exit-status table,
// the runner's own failures, and the result event's toolchain folder.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/codegen-runs/runs_world.h"

namespace runs_test {
namespace {

using Runner = RunsTest;

TEST_F(Runner, EventsBecomeReports) {
    // Nine lines give five reports. The empty log message, the event with a blank after its colon,
    // the unknown event and the empty line are dropped.
    script("{\"event\":\"phase\",\"phase\":\"emit\",\"pct\":0.4}\n"
           "{\"event\":\"phase\"}\n"
           "{\"event\":\"phase\",\"phase\":\"disc\",\"message\":\"Reading SYSTEM.CNF\",\"pct\": 0.25}\r\n"
           "{\"event\":\"log\",\"message\":\"translating 12 functions\"}\n"
           "{\"event\":\"log\",\"message\":\"\"}\n"
           "{\"event\":\"error\",\"message\":\"bad table\"}\n"
           "{\"event\": \"log\",\"message\":\"blank after a colon\"}\n"
           "{\"event\":\"other\",\"message\":\"not shown\"}\n"
           "\n");
    Progress progress;
    ASSERT_EQ(run(&progress, nullptr), 1);
    ASSERT_EQ(progress.steps.size(), 5u);
    EXPECT_EQ(progress.steps[0].first, std::optional<std::string>("emit"));
    EXPECT_FLOAT_EQ(progress.steps[0].second, 0.4f);
    // A phase event with neither text nor number is still reported, with no text and -1 for "no
    // fraction".
    EXPECT_EQ(progress.steps[1].first, std::nullopt);
    EXPECT_FLOAT_EQ(progress.steps[1].second, -1.0f);
    // The message wins over the phase name "disc" when both are there. The line also ends in CR LF
    // and has a blank before its number, and neither disturbs the reading.
    EXPECT_EQ(progress.steps[2].first, std::optional<std::string>("Reading SYSTEM.CNF"));
    EXPECT_FLOAT_EQ(progress.steps[2].second, 0.25f);
    EXPECT_TRUE(progress.has("translating 12 functions", -1.0f));
    EXPECT_TRUE(progress.has("bad table", -1.0f));
}

// A line that looks like an error outranks whatever follows it; otherwise the last usable line is
// the detail. The test is by wording alone, so "no errors were found" wins over the later ordinary
// line. A JSON line counts through its message, whatever its event, and one whose message cannot
// be read leaves the earlier detail standing.
TEST_F(Runner, DetailIsTheLastErrorLineElseTheLastLine) {
    struct Case {
        const char *name;
        std::string out;
        const char *detail;
    } cases[] = {
        {"error event", "{\"event\":\"error\",\"message\":\"table broken\"}\nplain after\n", "table broken"},
        {"rror in a harmless phrase", "no errors were found\nlater ordinary line\n{\"event\":\"log\",\"message\":\"x\"}\n",
         "no errors were found"},
        {"last line", "first\nsecond\n", "second"},
        {"json message counts", "plain\n{\"event\":\"other\",\"message\":\"from json\"}\n", "from json"},
        {"blank after a colon", "plain\n{\"event\": \"log\", \"message\": \"spaced\"}\n", "plain"},
        {"Traceback", "Traceback (most recent call last):\n  File x\n", "Traceback (most recent call last):"},
        {"message passes the test", "{\"event\":\"log\",\"message\":\"build FAILED here\"}\nok\n", "build FAILED here"},
    };
    for (const Case &c : cases) {
        script(c.out, "7");
        std::string err;
        EXPECT_EQ(run(nullptr, &err), 0);
        EXPECT_EQ(err, std::string("tolvane generate failed (exit 7): ") + c.detail) << c.name;
    }
}

TEST_F(Runner, UnescapingTable) {
    struct Case {
        const char *json;
        const char *value;
    } cases[] = {
        {R"({"message":"say \"hi\""})", "say \"hi\""},
        {R"({"message":"a\\b"})", "a\\b"},
        {R"({"message":"line\nnext"})", "linennext"},
        {R"({"message":"ends\)", "ends\\"},
        {R"({"message":"plain"})", "plain"},
    };
    for (const Case &c : cases) {
        char out[CODEGEN_RUN_FIELD_BYTES] = "unchanged";
        json_get_string(c.json, "message", out);
        EXPECT_STREQ(out, c.value) << c.json;
    }
    char out[CODEGEN_RUN_FIELD_BYTES] = "unchanged";
    json_get_string(R"({"message": "spaced"})", "message", out);
    // A key that is not matched leaves the buffer as it was, so a caller must set it to something
    // known beforehand.
    EXPECT_STREQ(out, "unchanged");
    const std::string long_value = "{\"message\":\"" + std::string(100, 'x') + "\"}";
    json_get_string(long_value.c_str(), "message", out);
    // 100 characters are cut to 63, which leaves room for the terminator.
    EXPECT_EQ(std::string(out), std::string(63, 'x'));
    // Blanks after the colon are skipped for a number, unlike for a string, but a blank before the
    // colon hides the key. A missing key or a value that is no number gives -1.
    struct Pct {
        const char *json;
        float value;
    } pcts[] = {{R"({"pct":0.4})", 0.4f}, {R"({"pct":   1.0})", 1.0f}, {R"({"pct":"x"})", -1.0f}, {R"({"p":1})", -1.0f},
                {R"({"pct" :0.5})", -1.0f}};
    for (const Pct &p : pcts) EXPECT_FLOAT_EQ(json_get_pct(p.json), p.value) << p.json;
}

TEST_F(Runner, LongLineIsReadAndTheNextStillParsed) {
    // Nothing of the 20000 characters may spill into the next line, or its event would no longer
    // be recognised.
    script(std::string(20000, 'a') + "\n{\"event\":\"log\",\"message\":\"after the long line\"}\n");
    Progress progress;
    ASSERT_EQ(run(&progress, nullptr), 1);
    EXPECT_TRUE(progress.has("after the long line", -1.0f));
    // The detail of a long line is cut to 479 characters.
    script(std::string(20000, 'b') + "\n", "5");
    std::string err;
    EXPECT_EQ(run(nullptr, &err, "tolvane rebuild"), 0);
    char want[512];
    // The text before the detail is 33 characters, and 33 + 479 = 512 is one more than the buffer
    // holds beside its terminator. The expected message is therefore 511 characters long and ends
    // after 478 of the b's.
    std::snprintf(want, sizeof want, "tolvane rebuild failed (exit 5): %s", std::string(479, 'b').c_str());
    EXPECT_EQ(err, std::string(want).substr(0, 511));
}

// Exit status 3 means a failed disc verification and leaves the label out of the message; other
// failures name the label and the status. A child scripted with "kill" is reported as exit 1. With
// no output to quote, the message closes with a full stop instead of a colon and detail.
TEST_F(Runner, ExitStatusTable) {
    struct Case {
        std::string out, status;
        const char *label;
        std::string message;
    } cases[] = {
        {"wrong executable on the disc\n", "3", "tolvane generate", "Disc verification failed: wrong executable on the disc"},
        {"", "3", "tolvane generate", "Disc verification failed (wrong dump)."},
        {"partial\nsomething failed\n", "7", "tolvane generate", "tolvane generate failed (exit 7): something failed"},
        {"", "7", "tolvane generate", "tolvane generate failed (exit 7)."},
        {"compiling\n", "kill", "tolvane rebuild", "tolvane rebuild failed (exit 1): compiling"},
        {"", "kill", "tolvane rebuild", "tolvane rebuild failed (exit 1)."},
    };
    for (const Case &c : cases) {
        script(c.out, c.status);
        std::string err;
        EXPECT_EQ(run(nullptr, &err, c.label), 0);
        EXPECT_EQ(err, c.message);
    }
    script("fine\n", "0");
    // Starts with a text in it, so the check shows that a successful run hands back an empty
    // message.
    std::string err = "x";
    EXPECT_EQ(run(nullptr, &err), 1);
    EXPECT_EQ(err, "");
}

TEST_F(Runner, MissingInterpreterCannotBeSpawned) {
    const char *argv[] = {"/nonexistent/python3", "script.py", nullptr};
    char err[256];
    // The program never starts, so the message carries the system's reason for ENOENT and no exit
    // status. The list of arguments must end in a null pointer.
    EXPECT_EQ(run_cli_posix(argv, nullptr, nullptr, err, sizeof err, "tolvane generate"), 0);
    EXPECT_STREQ(err, (std::string("Failed to spawn tolvane generate: ") + std::strerror(ENOENT)).c_str());
}

TEST_F(Runner, ResultEventNamesTheToolchainForTheNextChild) {
    const fs::path bin = base() / "packs/cli-pack/bin";
    fs::create_directories(bin);
    // The folder must be taken over whether or not anyone listens to progress, so both ways are
    // run.
    for (bool with_callback : {true, false}) {
        // Each round starts clean: a leftover record would add to the two children counted below,
        // and a variable kept from the first round would make the first child of the second see a
        // folder instead of "(unset)".
        fs::remove(fake_ / "tolvane_cli.py.env");
        codegen_env_unset("TOLVANE_TOOLCHAIN_DIR");
        g_cli_toolchain_bin[0] = '\0';
        script("{\"event\":\"result\",\"status\":\"ok\",\"toolchain_bin\":\"" + bin.string() + "\"}\n");
        Progress progress;
        ASSERT_EQ(run(with_callback ? &progress : nullptr, nullptr), 1);
        // A result event is consumed by the runner and never shown as a report.
        EXPECT_TRUE(progress.steps.empty());
        EXPECT_EQ(std::string(g_cli_toolchain_bin), bin.string());
        ASSERT_EQ(run(nullptr, nullptr), 1);
        const std::vector<std::string> seen = envs();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0], "(unset)");
        // The event names the bin folder, but the next child is given the folder above it:
        // packs/cli-pack/bin becomes packs/cli-pack.
        EXPECT_EQ(seen[1], (base() / "packs/cli-pack").string()) << "callback " << with_callback;
    }
    // A folder that does not exist changes nothing.
    codegen_env_unset("TOLVANE_TOOLCHAIN_DIR");
    // The loop left a valid folder here, which would hide whether the nonexistent one was turned
    // away.
    g_cli_toolchain_bin[0] = '\0';
    script("{\"event\":\"result\",\"toolchain_bin\":\"/nonexistent/bin\"}\n");
    ASSERT_EQ(run(nullptr, nullptr), 1);
    EXPECT_EQ(g_cli_toolchain_bin[0], '\0');
    EXPECT_FALSE(codegen_env_has("TOLVANE_TOOLCHAIN_DIR"));
}

}  // namespace
}  // namespace runs_test
