// The gamepad players' pads: the per-frame sync against the connected pads
// and the ones input.ini remembers, the preparation before play read back
// by the runtime's controller maps, and the pad-profile operations.
#include <stdlib.h>

#include <cctype>

#include "input/controller_map.h"
#include "input/input_ini.h"
#include "input/psx_pad_binds.h"
#include "model_world.h"

using namespace bmtest;
using namespace binds_test;

namespace {

// A pad input.ini remembers: its [gamepads] line and its own section.
std::string remembered(const std::string &guid, const char *name, int custom = 0) {
    // The text ends inside the pad's own [mapping.<guid>] section, so a line appended straight
    // after it lands there; ApplyingAProfileClampsThePlayerIndex adds its deadzone that way.
    // Joining two results repeats the [gamepads] header, so the reader has to take both blocks.
    return "[gamepads]\n" + guid + " = " + name + "\n[mapping." + guid + "]\nname_custom = " +
           std::to_string(custom) + "\n";
}

// The three escaped bytes are the UTF-8 ellipsis. The GUID needs at least eight characters here,
// since a shorter one would wrap size() - 8 round and make substr throw; shorter GUIDs are covered
// by the FallbackLabel test.
std::string fallback(const std::string &guid) { return "Controller \xE2\x80\xA6" + guid.substr(guid.size() - 8); }

struct Player {
    int source;  // 0 none, 1 keyboard, 2 gamepad
    std::string guid;
    // Expected to be 0 after the sync whenever the player's GUID is not among the connected pads.
    int instance;
    std::string name;
};

// One row of the sync table: the state before a frame, the pads connected during it and the state
// it must settle to. The same row is synced twice, so the after list must also be a state the sync
// leaves alone.
struct SyncCase {
    const char *what;
    bool multitap;  // all eight players visible, else two
    std::string ini;
    // Index 0 is player 1. Lists may be shorter than eight, and the test fills the missing players
    // with kNone both when setting up and when checking.
    std::vector<Player> before, after;  // players 1.. (the rest: none)
    std::vector<LauncherPadInfo> pads;
};

const Player kNone{0, "", 0, ""};
const Player kKeyboard{1, "", 0, ""};
// A player set to gamepad who has no GUID yet, which is the state the sync tries to fill. It
// differs from kNone, whose source is 0 and which the sync leaves alone.
const Player kNoPad{2, "", 0, ""};

// In the first row player 2 already holds kGuidA, so player 1 is given Pad B with instance 6
// although Pad A comes first in the connected list. The second row shows the other side: when no
// free pad is left, the one pad is shared instead of leaving a player without any.
const SyncCase kSync[] = {
    {"a gamepad player without GUID gets the first free connected pad", false, "",
     {kNoPad, {2, kGuidA, 5, "Pad A"}},
     {{2, kGuidB, 6, "Pad B"}, {2, kGuidA, 5, "Pad A"}},
     {pad(5, "Pad A", kGuidA), pad(6, "Pad B", kGuidB)}},
    {"two gamepad players and one pad: both get it", false, "",
     {kNoPad, kNoPad},
     {{2, kGuidA, 3, "Pad A"}, {2, kGuidA, 3, "Pad A"}},
     {pad(3, "Pad A", kGuidA)}},
    {"no pad connected: the first remembered pad no other player holds, instance 0", false,
     remembered(kGuidA, "Stick A") + remembered(kGuidB, "Stick B"),
     {{2, kGuidA, 7, "Stick A"}, kNoPad},
     {{2, kGuidA, 0, "Stick A"}, {2, kGuidB, 0, "Stick B"}},
     {}},
    {"a remembered pad whose name does not count comes with the fallback label", false,
     remembered(kGuidC, "Gamepad"), {kNoPad}, {{2, kGuidC, 0, fallback(kGuidC)}}, {}},
    {"nothing connected or remembered: the GUID stays empty", false, "", {kNoPad}, {kNoPad}, {}},
    {"an unplugged pad keeps the GUID, instance 0 and the stored name", false, remembered(kGuidA, "Stick A"),
     {{2, kGuidA, 7, "Old name"}},
     {{2, kGuidA, 0, "Stick A"}},
     {pad(2, "Pad B", kGuidB)}},
    {"an unplugged pad without a name that counts shows Controller and the GUID's end", false, "",
     {{2, kGuidB, 7, "Gamepad"}}, {{2, kGuidB, 0, fallback(kGuidB)}}, {}},
    {"an unplugged pad keeps a name of its own when input.ini has none", false, "",
     {{2, kGuidB, 7, "Living Room"}}, {{2, kGuidB, 0, "Living Room"}}, {}},
    {"a pad reporting Gamepad does not replace the name", false, "",
     {{2, kGuidA, 1, "Stick A"}}, {{2, kGuidA, 4, "Stick A"}}, {pad(4, "Gamepad", kGuidA)}},
    {"a connected pad's own name replaces one that does not count", false, "",
     {{2, kGuidA, 1, "Gamepad"}}, {{2, kGuidA, 4, "8BitDo Pro"}}, {pad(4, "8BitDo Pro", kGuidA)}},
    {"a name the player chose stays", false, remembered(kGuidA, "My Stick", 1),
     {{2, kGuidA, 1, "Whatever"}}, {{2, kGuidA, 4, "My Stick"}}, {pad(4, "8BitDo Pro", kGuidA)}},
    {"players beyond the visible count are not touched", false, "",
     {kNone, kNone, kNoPad, {2, kGuidB, 9, "Gamepad"}},
     {kNone, kNone, kNoPad, {2, kGuidB, 9, "Gamepad"}},
     {pad(3, "Pad A", kGuidA)}},
    {"with the multitap all eight are visible", true, "",
     {kNone, kNone, kNoPad, kNone, kNone, kNone, kNone, {2, kGuidB, 9, "Gamepad"}},
     {kNone, kNone, {2, kGuidA, 3, "Pad A"}, kNone, kNone, kNone, kNone, {2, kGuidB, 0, fallback(kGuidB)}},
     {pad(3, "Pad A", kGuidA)}},
    {"keyboard and none players are not touched", false, "",
     {kKeyboard, kNone}, {kKeyboard, kNone}, {pad(3, "Pad A", kGuidA)}},
};

// ModelFolder is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class Sync : public ModelFolder, public ::testing::WithParamInterface<SyncCase> {
protected:
    // Players are numbered from 1 here and in the fixture's helpers, while
    // launcher_model_set_source counts from 0, hence the player - 1.
    void set_player(int player, const Player &p) {
        if (p.source == 2) gamepad(player, p.instance, p.name.c_str(), p.guid);
        else launcher_model_set_source(model.get(), player - 1, p.source, 0, nullptr, nullptr);
    }
};

TEST_P(Sync, Settles) {
    const SyncCase &c = GetParam();
    // The remembered pads are written before the model is made and loaded, and are added to kSeed
    // so the seed's settings stay in the file.
    if (!c.ini.empty()) write_file(input_ini, kSeed + c.ini);
    make_model();
    model->settings.multitap = c.multitap ? 1 : 0;
    load();
    // All eight players are set after load(), kNone included, so the outcome does not depend on
    // the sources that loading left behind.
    for (int p = 1; p <= 8; p++) set_player(p, p <= int(c.before.size()) ? c.before[size_t(p - 1)] : kNone);
    // Read after the set-up and just before the first sync, so that a difference found later can
    // come only from the two syncs.
    const std::string ini_before = read_file(input_ini);
    launcher_binds_sync_psx_pad_sources(model.get(), c.pads.data(), int(c.pads.size()));
    for (int p = 1; p <= 8; p++) {
        SCOPED_TRACE("player " + std::to_string(p));
        const Player &want = p <= int(c.after.size()) ? c.after[size_t(p - 1)] : kNone;
        EXPECT_EQ(source(p), want.source);
        EXPECT_EQ(guid(p), want.guid);
        EXPECT_EQ(instance(p), want.instance);
        EXPECT_EQ(name(p), want.name);
    }
    // A second frame with the same pads settles nothing further.
    launcher_binds_sync_psx_pad_sources(model.get(), c.pads.data(), int(c.pads.size()));
    for (int p = 1; p <= 8; p++) {
        const Player &want = p <= int(c.after.size()) ? c.after[size_t(p - 1)] : kNone;
        EXPECT_EQ(guid(p), want.guid) << p;
        EXPECT_EQ(name(p), want.name) << p;
    }
    // The row is picked by a word in its label, and just one label contains "chose"; rewording it
    // would silently drop this check. There the pad reports "8BitDo Pro" while the stored name is
    // marked as custom, so neither sync may change a byte of input.ini.
    if (std::string(c.what).find("chose") != std::string::npos) {
        EXPECT_EQ(read_file(input_ini), ini_before);
    }
}

// GoogleTest wants parameter names that are unique and made of letters, digits and underscores, so
// other characters become '_' and two labels must not differ in punctuation alone. The cast is
// needed because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Table, Sync, ::testing::ValuesIn(kSync), [](const auto &info) {
    std::string n;
    for (const char *s = info.param.what; *s; s++) n += std::isalnum(static_cast<unsigned char>(*s)) ? *s : '_';
    return n;
});

TEST_F(ModelFolder, AConnectedPadsNewNameIsRememberedInInputIni) {
    // name_custom is 0 here, which lets the pad's reported name replace the stored one; with 1 the
    // stored name would stay, as in the sync table's row about a chosen name.
    write_file(input_ini, kSeed + remembered(kGuidA, "Old Name"));
    make_model();
    load();
    gamepad(1, 1, "Old Name", kGuidA);
    // The GUID matches the player's while the instance is 4 instead of 1, so the pad has to be
    // recognised by its GUID.
    const LauncherPadInfo pads[] = {pad(4, "New Name", kGuidA)};
    launcher_binds_sync_psx_pad_sources(model.get(), pads, 1);
    EXPECT_STREQ(name(1), "New Name");
    EXPECT_NE(read_file(input_ini).find(kGuidA + " = New Name"), std::string::npos);
}

// ---- preparation ------------------------------------------------------------------------------

class Prepare : public ModelFolder {
protected:
    void SetUp() override {
        ModelFolder::SetUp();
        // Removes a variable the test process may have inherited, so each preparation test starts
        // without it whatever environment launched the run.
        unsetenv("APPIMAGE");
    }
};

TEST_F(Prepare, APadNeverEditedGetsAMappingOfItsOwnThatTheRuntimeReads) {
    make_model();
    load();
    gamepad(1, 0, "Gamepad", kGuidA);  // remembered nowhere, never edited
    gamepad_without_pad(2);
    keyboard(3);
    // 140 is beyond what gets stored: the section expected for kGuidB below carries 100. Player
    // 1's deadzone is left alone and comes out as 15.
    model->settings.DeadzoneP2 = 140;
    // Confirms the starting point. If the section already existed, finding it later would not show
    // that the preparation wrote it.
    ASSERT_EQ(read_file(input_ini).find("[mapping." + kGuidA), std::string::npos);
    const LauncherPadInfo pads[] = {pad(8, "Pad A", kGuidA), pad(9, "Pad B", kGuidB)};
    launcher_binds_prepare_psx_launch(model.get(), pads, 2);

    EXPECT_EQ(guid(2), kGuidB);  // the first pad no earlier player holds
    EXPECT_EQ(instance(2), 9);
    EXPECT_STREQ(name(1), "Pad A");
    EXPECT_EQ(instance(1), 8);
    const std::string file = read_file(input_ini);
    EXPECT_NE(file.find(pad_section(kGuidA, 15, 0)), std::string::npos) << file;
    EXPECT_NE(file.find(pad_section(kGuidB, 100, 0)), std::string::npos) << file;

    // Reads the written file through the runtime's own loader, which fills the global
    // controller_maps_by_guid, so launcher and runtime must agree on the format. The count checks
    // that follow stop the test before at() could throw for a missing GUID.
    quiet([&] { load_input_config(at("runner").c_str()); });
    ASSERT_EQ(controller_maps_by_guid.count(kGuidA), 1u);
    ASSERT_EQ(controller_maps_by_guid.count(kGuidB), 1u);
    const ControllerMap &map = controller_maps_by_guid.at(kGuidA);
    for (size_t i = 0; i < map.size(); i++) {
        SCOPED_TRACE(map[i].name);
        // Compares parsed source lists, not text, so the spelling in the file does not matter as
        // long as it means the same as the entry's default.
        EXPECT_EQ(map[i].sources, parse_source_list(controller_map_default_sources(i)));
    }
}

TEST_F(Prepare, ACustomNameIsKeptAndAnEditedMappingStays) {
    write_file(input_ini, kSeed + remembered(kGuidA, "Mine", 1));
    make_model();
    load();
    gamepad(1, 0, "Gamepad", kGuidA);
    // Kind 1 with number 3 is pad button 3, which is Y in SDL's numbering. That is why the cross
    // entry must read back as "y" at the end, showing that the preparation did not put the default
    // mapping over the edit.
    launcher_binds_set_pad_button(model.get(), 1, CROSS, 1, 3, 0);
    const LauncherPadInfo pads[] = {pad(8, "Pad A", kGuidA)};
    launcher_binds_prepare_psx_launch(model.get(), pads, 1);
    EXPECT_EQ(launcher_binds_psx_name_is_custom(kGuidA.c_str()), 1);
    EXPECT_NE(read_file(input_ini).find(kGuidA + " = Mine"), std::string::npos);
    quiet([&] { load_input_config(at("runner").c_str()); });
    ASSERT_EQ(controller_maps_by_guid.count(kGuidA), 1u);
    const ControllerMap &map = controller_maps_by_guid.at(kGuidA);
    EXPECT_EQ(map[size_t(controller_map_entry_index("cross"))].sources, parse_source_list("y"));
}

// ---- pad profiles -----------------------------------------------------------------------------

TEST_F(ModelFolder, DeletingAPadTwoPlayersHoldSwitchesBothToTheKeyboard) {
    write_file(input_ini, kSeed + remembered(kGuidA, "Shared") + remembered(kGuidB, "Other"));
    make_model();
    gamepad(1, 3, "Shared", kGuidA);
    gamepad(2, 3, "Shared", kGuidA);
    gamepad(3, 4, "Other", kGuidB);
    load();
    // The call names player 2, but what is deleted is the pad that player holds. Player 1 holds
    // the same GUID and must therefore lose it too, while player 3 with kGuidB stays as before.
    launcher_binds_delete_psx_gamepad(model.get(), 2);
    for (int p : {1, 2}) {
        EXPECT_EQ(source(p), 1) << p;
        EXPECT_STREQ(guid(p), "") << p;
        EXPECT_STREQ(name(p), "") << p;
        EXPECT_EQ(instance(p), 0) << p;
    }
    EXPECT_EQ(guid(3), kGuidB);
    EXPECT_EQ(launcher_binds_psx_known_count(), 1);
    // Searching for the bare GUID covers both its [gamepads] line and its [mapping.] header, so
    // neither may be left.
    EXPECT_EQ(read_file(input_ini).find(kGuidA), std::string::npos);
}

TEST_F(ModelFolder, ApplyingAProfileClampsThePlayerIndex) {
    write_file(input_ini, kSeed + remembered(kGuidA, "Stick A") + "deadzone = 35\n" + remembered(kGuidB, "Stick B") +
                              "deadzone = 60\n");
    make_model();
    load();
    // The index passed counts from 0 and the player from 1: -3 is raised to 0, which is player 1,
    // and 9 is lowered to 7, which is player 8. Successive rows for the same player switch pads,
    // so a call that did nothing would leave the previous row's deadzone and fail.
    const struct {
        int index, player;
        const std::string &pad;
        int deadzone;
        const char *name;
    } cases[] = {{0, 1, kGuidA, 35, "Stick A"}, {-3, 1, kGuidB, 60, "Stick B"}, {9, 8, kGuidA, 35, "Stick A"},
                 {7, 8, kGuidB, 60, "Stick B"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        gamepad(c.player, 0, "Gamepad", c.pad);
        std::snprintf(model->pad_labels[c.player - 1][CROSS], LAUNCHER_LABEL_BYTES, "stale");
        launcher_binds_apply_psx_pad_profile(model.get(), c.index);
        EXPECT_STREQ(name(c.player), c.name);
        // Deadzones live in three places: Deadzone for player 1, DeadzoneP2 for player 2 and the
        // array DeadzoneP3 from player 3 on. Player 8 is thus element 8 - 3 = 5.
        EXPECT_EQ(c.player == 1 ? model->settings.Deadzone : model->settings.DeadzoneP3[5], c.deadzone);
        EXPECT_STREQ(pad_label(c.player, CROSS), "a");  // the rows were rebuilt
    }
}

TEST_F(ModelFolder, SavingAndRenamingAPad) {
    make_model();
    load();
    gamepad(2, 5, "Gamepad", kGuidC);
    model->settings.DeadzoneP2 = 42;
    launcher_binds_save_psx_gamepad(model.get(), 2);
    // "Gamepad" does not count as a name, so saving gives the pad the fallback label, and
    // name_custom stays 0 because the player did not choose it.
    EXPECT_EQ(name(2), fallback(kGuidC));
    char g[40], label[64];
    ASSERT_EQ(launcher_binds_psx_known_at(0, g, sizeof g, label, sizeof label), 1);
    EXPECT_EQ(g, kGuidC);
    EXPECT_EQ(vui_psx_pad_binds_deadzone(input_ini.c_str(), kGuidC.c_str()), 42);
    EXPECT_EQ(launcher_binds_psx_name_is_custom(kGuidC.c_str()), 0);

    // The model keeps the line break, but an ini value has to fit on one line, so the file gets a
    // space in its place. The empty rename further down is ignored and leaves the name as it was.
    launcher_binds_rename_psx_gamepad(model.get(), 2, "Couch\nPad");
    EXPECT_STREQ(name(2), "Couch\nPad");
    EXPECT_EQ(launcher_binds_psx_name_is_custom(kGuidC.c_str()), 1);
    EXPECT_EQ(launcher_binds_psx_name_is_custom(""), 0);
    EXPECT_EQ(launcher_binds_psx_name_is_custom(nullptr), 0);
    EXPECT_NE(read_file(input_ini).find(kGuidC + " = Couch Pad\n"), std::string::npos);
    launcher_binds_rename_psx_gamepad(model.get(), 2, "");
    EXPECT_STREQ(name(2), "Couch\nPad");

    // Hydration fills a name that does not count from input.ini.
    gamepad(1, 0, "Gamepad", kGuidC);
    launcher_binds_hydrate_psx_pad_names(model.get());
    // The name has a space, not the line break player 2 still shows, which proves it came from the
    // file and not from the other player.
    EXPECT_STREQ(name(1), "Couch Pad");
}

// Up to seven characters the GUID is shown whole after a space; from eight on, the last eight
// follow an ellipsis, even when exactly eight leave nothing to cut. In the expected labels the
// literal is split after \xA6, because the digits that follow would otherwise be read as part of
// the hex escape.
TEST(FallbackLabel, ByGuidLength) {
    const struct {
        const char *guid, *label;
    } cases[] = {{nullptr, "Controller"},
                 {"", "Controller"},
                 {"abc", "Controller abc"},
                 {"1234567", "Controller 1234567"},
                 {"12345678", "Controller \xE2\x80\xA6" "12345678"},
                 {"030000005e0400008e02000010010000", "Controller \xE2\x80\xA6" "10010000"}};
    for (const auto &c : cases) {
        char out[64];
        launcher_binds_psx_fallback_pad_label(c.guid, out, sizeof out);
        EXPECT_STREQ(out, c.label);
    }
}

}  // namespace
