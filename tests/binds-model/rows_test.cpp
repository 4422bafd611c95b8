// The binding model's rows over real stores: what load shows, key edits of
// both slots with mouse buttons, pad edits, players 6 to 8, arguments out of
// range, and the generic keyboard store of the other profiles.
#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_scancode.h>

#include "input/psx_binds.h"
#include "input/psx_pad_binds.h"
#include "model_world.h"

using namespace bmtest;
using namespace binds_test;

namespace {

// The fixture builds no model by itself: a test first writes its stores, then makes the model,
// sets the players' sources and calls load(), which fills the labels from all of these.
class Rows : public ModelFolder {
protected:
    // keybinds.ini with a few players' keys changed, input.ini with a
    // default mapping and pad A's own.
    void write_stores() {
        write_file(keybinds, kb_file({{1, CROSS, "cross     = K, Mouse2"},
                                      {1, TRIANGLE, "triangle  = None"},
                                      {3, L1, "l1        = F12"}}));
        // Both sections swap cross and circle, so triangle is what tells them apart: "x" in pad
        // A's own mapping and "y" where the default mapping applies.
        write_file(input_ini, kSeed + "[gamepads]\n" + kGuidA + " = Pad A\n\n" +
                                  default_section({{CROSS, "b"}, {CIRCLE, "a"}}) +
                                  pad_section(kGuidA, 20, 0, {{TRIANGLE, "x"}, {CROSS, "b"}, {CIRCLE, "a"}}));
    }
    // This asks the store directly, with the GUID the model holds for the player, which gives an
    // answer independent of the label the model has cached.
    std::string store_pad_label(int player, int input) {
        char buf[32];
        vui_psx_pad_binds_label(input_ini.c_str(), guid(player), input, buf, sizeof buf);
        return buf;
    }
    // The \x01 between the parts keeps their borders visible, so text that moved from one file to
    // the next could not give an equal string.
    std::string files() { return read_file(keybinds) + "\x01" + read_file(input_ini) + "\x01" + read_file(config_ini); }
};

// Mouse buttons are stored as 512 plus the button number, just beyond SDL's scancodes: 514 gives
// "Mouse2". Code 0 means that the slot is empty.
std::string scancode_label(int32_t code) {
    if (code == 0) return "(unbound)";
    if (code >= 513 && code <= 517) return "Mouse" + std::to_string(code - 512);
    return SDL_GetScancodeName(SDL_Scancode(code));
}

TEST_F(Rows, LoadShowsTheStoresBindingsAndPadLabels) {
    write_stores();
    make_model();
    gamepad(1, 4, "Pad A", kGuidA);
    keyboard(2);
    gamepad_without_pad(3);
    load();

    EXPECT_STREQ(key(1, CROSS), "K");
    EXPECT_STREQ(alt(1, CROSS), "Mouse2");
    EXPECT_STREQ(key(1, TRIANGLE), "(unbound)");
    EXPECT_STREQ(key(3, L1), "F12");
    EXPECT_STREQ(key(2, START), "Return");
    EXPECT_STREQ(alt(2, START), "(unbound)");
    EXPECT_STREQ(pad_label(1, TRIANGLE), "x");  // the pad's own mapping
    EXPECT_STREQ(pad_label(1, CIRCLE), "a");
    EXPECT_STREQ(pad_label(2, CROSS), "b");     // no pad: the default mapping
    EXPECT_STREQ(pad_label(2, TRIANGLE), "y");
    // After the hand-picked labels, this compares all 24 inputs of all 8 players with the stores.
    // The model's calls count players from 1 and the keyboard store from 0, hence p - 1. That
    // store has five players, so 6 to 8 are expected to read as code 0.
    for (int p = 1; p <= 8; p++)
        for (int i = 0; i < 24; i++) {
            SCOPED_TRACE("player " + std::to_string(p) + " input " + std::to_string(i));
            const int32_t primary = p <= 5 ? vui_psx_binds_get_slot(keybinds.c_str(), p - 1, i, 0) : 0;
            const int32_t second = p <= 5 ? vui_psx_binds_get_slot(keybinds.c_str(), p - 1, i, 1) : 0;
            EXPECT_EQ(key(p, i), scancode_label(primary));
            EXPECT_EQ(alt(p, i), scancode_label(second));
            EXPECT_EQ(pad_label(p, i), store_pad_label(p, i));
        }
}

TEST_F(Rows, PlayersSixToEightReadUnboundKeysButEditTheirPads) {
    write_stores();
    make_model();
    gamepad(7, 9, "Pad B", kGuidB);
    load();
    const std::string kb_before = read_file(keybinds);
    // Both key setters are tried, and both slots, because either path could write to a player the
    // keyboard store does not have.
    for (int p = 6; p <= 8; p++) {
        launcher_binds_set_button_slot(model.get(), p, CROSS, 0, SDL_SCANCODE_K);
        launcher_binds_set_button_slot(model.get(), p, CROSS, 1, SDL_SCANCODE_J);
        launcher_binds_set_button(model.get(), p, UP, SDL_SCANCODE_W);
        for (int i = 0; i < 24; i++) {
            EXPECT_STREQ(key(p, i), "(unbound)") << p << " " << i;
            EXPECT_STREQ(alt(p, i), "(unbound)") << p << " " << i;
        }
    }
    EXPECT_EQ(read_file(keybinds), kb_before);

    // The arguments after the input are a kind (1 for a button), its number and a direction, which
    // a button leaves at 0. Pad B has no section in input.ini yet, so this edit has to create one.
    launcher_binds_set_pad_button(model.get(), 7, CROSS, 1, 3, 0);  // north
    EXPECT_STREQ(pad_label(7, CROSS), "y");
    EXPECT_NE(read_file(input_ini).find("[mapping." + kGuidB + "]"), std::string::npos);
    vui_psx_pad_binds_init(input_ini.c_str());  // read back from the file
    EXPECT_EQ(store_pad_label(7, CROSS), "y");
}

TEST_F(Rows, AKeyInTheOtherSlotMovesAndMouseClicksShowAsMouseButtons) {
    make_model();
    keyboard(1);
    load();
    launcher_binds_set_button_slot(model.get(), 1, SQUARE, 0, SDL_SCANCODE_K);
    // One key may not sit in both slots of an input: binding K to the second slot empties the
    // first instead of leaving a duplicate.
    launcher_binds_set_button_slot(model.get(), 1, SQUARE, 1, SDL_SCANCODE_K);
    EXPECT_STREQ(key(1, SQUARE), "(unbound)");
    EXPECT_STREQ(alt(1, SQUARE), "K");
    // The setter without a slot argument works on the primary slot, so it reverses the move.
    launcher_binds_set_button(model.get(), 1, SQUARE, SDL_SCANCODE_K);  // and back to the primary
    EXPECT_STREQ(key(1, SQUARE), "K");
    EXPECT_STREQ(alt(1, SQUARE), "(unbound)");

    const struct {
        int input, slot;
        int32_t code;
        const char *label;
    } clicks[] = {{CROSS, 0, 513, "Mouse1"}, {CIRCLE, 1, 514, "Mouse2"}, {L1, 0, 515, "Mouse3"},
                  {R1, 1, 516, "Mouse4"},    {START, 0, 517, "Mouse5"}};
    for (const auto &c : clicks) {
        launcher_binds_set_button_slot(model.get(), 1, c.input, c.slot, c.code);
        EXPECT_STREQ((c.slot ? alt(1, c.input) : key(1, c.input)), c.label);
    }
    vui_psx_binds_init(keybinds.c_str());  // what the file holds
    for (const auto &c : clicks) EXPECT_EQ(vui_psx_binds_get_slot(keybinds.c_str(), 0, c.input, c.slot), c.code);
    // The square button was bound before the clicks, so this also shows that five later writes to
    // other inputs left its line alone.
    EXPECT_EQ(vui_psx_binds_get_slot(keybinds.c_str(), 0, SQUARE, 0), SDL_SCANCODE_K);
    EXPECT_EQ(vui_psx_binds_get_slot(keybinds.c_str(), 0, SQUARE, 1), 0);
}

TEST_F(Rows, APadEditWritesInputIniRemembersThePadAndRelabelsThatInputOnly) {
    make_model();
    gamepad(2, 11, "Arcade Stick", kGuidC);
    load();
    ASSERT_EQ(launcher_binds_psx_known_count(), 0);
    // The false label is a marker on another input of the same player. If the edit below refreshed
    // the whole row set, the marker would be overwritten and the check for "stale" would fail.
    std::snprintf(model->pad_labels[1][CROSS], LAUNCHER_LABEL_BYTES, "stale");
    // Kind 2 is an axis, 4 is SDL's number for the left trigger, and the direction -1 becomes the
    // "-" at the end of the label.
    launcher_binds_set_pad_button(model.get(), 2, CIRCLE, 2, 4, -1);  // left trigger pulled back
    EXPECT_STREQ(pad_label(2, CIRCLE), "lefttrigger-");
    EXPECT_STREQ(pad_label(2, CROSS), "stale");
    // Neither choosing the pad as a source nor load() had made it known; the first edit does,
    // under the name the player's source carried.
    ASSERT_EQ(launcher_binds_psx_known_count(), 1);
    char g[40], label[64];
    ASSERT_EQ(launcher_binds_psx_known_at(0, g, sizeof g, label, sizeof label), 1);
    EXPECT_EQ(g, kGuidC);
    EXPECT_STREQ(label, "Arcade Stick");
    const std::string file = read_file(input_ini);
    EXPECT_NE(file.find(kGuidC + " = Arcade Stick"), std::string::npos);
    EXPECT_NE(file.find("circle    = lefttrigger-"), std::string::npos);

    // Kind 0 clears the entry. The label does not become "(unbound)", as a cleared key's would.
    launcher_binds_set_pad_button(model.get(), 2, CIRCLE, 0, 0, 0);  // cleared
    EXPECT_STREQ(pad_label(2, CIRCLE), "b");  // the store falls back to the default mapping
    // A player without a pad edits nothing.
    keyboard(3);
    const std::string before = read_file(input_ini);
    launcher_binds_set_pad_button(model.get(), 3, CROSS, 1, 2, 0);
    EXPECT_EQ(read_file(input_ini), before);
}

TEST_F(Rows, ArgumentsOutOfRangeAndAMissingModelChangeNothing) {
    write_stores();
    make_model();
    gamepad(1, 4, "Pad A", kGuidA);
    load();
    const std::string before = files();
    auto copy = lmtest::new_model();
    // A byte copy also carries the padding between members, so the memcmp below can compare the
    // whole model at once.
    std::memcpy(copy.get(), model.get(), sizeof *model);
    LauncherModel *m = model.get();
    // Each case spoils one argument and keeps the others valid, so a rejection can have just one
    // cause. The codes 512 and 518 lie directly on either side of the mouse range 513 to 517.
    const struct {
        int player, input, slot;
        int32_t code;
    } cases[] = {{0, CROSS, 0, 14}, {9, CROSS, 0, 14},  {-1, CROSS, 0, 14}, {1, -1, 0, 14},  {1, 24, 0, 14},
                 {1, CROSS, -1, 14}, {1, CROSS, 2, 14}, {1, CROSS, 0, -5},  {1, CROSS, 0, 512}, {1, CROSS, 0, 518}};
    for (const auto &c : cases) {
        launcher_binds_set_button_slot(m, c.player, c.input, c.slot, c.code);
        // This setter takes no slot. In the cases with a bad slot its arguments would all be
        // valid, and it would really bind the key.
        if (c.slot == 0) launcher_binds_set_button(m, c.player, c.input, c.code);
        // The pad setter takes no key code either, so the cases with a bad code are left out: for
        // player 1, who has pad A, they would be real edits.
        if (c.slot == 0 && c.code == 14) launcher_binds_set_pad_button(m, c.player, c.input, 1, 2, 0);
    }
    for (int p : {0, 9, -3}) {
        launcher_binds_reset_player(m, p);
        launcher_binds_save_psx_keyboard(m, p);
        launcher_binds_save_psx_gamepad(m, p);
        launcher_binds_rename_psx_gamepad(m, p, "X");
        launcher_binds_delete_psx_gamepad(m, p);
    }
    for (int h : {-1, 18, 100}) launcher_binds_set_hotkey(m, h, 13, 0);
    EXPECT_EQ(std::memcmp(copy.get(), model.get(), sizeof *model), 0);

    // The null-model calls get otherwise usable arguments, so the missing model is the reason
    // nothing happens. They come after the model comparison and are judged by the files.
    LauncherPadInfo pads[1] = {pad(3, "Pad", kGuidB)};
    launcher_binds_load(nullptr, config_ini.c_str(), keybinds.c_str());
    launcher_binds_refresh(nullptr);
    launcher_binds_set_button_slot(nullptr, 1, CROSS, 0, 14);
    launcher_binds_set_button(nullptr, 1, CROSS, 14);
    launcher_binds_set_pad_button(nullptr, 1, CROSS, 1, 2, 0);
    launcher_binds_reset_player(nullptr, 1);
    launcher_binds_save_psx_keyboard(nullptr, 1);
    launcher_binds_hydrate_psx_pad_names(nullptr);
    launcher_binds_apply_psx_pad_profile(nullptr, 0);
    launcher_binds_save_psx_gamepad(nullptr, 1);
    launcher_binds_rename_psx_gamepad(nullptr, 1, "X");
    launcher_binds_delete_psx_gamepad(nullptr, 1);
    launcher_binds_sync_psx_pad_sources(nullptr, pads, 1);
    launcher_binds_prepare_psx_launch(nullptr, pads, 1);
    launcher_binds_set_hotkey(nullptr, 0, 13, 0);
    EXPECT_EQ(files(), before);
}

// Another profile takes the generic keyboard store in the current folder:
// players 1 and 2, 12 rows (10 for "gba"), and no psx operation.
TEST_F(Rows, OtherProfilesUseTheGenericKeyboardStore) {
    // The same row number means different things per profile: Right Shift is row 11 for "snes" but
    // row 9 for "gba".
    const struct {
        const char *profile;
        int row;
        const char *label;
    } cases[] = {{"snes", 0, "Up"}, {"snes", 4, "X"}, {"snes", 7, "A"}, {"snes", 11, "Right Shift"},
                 {"gba", 6, "C"},   {"gba", 9, "Right Shift"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " row " + std::to_string(c.row));
        // Without this, the keys saved by the previous case would be loaded in place of the
        // defaults that the first two checks expect.
        fs::remove(at("keybinds.ini"));
        make_model(2, c.profile);
        load();
        EXPECT_STREQ(key(1, c.row), c.label);
        EXPECT_STREQ(key(2, c.row), c.label);
        // Player 2 is edited so that the file must gain a section of its own for that player; the
        // reset then has to bring the default label back.
        launcher_binds_set_button(model.get(), 2, c.row, SDL_SCANCODE_K);
        EXPECT_STREQ(key(2, c.row), "K");
        EXPECT_NE(read_file(at("keybinds.ini")).find("[player2]"), std::string::npos);
        launcher_binds_reset_player(model.get(), 2);
        EXPECT_STREQ(key(2, c.row), c.label);
    }
    // The model left over from the loop is the last case's, "gba", which is why row 10 is out of
    // range below. The calls in between have valid rows but ask for a second slot or a pad
    // binding, which this store does not take.
    const std::string before = read_file(at("keybinds.ini"));
    gamepad(1, 1, "Pad", kGuidA);
    launcher_binds_set_button_slot(model.get(), 1, 0, 1, SDL_SCANCODE_K);
    launcher_binds_set_pad_button(model.get(), 1, 0, 1, 2, 0);
    launcher_binds_set_button(model.get(), 3, 0, SDL_SCANCODE_K);  // player 3 has no keys here
    launcher_binds_set_button(model.get(), 1, 10, SDL_SCANCODE_K);  // "gba" has 10 rows
    EXPECT_EQ(read_file(at("keybinds.ini")), before);
    EXPECT_FALSE(fs::exists(at("input.ini")));
}

}  // namespace
