// The program's "--setup-selfcheck" in fixture roots: the twelve members in
// order as Python's json module reads them (a root whose path holds quotes,
// backslashes and a tab), the exit statuses 0, 2 and 1, nothing else on
// standard output, the last overlay_cache line, and the toolchain's
// readiness with a pack of our tool and without one. Also the scanner and
// the JSON text on their own.
#include "codegen_fixture.h"

namespace {

using namespace codegen_test;

// Reads the object with Python's json module: its keys in order, whether
// project_root equals argv[2], and the other values.
constexpr const char *kReader = R"(import json, sys
d = json.load(open(sys.argv[1]))
print(",".join(d.keys()))
print("root " + ("same" if d["project_root"] == sys.argv[2] else "differs: " + repr(d["project_root"])))
for k in ("display_name", "expected_bios_stem", "expected_bios_id", "expected_bios_crc32", "game_dispatch",
          "game_dispatch_present", "bios_backends_present", "sources_missing", "overlay_cache_configured",
          "toolchain_ready", "toolchain_note"):
    print(k + "=" + json.dumps(d[k]))
)";

// The reader's first output line must equal this text, so a member added, dropped or moved fails
// the test. Python's dict keeps the order in which the keys stand in the object.
constexpr const char *kMembers =
    "display_name,project_root,expected_bios_stem,expected_bios_id,expected_bios_crc32,game_dispatch,"
    "game_dispatch_present,bios_backends_present,sources_missing,overlay_cache_configured,toolchain_ready,"
    "toolchain_note";

// Runs the real program as a child inside a fixture root, then hands its output to Python, so the
// JSON is judged by a parser that shares no code with the program. The folders come from HostTest,
// whose set-up has already put HOME and XDG_DATA_HOME into the environment that the child copies.
class SelfCheck : public HostTest {
protected:
    // The child's environment: ours without the toolchain and root
    // variables, HOME and XDG_DATA_HOME in the scratch folder.
    std::vector<std::string> child_env(const std::string &pack = "") {
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e) {
            std::string entry = *e;
            bool drop = false;
            // Matches the name together with its "=", so that PYTHON drops "PYTHON=..." but leaves
            // "PYTHONPATH=..." alone.
            for (const char *var : kClearedVars) drop = drop || entry.rfind(std::string(var) + "=", 0) == 0;
            if (!drop) env.push_back(entry);
        }
        // Added after the filter, which would otherwise remove it; the child then sees this pack
        // and no other value of the variable.
        if (!pack.empty()) env.push_back("QUENSEL_TOOLCHAIN_DIR=" + pack);
        return env;
    }

    ChildRun selfcheck(const fs::path &cwd, const std::string &pack = "") {
        // The child's output files go into base() and not into the root that it examines.
        return run_child({PSX_PROGRAM_PATH, "--setup-selfcheck"}, child_env(pack), cwd, base());
    }

    // The reader's lines for the object the program printed.
    std::vector<std::string> read_object(const ChildRun &run, const fs::path &root) {
        write_file(base() / "object.json", run.out);
        std::vector<std::string> lines;
        CodegenSpawn spawn;
        // argv keeps pointers into these two strings, so they need names that live until the child
        // has run.
        const std::string file = (base() / "object.json").string(), root_text = root.string();
        // With "-c" Python sets sys.argv[0] to "-c", so the file is argv[1] and the root argv[2],
        // as the reader expects.
        const char *argv[] = {PSX_PYTHON3, "-c", kReader, file.c_str(), root_text.c_str(), nullptr};
        spawn.argv = argv;
        spawn.output = CODEGEN_OUTPUT_CAPTURE;
        spawn.user = &lines;
        spawn.on_line = [](void *user, const std::string &line) {
            static_cast<std::vector<std::string> *>(user)->push_back(line);
        };
        // Output that is not valid JSON makes the reader exit with an error, which fails here with
        // the raw text shown.
        EXPECT_TRUE(codegen_spawn_run(spawn, nullptr)) << run.out;
        return lines;
    }

    static bool has(const std::vector<std::string> &lines, const std::string &line) {
        // Compares whole lines, so a value that merely begins with the expected text does not
        // pass.
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

TEST_F(SelfCheck, CompleteRootPrintsTheTwelveMembersAndExitsZero) {
    // The folder's name needs escaping in JSON. The toml has two overlay_cache lines, and the
    // later one, with odd blanks, makes the expected value false.
    const fs::path root = make_root(base() / "we\"ird\\root\tname", "overlay_cache = true\n  overlay_cache\t=  false\n");
    make_sources(root);
    const fs::path pack = real_pack(base() / "pack");
    const ChildRun run = selfcheck(root, pack.string());
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.out.front(), '{');
    ASSERT_EQ(run.out.substr(run.out.size() - 2), "}\n");  // nothing but the object
    // The root is passed as the test knows it, so the reader compares it with the text after all
    // escapes are undone.
    const std::vector<std::string> lines = read_object(run, root);
    ASSERT_GE(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0], kMembers);
    EXPECT_EQ(lines[1], "root same");
    // The reader prints values with json.dumps, so strings appear in quotes and booleans as true
    // or false; a boolean printed as a string would not match.
    for (const char *line :
         {"display_name=\"Brimwald - Gate of Ostermere\"", "expected_bios_stem=\"SCPH1001\"",
          "expected_bios_id=\"SCPH-1001\"", "expected_bios_crc32=\"0x37157331\"",
          "game_dispatch=\"generated/SLUS_907.13_dispatch.c\"", "game_dispatch_present=true",
          "bios_backends_present=true", "sources_missing=false", "overlay_cache_configured=false",
          "toolchain_ready=true", "toolchain_note=\"\""})
        EXPECT_TRUE(has(lines, line)) << line << "\n" << run.out;
    // No later phase of the start-up ran.
    EXPECT_EQ(run.err.find("this build cannot"), std::string::npos) << run.err;
}

TEST_F(SelfCheck, MissingDispatchExitsTwoAndNoPackIsNotReady) {
    const fs::path root = make_root(base() / "root", "name = \"x\"\noverlay_cache = true\n");
    // Only the game dispatch file is left out; the BIOS backend is complete.
    make_sources(root, false, true);
    const ChildRun run = selfcheck(root);
    EXPECT_EQ(run.status, 2) << run.err;
    // Checked on the raw output, since the line layout and the two-blank indent are lost once
    // Python has read the object.
    EXPECT_NE(run.out.find("\n  \"sources_missing\": true,\n"), std::string::npos) << run.out;
    const std::vector<std::string> lines = read_object(run, root);
    EXPECT_TRUE(has(lines, "game_dispatch_present=false"));
    EXPECT_TRUE(has(lines, "overlay_cache_configured=true"));
    EXPECT_TRUE(has(lines, "toolchain_ready=false"));
}

TEST_F(SelfCheck, OutsideAnyRootReportsTheErrorAndExitsOne) {
    fs::create_directories(base() / "nowhere");
    const ChildRun run = selfcheck(base() / "nowhere");
    EXPECT_EQ(run.status, 1);
    // An exact comparison: the error object is one line and nothing else may be printed.
    EXPECT_EQ(run.out, "{\"error\": \"project root not found\"}\n");
}

// With the switch the forwarder ends the process, as the death test below relies on. Coming back
// from both calls is therefore the whole check, once with other arguments and once with the
// program's name alone.
TEST_F(SelfCheck, WithoutTheSwitchTheForwarderReturns) {
    char arg0[] = "program", arg1[] = "--launcher", arg2[] = "x";
    char *argv[] = {arg0, arg1, arg2, nullptr};
    psx_game_codegen_forward_if_built(3, argv);
    char *first_only[] = {arg0, nullptr};
    psx_game_codegen_forward_if_built(1, first_only);
    SUCCEED();
}

// Only the first entry, the display name, is filled; the rest are null. The call ends the process,
// so EXPECT_EXIT runs it in a child and looks at its status.
TEST(SelfCheckDeath, TableWithoutTargetOrNameReportsNoConfig) {
    const char *bare[CODEGEN_CONFIG_ENTRIES] = {"Game"};
    char arg0[] = "program", arg1[] = "--setup-selfcheck";
    char *argv[] = {arg0, arg1, nullptr};
    EXPECT_EXIT(tolvane_codegen_host_forward_if_built(bare, 2, argv), testing::ExitedWithCode(1), "");
}

TEST(OverlayCacheScanner, LastMatchingLineDecides) {
    struct Case {
        const char *toml;
        bool configured;
    };
    // Longer than one piece the scanner reads. If the rest of a split line were taken for a new
    // line, the text at its end could pass for a setting. The cases point into this string, so it
    // must outlive them.
    const std::string long_line = "# " + std::string(600, 'x') + "overlay_cache = true\n";
    // The value only has to begin with true, so "trueish" counts, while a quoted "true" does not.
    // The key must match in full, which rules out "overlay_caches", and a later false overrides an
    // earlier true.
    const Case cases[] = {
        {"overlay_cache = true\n", true},
        {"overlay_cache=true", true},
        {"\t overlay_cache \t=\t true # yes\n", true},
        {"overlay_cache = true\noverlay_cache = false\n", false},
        {"overlay_cache = false\noverlay_cache = trueish\n", true},
        {"overlay_cache = \"true\"\n", false},
        {"overlay_caches = true\n", false},
        {"# overlay_cache = true\n", false},
        {"overlay_cache = true\r\nother = 1\n", true},
        {long_line.c_str(), false},  // a line's later piece is no line of its own
    };
    ScratchDir dir("codegen_overlay");
    for (const Case &c : cases) {
        write_file(dir.file("game.toml"), c.toml);
        EXPECT_EQ(codegen_overlay_cache_configured(dir.file("game.toml").c_str()), c.configured ? 1 : 0) << c.toml;
    }
    // A file that is not there counts as not configured, the same answer as for a file without the
    // line.
    EXPECT_EQ(codegen_overlay_cache_configured(dir.file("absent.toml").c_str()), 0);
}

TEST(SelfCheckJson, QuotesBackslashesAndControlCharacters) {
    char out[128] = "";
    codegen_json_string(out, sizeof out, "a\"b\\c\td\ne\x01");
    EXPECT_STREQ(out, "\"a\\\"b\\\\c\\u0009d\\u000Ae\\u0001\"");
}

}  // namespace
