// The binding model under each other console profile: key and pad edits
// reaching the profile's store and its rows, arguments out of range, the
// host's own NES bindings, the light gun's switches, the camera keys, the
// N64 fields and the SNES pads remembered in config.ini.
#include <gtest/gtest.h>

#include "input/gb_binds.h"
#include "input/genesis_binds.h"
#include "input/keybinds.h"
#include "input/n64_binds.h"
#include "input/n64_pad_binds.h"
#include "input/nes_binds.h"
#include "input/snes_gamepad_tokens.h"
#include "other_world.h"

namespace botest {
namespace {

// Drives the launcher's binding calls under one console profile at a time and checks the edits at
// both ends: the label rows in the model, and the text or values in that console's store. A test
// builds a model with make_model, calls load to fill the files and rows, makes its edits, then
// reads the store directly or through the store's own getters. The launcher calls count players
// from 1, while store getters that take a player index count from 0. An edit that must be refused
// is shown by comparing a snapshot, or the store's file, from before and after it.
class ModelTest : public OtherFolder {
protected:
    // Every file of the folder with its bytes, and the rows.
    std::string snapshot() {
        // File names go in beside the bytes, so a file that an edit creates changes the result
        // even when it is empty.
        std::string all;
        for (const auto &e : fs::directory_iterator(scratch.path()))
            all += e.path().filename().string() + "\n" + read_file(e.path().string()) + "\n";
        // The label arrays go in as raw bytes over their whole size, so one comparison covers
        // every player and input, and a change after a label's terminating NUL counts too.
        all.append(reinterpret_cast<const char *>(model->key_labels), sizeof model->key_labels);
        all.append(reinterpret_cast<const char *>(model->alt_key_labels), sizeof model->alt_key_labels);
        all.append(reinterpret_cast<const char *>(model->pad_labels), sizeof model->pad_labels);
        all.append(reinterpret_cast<const char *>(model->camera_labels), sizeof model->camera_labels);
        return all;
    }
};

// Per profile: the store file a key edit reaches and how it reads back.
struct KeyCase {
    const char *profile;
    const char *file;  // in the scratch folder; null: the generic store's
    // Counted from 0 in the launcher's row order, which need not be the store's own numbering.
    int input;         // the row edited
    // Goes to the store and not to the model, so a label that changed without its store following
    // is caught.
    int32_t (*read)(const char *path);
    const char *line;  // the line the edit writes
};

TEST_F(ModelTest, KeyEditsReachEachProfilesStoreAndRows) {
    // The row and the store's number for a button can differ: SNES row 4 is button 0 of the
    // generic store, while row 6 is button 4 under GBA and button 2 under VB. Each read function
    // therefore names the store's number itself. SDL_SCANCODE_G is 10, which is why some stores
    // write 10 and others the key's name.
    const KeyCase cases[] = {
        {"n64", "keybinds.ini", 2,
         [](const char *p) {
             // Kind 1 is a key. Any other kind gives -1, so a pad button numbered 10 cannot pass
             // for the G key.
             int32_t kind = 0, value = 0;
             vui_n64_binds_get(p, 0, 2, 0, &kind, &value);
             return kind == 1 ? value : -1;
         },
         "kb.Z.0=key:10"},
        {"nes", "keybinds.ini", 4, [](const char *p) { return vui_nes_binds_get(p, 0, 4); }, "a = G"},
        {"genesis", "keybinds.ini", 6, [](const char *p) { return vui_genesis_binds_get_key(p, 0, 6); }, "key.C = 10"},
        {"gb", "keybinds.ini", 5, [](const char *p) { return vui_gb_binds_get_slot(p, 5, 0); }, "keyboard.b.0=key:10"},
        {"gbc", "keybinds.ini", 3, [](const char *p) { return vui_gb_binds_get_slot(p, 3, 0); }, "keyboard.right.0=key:10"},
        {"snes", nullptr, 4, [](const char *) { return vorlinui_keybinds_get_button(1, 0); }, "a = G"},
        {"gba", nullptr, 6, [](const char *) { return vorlinui_keybinds_get_button(1, 4); }, "l = G"},
        {"vb", nullptr, 6, [](const char *) { return vorlinui_keybinds_get_button(1, 2); }, "x = G"},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.profile);
        // The profiles share file names, and has_spaced_line ignores sections. Without an empty
        // folder, the "a = G" left by the NES case could satisfy the SNES case.
        for (const auto &e : fs::directory_iterator(scratch.path())) fs::remove(e.path());
        make_model(8, c.profile);
        load();
        launcher_binds_set_button(model.get(), 1, c.input, SDL_SCANCODE_G);
        EXPECT_STREQ(key(1, c.input), "G");
        EXPECT_EQ(c.read(c.file ? keybinds.c_str() : nullptr), SDL_SCANCODE_G);
        EXPECT_TRUE(has_spaced_line(keybinds, c.line));  // the generic store's file is keybinds.ini here too
        // Out of range: nothing changes, files or rows.
        const std::string before = snapshot();
        // One argument is wrong at a time: players 9 and 0 lie outside 1 to 8, 99 and -1 are no
        // rows, 9999 is above SDL's 512 scancodes, and slot 2 follows slots 0 and 1.
        launcher_binds_set_button(model.get(), 9, 0, SDL_SCANCODE_H);
        launcher_binds_set_button(model.get(), 0, 0, SDL_SCANCODE_H);
        launcher_binds_set_button(model.get(), 1, 99, SDL_SCANCODE_H);
        launcher_binds_set_button(model.get(), 1, -1, SDL_SCANCODE_H);
        launcher_binds_set_button(model.get(), 1, 0, 9999);
        launcher_binds_set_button_slot(model.get(), 1, 0, 2, SDL_SCANCODE_H);
        launcher_binds_set_pad_button(model.get(), 9, 0, 1, 0, 1);
        launcher_binds_set_pad_button(model.get(), 1, 99, 1, 0, 1);
        launcher_binds_reset_player(model.get(), 9);
        // The arguments are player, input, slot, kind and value. The first call has input 18 out
        // of range, the second has slot 2.
        launcher_binds_set_field(model.get(), 1, 18, 0, 1, 4);
        launcher_binds_set_field(model.get(), 1, 0, 2, 1, 4);
        EXPECT_EQ(snapshot(), before);
        // The reset gives the row its default back.
        launcher_binds_reset_player(model.get(), 1);
        EXPECT_STRNE(key(1, c.input), "G");
    }
}

TEST_F(ModelTest, PadEditsReachEachProfilesStoreAndRows) {
    // SNES: config.ini's tokens; the UI's A (input 4) is the token list's 7th.
    make_model(8, "snes");
    load();
    // The last three arguments are the kind (1 button, 2 axis, 0 none), its SDL number and the
    // axis direction. Button 2 is X on an SDL gamepad.
    launcher_binds_set_pad_button(model.get(), 2, 4, 1, 2, 1);
    EXPECT_STREQ(pad_label(2, 4), "X");
    EXPECT_EQ(snes_gamepad_read_config_order(config_ini.c_str(), 2).token[6], "X");
    // The whole line is written out, with the other eleven tokens at their defaults. X now stands
    // twice, so an edit does not take a token away from the input that already had it.
    EXPECT_TRUE(has_line(config_ini, "ControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, X, A, Y, X, Lb, Rb"));
    launcher_binds_set_pad_button(model.get(), 1, 10, 2, 5, 1);  // Start <- right trigger
    EXPECT_STREQ(pad_label(1, 10), "R2");
    const std::string snes_before = read_file(config_ini);
    // Only players 1 and 2 have a token line, so player 3's edit must leave config.ini alone.
    launcher_binds_set_pad_button(model.get(), 3, 0, 1, 0, 1);
    launcher_binds_set_pad_button(model.get(), 1, 0, 2, 0, 1);  // no token for a stick
    EXPECT_EQ(read_file(config_ini), snes_before);
    launcher_binds_reset_player(model.get(), 2);
    // Row 4 is the SNES A button, and its default token is B: the defaults go by position on the
    // pad, not by letter.
    EXPECT_STREQ(pad_label(2, 4), "B");

    // Genesis: settings.ini's pad lines, players 1 and 2.
    make_model(8, "genesis");
    load();
    // Axis 1 is the left stick's vertical axis and -1 its upward half, so the label ends in a
    // minus sign and the file stores "axis:1:-".
    launcher_binds_set_pad_button(model.get(), 2, 0, 2, 1, -1);
    EXPECT_STREQ(pad_label(2, 0), "lefty-");
    EXPECT_TRUE(has_line(keybinds, "pad.Up = axis:1:-"));
    const std::string gen_before = read_file(keybinds);
    launcher_binds_set_pad_button(model.get(), 3, 0, 1, 0, 1);
    EXPECT_EQ(read_file(keybinds), gen_before);

    // N64: the pad layout in input.ini and the pad device's slot 0.
    make_model(8, "n64");
    load();
    // Player 3 needs a pad with a GUID first, since the mapping is kept per pad; player 4 below
    // has none and is refused.
    gamepad(3, 7, "Pad", kGuidA);
    launcher_binds_set_pad_button(model.get(), 3, 0, 1, 3, 1);
    EXPECT_STREQ(pad_label(3, 0), "y");
    int32_t kind = 0, value = 0;
    // Device 1 is the pad, device 0 the keyboard. Button 3 comes back as kind 2 with value 3, and
    // the negative half of axis 2 below as kind 4.
    vui_n64_binds_get(keybinds.c_str(), 1, 0, 0, &kind, &value);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(value, 3);
    launcher_binds_set_pad_button(model.get(), 3, 1, 2, 2, -1);
    vui_n64_binds_get(keybinds.c_str(), 1, 1, 0, &kind, &value);
    EXPECT_EQ(kind, 4);
    EXPECT_TRUE(has_line(keybinds, "pad.B.0=axis-:2"));
    // Kind 0 clears the binding. The store then reports kind 0 with value -1, because 0 would be a
    // valid button number.
    launcher_binds_set_pad_button(model.get(), 3, 1, 0, 0, 0);
    EXPECT_FALSE(has_line(keybinds, "pad.B.0=axis-:2"));
    vui_n64_binds_get(keybinds.c_str(), 1, 1, 0, &kind, &value);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(value, -1);
    const std::string n64_before = read_file(keybinds);
    launcher_binds_set_pad_button(model.get(), 4, 0, 1, 3, 1);  // no pad GUID
    EXPECT_EQ(read_file(keybinds), n64_before);
    // The player's pad reset: its mapping and the pad device's defaults.
    launcher_binds_reset_player(model.get(), 3);
    EXPECT_STREQ(pad_label(3, 0), "a");
    EXPECT_TRUE(has_line(keybinds, "pad.A.0=button:0"));

    // Game Boy and NES have no pad edits.
    for (const char *p : {"gb", "nes"}) {
        make_model(8, p);
        load();
        // Taken anew for each profile, after load, so that files written by loading do not count
        // as a change.
        const std::string before = snapshot();
        launcher_binds_set_pad_button(model.get(), 1, 0, 1, 0, 1);
        EXPECT_EQ(snapshot(), before) << p;
    }
}

TEST_F(ModelTest, N64FieldsAndRowsOfEveryPlayer) {
    make_model(8, "n64");
    load();
    // Player 8 shows the same default key as the others would, because the N64 store keeps one
    // keyboard device and not one per player.
    EXPECT_STREQ(key(8, 0), "X");
    launcher_binds_set_field(model.get(), 2, 0, 1, 1, SDL_SCANCODE_V);
    EXPECT_TRUE(has_line(keybinds, "kb.A.1=key:25"));
    // Kinds 5 and 6 are raw joystick inputs, and the player's current device decides where they
    // go. Player 2 has no pad yet, so this lands in "kb."; once gamepad() has given one, the next
    // edit lands in "pad.".
    launcher_binds_set_field(model.get(), 2, 0, 1, 5, 3);  // a keyboard player: the keyboard device
    EXPECT_TRUE(has_line(keybinds, "kb.A.1=joybtn:3"));
    gamepad(2, 1, "Pad", kGuidB);
    launcher_binds_set_field(model.get(), 2, 0, 1, 6, 2);
    EXPECT_TRUE(has_line(keybinds, "pad.A.1=joyaxis+:2"));
    // Player 2 now has a pad, so this raw joystick edit goes to the pad device and player 5's
    // keyboard row keeps its Z. A key (kind 1) goes to the keyboard device even for a player with
    // a pad, and so shows up in player 5's row.
    launcher_binds_set_field(model.get(), 2, 1, 0, 7, 1);
    EXPECT_STREQ(key(5, 1), "Z");  // the keyboard device's row is every player's
    launcher_binds_set_field(model.get(), 2, 1, 0, 1, SDL_SCANCODE_B);
    EXPECT_STREQ(key(5, 1), "B");
}

TEST_F(ModelTest, NesPlayerFiveEditIsNotKeptAndOwnBindingsChangeNothing) {
    make_model(8, "nes");
    load();
    launcher_binds_set_button(model.get(), 3, 0, SDL_SCANCODE_T);
    EXPECT_STREQ(key(3, 0), "T");
    EXPECT_EQ(section_lines(keybinds, "player3"), std::vector<std::string>{"up = T"});
    launcher_binds_set_button(model.get(), 5, 0, SDL_SCANCODE_T);
    // The refresh fills the rows from the store again. The edit for player 5 was never stored, so
    // the row falls back to unbound.
    launcher_binds_refresh(model.get());
    EXPECT_STREQ(key(5, 0), "(unbound)");
    EXPECT_TRUE(section_lines(keybinds, "player5").empty());
    EXPECT_STREQ(model->camera_labels[0], "Keypad 8");
    launcher_binds_set_camera(model.get(), 0, SDL_SCANCODE_O);
    EXPECT_STREQ(model->camera_labels[0], "O");
    EXPECT_TRUE(has_line(keybinds, "look_up = O"));
    launcher_binds_reset_camera(model.get());
    EXPECT_STREQ(model->camera_labels[0], "Keypad 8");

    // The host keeps its own NES bindings: no file, no rows, no edits.
    fs::remove(keybinds);
    make_model(8, "nes");
    // Must be set before load, since load would otherwise create the key bindings file. The file
    // from the first half is removed above for the same reason.
    model->nes_own_binds = 1;
    load();
    EXPECT_FALSE(fs::exists(keybinds));
    const std::string before = snapshot();
    launcher_binds_set_button(model.get(), 1, 0, SDL_SCANCODE_T);
    launcher_binds_reset_player(model.get(), 1);
    launcher_binds_set_camera(model.get(), 0, SDL_SCANCODE_O);
    launcher_binds_reset_camera(model.get());
    // The refreshes are called as well as the edits: neither may fill rows from a store that the
    // host does not use.
    launcher_binds_refresh_camera(model.get());
    launcher_binds_refresh(model.get());
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(fs::exists(keybinds));
}

TEST_F(ModelTest, GameBoyRowsShowBothSlotsOfPlayerOne) {
    make_model(8, "gbc");
    load();
    EXPECT_STREQ(key(1, 0), "Up");
    EXPECT_STREQ(alt(1, 0), "W");
    EXPECT_STREQ(alt(1, 6), "(unbound)");
    // A key belongs to one input at a time, so giving W to input 6 takes it from "up", whose
    // second slot had it by default.
    launcher_binds_set_button_slot(model.get(), 1, 6, 1, SDL_SCANCODE_W);
    EXPECT_STREQ(alt(1, 6), "W");
    EXPECT_STREQ(alt(1, 0), "(unbound)");  // taken out of "up" slot 1
    const std::string before = snapshot();
    // The Game Boy has one player and eight inputs, 0 to 7, so player 2 and input 8 are both
    // refused.
    launcher_binds_set_button_slot(model.get(), 2, 0, 0, SDL_SCANCODE_Y);
    launcher_binds_set_button_slot(model.get(), 1, 8, 0, SDL_SCANCODE_Y);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ModelTest, ZapperSwitchesGoToTheKeyBindingsFile) {
    make_model(8, "nes");
    load();
    // The arguments are the mouse switch, then the crosshair switch. The two calls use opposite
    // values, so swapped arguments would show.
    launcher_binds_set_zapper(0, 1);
    EXPECT_EQ(section_lines(keybinds, "zapper"), (std::vector<std::string>{"mouse = false", "crosshair = true"}));
    launcher_binds_set_zapper(1, 0);
    EXPECT_EQ(section_lines(keybinds, "zapper"), (std::vector<std::string>{"mouse = true", "crosshair = false"}));
    // Without a path: keybinds.ini in the current folder.
    g_launcher_keybinds_path = nullptr;
    // The old file goes first, so the lines found below can only come from the write made without
    // a path.
    fs::remove(keybinds);
    vui_nes_binds_init(nullptr);
    launcher_binds_set_zapper(0, 0);
    EXPECT_EQ(section_lines(at("keybinds.ini"), "zapper"),
              (std::vector<std::string>{"mouse = false", "crosshair = false"}));
}

TEST_F(ModelTest, PsxLoadLeavesNoOtherStoresFiles) {
    make_model(8, "psx");
    load();
    for (const char *name : {"input.cfg", "settings.ini", "runtime_prefs.ini"}) EXPECT_FALSE(fs::exists(at(name))) << name;
    // Only the start is compared, because the bindings follow the header. The zapper and camera
    // sections belong to the NES store and must not appear here.
    EXPECT_EQ(read_file(keybinds).substr(0, binds_test::kKbHeader.size()), binds_test::kKbHeader);
    EXPECT_TRUE(section_lines(keybinds, "zapper").empty());
    EXPECT_TRUE(section_lines(keybinds, "camera").empty());
}

TEST_F(ModelTest, SnesPadsRememberedInConfigIni) {
    make_model(8, "snes");
    load();
    gamepad(1, 4, "Pad One", kGuidA);
    EXPECT_EQ(launcher_binds_snes_profile_exists(model.get(), 1), 0);
    launcher_binds_set_pad_button(model.get(), 1, 4, 1, 3, 1);
    // The deadzone accessor counts players from 0, unlike the calls around it. The 140 is above
    // the limit and is saved as 100.
    launcher_binds_pad_deadzone(model.get(), 0) = 140;
    launcher_binds_save_snes_gamepad(model.get(), 1);
    const std::string section = "Controller." + kGuidA;
    EXPECT_EQ(launcher_binds_snes_profile_exists(model.get(), 1), 1);
    EXPECT_TRUE(has_line(config_ini, "Deadzone = 100"));
    EXPECT_TRUE(has_line(config_ini, "Name = Pad One"));
    launcher_binds_rename_snes_gamepad(model.get(), 1, "Mine");
    EXPECT_TRUE(has_line(config_ini, "NameCustom = 1"));
    EXPECT_STREQ(name(1), "Mine");

    // Player 2 takes the free connected pad and the remembered profile of it.
    write_file(config_ini, read_file(config_ini) + "\n[Controller." + kGuidB + "]\nControls = A, B\nDeadzone = 30\nName = Stored\n");
    gamepad_without_pad(2);
    // Pad 4 has the GUID player 1 already holds, so only pad 9 is free for player 2. Its name
    // becomes the remembered "Stored", not the "Pad Two" it reports.
    const LauncherPadInfo pads[] = {bmtest::pad(4, "Pad One", kGuidA), bmtest::pad(9, "Pad Two", kGuidB)};
    launcher_binds_hydrate_snes_pad_names(model.get(), pads, 2);
    EXPECT_EQ(guid(2), kGuidB);
    EXPECT_STREQ(name(2), "Stored");
    EXPECT_EQ(launcher_binds_pad_deadzone(model.get(), 1), 30);
    EXPECT_TRUE(has_line(config_ini, "ControlsP2 = A, B, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb"));
    EXPECT_STREQ(name(1), "Mine");

    launcher_binds_delete_snes_gamepad(model.get(), 1);
    EXPECT_EQ(launcher_binds_snes_profile_exists(model.get(), 1), 0);
    EXPECT_TRUE(has_line(config_ini, "NameCustom = 0"));
    // With no pad free, nothing changes.
    gamepad_without_pad(1);
    const std::string before = read_file(config_ini);
    // Only the second pad is offered, and player 2 holds it, so player 1 stays without a GUID.
    launcher_binds_hydrate_snes_pad_names(model.get(), pads + 1, 1);
    EXPECT_STREQ(guid(1), "");
    EXPECT_EQ(read_file(config_ini), before);
}

TEST_F(ModelTest, N64PadsRememberedInInputIni) {
    make_model(8, "n64");
    load();
    gamepad(6, 2, "N Pad", kGuidA);
    char ini[512];
    // The path of input.ini is worked out from that of the key bindings file.
    vui_n64_pad_binds_path(keybinds.c_str(), ini, sizeof ini);
    EXPECT_EQ(std::string(ini), input_ini);
    launcher_binds_save_n64_gamepad(model.get(), 6);
    EXPECT_EQ(vui_n64_pad_binds_known_count(ini), 1);
    launcher_binds_rename_n64_gamepad(model.get(), 6, "Named");
    EXPECT_EQ(vui_n64_pad_binds_name_is_custom(ini, kGuidA.c_str()), 1);
    // Player 7 gets the same GUID as player 6. Deleting the remembered pad through player 6 must
    // therefore set both players back to source 1, not only the one named in the call.
    gamepad(7, 3, "N Pad", kGuidA);
    launcher_binds_delete_n64_gamepad(model.get(), 6);
    EXPECT_EQ(vui_n64_pad_binds_known_count(ini), 0);
    EXPECT_EQ(source(6), 1);
    EXPECT_EQ(source(7), 1);
}

}  // namespace
}  // namespace botest
