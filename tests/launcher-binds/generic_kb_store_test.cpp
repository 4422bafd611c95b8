// The generic keyboard store: its file, where it is found, its player
// headers and key names, saving, and the word of held buttons.
#include "binds_world.h"

#include <cstring>

#include "input/keybinds.h"

using namespace binds_test;

namespace {

// The empty last element gives a blank line, so the header stands apart from the first player's
// section in the expected file.
const std::string kHeader = lines({
    "# Controller Keybinds",
    "# Edit values to customize. Restart the game to apply.",
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,",
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,",
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.",
    "#",
    "# l2/r2/l3/r3 are only used by systems with a deeper button set than",
    "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.",
    "#",
    "# Both players default to the same keys. Only a player whose Input",
    "# source is Keyboard reads them, so this is not a conflict unless you",
    "# put BOTH players on the keyboard -- rebind one if you do.",
    "",
});

// Keys are padded to 8 characters before the "=", as the store writes them. The order is that of
// Button and kDefaults, so one index picks the line, the key and the button; change the three
// together.
const char *const kSection[16] = {
    "a       = X",  "b       = Z",    "x       = S",    "y       = A",
    "l       = C",  "r       = V",    "start   = Return", "select  = Right Shift",
    "up      = Up", "down    = Down", "left    = Left", "right   = Right",
    "l2      = Q",  "r2      = E",    "l3      = None", "r3      = None",
};

// X 27, Z 29, S 22, A 4, C 6, V 25, Return 40, Right Shift 229, the arrows,
// Q 20, E 8, l3 and r3 unbound.
const int32_t kDefaults[16] = {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0};

enum Button { A, B, X, Y, L, R, START, SELECT, UP_B, DOWN_B, LEFT_B, RIGHT_B, L2_B, R2_B, L3_B, R3_B };

// Builds the whole file as the store should write it: the header, then each player's 16 lines and
// a blank line, the second player's included. Tests compare it byte for byte, so spacing counts.
std::string generic_file() {
    std::string text = kHeader;
    for (const char *player : {"[player1]", "[player2]"}) {
        text.append(player).append("\n");
        for (const char *line : kSection) text.append(line).append("\n");
        text += "\n";
    }
    return text;
}

class GenericStore : public BindsFolder {
protected:
    // The store is never given this path: it gets program_ and has to work out keybinds.ini in the
    // same folder. No file named runner is created; its path is enough.
    std::string kb_ = path("keybinds.ini");
    std::string program_ = path("runner");

    void init(const std::string &text) {
        write_file(kb_, text);
        init();
    }
    // Loads from whatever is on disk, and out_ then holds the output of this call alone. Tests
    // tell from its "Wrote" or "Loaded" line which way the load went.
    void init() { captured([&] { vorlinui_keybinds_init(program_.c_str()); }, &out_, &err_); }
    void expect_defaults(int player) {
        for (int b = 0; b < 16; b++) EXPECT_EQ(vorlinui_keybinds_get_button(player, b), kDefaults[b]) << b;
    }
    // A folder path of exactly n characters with its final "/", created.
    std::string folder_of_length(size_t n) {
        // Adds parts of 100 letters and a slash until at most 101 characters are left, then fills
        // up with e's. If the scratch path with its slash has 31 characters and n is 498, four
        // parts reach 435, then 62 e's and a slash make 498. n must be greater than the starting
        // length, or the unsigned subtraction below wraps.
        std::string folder = dir_.path() + "/";
        while (folder.size() + 101 < n) folder += std::string(100, 'd') + "/";
        folder += std::string(n - folder.size() - 1, 'e') + "/";
        std::filesystem::create_directories(folder);
        return folder;
    }
    std::string out_, err_;
};

TEST_F(GenericStore, AMissingFileIsWrittenWithTheHeaderAndBothPlayers) {
    init();
    EXPECT_EQ(read_file(kb_), generic_file());
    EXPECT_EQ(out_, "[Keybinds] Wrote " + kb_ + "\n");
    expect_defaults(1);
    expect_defaults(2);
    // The second load finds the file written by the first, so it must report "Loaded" and leave
    // every byte as it was.
    init();
    EXPECT_EQ(out_, "[Keybinds] Loaded " + kb_ + "\n");
    EXPECT_EQ(read_file(kb_), generic_file());
}

TEST_F(GenericStore, OnlyPlayer1AndPlayer2SelectAPlayer) {
    struct Case {
        const char *header;
        int player;  // 0 none
    } cases[] = {
        {"[player1]", 1}, {"[player2]", 2}, {" [player2] ", 2}, {"[player2", 2}, {"[Player1]", 0},
        {"[player 1]", 0}, {"[player01]", 0}, {"[player3]", 0}, {"[player1x]", 0}, {"[]", 0},
    };
    // Each header is followed by A = F1, scancode 58. A header that names no player leaves both at
    // X, 27. Outer blanks and a missing "]" are accepted, but another case, an inner space, a
    // leading zero or a trailing letter is not.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        init(std::string(c.header) + "\nA = F1\n");
        EXPECT_EQ(vorlinui_keybinds_get_button(1, A), c.player == 1 ? 58 : 27);
        EXPECT_EQ(vorlinui_keybinds_get_button(2, A), c.player == 2 ? 58 : 27);
        EXPECT_EQ(out_, "[Keybinds] Loaded " + kb_ + "\n");
    }
}

TEST_F(GenericStore, KeyNamesAndAliases) {
    struct Case {
        const char *value;
        int32_t key;
    } cases[] = {
        {"Space", 44}, {"space", 44}, {"Left Shift", 225}, {"lshift", 225}, {"rctrl", 228}, {"ENTER", 40},
        {"esc", 41}, {"backslash", 49}, {"None", 0}, {"", 0}, {"Mouse1", 0}, {"lmb", 0}, {"X, Z", 0},
        {"lalt", 0},  // not an alias of this store
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        // The indent, the upper-case key and the blanks around the value must not matter. A value
        // that is no key name, such as Mouse1 or "X, Z", unbinds the button instead of leaving its
        // default, so player 2 reads 0 and not 229.
        init(std::string("[player2]\n  SELECT =  ") + c.value + "  \n");
        EXPECT_EQ(vorlinui_keybinds_get_button(2, SELECT), c.key);
        EXPECT_EQ(vorlinui_keybinds_get_button(1, SELECT), 229);
    }
}

TEST_F(GenericStore, TheFileIsFoundInThePathsFolderWhenItFits) {
    // The length counts the final slash. 498 is the longest folder the store accepts and 499,
    // tried below, the first it turns down, so the pair pins the limit from both sides.
    const std::string fits = folder_of_length(498);  // 498 + 14 = 512
    captured([&] { vorlinui_keybinds_init((fits + "runner").c_str()); }, &out_);
    EXPECT_EQ(out_, "[Keybinds] Wrote " + fits + "keybinds.ini\n");
    EXPECT_EQ(read_file(fits + "keybinds.ini"), generic_file());

    const std::string too_long = folder_of_length(499);
    // Run from the scratch folder because the store falls back to a bare keybinds.ini in the
    // current folder, which is then the file at kb_.
    in_folder([&] { captured([&] { vorlinui_keybinds_init((too_long + "runner").c_str()); }, &out_); });
    EXPECT_EQ(out_, "[Keybinds] Wrote keybinds.ini\n");
    EXPECT_EQ(read_file(kb_), generic_file());
    EXPECT_FALSE(std::filesystem::exists(too_long + "keybinds.ini"));

    // None of these has a folder part, so each finds the file the fallback above has just written
    // and reports "Loaded". The cast is needed for the braced list to have one element type.
    for (const char *p : {"runner", "", static_cast<const char *>(nullptr)}) {
        in_folder([&] { captured([&] { vorlinui_keybinds_init(p); }, &out_); });
        EXPECT_EQ(out_, "[Keybinds] Loaded keybinds.ini\n");
    }
    // A backslash ends a folder part too (a file name with one, here).
    std::filesystem::create_directory(path("sub"));
    captured([&] { vorlinui_keybinds_init(path("sub/x\\runner").c_str()); }, &out_);
    EXPECT_EQ(out_, "[Keybinds] Wrote " + path("sub/x\\keybinds.ini") + "\n");
}

TEST_F(GenericStore, EditsStayInMemoryUntilSaved) {
    init();
    // Scancodes 44 and 43 are Space and Tab, the names expected in the saved file below; 0 is
    // saved as None.
    vorlinui_keybinds_set_button(1, START, 44);
    vorlinui_keybinds_set_button(2, START, 0);
    vorlinui_keybinds_set_button(7, L3_B, 43);  // not player 2: player 1
    vorlinui_keybinds_set_button(1, 16, 43);    // no such button
    vorlinui_keybinds_set_button(1, -1, 43);
    EXPECT_EQ(read_file(kb_), generic_file());
    EXPECT_EQ(vorlinui_keybinds_get_button(0, START), 44);
    EXPECT_EQ(vorlinui_keybinds_get_button(1, L3_B), 43);
    EXPECT_EQ(vorlinui_keybinds_get_button(1, 16), 0);
    // The table counts players from 0, so row 1 is player 2, while the get and set calls take 1
    // and 2.
    EXPECT_EQ(vorlinui_keybinds_get()[1][START], 0);

    captured([] { vorlinui_keybinds_save(); }, &out_);
    EXPECT_EQ(out_, "[Keybinds] Wrote " + kb_ + "\n");
    std::string expected = generic_file();
    // find meets player 1's line first and rfind player 2's last, which is how the same text is
    // changed in the right section. The counts 16 and 14 are the lengths of the replaced texts.
    expected.replace(expected.find("start   = Return"), 16, "start   = Space");
    expected.replace(expected.find("l3      = None"), 14, "l3      = Tab");
    expected.replace(expected.rfind("start   = Return"), 16, "start   = None");
    EXPECT_EQ(read_file(kb_), expected);

    // A reset touches one player: player 2's START, unbound above, has to stay 0.
    vorlinui_keybinds_reset_player(1);
    expect_defaults(1);
    EXPECT_EQ(vorlinui_keybinds_get_button(2, START), 0);
}

TEST_F(GenericStore, TheNamesAndCountOfTheButtons) {
    const char *names[16] = {"a", "b", "x", "y", "l", "r", "start", "select",
                             "up", "down", "left", "right", "l2", "r2", "l3", "r3"};
    EXPECT_EQ(vorlinui_keybinds_button_count(), 16);
    for (int b = 0; b < 16; b++) EXPECT_STREQ(vorlinui_keybinds_button_name(b), names[b]);
    EXPECT_STREQ(vorlinui_keybinds_button_name(16), "?");
    EXPECT_STREQ(vorlinui_keybinds_button_name(-1), "?");
}

TEST_F(GenericStore, HeldKeysSetTheirButtonsBits) {
    init();
    // Bit 0 r, 1 l, 2 x, 3 a, 4 right, 5 left, 6 down, 7 up, 8 start, 9 select, 10 y, 11 b.
    const int bit[16] = {3, 11, 2, 10, 1, 0, 8, 9, 7, 6, 5, 4, -1, -1, -1, -1};
    // Holds one key at a time. For a, key 27 is down and bit 3 is expected, so the word is 8; for
    // start, key 40 gives bit 8, 256. l2, r2, l3 and r3 have no bit (-1) and give 0.
    for (int b = 0; b < 16; b++) {
        SCOPED_TRACE(b);
        bool keys[512] = {};
        keys[kDefaults[b]] = true;
        if (kDefaults[b] == 0) keys[0] = true;  // an unbound button is never held
        EXPECT_EQ(vorlinui_keybinds_read_player(keys, 1), bit[b] < 0 ? 0 : 1 << bit[b]);
    }
    bool keys[512] = {};
    for (int b = 0; b < 16; b++) keys[kDefaults[b]] = true;
    keys[0] = true;
    // With every default key down the twelve buttons that have a bit fill the word: 0xFFF.
    EXPECT_EQ(vorlinui_keybinds_read_player(keys, 1), 0xFFF);
    vorlinui_keybinds_set_button(2, A, 500);
    vorlinui_keybinds_set_button(2, B, 9999);  // no key of the keyboard
    keys[500] = true;
    // Player 2's a is now on key 500, which is held, so its bit stays. b is on 9999, past the 512
    // entries of keys: it must read as not held, which clears bit 11 and leaves 0x7FF.
    EXPECT_EQ(vorlinui_keybinds_read_player(keys, 2), 0xFFF & ~(1 << 11));
    EXPECT_EQ(vorlinui_keybinds_read_player(nullptr, 1), 0);
}

}  // namespace
