// The memory-card folder (--memcard-dir made from the program's folder and
// created, else the program's folder) and the game options armed from
// game_options.toml beside game.toml, their saved values in the folder.
#include <cerrno>
#include <cstring>

#include "config/config_loader.h"
#include "config/game_options_state.h"
#include "doubles.h"
#include "settings_world.h"

namespace {

// Runs startup_memcard_phase in a scratch folder and checks three results: the folder left in
// values.memcard_dir, the lines printed, and the option table in g_game_options. The folder is
// settled first, because the option store's path is built from it. game_options() points
// g_active_config_path at a game folder and writes the options file there; a test that does not
// call it has no game.toml in use. The option table is global, so SetUp empties it before each
// test.
class Memcard : public SettingsWorld {
protected:
    void SetUp() override {
        SettingsWorld::SetUp();
        reset_doubles();
        // Configuring zero options clears what an earlier test armed, so a count of 0 after a run
        // shows that the run armed nothing.
        game_options_configure(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    }
    // A game.toml in game/ (only its folder matters here) with this
    // game_options.toml beside it.
    fs::path game_options(const std::string &text) {
        g_active_config_path = (root() / "game" / "game.toml").string();
        return write("game/game_options.toml", text);
    }
};

TEST_F(Memcard, ARelativeFolderIsMadeBesideTheProgram) {
    values.cli_memcard_dir = "cards";
    // Both card paths are filled in beforehand so that the checks below can show that
    // --memcard-dir drops them.
    values.card1_path = "old1.mcd";
    values.card2_path = "old2.mcd";
    EXPECT_EQ(run(startup_memcard_phase), STARTUP_PHASE_NEXT);
    const fs::path cards = bin() / "cards";
    EXPECT_TRUE(fs::is_directory(cards));
    EXPECT_EQ(values.memcard_dir, cards);
    EXPECT_EQ(out, "tolvane: CLI writable-state directory = " + cards.string() + "\n");
    EXPECT_EQ(err, "");
    EXPECT_TRUE(values.card1_path.empty());
    EXPECT_TRUE(values.card2_path.empty());

    // A folder that exists already is fine.
    fresh_values();
    values.cli_memcard_dir = "cards";
    EXPECT_EQ(run(startup_memcard_phase), STARTUP_PHASE_NEXT);
    EXPECT_EQ(values.memcard_dir, cards);
}

TEST_F(Memcard, TheFolderIsMadeLexicallyNormalWithItsParents) {
    // The first path is joined to the program's folder, giving bin/../state/./deep/cards, which
    // normalises to state/deep/cards under the root. The second is absolute, so the join leaves
    // the program's folder out, and x/.. cancels without x having to exist.
    const struct {
        std::string given;
        fs::path made;
    } cases[] = {
        {"../state/./deep/cards", root() / "state" / "deep" / "cards"},
        {(root() / "abs" / "x" / ".." / "cards").string(), root() / "abs" / "cards"},
    };
    for (const auto &c : cases) {
        fresh_values();
        values.cli_memcard_dir = c.given.c_str();
        EXPECT_EQ(run(startup_memcard_phase), STARTUP_PHASE_NEXT) << c.given;
        EXPECT_TRUE(fs::is_directory(c.made)) << c.given;
        EXPECT_EQ(values.memcard_dir, c.made) << c.given;
    }
}

TEST_F(Memcard, AFolderThatCannotBeMadeEndsTheStartUp) {
    // A regular file stands where a parent folder is needed, so creating file/cards under it fails
    // with ENOTDIR, the error whose text ends the message.
    write("bin/file", "a regular file");
    values.cli_memcard_dir = "file/cards";
    EXPECT_EQ(run(startup_memcard_phase), STARTUP_PHASE_END);
    EXPECT_EQ(values.exit_code, 1);
    EXPECT_EQ(err, "tolvane: cannot create --memcard-dir " + (bin() / "file" / "cards").string() + ": " +
                       std::strerror(ENOTDIR) + "\n");
    // The line naming the writable folder is printed only once the folder has been made.
    EXPECT_EQ(out, "");
}

TEST_F(Memcard, WithoutTheOptionTheFolderIsTheConfiguredOneOrTheProgramsOwn) {
    EXPECT_EQ(run(startup_memcard_phase), STARTUP_PHASE_NEXT);
    EXPECT_EQ(values.memcard_dir, bin());
    EXPECT_EQ(out + err, "");

    fresh_values();
    // The program's own folder is only a fallback for an empty memcard_dir; a value already there
    // is kept as it is.
    values.memcard_dir = root() / "from-settings";
    run(startup_memcard_phase);
    EXPECT_EQ(values.memcard_dir, root() / "from-settings");
    EXPECT_FALSE(fs::exists(root() / "from-settings")) << "only --memcard-dir is created";
}

// Without a range an option takes any 32-bit value; with max alone the
// minimum is 0.
TEST_F(Memcard, GameOptionsAreArmedWithTheirRangesAndTheStoreInTheFolder) {
    game_options(R"([[option]]
name = "speed"
addr = "0x800A0000"
size = 1
[[option]]
name = "volume"
addr = "0x800A0002"
size = 2
max = 9
[[option]]
name = "level"
addr = "0x800A0004"
size = 1
min = -3
max = 3
)");
    values.game_id = "SLUS_907.13";
    run(startup_memcard_phase);
    // The suffix is added to the whole id, so the .13 at its end stays and is not replaced as if
    // it were a file extension.
    const fs::path store = bin() / "SLUS_907.13.options";
    EXPECT_EQ(out, "tolvane: game options persistence armed (3 field(s)) -> " + store.string() + "\n");
    const GameOptionsState &s = g_game_options;
    ASSERT_EQ(s.count, 3);
    EXPECT_EQ(std::string(s.path), store.string());
    const struct {
        const char *name;
        uint32_t addr;
        int size, min, max;
    } armed[] = {
        {"speed", 0x800A0000, 1, INT32_MIN, INT32_MAX},
        {"volume", 0x800A0002, 2, 0, 9},
        {"level", 0x800A0004, 1, -3, 3},
    };
    // The table keeps the options in the order of the file, so index i matches row i of the
    // expectations.
    for (int i = 0; i < 3; i++) {
        EXPECT_STREQ(s.name[i], armed[i].name);
        EXPECT_EQ(s.addr[i], armed[i].addr);
        EXPECT_EQ(s.size[i], armed[i].size);
        EXPECT_EQ(s.vmin[i], armed[i].min) << armed[i].name;
        EXPECT_EQ(s.vmax[i], armed[i].max) << armed[i].name;
    }
}

TEST_F(Memcard, AGameWithoutAnIdStoresInGameOptions) {
    // No game_id is set here, so the store's name falls back to "game".
    game_options("[[option]]\nname = \"a\"\naddr = \"0x80010000\"\nsize = 1\n");
    run(startup_memcard_phase);
    EXPECT_EQ(out, "tolvane: game options persistence armed (1 field(s)) -> " + (bin() / "game.options").string() +
                       "\n");
}

TEST_F(Memcard, TheLineCountsEveryOptionOfTheFile) {
    std::string text;
    // The address digits are counted in decimal but read as hexadecimal: option 0 gets 0x80010000
    // and option 10 gets 0x80010010. They stay distinct, so no two options share an address.
    for (int i = 0; i < 40; i++)
        text += "[[option]]\nname = \"o" + std::to_string(i) + "\"\naddr = \"0x800" + std::to_string(10000 + i) +
                "\"\nsize = 1\n";
    game_options(text);
    run(startup_memcard_phase);
    EXPECT_NE(out.find("armed (40 field(s))"), std::string::npos) << out;
    // The printed count is that of the file, 40, while the table holds at most GAME_OPTIONS_MAX
    // entries. The file therefore needs at least that many options for this check to hold.
    EXPECT_EQ(g_game_options.count, GAME_OPTIONS_MAX);
}

TEST_F(Memcard, AnInvalidOptionsFileIsReportedAndStartUpGoesOn) {
    // The size of 3 is what makes the file invalid; the other tests use 1 and 2.
    const fs::path file = game_options("[[option]]\nname = \"a\"\naddr = \"0x80010000\"\nsize = 3\n");
    std::string reason;
    // The reason is taken by loading the same file directly, so this test checks that the phase
    // passes the loader's message on without fixing its wording.
    try {
        TolvaneV4::load_game_options(file);
    } catch (const std::exception &e) {
        reason = e.what();
    }
    // If the loader accepted the file, reason would be empty and the checks below would say
    // nothing about a rejected file.
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(run(startup_memcard_phase), STARTUP_PHASE_NEXT);
    EXPECT_EQ(err, "tolvane: game_options.toml ignored: " + reason + "\n");
    EXPECT_EQ(out, "");
    EXPECT_EQ(g_game_options.count, 0);
}

TEST_F(Memcard, NoGameTomlOrNoOptionsArmsNothingSilently) {
    // This file is valid but lies beside the program. As g_active_config_path names no game.toml,
    // the phase does not take options from here.
    write("bin/game_options.toml", "[[option]]\nname = \"a\"\naddr = \"0x80010000\"\nsize = 1\n");
    run(startup_memcard_phase);  // no game.toml in use
    EXPECT_EQ(out + err, "");
    EXPECT_EQ(g_game_options.count, 0);

    // An empty file and one with only a comment are both valid TOML without options, so neither
    // counts as an error.
    for (const char *text : {"", "# nothing here\n"}) {
        fresh_values();
        game_options(text);
        run(startup_memcard_phase);
        EXPECT_EQ(out + err, "");
        EXPECT_EQ(g_game_options.count, 0);
    }
    fresh_values();
    // g_active_config_path still names the game folder from the loop above, so this covers a
    // game.toml in use with no options file beside it.
    fs::remove(root() / "game" / "game_options.toml");
    run(startup_memcard_phase);
    EXPECT_EQ(out + err, "");
}

}  // namespace
