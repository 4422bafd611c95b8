// Every refusal of the game.toml reader, one fixture folder each
// (fixtures/<case>/game.toml with expected.txt beside it), through
// load_game_config and through psx-config-check, plus the files that are no
// TOML at all.
//
// expected.txt is one line, "<kind>: <text>", with $CONFIG standing for the
// absolute path of the game.toml:
//   exact    the message, verbatim
//   prefix   the message begins with the text
//   library  the TOML library's own error, naming the file and the key <text>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_loader.h"
#include "config_test_util.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

struct Fixture {
    std::string name;
    std::string kind;
    std::string text;  // with $CONFIG
};

void PrintTo(const Fixture &f, std::ostream *os) { *os << f.name; }

// The tool's verdict: its output without the reader's warning lines (the
// deprecated warm-route table warns on standard error before any verdict).
struct Verdict {
    int lines;
    std::string line;  // the last one, without its line feed
};
Verdict verdict(const std::string &output) {
    Verdict v{0, ""};
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("tolvane: warning: ", 0) == 0) continue;
        v.lines++;
        v.line = line;
    }
    return v;
}

std::string slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<Fixture> fixtures() {
    std::vector<Fixture> out;
    for (const fs::directory_entry &e : fs::directory_iterator(PSX_CONFIG_FIXTURES)) {
        std::string line = slurp(e.path() / "expected.txt");
        if (!line.empty() && line.back() == '\n') line.pop_back();
        size_t colon = line.find(": ");
        out.push_back({e.path().filename().string(), line.substr(0, colon), line.substr(colon + 2)});
    }
    std::sort(out.begin(), out.end(), [](const Fixture &a, const Fixture &b) { return a.name < b.name; });
    return out;
}

std::string with_path(std::string text, const std::string &path) {
    for (size_t at; (at = text.find("$CONFIG")) != std::string::npos;) text.replace(at, 7, path);
    return text;
}

class GameTomlRefusal : public testing::TestWithParam<Fixture> {
protected:
    config_test::GameDir dir;
    fs::path copy() const { return dir.write(slurp(fs::path(PSX_CONFIG_FIXTURES) / GetParam().name / "game.toml")); }
};

TEST_P(GameTomlRefusal, LoaderGivesTheMessage) {
    const Fixture &f = GetParam();
    const fs::path file = copy();
    const std::string expected = with_path(f.text, file.string());
    try {
        TolvaneV4::load_game_config(file);
        ADD_FAILURE() << "loaded";
    } catch (const std::exception &e) {
        const std::string message = e.what();
        const bool own = dynamic_cast<const std::runtime_error *>(&e) != nullptr;
        if (f.kind == "exact") {
            EXPECT_TRUE(own);
            EXPECT_EQ(message, expected);
        } else if (f.kind == "prefix") {
            EXPECT_TRUE(own);
            EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
            EXPECT_GT(message.size(), expected.size());  // the library's text follows
        } else {
            ASSERT_EQ(f.kind, "library");
            EXPECT_FALSE(own) << message;
            EXPECT_NE(message.find(file.string()), std::string::npos) << message;
            EXPECT_NE(message.find(f.text), std::string::npos) << message;
        }
    }
}

TEST_P(GameTomlRefusal, CheckToolPrintsOneLineNamingTheFile) {
    const Fixture &f = GetParam();
    const fs::path file = copy();
    ToolRun r = run_tool(PSX_CONFIG_CHECK, "--game " + shell_word(file));
    EXPECT_EQ(r.status, 2);
    ASSERT_FALSE(r.output.empty());
    EXPECT_EQ(r.output.back(), '\n');
    const Verdict v = verdict(r.output);
    EXPECT_EQ(v.lines, 1) << r.output;
    const std::string &line = v.line;
    const std::string expected = with_path(f.text, file.string());
    const std::string named = file.string() + ": ";
    if (f.kind == "exact") {
        EXPECT_EQ(line, expected.rfind(named, 0) == 0 ? expected : named + expected);
    } else {
        EXPECT_EQ(line.substr(0, named.size()), named) << line;
        if (f.kind == "library") EXPECT_NE(line.find(f.text), std::string::npos) << line;
        else EXPECT_NE(line.find(expected), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GameTomlRefusal, testing::ValuesIn(fixtures()),
                         [](const testing::TestParamInfo<Fixture> &info) { return info.param.name; });

TEST(Fixtures, CoverEveryKind) {
    std::vector<Fixture> all = fixtures();
    EXPECT_GE(all.size(), 90u);
    for (const char *kind : {"exact", "prefix", "library"}) {
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const Fixture &f) { return f.kind == kind; })) << kind;
    }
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
    const fs::path truncated = dir.write(valid.substr(0, valid.find("Ostermere")), "truncated.toml");
    const fs::path empty = dir.write("", "empty.toml");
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
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << c.what << ": " << r.output;
        const std::string line = r.output.substr(0, r.output.size() - 1);
        if (!c.line.empty()) {
            EXPECT_EQ(line, c.line) << c.what;
        } else {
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
    for (const char *args : {"", "--game", "--settings", "--options", "--profile x.toml", "x.toml"}) {
        ToolRun r = run_tool(PSX_CONFIG_CHECK, args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.output.find("usage: psx-config-check [--game FILE] [--settings FILE] [--options FILE]"),
                  std::string::npos)
            << args;
    }
}

} // namespace
