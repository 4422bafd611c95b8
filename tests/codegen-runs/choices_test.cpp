// The setup choices in scratch trees: bios.cfg and disc.cfg in their four
// places (the project root, the working folder, beside the built program,
// the build folder), the disc set, the relaunch sidecars, and the disc
// roster read from game.toml fixtures.
#include <gtest/gtest.h>

#include "tests/codegen-runs/runs_world.h"

namespace runs_test {
namespace {

// The shared fixture for the setup tests. Checking every place in turn shows both a copy that was
// not written and a stale one that was not removed.
class Choices : public RunsTest {
protected:
    void SetUp() override {
        // Must come first: build() reads g_build_dir, which the base fixture's setup has to have
        // filled in before the folder is created.
        RunsTest::SetUp();
        fs::create_directories(build());
        cwd_ = base();  // the host world's working folder
    }
    fs::path build() const { return g_build_dir; }
    // Built from the globals at each call, so the list follows the current program path and build
    // folder. The order is project root, working folder, program folder, build folder.
    std::vector<fs::path> places(const char *name) const {
        return {root_ / name, cwd_ / name, fs::path(g_exe_path).parent_path() / name, build() / name};
    }
    // Kept apart from root_, so that a file written relative to the wrong one of the two is
    // noticed.
    fs::path cwd_;
};

// An empty BIOS is a choice of "none", unlike a null one: it deletes the stored files and sets
// g_wizard_bios_explicit, so that later steps can tell it from no answer.
TEST_F(Choices, EmptyBiosRemovesEveryBiosCfgAndMarksTheChoice) {
    for (const fs::path &p : places("bios.cfg")) write_file(p, "/old/bios.bin\n");
    host_persist_setup(nullptr, nullptr, "");
    for (const fs::path &p : places("bios.cfg")) EXPECT_FALSE(fs::exists(p)) << p;
    EXPECT_EQ(g_wizard_bios_explicit, 1);
    EXPECT_STREQ(g_wizard_bios, "");
}

// Relative names are looked up from the project root and stored resolved, so "dumps/../dumps/my
// bios.bin" and the direct name give the same line. A name without a file ends like an empty
// choice, with no bios.cfg left.
TEST_F(Choices, BiosIsStoredAsItsRealPathAndAMissingOneAsNone) {
    write_file(root_ / "dumps/my bios.bin", "x");
    const std::string want = real(root_ / "dumps/my bios.bin");
    struct Case {
        const char *given;
        bool exists;
    } cases[] = {{"dumps/my bios.bin", true}, {"dumps/../dumps/my bios.bin", true}, {"dumps/none.bin", false}};
    for (const Case &c : cases) {
        // Stale text is put back for each row, so that both writing and removing have something to
        // change.
        for (const fs::path &p : places("bios.cfg")) write_file(p, "stale\n");
        host_persist_setup(nullptr, nullptr, c.given);
        EXPECT_EQ(g_wizard_bios, c.exists ? want : std::string()) << c.given;
        for (const fs::path &p : places("bios.cfg")) {
            if (c.exists) EXPECT_EQ(read_file(p), want + "\n") << p;
            else EXPECT_FALSE(fs::exists(p)) << p;
        }
    }
}

// Unlike a BIOS, a disc that cannot be found is kept: "discs/absent.cue" is written unchanged,
// while the existing one becomes its real path.
TEST_F(Choices, DiscNamingAFileIsWrittenAsItsRealPathElseAsGiven) {
    write_file(root_ / "discs/game.cue", "cue");
    struct Case {
        const char *given;
        std::string written;
    } cases[] = {{"discs/game.cue", real(root_ / "discs/game.cue")}, {"discs/absent.cue", "discs/absent.cue"}};
    for (const Case &c : cases) {
        host_persist_setup(nullptr, c.given, nullptr);
        for (const fs::path &p : places("disc.cfg")) EXPECT_EQ(read_file(p), c.written + "\n") << p;
    }
    EXPECT_EQ(g_wizard_bios_explicit, 0);  // no BIOS given: no choice made
}

// The count runs to the last non-empty entry, so the gap in the middle counts and the result is 3.
// It is written as an empty line, which keeps the third disc on line three.
TEST_F(Choices, DiscSetWritesOneLineADiscAndCountsToTheLastNonEmpty) {
    const char *three[] = {"/d/one.cue", "", "/d/three.cue"};
    host_persist_setup_discs(nullptr, three, 3, nullptr);
    EXPECT_EQ(g_wizard_disc_count, 3);
    EXPECT_STREQ(g_wizard_discs[1], "");
    for (const fs::path &p : places("disc.cfg")) EXPECT_EQ(read_file(p), "/d/one.cue\n\n/d/three.cue\n") << p;

    // Removed first, so its absence below shows that a blank set does not write the file again.
    fs::remove(root_ / "disc.cfg");
    // A null entry counts as empty, just like "". With no entry left to count to, the disc count
    // is 0.
    const char *blank[] = {"", nullptr, ""};
    host_persist_setup_discs(nullptr, blank, 3, nullptr);
    EXPECT_EQ(g_wizard_disc_count, 0);
    EXPECT_FALSE(fs::exists(root_ / "disc.cfg"));

    // Nine given: eight kept.
    std::vector<std::string> names;
    for (int i = 0; i < 9; ++i) names.push_back("/d/" + std::to_string(i) + ".cue");
    // The pointers are taken only once names is complete; growing the vector later could move the
    // strings and leave them dangling.
    std::vector<const char *> nine;
    for (const std::string &n : names) nine.push_back(n.c_str());
    host_persist_setup_discs(nullptr, nine.data(), 9, nullptr);
    EXPECT_EQ(g_wizard_disc_count, 8);
    EXPECT_EQ(lines_of(read_file(root_ / "disc.cfg")).size(), 8u);
}

TEST_F(Choices, APlaceThatCannotBeWrittenIsSkipped) {
    // A file stands where the build folder should be.
    fs::remove_all(build());
    // With a plain file at that path, nothing can be created below it. The other places must still
    // be written, and the file itself must keep its text.
    write_file(build(), "not a folder");
    write_file(root_ / "bios.bin", "x");
    host_persist_setup(nullptr, "/d/game.cue", "bios.bin");
    EXPECT_EQ(read_file(root_ / "bios.cfg"), real(root_ / "bios.bin") + "\n");
    EXPECT_EQ(read_file(cwd_ / "disc.cfg"), "/d/game.cue\n");
    EXPECT_EQ(read_file(build()), "not a folder");
}

// The new program lies in a folder of its own, outside the four places, so the relaunch has to
// clean up there by itself.
TEST_F(Choices, RelaunchAfterNoBiosRemovesBiosCfgBesideTheNewProgram) {
    const fs::path product = base() / "product/game-exe";
    write_file(product, "");
    for (const fs::path &p : {product.parent_path() / "bios.cfg", root_ / "bios.cfg", cwd_ / "bios.cfg",
                              build() / "bios.cfg"})
        write_file(p, "/old/bios.bin\n");
    host_persist_setup(nullptr, nullptr, "");
    // Put there after the choice was made, so its removal can only be the work of the relaunch
    // step.
    write_file(product.parent_path() / "bios.cfg", "/old/bios.bin\n");
    persist_relaunch_sidecars(product.c_str(), "/d/game.cue");
    EXPECT_FALSE(fs::exists(product.parent_path() / "bios.cfg"));
    EXPECT_EQ(read_file(product.parent_path() / "disc.cfg"), "/d/game.cue\n");
}

// No choice was made in this test, so the BIOS comes from the working folder's bios.cfg. Its
// relative name is resolved from the project root, and the real path is then stored beside the new
// program, in the root and in the working folder. The empty disc name writes no disc.cfg.
TEST_F(Choices, RelaunchCarriesTheChosenOrTheWorkingFolderBios) {
    const fs::path product = base() / "product/game-exe";
    write_file(product, "");
    write_file(root_ / "scph.bin", "x");
    write_file(cwd_ / "bios.cfg", "scph.bin\n");  // relative to the project root
    persist_relaunch_sidecars(product.c_str(), "");
    const std::string want = real(root_ / "scph.bin");
    EXPECT_EQ(g_wizard_bios, want);
    for (const fs::path &p : {product.parent_path() / "bios.cfg", root_ / "bios.cfg", cwd_ / "bios.cfg"})
        EXPECT_EQ(read_file(p), want + "\n") << p;
    EXPECT_FALSE(fs::exists(product.parent_path() / "disc.cfg"));
}

// Reading takes the first line without its trailing blanks, tabs and carriage return; a line with
// nothing else counts as a failure. Writing null text removes the file and still reports success,
// while an empty path reports failure.
TEST_F(Choices, LineFilesTakeTheFirstLineAndRemoveForEmptyText) {
    const fs::path f = base() / "line.cfg";
    struct Case {
        const char *body;
        int ok;
        const char *line;
    } cases[] = {{"/a/b.bin \t\r\nsecond\n", 1, "/a/b.bin"}, {"  \t\r\n", 0, ""}, {"", 0, ""}, {"x", 1, "x"}};
    for (const Case &c : cases) {
        write_file(f, c.body);
        // Filled with junk to show that a failed read also leaves an empty string and not the old
        // content.
        char out[64] = "junk";
        EXPECT_EQ(read_line_file(f.c_str(), out, sizeof out), c.ok) << c.body;
        EXPECT_STREQ(out, c.line);
    }
    EXPECT_EQ(write_line_file(f.c_str(), "text"), 1);
    EXPECT_EQ(read_file(f), "text\n");
    EXPECT_EQ(write_line_file(f.c_str(), nullptr), 1);
    EXPECT_FALSE(fs::exists(f));
    EXPECT_EQ(write_line_file("", "text"), 0);
}

// --- the disc roster ---

struct RosterCase {
    const char *name;
    const char *toml;
    std::vector<std::string> paths;  // "@" names a path joined to the project root
};

class Roster : public RunsTest, public ::testing::WithParamInterface<RosterCase> {};

// Loads the file and compares number, label and path of each entry. Numbers count from 1, so entry
// 0 is disc 1.
TEST_P(Roster, ReadsTheGameTablesDiscs) {
    const RosterCase &c = GetParam();
    write_file(root_ / "game.toml", c.toml);
    load_game_toml_disc_roster();
    std::vector<std::string> want;
    // For example, "@two/b.cue" stands for two/b.cue below the project root; paths without the
    // mark must come through unchanged.
    for (const std::string &p : c.paths) want.push_back(p[0] == '@' ? (root_ / p.substr(1)).string() : p);
    // A roster needs at least two discs: a single valid path gives 0, not 1.
    ASSERT_EQ(g_num_discs, want.size() >= 2 ? int(want.size()) : 0);
    for (int i = 0; i < g_num_discs; ++i) {
        EXPECT_EQ(g_disc_roster[i].number, i + 1);
        EXPECT_EQ(g_disc_roster[i].label, nullptr);
        EXPECT_EQ(std::string(g_disc_roster[i].path), want[size_t(i)]);
    }
}

// Nine paths, one more than the roster keeps, with a comma left before the bracket. It has to
// stand above the suite, which stores a pointer into this string.
const std::string kNine = [] {
    std::string t = "[game]\ndiscs = [";
    for (int i = 1; i <= 9; ++i) t += "\"/d/" + std::to_string(i) + ".cue\", ";
    return t + "]\n";
}();

// The rows show that text after # is ignored even if quoted, that paths need no comma between
// lines, and that the closing bracket ends the list. An unclosed quote costs only its own line:
// the path on the next line is still read. A drive letter keeps a path from being joined to the
// root.
INSTANTIATE_TEST_SUITE_P(
    Tables, Roster,
    ::testing::Values(
        RosterCase{"OneLine", "[game]\nname = \"x\"\ndiscs = [\"/d/a.cue\", \"/d/b.cue\"]\n", {"/d/a.cue", "/d/b.cue"}},
        RosterCase{"MultiLineWithComments",
                   "# top\n[game]\n  discs\t= [\n    \"/d/one.cue\", # disc one\n    \"two/b.cue\" # disc two\n"
                   "    \"/d/three.cue\", # \"/d/not.cue\"\n]\n",
                   {"/d/one.cue", "@two/b.cue", "/d/three.cue"}},
        RosterCase{"BracketEndsEvenBeforeMoreQuotes",
                   "[game]\ndiscs = [\"/d/a.cue\", \"/d/b.cue\"] \"/d/c.cue\"\n\"/d/d.cue\"\n", {"/d/a.cue", "/d/b.cue"}},
        RosterCase{"OtherTable", "[game]\nname = \"x\"\n[recompiler]\ndiscs = [\"/d/a.cue\", \"/d/b.cue\"]\n", {}},
        RosterCase{"SingleDisc", "[game]\ndiscs = [\"/d/a.cue\"]\n", {}},
        RosterCase{"MissingClosingQuoteDropsThatPath",
                   "[game]\ndiscs = [\n\"/d/a.cue\",\n\"/d/broken.cue\n\"/d/c.cue\"\n]\n", {"/d/a.cue", "/d/c.cue"}},
        RosterCase{"NineKeepEight", kNine.c_str(),
                   {"/d/1.cue", "/d/2.cue", "/d/3.cue", "/d/4.cue", "/d/5.cue", "/d/6.cue", "/d/7.cue", "/d/8.cue"}},
        RosterCase{"DriveLetterIsAbsolute", "[game]\ndiscs = [\"C:/d/a.cue\", \"b.cue\"]\n", {"C:/d/a.cue", "@b.cue"}}),
    [](const ::testing::TestParamInfo<RosterCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace runs_test
