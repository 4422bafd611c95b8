// keybinds.ini: the default file written when there is none, where it is
// found, the key names and aliases, player sections, primary and alternate
// bindings, the defaults a player without any binding gets back, saving,
// and files that are damaged or cannot be read or written.
#include "input_world.h"

#include <cerrno>

using namespace input_test;

namespace {

// The last entry is empty and gives the blank line between the header and [player1].
const char *const kHeader[17] = {
    "# Tolvane Keyboard Keybinds (keyboard -> DualShock).",
    "# Edit values and restart, or rebind live in the launcher's Controls page.",
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,",
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,",
    "# Backspace, Escape, Backslash. Use \"None\" to leave an input unbound.",
    "# Mouse buttons also bind: Mouse1 (left), Mouse2 (middle), Mouse3 (right),",
    "# Mouse4/Mouse5 (side); aliases LMB, MMB, RMB.",
    "# Each input accepts an optional SECOND binding after a comma - both",
    "# assert the input:  cross = X, Mouse1",
    "#",
    "# Buttons: up/down/left/right, cross/circle/square/triangle, l1/r1/l2/r2,",
    "# l3/r3 (stick clicks), start/select. ls_* / rs_* are the left/right",
    "# analog-stick DIRECTIONS driven from the keyboard (analog pad modes).",
    "#",
    "# Every player slot defaults to the same keyboard map. Rebind per slot",
    "# for simultaneous multi-keyboard play (route a port to \"Keyboard\").",
    "",
};

// Rows follow the order of kEntries, with each name padded to ten columns. Read back, the values
// must give kDefaultKeys: Return is 40, for example, and None is 0.
const char *const kDefaultSection[24] = {
    "up        = Up",      "down      = Down",  "left      = Left",  "right     = Right",
    "cross     = X",       "circle    = S",     "square    = Z",     "triangle  = A",
    "l1        = Q",       "r1        = W",     "l2        = E",     "r2        = R",
    "l3        = T",       "r3        = Y",     "start     = Return", "select    = Right Shift",
    "ls_up     = Up",      "ls_down   = Down",  "ls_left   = Left",  "ls_right  = Right",
    "rs_up     = None",    "rs_down   = None",  "rs_left   = None",  "rs_right  = None",
};

// Each of the five sections is a header, 24 rows and a blank line, the last section included. With
// the 17 header lines that makes 147 lines, compared byte for byte.
std::string default_file() {
    std::string text;
    for (const char *line : kHeader) text.append(line).append("\n");
    for (int p = 1; p <= 5; p++) {
        text += "[player" + std::to_string(p) + "]\n";
        for (const char *line : kDefaultSection) text.append(line).append("\n");
        text += "\n";
    }
    return text;
}

// The bindings are globals shared by all five players. Tests that load several files reset players
// between loads where a value left by an earlier file could pass for one just read.
class Keybinds : public ProgramFolder {
protected:
    void init(const std::string &text) {
        write_file(path("keybinds.ini"), text);
        init();
    }
    void init() { captured([&] { psx_keybinds_init(argv0()); }, &out_, &err_); }
    // Saving takes no path: it writes to the file that init was given the program path for, so
    // init has to come first.
    void save() { captured([&] { psx_keybinds_save(); }, &out_, &err_); }

    static void expect_defaults(int player) {
        for (int r = 0; r < 24; r++) {
            EXPECT_EQ(psx_keybinds_get_button(player, r), kDefaultKeys[r]) << "player " << player << " row " << r;
            EXPECT_EQ(psx_keybinds_get_button_alt(player, r), 0) << "player " << player << " row " << r;
        }
    }
    std::string out_, err_;
};

TEST_F(Keybinds, AMissingFileIsWrittenWithTheDefaultsThenLoaded) {
    init();
    EXPECT_EQ(read_file(path("keybinds.ini")), default_file());
    // The whole output is compared, so writing the default file must not also report a load.
    EXPECT_EQ(out_, "[Keybinds] Wrote " + path("keybinds.ini") + "\n");
    for (int p = 1; p <= 5; p++) expect_defaults(p);

    // The second start finds the file and only reads it, which the other message and the unchanged
    // bytes confirm.
    init();
    EXPECT_EQ(out_, "[Keybinds] Loaded " + path("keybinds.ini") + "\n");
    EXPECT_EQ(read_file(path("keybinds.ini")), default_file());
    for (int p = 1; p <= 5; p++) expect_defaults(p);
}

TEST_F(Keybinds, KeyNames) {
    const struct {
        const char *value;
        // Keys are SDL scancodes and mouse buttons are 512 plus their number, so Mouse1 is 513 and
        // Mouse5 is 517. The value is split at its first comma, and the two halves are
        // independent: "None, X" leaves the primary at 0 and does not move X forward. The digit
        // key 0 is scancode 39, not to be confused with the 0 for unbound.
        int32_t primary, alt;
    } cases[] = {
        {"Left Shift", 225, 0},
        {"LSHIFT", 225, 0},
        {"left shift", 225, 0},
        {"X, Mouse1", 27, 513},
        {"  x ,  mouse1  ", 27, 513},
        {"Mouse6", 0, 0},
        {"mouse x3", 0, 0},
        {"Mouse2, Mouse5", 514, 517},
        {"LMB, mmb", 513, 514},
        {"RMB, Mouse Right", 515, 515},
        {"mouse left, MOUSE MIDDLE", 513, 514},
        {"Mouse X1, mouse x2", 516, 517},
        {"Enter, return", 40, 40},
        {"esc, Escape", 41, 41},
        {"Tab, SPACE", 43, 44},
        {"rshift, LCtrl", 229, 224},
        {"rctrl, lalt", 228, 226},
        {"RALT, backslash", 230, 49},
        {"Backspace", 42, 0},
        {"F12, 0", 69, 39},
        {"Keypad Enter", 88, 0},
        {"None, X", 0, 27},
        {"X,", 27, 0},
        {"X, Y, Z", 27, 0},  // one alternate: "Y, Z" names no key
        {"", 0, 0},
        {"nonsense", 0, 0},
    };
    for (const auto &c : cases) {
        psx_keybinds_reset_player(1);
        init(std::string("[player1]\ncross = ") + c.value + "\n");
        // A value that names no key stores 0 over the default 27. Player 1 still has other
        // primaries, so the defaults are not brought back.
        EXPECT_EQ(psx_keybinds_get_button(1, CROSS), c.primary) << c.value;
        EXPECT_EQ(psx_keybinds_get_button_alt(1, CROSS), c.alt) << c.value;
    }
}

TEST_F(Keybinds, PlayerSections) {
    const struct {
        const char *header;
        // The number after "player" may have a space or plus sign before it and other text after
        // it, so "[player2x]" is player 2. The word itself must be lower case and follow the
        // bracket directly. Numbers outside 1 to 5, even one too large for an integer, select
        // nobody.
        int player;  // 0: none
    } cases[] = {
        {"[player1]", 1}, {"[player 1]", 1}, {"[player5]", 5}, {"[player +3]", 3}, {"[player2x]", 2},
        {"[player2", 2},  // no "]": a header all the same
        {"[Player1]", 0}, {"[player0]", 0},  {"[player6]", 0},  {"[player]", 0},    {"[player-1]", 0},
        {"[player99999999999999999999]", 0}, {"[ player1]", 0}, {"[keys]", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        for (int p = 1; p <= 5; p++) psx_keybinds_reset_player(p);
        init(std::string(c.header) + "\ncross = F1\n");
        // F1 is scancode 58 and the default X is 27, so every player is checked: the selected one
        // changed and the others did not.
        for (int p = 1; p <= 5; p++) EXPECT_EQ(psx_keybinds_get_button(p, CROSS), p == c.player ? 58 : 27) << p;
    }
    // Lines before any header, and after one that selects nobody, reach no player.
    init("cross = F1\n[player2]\ncircle = F2\n[nobody]\nsquare = F3\n");
    // The loop's last case reset the players and then reached none of them, so this file is read
    // over the defaults.
    EXPECT_EQ(psx_keybinds_get_button(1, CROSS), 27);
    EXPECT_EQ(psx_keybinds_get_button(2, CIRCLE), 59);
    // A header that selects nobody still ends the section before it; otherwise F3 would have
    // landed on player 2.
    EXPECT_EQ(psx_keybinds_get_button(2, SQUARE), 29);
}

TEST_F(Keybinds, LinesKeysAndComments) {
    // These lines cover both comment signs, blanks and tabs around names, a capitalised key, a
    // Windows line end and an unknown key. The last line is split at its first "=", which leaves
    // "F6 = F7" as the value.
    init("# cross = F1\n"
         "; cross = F1\n"
         "\t[player1]  \n"
         "  CROSS\t=  F2  \n"
         "circle=F3\r\n"
         "square = \n"
         "triangle F4\n"
         "bogus = F5\n"
         "l1 = F6 = F7\n");
    EXPECT_EQ(psx_keybinds_get_button(1, CROSS), 59);
    EXPECT_EQ(psx_keybinds_get_button(1, CIRCLE), 60);
    // An empty value unbinds the input, unlike a line without "=", which changes nothing.
    EXPECT_EQ(psx_keybinds_get_button(1, SQUARE), 0);
    EXPECT_EQ(psx_keybinds_get_button(1, TRIANGLE), 4);  // no "=": its default stands
    EXPECT_EQ(psx_keybinds_get_button(1, L1), 0);        // "F6 = F7" names no key
    EXPECT_EQ(psx_keybinds_get_button(1, R1), 26);       // not mentioned
}

TEST_F(Keybinds, APlayerWithoutAnyPrimaryGetsTheDefaultsBack) {
    std::string text = "[player1]\n";
    for (const Entry &e : kEntries) text += std::string(e.name) + " = None\n";
    // The later cross line replaces the earlier one and gives player 1 an alternate but still no
    // primary. Player 2 gets the same rows of None, then one primary on rs_up, an input that has
    // no default key.
    text += "cross = None, F1\n[player2]\n";
    for (const Entry &e : kEntries) text += std::string(e.name) + " = None\n";
    text += "rs_up = F2\n";
    init(text);
    // Only primaries decide whether the defaults return, and then all 24 of them do. F1 as an
    // alternate was not enough to keep the section.
    for (int r = 0; r < 24; r++) EXPECT_EQ(psx_keybinds_get_button(1, r), kDefaultKeys[r]) << r;
    EXPECT_EQ(psx_keybinds_get_button_alt(1, CROSS), 58) << "the alternates stay as read";
    EXPECT_EQ(psx_keybinds_get_button(2, RS_UP), 59);
    EXPECT_EQ(psx_keybinds_get_button(2, CROSS), 0) << "one binding is enough to keep the section";
}

TEST_F(Keybinds, TheFileIsFoundBesideTheProgram) {
    const struct {
        const char *program;
        // Everything up to and including the last slash or backslash is kept, and the file name is
        // put after it. A path ending in a separator is taken as the folder itself, and a name
        // without any separator gives the bare file name.
        std::string path;
    } cases[] = {
        {"/opt/game/runner", "/opt/game/keybinds.ini"},
        {"runner", "keybinds.ini"},
        {"/opt/game/", "/opt/game/keybinds.ini"},
        {"./bin/runner", "./bin/keybinds.ini"},
        {"/runner", "/keybinds.ini"},
        {"C:\\Games\\runner.exe", "C:\\Games\\keybinds.ini"},
        {"C:\\Games\\", "C:\\Games\\keybinds.ini"},
        {"", "keybinds.ini"},
    };
    for (const auto &c : cases) EXPECT_EQ(derive_ini_path(c.program), c.path) << c.program;
    // A null program path is treated like an empty one.
    EXPECT_EQ(derive_ini_path(nullptr), "keybinds.ini");
    // However long the folder, the file is the one in it.
    const std::string deep = "/" + std::string(1100, 'd') + "/";
    // The folder part is 1102 characters long, so a result cut to a shorter fixed length would
    // fail here.
    EXPECT_EQ(derive_ini_path((deep + "runner").c_str()), deep + "keybinds.ini");
}

TEST_F(Keybinds, ARelativeProgramPathFindsTheFileInTheCurrentFolder) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    // The fixture's init would pass a path with a folder in it, so the function is called directly
    // with the bare name.
    captured([] { psx_keybinds_init("runner"); }, &out_);
    // The current folder belongs to the whole process, so it is put back before any check.
    std::filesystem::current_path(before);
    EXPECT_EQ(read_file(path("keybinds.ini")), default_file());
    EXPECT_EQ(out_, "[Keybinds] Wrote keybinds.ini\n");
}

TEST_F(Keybinds, SavedBindingsReadBackTheSame) {
    init();
    psx_keybinds_set_button(1, CROSS, 44);            // Space
    psx_keybinds_set_button_alt(1, CROSS, 513);       // Mouse1
    psx_keybinds_set_button(3, RS_LEFT, 225);         // Left Shift
    psx_keybinds_set_button_alt(3, RS_LEFT, 517);     // Mouse5
    // A code without a name cannot be written to the file, so it is saved as None and comes back
    // as 0. This is the one binding here that does not survive the round trip.
    psx_keybinds_set_button(4, L1, 300);              // no name of SDL's
    save();
    EXPECT_EQ(out_, "[Keybinds] Wrote " + path("keybinds.ini") + "\n");
    const std::string text = read_file(path("keybinds.ini"));
    EXPECT_NE(text.find("\ncross     = Space, Mouse1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nrs_left   = Left Shift, Mouse5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[player4]\nup        = Up\ndown      = Down\nleft      = Left\nright     = Right\n"
                        "cross     = X\ncircle    = S\nsquare    = Z\ntriangle  = A\nl1        = None\n"),
              std::string::npos)
        << text;

    // Without this reset the values in memory would pass the checks even if the file were never
    // read: cross has to go from 44 to the default 27 and back to 44.
    for (int p = 1; p <= 5; p++) psx_keybinds_reset_player(p);
    init();
    EXPECT_EQ(psx_keybinds_get_button(1, CROSS), 44);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, CROSS), 513);
    EXPECT_EQ(psx_keybinds_get_button(3, RS_LEFT), 225);
    EXPECT_EQ(psx_keybinds_get_button_alt(3, RS_LEFT), 517);
    EXPECT_EQ(psx_keybinds_get_button(4, L1), 0);
    EXPECT_EQ(read_file(path("keybinds.ini")), text);
}

// ---- the player's file is never lost ------------------------------------------------------

TEST_F(Keybinds, AFileThatCannotBeReadIsLeftAloneAndTheDefaultsStand) {
    // F1 is 58 and the default is 27, so the two outcomes cannot be confused.
    const std::string mine = "[player1]\ncross = F1\n";
    write_file(path("keybinds.ini"), mine);
    binding_file_inject_read_failure(EACCES);
    init();
    EXPECT_EQ(read_file(path("keybinds.ini")), mine);
    for (int p = 1; p <= 5; p++) expect_defaults(p);
    // Neither "Loaded" nor "Wrote" may be reported, since the file was not used and not replaced.
    EXPECT_EQ(out_, "");
    EXPECT_NE(err_.find(path("keybinds.ini")), std::string::npos) << err_;
    EXPECT_NE(err_.find("Permission denied"), std::string::npos) << err_;
    EXPECT_EQ(other_files(dir_.path(), {"keybinds.ini"}), std::vector<std::string>{});

    // Readable again at the next start: the player's binding is back.
    init();
    // The injected failure applied to one read only, so this start succeeds without withdrawing
    // it.
    EXPECT_EQ(psx_keybinds_get_button(1, CROSS), 58);
}

TEST_F(Keybinds, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    for (FileWriteStep step : {FILE_WRITE_STEP_CREATE, FILE_WRITE_STEP_WRITE, FILE_WRITE_STEP_CLOSE,
                               FILE_WRITE_STEP_RENAME}) {
        SCOPED_TRACE(int(step));
        const std::string old = "[player1]\ncross = F1\n";
        // Loading first lets save know its file and leaves cross at 58. The change to 59 then
        // makes memory and file differ, so the checks can tell which of them survived.
        init(old);
        psx_keybinds_set_button(1, CROSS, 59);
        // The failure is set after init so that it strikes the save.
        file_write_inject_failure(step, ENOSPC);
        save();
        // At whichever step the write fails, the old file must still be whole, which rules out
        // writing over it in place.
        EXPECT_EQ(read_file(path("keybinds.ini")), old);
        EXPECT_EQ(other_files(dir_.path(), {"keybinds.ini"}), std::vector<std::string>{});
        EXPECT_EQ(out_, "") << "nothing was written";
        EXPECT_EQ(psx_keybinds_get_button(1, CROSS), 59) << "the bindings in memory stand";
    }
    // With no file at all, a failed default file leaves none.
    std::filesystem::remove(path("keybinds.ini"));
    file_write_inject_failure(FILE_WRITE_STEP_RENAME, EIO);
    init();
    // The list of known files is empty here, so a partial keybinds.ini would be reported as well
    // as a temporary.
    EXPECT_EQ(other_files(dir_.path(), {}), std::vector<std::string>{});
    EXPECT_EQ(out_, "");
}

// ---- damaged files -------------------------------------------------------------------------

TEST_F(Keybinds, DamagedFilesReadWhatTheyCan) {
    const std::string garbage = [] {
        std::string g;
        // An odd factor makes each run of 256 steps produce every byte value once, in a fixed and
        // repeatable order.
        for (int i = 0; i < 4096; i++) g += char((i * 151 + 7) & 0xFF);
        return g;
    }();
    // "cross = " takes 8 of the first 255 characters, which leaves 247 F's as a value that names
    // no key; the other 53 form a piece without "=" and are ignored. After 255 blanks the second
    // piece is exactly "cross = F2" and is read as a line. F1 to F12 are scancodes 58 to 69, so F8
    // is 65. A value cut to "F" is a valid key, scancode 9, while "Mou" is none and unbinds cross.
    const struct {
        const char *what;
        std::string text;
        int row;
        int32_t primary;
    } cases[] = {
        {"a line of 10,000 characters", std::string(10000, 'a') + "\n[player1]\ncross = F1\n", CROSS, 58},
        // read in pieces of 255 characters: the value ends with the first piece
        {"a value past the first piece", "[player1]\ncross = " + std::string(300, 'F') + "\n", CROSS, 0},
        {"a line whose second piece is a line", "[player1]\n" + std::string(255, ' ') + "cross = F2\n", CROSS, 59},
        {"a NUL ends the line", bytes("[player1]\ncross = F3\0garbage\n"), CROSS, 60},
        {"a NUL ends a header", bytes("[player1\0]x\ncross = F3\n"), CROSS, 60},
        {"binary garbage", garbage + "\n[player1]\ncross = F4\n", CROSS, 61},
        {"a header without \"]\"", "[player1\ncross = F5\n", CROSS, 62},
        {"a key line without \"=\"", "[player1]\ncross F6\n", CROSS, 27},
        {"a truncated value", "[player1]\ncross = Mou", CROSS, 0},
        {"a truncated name that is a key", "[player1]\ncross = F", CROSS, 9},
        {"a truncated header", "[player1]\ncross = F7\n[pla", CROSS, 64},
        {"a line of blanks", "[player1]\n" + std::string(10000, ' ') + "\ncross = F8\n", CROSS, 65},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (int p = 1; p <= 5; p++) psx_keybinds_reset_player(p);
        init(c.text);
        EXPECT_EQ(psx_keybinds_get_button(1, c.row), c.primary);
        // Damage in the text is not a read failure: the file still counts as loaded, with the
        // lines that make no sense passed over.
        EXPECT_EQ(out_, "[Keybinds] Loaded " + path("keybinds.ini") + "\n");
    }
}

}  // namespace
