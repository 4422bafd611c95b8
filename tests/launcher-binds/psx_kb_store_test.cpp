// The PSX keyboard store over keybinds.ini: the file it writes, files of
// other programs, player sections, key names, the two slots of an input,
// and arguments out of range.
#include "kb_world.h"

using namespace binds_test;

namespace {

// Loading alone creates the file, with no save call. The folder check at the end shows that no
// temporary is left beside it.
TEST_F(KbStore, AMissingFileIsWrittenWithTheDefaults) {
    init();
    EXPECT_EQ(file(), kb_file());
    for (int p = 0; p < 5; p++) expect_defaults(p);
    EXPECT_EQ(out_, "");  // the store says nothing
    EXPECT_EQ(err_, "");
    EXPECT_EQ(other_files(dir_.path(), {"keybinds.ini"}), std::vector<std::string>{});
}

// Direction, trigger, start and select keys don't mark a file as this store's, and neither does a.
// The replacement reaches memory as well as disk: up reads as its default afterwards, not as the
// file's W.
TEST_F(KbStore, AFileWithoutAnyKeyOfThePsxPadIsForeignAndReplaced) {
    // The keys a smaller pad's file shares with this one.
    init(lines({"[player1]", "up = W", "down = S", "left = A", "right = D", "l2 = 1", "r2 = 2", "l3 = 3",
                "r3 = 4", "start = Space", "select = Tab", "a = J"}));
    for (int p = 0; p < 5; p++) expect_defaults(p);
    EXPECT_EQ(file(), kb_file());

    // An empty file is nobody's bindings either.
    init("");
    EXPECT_EQ(file(), kb_file());
}

// Sections count players from one and calls from zero, so [player3] is read back as player 2. The
// single cross line is what keeps this file from being replaced; up alone would not. Player 0 has
// no section and gets the defaults.
TEST_F(KbStore, OneKeyOfThePsxPadMakesTheFileThisStoresAndItIsLeftAsItIs) {
    const std::string mine = lines({"[player3]", "up = W", "cross = K"});
    init(mine);
    EXPECT_EQ(file(), mine);
    EXPECT_EQ(vui_psx_binds_get(kb(), 2, UP), 26);     // W
    EXPECT_EQ(vui_psx_binds_get(kb(), 2, CROSS), 14);  // K
    EXPECT_EQ(vui_psx_binds_get(kb(), 2, DOWN), 81);   // inputs not named keep the defaults
    expect_defaults(0);
}

// Blanks around the header, a leading zero, text after the digit and a missing closing bracket are
// all tolerated. A different case, a blank or sign before the number, or a number outside one to
// five, however long, selects nobody.
TEST_F(KbStore, OnlyPlayerFollowedDirectlyByOneToFiveSelectsAPlayer) {
    struct Case {
        const char *header;
        int player;  // -1 none
    } cases[] = {
        {"[player1]", 0}, {"[player5]", 4}, {"  [player2]  ", 1}, {"[player03]", 2}, {"[player4x]", 3},
        {"[player2", 1},  {"[player 1]", -1}, {"[Player1]", -1}, {"[player0]", -1}, {"[player6]", -1},
        {"[player]", -1}, {"[player-1]", -1}, {"[player99999999999999999999]", -1}, {"[players1]", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        // The triangle line marks the file as this store's even when the tested header selects
        // nobody; otherwise a replaced file would give the same default circle. A header that
        // selects nobody must also end [player1], or F1 (58) would land there instead of leaving S
        // (22).
        init(std::string("[player1]\ntriangle = A\n") + c.header + "\ncircle = F1\n");
        for (int p = 0; p < 5; p++)
            EXPECT_EQ(vui_psx_binds_get(kb(), p, CIRCLE), p == c.player ? 58 : 22) << p;
    }
}

// Keys are SDL scancodes and mouse buttons 1 to 5 are 513 to 517. An unknown or empty name leaves
// its own slot at 0 without moving the other one up: ", X" gives 0 and 27. A third name costs the
// alternate, so "A, B, C" gives 4 and 0, not B's 5.
TEST_F(KbStore, KeyNamesAndTheTwoSlotsOfALine) {
    struct Case {
        const char *value;
        int32_t primary, alternate;
    } cases[] = {
        {"X", 27, 0},              {"x", 27, 0},            {"X, Mouse1", 27, 513},
        {"Left Shift ,  rmb", 225, 515}, {"mouse3", 515, 0},  {"MOUSE5", 517, 0},
        {"LMB", 513, 0},            {"mmb", 514, 0},         {"mouse left", 0, 0},
        {"mouse middle", 0, 0},     {"Mouse Right", 0, 0},   {"mouse x1", 0, 0},
        {"mouse x2", 0, 0},         {"Mouse6", 0, 0},        {"lshift", 225, 0},
        {"esc", 41, 0},             {"enter", 40, 0},        {"ralt", 230, 0},
        {"None", 0, 0},             {"", 0, 0},              {", X", 0, 27},
        {"Bogus, Space", 0, 44},    {"A, B, C", 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        // Triangle's A gives the player a primary, so the refill for players without any stays out
        // of the way and an unbound cross reads 0.
        init(std::string("[player2]\ncross = ") + c.value + "\ntriangle = A\n");
        EXPECT_EQ(vui_psx_binds_get_slot(kb(), 1, CROSS, 0), c.primary);
        EXPECT_EQ(vui_psx_binds_get_slot(kb(), 1, CROSS, 1), c.alternate);
    }
}

TEST_F(KbStore, APlayerWithoutAnyPrimaryGetsTheDefaultPrimaries) {
    std::string text = "[player4]\n";
    // The first 12 characters are the padded key and "= ", giving lines such as "cross     = None,
    // F2". All 24 inputs must be named, since one left out would keep its default primary.
    for (int i = 0; i < 24; i++) text += std::string(kKbDefaultSection[i]).substr(0, 12) + "None, F2\n";
    init(text);
    for (int i = 0; i < 24; i++) {
        EXPECT_EQ(vui_psx_binds_get(kb(), 3, i), kKbDefaults[i]) << i;
        EXPECT_EQ(vui_psx_binds_get_slot(kb(), 3, i, 1), 59) << i;  // alternates stay as read
    }
    // The refilled primaries exist only in memory; loading does not write them back.
    EXPECT_EQ(file(), text);
}

TEST_F(KbStore, APrimaryEqualToItsInputsAlternateTakesItsPlace) {
    init();
    vui_psx_binds_set_slot(kb(), 0, CROSS, 1, 14);   // K as cross's alternate
    vui_psx_binds_set_slot(kb(), 0, CIRCLE, 1, 14);  // and as circle's
    vui_psx_binds_set(kb(), 0, CROSS, 14);
    EXPECT_EQ(vui_psx_binds_get_slot(kb(), 0, CROSS, 0), 14);
    EXPECT_EQ(vui_psx_binds_get_slot(kb(), 0, CROSS, 1), 0);
    EXPECT_EQ(vui_psx_binds_get_slot(kb(), 0, CIRCLE, 1), 14);  // another input keeps it
    // Each change names the player as its section does, counted from one, then the input and its
    // whole line.
    EXPECT_EQ(file(), kb_file({{1, CROSS, "cross     = K"}, {1, CIRCLE, "circle    = S, K"}}));

    // The alternate slot takes the value from an equal primary.
    vui_psx_binds_set_slot(kb(), 0, CROSS, 1, 14);
    EXPECT_EQ(vui_psx_binds_get_slot(kb(), 0, CROSS, 0), 0);
    EXPECT_EQ(vui_psx_binds_get_slot(kb(), 0, CROSS, 1), 14);
    // None holds the primary's place in the line; a bare K would be read back as the primary.
    EXPECT_EQ(file(), kb_file({{1, CROSS, "cross     = None, K"}, {1, CIRCLE, "circle    = S, K"}}));
    // And the primary slot from an equal alternate; any slot other than 1 is the primary.
    vui_psx_binds_set_slot(kb(), 0, CROSS, 7, 14);
    EXPECT_EQ(vui_psx_binds_get_slot(kb(), 0, CROSS, 0), 14);
    EXPECT_EQ(vui_psx_binds_get_slot(kb(), 0, CROSS, 1), 0);

    // Unbinding clears only its own slot; a mouse button has its name.
    vui_psx_binds_set_slot(kb(), 0, CIRCLE, 1, 0);
    vui_psx_binds_set_slot(kb(), 0, CIRCLE, 0, 0);
    vui_psx_binds_set_slot(kb(), 4, RS_LEFT, 1, 517);
    EXPECT_EQ(file(), kb_file({{1, CROSS, "cross     = K"}, {1, CIRCLE, "circle    = None"},
                               {5, RS_LEFT, "rs_left   = None, Mouse5"}}));
}

TEST_F(KbStore, ResetAndSaveWriteTheFile) {
    init(kb_file({{2, L1, "l1        = F1, F2"}}));
    EXPECT_EQ(vui_psx_binds_get_slot(kb(), 1, L1, 1), 59);
    vui_psx_binds_reset(kb(), 1);
    expect_defaults(1);
    EXPECT_EQ(file(), kb_file());

    write_file(kb_, "changed behind the store's back\n");
    // Saving writes what memory holds and does not read the changed file first.
    vui_psx_binds_save(kb());
    EXPECT_EQ(file(), kb_file());
}

TEST_F(KbStore, PlayersAndInputsOutOfRangeChangeNothing) {
    init();
    const struct {
        int player, input;
    } cases[] = {{-1, 0}, {5, 0}, {0, -1}, {0, 24}, {99, 99}};
    // The text serves as a marker: any write, even one with unchanged bindings, would replace it.
    write_file(kb_, "changed behind the store's back\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.player * 100 + c.input);
        vui_psx_binds_set(kb(), c.player, c.input, 14);
        vui_psx_binds_set_slot(kb(), c.player, c.input, 1, 14);
        EXPECT_EQ(vui_psx_binds_get(kb(), c.player, c.input), 0);
        EXPECT_EQ(vui_psx_binds_get_slot(kb(), c.player, c.input, 1), 0);
    }
    for (int player : {-1, 5, 99}) vui_psx_binds_reset(kb(), player);
    EXPECT_EQ(file(), "changed behind the store's back\n");
    // The defaults come from memory, so no rejected call altered a neighbouring player or input.
    for (int p = 0; p < 5; p++) expect_defaults(p);
}

TEST_F(KbStore, TheStoreLoadsOnceAndWritesWhereEachCallSays) {
    init(kb_file({{1, CROSS, "cross     = K"}}));
    write_file(kb_, kb_file({{1, CROSS, "cross     = J"}}));
    // K (14) comes from memory although the file now says J; only the next init reads J (13).
    EXPECT_EQ(vui_psx_binds_get(kb(), 0, CROSS), 14);
    init();
    EXPECT_EQ(vui_psx_binds_get(kb(), 0, CROSS), 13);
    const std::string other = path("other.ini");
    vui_psx_binds_save(other.c_str());
    EXPECT_EQ(read_file(other), kb_file({{1, CROSS, "cross     = J"}}));
    // Without a path the file is keybinds.ini in the current folder.
    std::filesystem::remove(kb_);
    // With the file gone, init starts again from the defaults; the J still in memory is not what
    // gets written.
    in_folder([] { vui_psx_binds_init(nullptr); });
    EXPECT_EQ(file(), kb_file());
}

}  // namespace
