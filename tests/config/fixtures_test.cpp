// Every refusal of the game.toml reader, one fixture folder each
// (fixtures/<case>/game.toml with expected.txt beside it, see
// fixture_cases.h), through load_game_config and through psx-config-check,
// plus the files that are no TOML at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_loader.h"
#include "config_test_util.h"
#include "fixture_cases.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

using config_test::Fixture;

// The list is built while gtest registers the tests, so a fixture root that cannot be read throws
// before any test body runs.
std::vector<Fixture> fixtures() { return config_test::fixtures(PSX_CONFIG_FIXTURES); }

class GameTomlRefusal : public testing::TestWithParam<Fixture> {
protected:
    config_test::GameDir dir;
    // Reads and writes in binary, so the reader gets the fixture byte for byte, line ends
    // included. The returned path is the one that $CONFIG stands for in the expected text.
    fs::path copy() const {
        return dir.write(config_test::slurp(fs::path(PSX_CONFIG_FIXTURES) / GetParam().name / "game.toml"));
    }
};

TEST_P(GameTomlRefusal, LoaderGivesTheMessage) {
    const fs::path file = copy();
    try {
        TolvaneV4::load_game_config(file);
        // Reached only when the load returns normally. Without it a fixture that became valid
        // would pass, since the other checks sit in the handler.
        ADD_FAILURE() << "loaded";
    } catch (const std::exception &e) {
        config_test::expect_refusal(GetParam(), file, e);
    }
}

TEST_P(GameTomlRefusal, CheckToolPrintsOneLineNamingTheFile) {
    const fs::path file = copy();
    ToolRun r = run_tool(PSX_CONFIG_CHECK, "--game " + shell_word(file));
    EXPECT_EQ(r.status, 2);
    // Has to be an ASSERT: back() on an empty string is undefined, so the test must stop here.
    ASSERT_FALSE(r.output.empty());
    EXPECT_EQ(r.output.back(), '\n');
    // Warning lines are dropped before counting, so a fixture that also triggers a warning still
    // has to give exactly one verdict line.
    const config_test::Verdict v = config_test::verdict(r.output);
    EXPECT_EQ(v.lines, 1) << r.output;
    config_test::expect_tool_line(GetParam(), file, v.line);
}

// The folder name becomes part of the test name, so it must be unique and hold only letters,
// digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Fixtures, GameTomlRefusal, testing::ValuesIn(fixtures()),
                         [](const testing::TestParamInfo<Fixture> &info) { return info.param.name; });

TEST(Fixtures, CoverEveryKind) {
    std::vector<Fixture> all = fixtures();
    // A floor rather than an exact count: new fixtures need no edit here, while a wrong or
    // half-empty root fails instead of running few cases.
    EXPECT_GE(all.size(), 90u);
    for (const char *kind : {"exact", "prefix", "library"}) {
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const Fixture &f) { return f.kind == kind; })) << kind;
    }
    // An unknown kind would be compared like "prefix" by expect_tool_line, so a misspelt one is
    // named here.
    for (const Fixture &f : all) {
        EXPECT_TRUE(f.kind == "exact" || f.kind == "prefix" || f.kind == "library") << f.name;
    }
}

// ---- files that are no game.toml at all ----

TEST(CheckTool, FilesThatCannotBeReadAsTomlNameTheFile) {
    config_test::GameDir dir;
    const std::string valid = config_test::kBase;
    struct Case {
        const char *what;
        fs::path file;
        std::string line;  // whole expected line; empty: only the prefix is checked
    };
    // The cut falls inside the quoted name, just after "Gate of ", which leaves an unterminated
    // string.
    const fs::path truncated = dir.write(valid.substr(0, valid.find("Ostermere")), "truncated.toml");
    const fs::path empty = dir.write("", "empty.toml");
    // The literal is split after \x7F because E and F are hex digits and would be read as part of
    // the escape. The length is passed as sizeof minus one, which keeps the embedded NULs and
    // drops only the terminator.
    static const char kJunk[] = "\x7F" "ELF\x01\x01\x01\0\0\0\xff\xfe[[=\x80\x81\"\n\x1b[0m";
    const fs::path garbage = dir.write(std::string(kJunk, sizeof kJunk - 1), "garbage.toml");
    const fs::path folder = dir.file("folder.toml");
    fs::create_directory(folder);
    const fs::path missing = dir.file("missing.toml");
    const Case cases[] = {
        {"truncated", truncated, ""},
        {"empty", empty, empty.string() + ": missing [game] (or [program]) block"},
        {"garbage", garbage, ""},
        {"folder", folder, folder.string() + ": is a folder, not a TOML file"},
        {"missing", missing, missing.string() + ": game config not found: " + missing.string()},
    };
    for (const Case &c : cases) {
        ToolRun r = run_tool(PSX_CONFIG_CHECK, "--game " + shell_word(c.file));
        EXPECT_EQ(r.status, 2) << c.what;
        ASSERT_FALSE(r.output.empty()) << c.what;
        // Counts raw line feeds without verdict(), so even a warning line would fail here. The
        // single line feed is also what the substr below removes.
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << c.what << ": " << r.output;
        const std::string line = r.output.substr(0, r.output.size() - 1);
        if (!c.line.empty()) {
            EXPECT_EQ(line, c.line) << c.what;
        } else {
            // The path is expected twice: once as the tool's lead and once inside the loader's own
            // message. The parser's wording after it is left open.
            const std::string head = c.file.string() + ": TOML syntax error in " + c.file.string() + ": ";
            EXPECT_EQ(line.substr(0, head.size()), head) << c.what << ": " << line;
        }
    }
}

TEST(CheckTool, AcceptedFileAndRelativeName) {
    config_test::GameDir dir;
    const fs::path file = dir.write(config_test::kBase);
    ToolRun r = run_tool(PSX_CONFIG_CHECK, "--game " + shell_word(file));
    EXPECT_EQ(r.status, 0);
    // Whole-output equality, so an accepted file must also give no warning.
    EXPECT_EQ(r.output, "ok: " + file.string() + "\n");

    // A relative name is reported absolute, against the working directory.
    r = run_tool(PSX_CONFIG_CHECK, "--game game.toml", "cd " + shell_word(dir.path()) + "&& ");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "ok: " + file.string() + "\n");
    r = run_tool(PSX_CONFIG_CHECK, "--game absent.toml", "cd " + shell_word(dir.path()) + "&& ");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.output, dir.file("absent.toml").string() + ": game config not found: " +
                            dir.file("absent.toml").string() + "\n");
}

TEST(CheckTool, BadCommandLine) {
    // Covers no arguments, each option without its value, an unknown option and a bare file name.
    // All share status 2 with a refused file, so the usage text is what tells them apart.
    for (const char *args : {"", "--game", "--settings", "--options", "--bios-profile", "--profile x.toml", "x.toml"}) {
        ToolRun r = run_tool(PSX_CONFIG_CHECK, args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.output.find("usage: psx-config-check [--game FILE] [--settings FILE] [--options FILE] "
                                "[--bios-profile FILE]"),
                  std::string::npos)
            << args;
    }
}

} // namespace
