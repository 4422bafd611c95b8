// psx-config-check's settings.toml and game_options.toml checks: the line it
// prints for each file and its exit status (the game_options.toml refusals
// are checked with their messages in options_test.cpp).
#include "settings_world.h"

#include "tests/support/tool_run.h"

using namespace settings_test;

namespace {

// One run of the checker, given as the input file and the exact result wanted. The test writes
// file_text as checked.toml, passes flag with that path and compares the status and the whole
// output.
struct ToolCase {
    const char *name;
    const char *flag;
    const char *file_text;  // nullptr: no file
    // Also picks the start of the expected line: 0 expects "ok: " before the path, another status
    // expects the bare path.
    int status;
    const char *tail;  // what follows the path on the line
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of the struct's raw bytes.
void PrintTo(const ToolCase &c, std::ostream *os) { *os << c.name; }

// Only text that is not TOML is refused for settings: a wrong type (renderer = 7) or an unknown
// word still gives status 0, and so does an absent file. In BinarySettings the literal is split
// after "\x7f" because E and F are hex digits and would otherwise be read as part of the escape.
const ToolCase kCases[] = {
    {"GoodSettings", "--settings", "[video]\nrenderer = \"vulkan\"\n", 0, ""},
    {"LenientSettings", "--settings", "[video]\nrenderer = 7\nvideo_mode = \"x\"\n", 0, ""},
    {"MissingSettings", "--settings", nullptr, 0, ""},
    {"SyntaxErrorSettings", "--settings", "[video\nrenderer = \"vulkan\"\n", 2, ": not valid TOML"},
    {"TruncatedSettings", "--settings", "[video]\nrenderer = \"vul", 2, ": not valid TOML"},
    {"BinarySettings", "--settings", "\x7f" "ELF\x01\x01\xfe\xff", 2, ": not valid TOML"},
    {"TwoOptions", "--options",
     "[[option]]\nname = \"a\"\naddr = \"0x80010000\"\nsize = 1\n"
     "[[option]]\nname = \"b\"\naddr = \"0x80010002\"\nsize = 2\nmax = 9\n",
     0, ": 2 options"},
    {"NoOptions", "--options", "[game]\n", 0, ": 0 options"},
    {"MissingOptions", "--options", nullptr, 0, ": 0 options"},
    {"RefusedOptions", "--options", "[[option]]\nname = \"a\"\naddr = \"0x80010000\"\nsize = 3\n", 2,
     ": game_options [[option]] 'a' size must be 1 or 2: 3"},
};

class CheckTool : public ::testing::TestWithParam<ToolCase> {};

TEST_P(CheckTool, PrintsOneLineNamingTheFile) {
    const ToolCase &c = GetParam();
    Folder folder;
    const std::filesystem::path file = folder.file("checked.toml");
    // A null file_text leaves the folder empty, so the tool gets a path where nothing exists.
    if (c.file_text) folder.write("checked.toml", c.file_text);
    const ToolRun r = run_tool(PSX_CONFIG_CHECK, std::string(c.flag) + " " + shell_word(file));
    EXPECT_EQ(r.status, c.status);
    // Comparing the whole output also rules out a second line. TwoOptions, for example, must give
    // exactly "ok: ", the path, ": 2 options" and a line feed.
    EXPECT_EQ(r.output, (c.status == 0 ? "ok: " : "") + file.string() + c.tail + "\n");
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Settings, CheckTool, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A relative name is reported absolute; several files give a line each, and
// one refusal makes the status 2.
TEST(CheckToolRuns, RelativeNamesAndSeveralFiles) {
    Folder folder;
    folder.write("settings.toml", "[audio]\nspu_hq = true\n");
    folder.write("bad.toml", "= 1\n");
    // bad.toml is named twice, once under each flag, so three checks run and three lines are
    // expected.
    const ToolRun r = run_tool(PSX_CONFIG_CHECK, "--settings settings.toml --settings bad.toml --options bad.toml",
                               "cd " + shell_word(folder.path()) + "&& ");
    EXPECT_EQ(r.status, 2);
    // The + 1 keeps the line feed in the compared text. With no line feed at all, npos + 1 wraps
    // to 0, the substring is empty and the check fails.
    EXPECT_EQ(r.output.substr(0, r.output.find('\n') + 1), "ok: " + folder.file("settings.toml").string() + "\n");
    EXPECT_NE(r.output.find(folder.file("bad.toml").string() + ": not valid TOML\n"), std::string::npos) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 3) << r.output;
}

} // namespace
