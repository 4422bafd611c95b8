// The input-source list over SDL's virtual gamepads and an input.ini
// written through the binding store: a pad another player holds shown
// disabled, a remembered pad that is not plugged in marked disconnected
// and chosen with instance 0, "Controller" for a pad named "Gamepad", the
// sixteen remembered pads and the attached ones merged without a GUID
// twice, the line for no pad at all, the mouse's entries for the first
// player, and a remembered pad's profile applied when it is chosen.
#include "tests/launcher-players/players_world.h"

#include <cstdio>

#include "launcher/launcher_ops.h"

namespace players_test {
namespace {

// Runs the source list in a child process, once per test, and compares what the probe saw drawn
// with what the model holds. run_panel first calls the test's prepare function, which sets up
// pads, input.ini and the players' sources, then lists() is drawn while the steps run in order. A
// step looks at the drawn entries and may end with a click; the step after it checks what the
// click did, so the order of the steps matters. Players count from 0 in the code: index 1 is
// player 2, whose list is the child "list1".
class SourceList : public PlayersWorld {};

// Zero-based, as the index into pad_labels[player] and as the input's number in the binding store:
// up is 0, so cross is 6.
constexpr int kCross = 6;  // the PlayStation pad's inputs: up, down, left, right, triangle, circle, cross

// Each listed player's choices in a child "list<p>" of its own, and
// player 2's card (its combo previews the source).
void lists(LauncherModel *m, const LauncherTheme *theme) {
    // The child's name must be the one list_of and entry build, "list0" or "list1", or their
    // lookups come back empty. SameLine puts the second list beside the first; two lists of 300
    // pixels fit the 900 the tests ask for.
    for (int p = 0; p < 2; ++p) {
        char name[16];
        std::snprintf(name, sizeof name, "list%d", p);
        ImGui::BeginChild(name, ImVec2(300.0f, 520.0f));
        draw_source_selectables(m, p);
        ImGui::EndChild();
        ImGui::SameLine();
    }
    // Ends the row left open by the last SameLine, so the card starts below the lists and not to
    // their right.
    ImGui::NewLine();
    draw_player_panel(m, *theme, 1, 320.0f);
}

std::string list_of(int player) { return labels_of(items_of("list" + std::to_string(player))); }

// Null when the child or the label is missing, which is why the checks test the pointer before its
// flags. The whole label must match: "Old Pad" does not find "Old Pad (disconnected)".
const UiProbeItem *entry(int player, const std::string &label) { return item_of("list" + std::to_string(player), label); }

// Builds a GUID of 32 hex digits, 24 fixed ones and n in the last 8, so different numbers give
// different GUIDs: 7 ends in 00000007, 105 in 00000069.
std::string fake_guid(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "030000001234000056780000%08x", n);
    return text;
}

// Follows player 2's source through three clicks: the taken pad, None, Keyboard. The model stores
// 0 for None, 1 for the keyboard and 2 for a gamepad.
TEST_F(SourceList, APadChosenByPlayerOneIsDisabledForPlayerTwo) {
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *, Checks &c) {
        const UiProbeItem *a = entry(1, "Pad A"), *none = entry(1, "None"), *kb = entry(1, "Keyboard");
        c.yes(a && a->disabled && !a->selected, "player 2's Pad A: " + list_of(1));
        c.yes(none && !none->disabled && kb && !kb->disabled, "player 2's None and Keyboard: " + list_of(1));
        const UiProbeItem *own = entry(0, "Pad A");
        c.yes(own && !own->disabled && own->selected, "player 1's own Pad A: " + list_of(0));
        c.yes(click_item(a), "Pad A not clicked");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(m->settings.player_source[1], 1, "player 2 keeps the keyboard after clicking a taken pad");
        c.yes(click_item(entry(1, "None")), "None not clicked");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(m->settings.player_source[1], 0, "player 2 chose None");
        c.yes(click_item(entry(1, "Keyboard")), "Keyboard not clicked");
    });
    steps.push_back([](LauncherModel *m, Checks &c) { c.eq(m->settings.player_source[1], 1, "player 2 chose Keyboard"); });
    const ChildEnd end = run_panel(900.0f, lists,
                                   [](LauncherModel *m) {
                                       // Plugged in here because prepare runs inside the child,
                                       // where SDL is open. Player 1 gets the pad's real instance
                                       // id and GUID; player 2 starts on the keyboard, so a click
                                       // on Pad A that went through would show as a source other
                                       // than 1.
                                       VirtualPad &a = plug("Pad A", 0x511);
                                       launcher_model_set_source(m, 0, 2, int(a.id()), "Pad A", a.guid().c_str());
                                       launcher_model_set_source(m, 1, 1, 0, nullptr, nullptr);
                                   },
                                   steps);
    // A child that crashed may leave no report at all, so its exit is asserted before an empty
    // report counts as success.
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(SourceList, ARememberedPadNotPluggedInIsDisconnectedAndChosenWithInstanceZero) {
    static const std::string guid = fake_guid(7);
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *, Checks &c) {
        const UiProbeItem *old = entry(1, "Old Pad (disconnected)");
        c.yes(old && !old->disabled, "remembered pad: " + list_of(1));
        const UiProbeItem *ctl = entry(1, "Controller");
        c.yes(ctl && !ctl->disabled, "the pad named Gamepad: " + list_of(1));
        c.yes(click_item(old), "Old Pad not clicked");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(m->settings.player_source[1], 2, "player 2's source");
        c.eq(std::string(m->settings.pad_guid[1]), guid, "player 2's GUID");
        // The model holds instance 0 for the absent pad and the settings record holds that plus
        // one, 0 + 1 = 1. With no live instance, the GUID checked above is what tells which pad
        // was chosen.
        c.eq(m->player_pad_instance[1], 0, "player 2's instance");
        c.eq(m->settings.pad_instance[1], 1, "the record's instance + 1");
        const UiProbeItem *old = entry(1, "Old Pad (disconnected)");
        c.yes(old && old->selected, "chosen pad selected: " + list_of(1));
    });
    const ChildEnd end = run_panel(900.0f, lists,
                                   [](LauncherModel *m) {
                                       vui_psx_pad_binds_remember(input_ini(m).c_str(), guid.c_str(), "Old Pad", -1);
                                       plug("Gamepad", 0x512);
                                   },
                                   steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// One of the 16 + 3 pads is in both groups, which leaves 18, or 20 entries with None and Keyboard.
// Remembered pads come first in the order they were written, then the attached pads the store does
// not know, in the order they were plugged in. The shared pad keeps its remembered place, index 5.
TEST_F(SourceList, SixteenRememberedAndThreeAttachedGiveEighteenEntries) {
    static std::string s_shared;  // the attached pad that is also remembered
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *, Checks &c) {
        std::vector<std::string> want{"None", "Keyboard"};
        for (int i = 0; i < 16; ++i) want.push_back(i == 5 ? "Pad Two" : "Known " + std::to_string(i) + " (disconnected)");
        want.push_back("Pad One");
        want.push_back("Pad Three");
        std::vector<std::string> got;
        for (const UiProbeItem *item : items_of("list1")) got.push_back(item->label);
        c.yes(got == want, "entries: " + list_of(1));
        c.eq(got.size(), size_t(20), "None, Keyboard and eighteen pads");
    });
    const ChildEnd end = run_panel(900.0f, lists,
                                   [](LauncherModel *m) {
                                       VirtualPad &one = plug("Pad One", 0x521);
                                       // The reference is to the pad itself, which a unique_ptr in
                                       // pads() owns, so it stays valid when the next plug makes
                                       // the vector grow.
                                       VirtualPad &two = plug("Pad Two", 0x522);
                                       plug("Pad Three", 0x523);
                                       (void)one;
                                       s_shared = two.guid();
                                       const std::string ini = input_ini(m);
                                       for (int i = 0; i < 16; ++i) {
                                           const std::string g = i == 5 ? s_shared : fake_guid(100 + i);
                                           // The shared GUID is stored as "Known 5", unlike the
                                           // pad's own name, so the expected "Pad Two" shows that
                                           // an attached pad's name wins over the stored one.
                                           vui_psx_pad_binds_remember(ini.c_str(), g.c_str(),
                                                                      ("Known " + std::to_string(i)).c_str(), -1);
                                       }
                                       launcher_model_set_source(m, 0, 1, 0, nullptr, nullptr);
                                       launcher_model_set_source(m, 1, 1, 0, nullptr, nullptr);
                                   },
                                   steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(SourceList, NoPadAndNothingRememberedEndWithTheDisabledLine) {
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *, Checks &c) {
        const std::vector<const UiProbeItem *> items = items_of("list1");
        // The size is tested first, so a shorter list fails the check instead of being indexed
        // past its end.
        c.yes(items.size() == 3 && items[0]->label == "None" && items[1]->label == "Keyboard" &&
                  items[2]->label == "(no gamepad connected)" && items[2]->disabled && !items[2]->selected,
              "entries: " + labels_of(items));
    });
    const ChildEnd end = run_panel(900.0f, lists, nullptr, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(SourceList, TheMouseOfferedGivesPlayerOneTwoKeyboardEntries) {
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *, Checks &c) {
        const std::vector<const UiProbeItem *> items = items_of("list0");
        c.yes(items.size() >= 3 && items[1]->label == "Keyboard + Mouse" && items[2]->label == "Keyboard",
              "player 1: " + labels_of(items));
        if (items.size() >= 3) c.yes(!items[1]->selected && items[2]->selected, "Keyboard selected: " + labels_of(items));
        c.yes(!entry(1, "Keyboard + Mouse"), "player 2 has no mouse entry: " + list_of(1));
        if (items.size() >= 3) c.yes(click_item(items[1]), "Keyboard + Mouse not clicked");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(m->settings.mouse_enabled, 1, "mouse after the click");
        // Both keyboard entries mean source 1 and mouse_enabled tells them apart: the click turns
        // it from 0 to 1 and the selection moves from index 2 to index 1, while the source stays.
        c.eq(m->settings.player_source[0], 1, "player 1 keeps the keyboard");
        const std::vector<const UiProbeItem *> items = items_of("list0");
        if (items.size() >= 3) c.yes(items[1]->selected && !items[2]->selected, "Keyboard + Mouse selected: " + labels_of(items));
    });
    const ChildEnd end = run_panel(900.0f, lists,
                                   [](LauncherModel *m) {
                                       m->offers_mouse = 1;
                                       m->settings.mouse_enabled = 0;
                                       launcher_model_set_source(m, 0, 1, 0, nullptr, nullptr);
                                   },
                                   steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(SourceList, ChoosingARememberedPadAppliesItsProfile) {
    static const std::string guid = fake_guid(9);
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *m, Checks &c) {
        char cross[LAUNCHER_LABEL_BYTES];
        vui_psx_pad_binds_label(input_ini(m).c_str(), guid.c_str(), kCross, cross, sizeof cross);
        // If the label were already the pad's, the comparison after the click would pass without
        // any profile being applied.
        c.yes(std::string(m->pad_labels[1][kCross]) != cross, "player 2's cross already the pad's");
        c.yes(click_item(entry(1, "Saved Pad (disconnected)")), "Saved Pad not clicked: " + list_of(1));
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        const std::string ini = input_ini(m);
        // Compares all 24 inputs with the store's labels for this GUID, not just the cross bound
        // in prepare, so an input left showing the old label is caught too.
        for (int i = 0; i < 24; ++i) {
            char want[LAUNCHER_LABEL_BYTES];
            vui_psx_pad_binds_label(ini.c_str(), guid.c_str(), i, want, sizeof want);
            c.eq(std::string(m->pad_labels[1][i]), std::string(want), ("pad label " + std::to_string(i)).c_str());
        }
        c.eq(m->settings.DeadzoneP2, vui_psx_pad_binds_deadzone(ini.c_str(), guid.c_str()), "player 2's dead zone");
        c.eq(m->settings.DeadzoneP2, 27, "the remembered dead zone");
        c.eq(std::string(launcher_model_player_src_label(m, 1)), std::string("Saved Pad"), "source label");
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        c.yes(has_text("{ Saved Pad }"), "the combo's preview: " + all_texts());
    });
    const ChildEnd end = run_panel(900.0f, lists,
                                   [](LauncherModel *m) {
                                       const std::string ini = input_ini(m);
                                       vui_psx_pad_binds_save_profile(ini.c_str(), guid.c_str(), "Saved Pad", 0, 27);
                                       vui_psx_pad_binds_set(ini.c_str(), guid.c_str(), kCross, 1,
                                                             SDL_GAMEPAD_BUTTON_NORTH, 0);
                                       launcher_model_set_source(m, 1, 1, 0, nullptr, nullptr);
                                       // Differs from the 27 saved in the profile, so finding 27
                                       // after the click shows that the dead zone was taken over
                                       // along with the labels.
                                       m->settings.DeadzoneP2 = 3;
                                   },
                                   steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace players_test
