// Each store's file: the defaults written in its grammar, read back equal,
// and the edge cases of its reader and writer.
#include <gtest/gtest.h>

#include "input/gb_binds.h"
#include "input/genesis_binds.h"
#include "input/n64_binds.h"
#include "input/nes_binds.h"
#include "input/snes_gamepad_tokens.h"
#include "other_world.h"

namespace botest {
namespace {

// Adds nothing to OtherFolder except a suite name of its own. The stores take a file path with
// each call, and each test picks its file with at().
class FormatsTest : public OtherFolder {};

// ---- NES ---------------------------------------------------------------------------------------

TEST_F(FormatsTest, NesFileIsCreatedWithItsSectionsAndReadsBackTheDefaults) {
    // The file does not exist yet, so this init has to create it with the defaults.
    const std::string f = at("nes.ini");
    vui_nes_binds_init(f.c_str());
    const std::vector<std::string> p1 = {"a = Z",      "b = X",       "select = \\", "start = Return",
                                         "up = Up",    "down = Down", "left = Left", "right = Right"};
    // The lines stand in the file as a, b, select, start and then the directions, which is not the
    // order of the input indices used by the getters. "\\" is a single backslash, the default for
    // player 1's select and for player 2's start.
    const std::vector<std::string> p2 = {"a = K", "b = L", "select = Right Shift", "start = \\",
                                         "up = W", "down = S", "left = A", "right = D"};
    EXPECT_EQ(section_lines(f, "player1"), p1);
    EXPECT_EQ(section_lines(f, "player2"), p2);
    // Player 3 has no default keys, and an unbound input gets no line here, so the section is
    // empty and the getter returns 0 for all eight inputs.
    EXPECT_TRUE(section_lines(f, "player3").empty());
    const std::vector<std::string> zapper = {"mouse = true", "crosshair = true"};
    EXPECT_EQ(section_lines(f, "zapper"), zapper);
    const std::vector<std::string> camera = {
        "look_up = Keypad 8",   "look_down = Keypad 2",      "look_left = Keypad 4",    "look_right = Keypad 6",
        "roll_left = Keypad 7", "roll_right = Keypad 9",     "zoom_in = Keypad +",      "zoom_out = Keypad -",
        "sprite_smaller = Keypad 1", "sprite_larger = Keypad 3", "reset = Keypad 5", "toggle = Keypad 0"};
    EXPECT_EQ(section_lines(f, "camera"), camera);
    const std::vector<std::string> pad = {"a = a,b",     "b = x,y",       "select = back",   "start = start",
                                          "up = dpup",   "down = dpdown", "left = dpleft",   "right = dpright",
                                          "deadzone = 16000", "analog = true"};
    EXPECT_EQ(section_lines(f, "gamepad1"), pad);
    EXPECT_EQ(section_lines(f, "gamepad2"), pad);
    EXPECT_EQ(file_lines(f)[0].substr(0, 1), "#");

    const std::string first = read_file(f);
    vui_nes_binds_init(f.c_str());
    EXPECT_EQ(read_file(f), first);  // an existing whole file is not rewritten
    // SDL scancodes in index order: up, down, left, right, a, b, start, select. Player 1's a is Z,
    // scancode 29 at index 4, and select is the backslash, 49 at index 7.
    const int32_t want[2][8] = {{82, 81, 80, 79, 29, 27, 40, 49}, {26, 22, 4, 7, 14, 15, 49, 229}};
    for (int p = 0; p < 4; p++)
        for (int i = 0; i < 8; i++) EXPECT_EQ(vui_nes_binds_get(f.c_str(), p, i), p < 2 ? want[p][i] : 0) << p << i;
    int mouse = 0, cross = 0;
    vui_nes_zapper_get(f.c_str(), &mouse, &cross);
    EXPECT_EQ(mouse, 1);
    EXPECT_EQ(cross, 1);
    // Camera indices follow the order of the [camera] lines, so 0 is look_up and 11 is toggle.
    EXPECT_EQ(vui_nes_camera_bind_get(f.c_str(), 0), SDL_SCANCODE_KP_8);
    EXPECT_EQ(vui_nes_camera_bind_get(f.c_str(), 11), SDL_SCANCODE_KP_0);
}

TEST_F(FormatsTest, NesPlayerThreeIsStoredAndWrittenWhilePlayerFiveIsNot) {
    const std::string f = at("nes.ini");
    vui_nes_binds_init(f.c_str());
    // The player argument counts from 0, so 2 is player three and 4 is player five. The second is
    // out of range: setting it leaves the file byte for byte the same and reading it gives 0.
    vui_nes_binds_set(f.c_str(), 2, 0, SDL_SCANCODE_T);
    const std::string before = read_file(f);
    vui_nes_binds_set(f.c_str(), 4, 0, SDL_SCANCODE_T);
    EXPECT_EQ(read_file(f), before);
    EXPECT_EQ(section_lines(f, "player3"), std::vector<std::string>{"up = T"});
    // A second init comes before the reads, so player three's key has to survive it.
    vui_nes_binds_init(f.c_str());
    EXPECT_EQ(vui_nes_binds_get(f.c_str(), 2, 0), SDL_SCANCODE_T);
    EXPECT_EQ(vui_nes_binds_get(f.c_str(), 4, 0), 0);
}

TEST_F(FormatsTest, NesReaderTakesNamesAliasesSwitchesAndAddsMissingCameraKeys) {
    const std::string f = at("nes.ini");
    // Each line tries one leniency: section and key names in another case, spaces around the
    // value, "esc" as an alias, an unknown key name, a foreign section, and yes or no as switches.
    // Player 1's a is missing from its own section and must keep its default Z.
    write_file(f, "; mine\n[Player1]\n  UP = w \nB = esc\nselect = nonsense\n[other]\na = Q\n"
                  "[zapper]\nmouse = No\ncrosshair = YES\n[camera]\nlook_up = Keypad 5\n");
    vui_nes_binds_init(f.c_str());
    EXPECT_EQ(vui_nes_binds_get(f.c_str(), 0, 0), SDL_SCANCODE_W);
    EXPECT_EQ(vui_nes_binds_get(f.c_str(), 0, 5), SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(vui_nes_binds_get(f.c_str(), 0, 7), 0);            // unknown name unbinds
    EXPECT_EQ(vui_nes_binds_get(f.c_str(), 0, 4), SDL_SCANCODE_Z);  // [other] passed over
    // Both start at the opposite of the expected value, so a getter that wrote nothing would fail.
    int mouse = 1, cross = 0;
    vui_nes_zapper_get(f.c_str(), &mouse, &cross);
    EXPECT_EQ(mouse, 0);
    EXPECT_EQ(cross, 1);
    EXPECT_EQ(vui_nes_camera_bind_get(f.c_str(), 0), SDL_SCANCODE_KP_5);
    const std::vector<std::string> cam = section_lines(f, "camera");
    // One camera key was in the file. The other eleven are added with their defaults, while the
    // existing look_up line and the leading "; mine" comment stay.
    ASSERT_EQ(cam.size(), 12u);
    EXPECT_EQ(cam[0], "look_up = Keypad 5");
    EXPECT_EQ(cam[11], "toggle = Keypad 0");
    EXPECT_EQ(file_lines(f)[0], "; mine");
}

TEST_F(FormatsTest, NesZapperCameraAndResetWriteTheirLines) {
    const std::string f = at("nes.ini");
    vui_nes_binds_init(f.c_str());
    vui_nes_zapper_set(f.c_str(), 0, 1);
    EXPECT_EQ(section_lines(f, "zapper"), (std::vector<std::string>{"mouse = false", "crosshair = true"}));
    vui_nes_camera_bind_set(f.c_str(), 3, SDL_SCANCODE_G);
    EXPECT_TRUE(has_line(f, "look_right = G"));
    vui_nes_camera_bind_reset(f.c_str());
    EXPECT_TRUE(has_line(f, "look_right = Keypad 6"));
    // Input 4 of player index 1 is player 2's a. Scancode 0 means unbound, and after an explicit
    // edit it is written as "None".
    vui_nes_binds_set(f.c_str(), 1, 4, 0);
    EXPECT_TRUE(has_line(f, "a = None"));
    vui_nes_binds_reset(f.c_str(), 1);
    EXPECT_EQ(vui_nes_binds_get(f.c_str(), 1, 4), SDL_SCANCODE_K);
    // The search covers the whole file, so the "None" line must have been replaced and not merely
    // followed by a second line for a.
    EXPECT_FALSE(has_line(f, "a = None"));
}

// ---- Game Boy ----------------------------------------------------------------------------------

TEST_F(FormatsTest, GameBoyDefaultsAreWrittenAsSlotLinesAndReadBack) {
    const std::string f = at("runtime_prefs.ini");
    // The file already holds a foreign setting with a CRLF ending. It must stay the first line,
    // and it reads back without the carriage return.
    write_file(f, "scale=3\r\n");
    vui_gb_binds_init(f.c_str());
    vui_gb_binds_reset(f.c_str());
    const std::vector<std::string> l = file_lines(f);
    ASSERT_EQ(l.size(), 17u);
    EXPECT_EQ(l[0], "scale=3");
    EXPECT_EQ(l[1], "keyboard.up.0=key:82");
    EXPECT_EQ(l[2], "keyboard.up.1=key:26");
    EXPECT_EQ(l[14], "keyboard.start.1=none");
    EXPECT_EQ(l[16], "keyboard.select.1=key:229");
    vui_gb_binds_init(f.c_str());
    for (int a = 0; a < VUI_GB_ACTIONS; a++)
        for (int s = 0; s < 2; s++) EXPECT_EQ(vui_gb_binds_get_slot(f.c_str(), a, s), kGbDefaults[a][s]);
    // A slot's line is replaced where it stands.
    write_file(f, "  keyboard.b.0 = key:5\nother=1\n");
    vui_gb_binds_init(f.c_str());
    EXPECT_EQ(vui_gb_binds_get(f.c_str(), 5), 5);
    vui_gb_binds_set(f.c_str(), 5, SDL_SCANCODE_C);
    EXPECT_EQ(file_lines(f)[0], "keyboard.b.0=key:6");
    EXPECT_EQ(file_lines(f)[1], "other=1");
}

TEST_F(FormatsTest, GameBoyKeepsOneSlotPerKey) {
    const std::string f = at("runtime_prefs.ini");
    // Z is "a" slot 0's default; bound to "b" slot 0 too, only "b" keeps it.
    write_file(f, "keyboard.a.0=key:29\nkeyboard.b.0=key:29\n");
    vui_gb_binds_init(f.c_str());
    // By action order alone a (4) would win over b (5). It loses because Z is merely its default,
    // so a binding that departs from its default outranks one that equals it.
    EXPECT_EQ(vui_gb_binds_get_slot(f.c_str(), 4, 0), 0);
    EXPECT_EQ(vui_gb_binds_get_slot(f.c_str(), 5, 0), SDL_SCANCODE_Z);
    // Both away from their defaults: slot 0 before slot 1, then the lower action.
    write_file(f, "keyboard.down.1=key:9\nkeyboard.up.0=key:9\nkeyboard.left.0=key:9\n");
    vui_gb_binds_init(f.c_str());
    EXPECT_EQ(vui_gb_binds_get_slot(f.c_str(), 0, 0), 9);
    EXPECT_EQ(vui_gb_binds_get_slot(f.c_str(), 1, 1), 0);
    EXPECT_EQ(vui_gb_binds_get_slot(f.c_str(), 2, 0), 0);
    // A key bound anew leaves every other slot: A is "left" slot 1's default.
    vui_gb_binds_set_slot(f.c_str(), 7, 1, SDL_SCANCODE_A);
    EXPECT_EQ(vui_gb_binds_get_slot(f.c_str(), 2, 1), 0);
    EXPECT_EQ(vui_gb_binds_get_slot(f.c_str(), 7, 1), SDL_SCANCODE_A);
    // The slot that lost its key is written as "none". Without that line its default A would come
    // back on the next load and compete with select.
    EXPECT_TRUE(has_line(f, "keyboard.left.1=none"));
    EXPECT_TRUE(has_line(f, "keyboard.select.1=key:4"));
}

// ---- N64 ---------------------------------------------------------------------------------------

TEST_F(FormatsTest, N64TableIsWrittenOneLinePerBoundSlotAndReadBack) {
    const std::string f = at("input.cfg");
    vui_n64_binds_init(f.c_str());
    vui_n64_binds_reset_device(f.c_str(), 0);
    const std::vector<std::string> l = file_lines(f);
    int comments = 0;
    while (comments < int(l.size()) && l[comments][0] == '#') comments++;
    EXPECT_EQ(comments, 4);
    for (const char *want : {"kb.A.0=key:27", "kb.Z.0=key:225", "kb.Z.1=key:44", "kb.START.1=key:88",
                             "kb.STICK_RIGHT.0=key:7", "pad.A.0=button:0", "pad.Z.0=axis+:4", "pad.Z.1=axis+:5",
                             "pad.C_UP.0=axis-:3", "pad.STICK_LEFT.0=axis-:0", "pad.DPAD_RIGHT.0=button:14"})
        EXPECT_TRUE(has_line(f, want)) << want;
    // An unbound slot 1 gets no line here, unlike in the Game Boy file.
    EXPECT_FALSE(has_line(f, "kb.A.1=none"));
    // Four header comments, then 18 keyboard inputs plus 2 second slots, then 18 pad inputs plus
    // 1.
    EXPECT_EQ(l.size(), size_t(4 + 20 + 19));  // slot 1 bound for Z and START (kb), Z (pad)
    EXPECT_EQ(l[4], "kb.A.0=key:27");
    // The arguments are device, input, slot, kind and value. Device 1, input 5, slot 1, kind 7,
    // value 3 becomes pad.DPAD_DOWN.1=joyaxis-:3. The next call puts a joystick button (kind 5) on
    // the keyboard device, so a device's slots are not limited to its own kinds.
    vui_n64_binds_set(f.c_str(), 1, 5, 1, 7, 3);
    vui_n64_binds_set(f.c_str(), 0, 0, 1, 5, 2);
    vui_n64_binds_init(f.c_str());
    int32_t kind = 0, value = 0;
    vui_n64_binds_get(f.c_str(), 1, 5, 1, &kind, &value);
    EXPECT_EQ(kind, 7);
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(has_line(f, "pad.DPAD_DOWN.1=joyaxis-:3"));
    EXPECT_TRUE(has_line(f, "kb.A.1=joybtn:2"));
}

TEST_F(FormatsTest, N64SlotZeroLineUnbindsSlotOneAndOddLinesArePassedOver) {
    const std::string f = at("input.cfg");
    // The order of the first two lines matters: slot 1 of A is bound and then cleared by the slot
    // 0 line after it. For B the lines have a slot that does not exist, an unknown kind and no
    // slot at all, so its default Z remains.
    write_file(f, "kb.A.1=key:4\nkb.A.0=key:27\nkb.a.0=key:5\nkb.B.2=key:5\nkb.B.0=weird:5\nkb.B=key:6\n"
                  "# kb.R.0=key:9\npad.L.0=none\nkb.START.0=key:30\n");
    vui_n64_binds_init(f.c_str());
    int32_t kind = 0, value = 0;
    vui_n64_binds_get(f.c_str(), 0, 0, 1, &kind, &value);
    // An unbound slot reads as kind 0 with value -1, not as the value it had before.
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(value, -1);
    vui_n64_binds_get(f.c_str(), 0, 1, 0, &kind, &value);
    EXPECT_EQ(value, SDL_SCANCODE_Z);  // B's lines were all passed over
    // Input 9 is R, whose one line is commented out, so its default E holds.
    vui_n64_binds_get(f.c_str(), 0, 9, 0, &kind, &value);
    EXPECT_EQ(value, SDL_SCANCODE_E);
    vui_n64_binds_get(f.c_str(), 1, 8, 0, &kind, &value);
    EXPECT_EQ(kind, 0);
    vui_n64_binds_get(f.c_str(), 0, 3, 1, &kind, &value);
    EXPECT_EQ(kind, 0);  // START's slot 1 default went with its slot-0 line
}

// ---- Genesis -----------------------------------------------------------------------------------

TEST_F(FormatsTest, GenesisSectionsAreWrittenInPlaceAndReadBack) {
    const std::string f = at("settings.ini");
    // Player 2's section sits between foreign ones and holds a comment and one key, and the last
    // line has no line break. The writer must fill the section where it stands and end that last
    // line before appending anything.
    write_file(f, "[video]\nscale = 2\n[input.p2]\n# mine\nkey.Up = 5\n[audio]\nvolume = 3");
    vui_genesis_binds_init(f.c_str());
    EXPECT_EQ(vui_genesis_binds_get_key(f.c_str(), 1, 0), 5);
    // Player 2 is reset first, while player 1 has no section yet; player 1's is therefore appended
    // at the end after a blank line.
    vui_genesis_binds_reset(f.c_str(), 1);
    vui_genesis_binds_reset(f.c_str(), 0);
    const std::vector<std::string> l = file_lines(f);
    ASSERT_EQ(l.size(), 56u);
    EXPECT_EQ(l[0], "[video]");
    EXPECT_EQ(l[2], "[input.p2]");
    EXPECT_EQ(l[3], "# mine");
    EXPECT_EQ(l[4], "key.Up = 12");
    EXPECT_EQ(l[15], "key.Mode = 56");
    EXPECT_EQ(l[16], "pad.Up = button:11");
    EXPECT_EQ(l[27], "pad.Mode = button:4");
    EXPECT_EQ(l[28], "[audio]");
    EXPECT_EQ(l[29], "volume = 3");
    EXPECT_EQ(l[30], "");
    EXPECT_EQ(l[31], "[input.p1]");
    EXPECT_EQ(l[32], "key.Up = 82");
    EXPECT_EQ(l[39], "key.Start = 40");
    EXPECT_EQ(l[48], "pad.A = button:1");
    // Kind 2 is an axis, 3 its number and -1 its direction, which gives axis:3:-. In the next call
    // kind 0 unbinds B, and its number and direction do not reach the file.
    vui_genesis_binds_set_pad(f.c_str(), 0, 4, 2, 3, -1);
    vui_genesis_binds_set_pad(f.c_str(), 0, 5, 0, 0, 0);
    EXPECT_TRUE(has_line(f, "pad.A = axis:3:-"));
    EXPECT_TRUE(has_line(f, "pad.B = none"));
    vui_genesis_binds_init(f.c_str());
    int kind = 0, number = 0, dir = 0;
    vui_genesis_binds_get_pad(f.c_str(), 0, 4, &kind, &number, &dir);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(dir, -1);
    EXPECT_EQ(vui_genesis_binds_get_key(f.c_str(), 1, 0), SDL_SCANCODE_I);
    // Player index 2 has no default keys, so it reads as unbound.
    EXPECT_EQ(vui_genesis_binds_get_key(f.c_str(), 2, 0), 0);
}

TEST_F(FormatsTest, GenesisPadValues) {
    const std::string f = at("settings.ini");
    // An axis without a sign means the positive direction. A value that cannot be read unbinds X,
    // whereas pad.y is not recognised as a key because of its case, so Y keeps its default, button
    // 9.
    write_file(f, "[input.p1]\npad.A = axis:2\npad.B = axis:1:-\npad.C = axis:1:+\npad.X = junk\n"
                  "pad.y = button:3\n[Input.p1]\nkey.Up = 9\n");
    vui_genesis_binds_init(f.c_str());
    struct Row {
        int input, kind, number, dir;
    };
    for (const Row &r : {Row{4, 2, 2, 1}, Row{5, 2, 1, -1}, Row{6, 2, 1, 1}, Row{8, 0, 0, 1}, Row{9, 1, 9, 1}}) {
        // No row expects these starting values, so an output the getter leaves unset is noticed.
        int kind = -1, number = -1, dir = 0;
        vui_genesis_binds_get_pad(f.c_str(), 0, r.input, &kind, &number, &dir);
        EXPECT_EQ(kind, r.kind) << r.input;
        // For an unbound input just the kind is checked; its number and direction are not
        // compared.
        if (r.kind) {
            EXPECT_EQ(number, r.number) << r.input;
            EXPECT_EQ(dir, r.dir) << r.input;
        }
    }
    EXPECT_EQ(vui_genesis_binds_get_key(f.c_str(), 0, 0), SDL_SCANCODE_UP);  // section names are exact
}

// ---- SNES tokens -------------------------------------------------------------------------------

TEST_F(FormatsTest, SnesTokensAreJoinedAndMissingOnesKeepTheirDefaults) {
    const std::string f = at("config.ini");
    // The two tokens given equal the first two defaults, so the whole list must equal the defaults
    // once the ten missing ones are filled in.
    write_file(f, "[gamepadmap]\nControlsP2 = DpadUp, DpadDown\n");
    const SnesGamepadTokens two = snes_gamepad_read_config_order(f.c_str(), 2);
    for (int i = 0; i < 12; i++) EXPECT_EQ(two.token[i], kSnesGamepadDefaultControls[i]) << i;
    // Section and key are spelled in a different case from before and must still be found. Spaces
    // are trimmed and the note is dropped. The gap between the two commas is a token of its own,
    // left empty, while position 4, which the line never reaches, falls back to "Back".
    write_file(f, "[GamepadMap]\ncontrolsp2 = A , B,,X # note\n");
    const SnesGamepadTokens t = snes_gamepad_read_config_order(f.c_str(), 2);
    EXPECT_EQ(t.token[0], "A");
    EXPECT_EQ(t.token[1], "B");
    EXPECT_EQ(t.token[2], "");
    EXPECT_EQ(t.token[3], "X");
    EXPECT_EQ(t.token[4], "Back");
    SnesGamepadTokens d;
    for (int i = 0; i < 12; i++) d.token[i] = kSnesGamepadDefaultControls[i];
    // The player number counts from 1 here: 1 uses the key Controls and 2 uses ControlsP2.
    snes_gamepad_write_config_order(f.c_str(), 1, d);
    EXPECT_TRUE(has_line(f, "Controls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb"));
    const SnesGamepadTokens back = snes_gamepad_read_config_order(f.c_str(), 1);
    for (int i = 0; i < 12; i++) EXPECT_EQ(back.token[i], d.token[i]);
}

}  // namespace
}  // namespace botest
