// The Controller view's sections: the gamepad-profile buttons disabled
// without a remembered pad, the rename dialog's OK and Enter with an
// empty name and a confirmed name reaching input.ini, the dead-zone
// slider's two ranges, motion and camera only for the first player, the
// sections this host draws, and the keyboard grid for a gamepad player
// without a known pad.
#include "tests/launcher-controller/controller_world.h"

#include "input/launcher_binds.h"
#include "launcher/launcher_ops.h"

namespace controller_test {
namespace {

// Runs the Controller view through a list of steps, each given the model and a Checks object, and
// judges it by what the UI probe recorded as drawn. Input sent in one step is checked in a later
// one, because the view has to handle it and draw again first. The optional function passed to
// run_view prepares the model before the steps. Failed checks are gathered in the child's report,
// so a test passes when the child exits with status 0 and the report is empty.
class View : public ControllerWorld {};

// At file scope because the setup function that plugs the pad captures nothing; it reads the id
// and GUID from here to make the pad player 1's source.
VirtualPad *s_pad = nullptr;

// A provider listing one enabled feature that drives the 3D camera.
int one_feature(void *) { return 1; }
int camera_feature(void *, int index, VorlinLauncherCModFeature *out) {
    // Index 0 is the one feature there is. Any other index returns 0 and leaves out untouched.
    if (index != 0) return 0;
    *out = VorlinLauncherCModFeature{};
    std::snprintf(out->id, sizeof out->id, "%s", "voxel");
    std::snprintf(out->name, sizeof out->name, "%s", "Voxel");
    out->enabled = 1;
    out->extra_int = 1;
    return 1;
}
// The model is given a pointer to this, and it is used long after the setup function has returned,
// so it cannot be a local there.
VorlinLauncherCModProvider s_provider{};

TEST_F(View, ProfileButtonsAreDisabledWithoutARememberedPad) {
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *, Checks &c) {
        // The lookup gives null for an item that was not drawn, so the checks test the pointer
        // first; a missing button fails the check instead of crashing the child.
        const UiProbeItem *rename = item_of("cfg_src", "Rename Gamepad"), *del = item_of("cfg_src", "Delete Gamepad");
        c.yes(rename && rename->disabled, "Rename Gamepad disabled: " + labels_of(items_of("cfg_src")));
        c.yes(del && del->disabled, "Delete Gamepad disabled");
        c.yes(has_text("CONTROLLER - PLAYER 1"), "title");
    });
    // No setup function: the model stays as the fixture leaves it, with no pad remembered.
    const ChildEnd end = run_view(nullptr, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(View, TheRenameDialogRefusesAnEmptyNameAndStoresATypedOne) {
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *, Checks &c) {
        const UiProbeItem *rename = item_of("cfg_src", "Rename Gamepad");
        c.yes(rename && !rename->disabled, "Rename Gamepad enabled");
        c.yes(click_item(rename), "Rename not clicked");
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        c.yes(popup_open("Rename Gamepad"), "dialog open");
        c.yes(has_text("Display name for this gamepad:"), "prompt");
        const std::vector<const UiProbeItem *> dialog = popup_items("Rename Gamepad");
        // The name field is the first item of the dialog. Clicking it gives it the focus that the
        // key presses below need.
        c.yes(!dialog.empty() && click_item(dialog.front()), "field not clicked: " + labels_of(dialog));
    });
    // One Backspace per step, so each press gets its own frame. Fourteen is more than the five
    // characters of Pad A, and presses on an empty field change nothing.
    for (int i = 0; i < 14; ++i)
        steps.push_back([](LauncherModel *, Checks &) { page_input::key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE); });
    steps.push_back([](LauncherModel *, Checks &c) {
        const UiProbeItem *ok = item_in("OK");
        c.yes(ok && ok->disabled, "OK disabled for an empty name");
        // Enter is a second way to confirm, so it is tried while OK is disabled; the next step
        // checks that the dialog is still there.
        page_input::key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.yes(popup_open("Rename Gamepad"), "Enter with an empty name keeps the dialog");
        c.yes(read_file(input_ini(m)).find("Couch Pad") == std::string::npos, "no name yet");
        // Enter left the field: back into it.
        const std::vector<const UiProbeItem *> dialog = popup_items("Rename Gamepad");
        c.yes(!dialog.empty() && click_item(dialog.front()), "field not clicked again");
    });
    // Typed in a step of its own, after the click above has given the field its focus back.
    steps.push_back([](LauncherModel *, Checks &) { page_input::text("Couch Pad"); });
    steps.push_back([](LauncherModel *, Checks &c) {
        const UiProbeItem *ok = item_in("OK");
        c.yes(ok && !ok->disabled, "OK enabled");
        c.yes(click_item(ok), "OK not clicked");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.yes(!popup_open("Rename Gamepad"), "dialog closed");
        c.yes(read_file(input_ini(m)).find("Couch Pad") != std::string::npos, "input.ini names the pad");
    });
    const ChildEnd end = run_view(
        [](LauncherModel *m) {
            s_pad = &plug("Pad A", 0x811);
            // Source 2 is a gamepad. Passing the pad's GUID along with its id and name makes it a
            // remembered pad, which is what enables Rename Gamepad, unlike in the test before.
            launcher_model_set_source(m, 0, 2, int(s_pad->id()), "Pad A", s_pad->guid().c_str());
        },
        steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// A click at the slider's right end.
bool click_slider_end() {
    // The slider is the source section's last item.
    const std::vector<const UiProbeItem *> items = items_of("cfg_src");
    // With no items the pointer stays null and the function returns false, which the calling step
    // reports as a failed click.
    const UiProbeItem *dz = items.empty() ? nullptr : items.back();
    const UiProbeWindow *w = dz ? window_named(dz->window) : nullptr;
    if (!dz || !w) return false;
    // Item positions are relative to their window, so the window's origin is added. Two pixels
    // inside the right edge still hits the slider and gives the top of its range.
    return page_input::button(w->x + dz->x + dz->w - 2.0f, w->y + dz->y + dz->h / 2);
}

TEST_F(View, ADeadZoneAboveFiftyWidensTheSliderUntilItIsMovedBack) {
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *, Checks &c) { c.yes(click_slider_end(), "slider not clicked"); });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(m->settings.Deadzone, 100, "the right end with 80 stored");
        // Setting 50 here, after the check, lets the view draw the slider with its narrow range
        // before the next step clicks it. The same click then gives 50 where it gave 100 with 80
        // stored.
        launcher_model_set_deadzone(m, 0, 50);
    });
    steps.push_back([](LauncherModel *, Checks &c) { c.yes(click_slider_end(), "slider not clicked"); });
    steps.push_back([](LauncherModel *m, Checks &c) { c.eq(m->settings.Deadzone, 50, "the right end with 50 stored"); });
    const ChildEnd end = run_view([](LauncherModel *m) { m->settings.Deadzone = 80; }, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(View, MotionAndCameraAreDrawnForTheFirstPlayerOnly) {
    std::vector<Step> steps;
    for (int p = 0; p < 8; ++p) {
        // The player is switched in one step and checked in the next, since the probe still holds
        // the previous player's frame here. p is captured by value because the steps run after
        // this loop has ended.
        steps.push_back([p](LauncherModel *m, Checks &) { m->selected_player = p; });
        steps.push_back([p](LauncherModel *, Checks &c) {
            const std::string who = "player " + std::to_string(p + 1);
            c.eq(has_text("MOTION"), p == 0, (who + " motion").c_str());
            c.eq(has_text("3D CAMERA"), p == 0, (who + " camera").c_str());
            c.eq(has_text_part("CONTROLLER - PLAYER " + std::to_string(p + 1)), true, (who + " title").c_str());
        });
    }
    const ChildEnd end = run_view(
        [](LauncherModel *m) {
            // Motion and a camera feature are both on offer for the whole run, so when players 2
            // to 8 lack the sections the reason is the player and not a missing offer.
            m->player_count = 8;
            m->offers_motion = 1;
            s_provider.feature_count = one_feature;
            s_provider.feature_get = camera_feature;
            m->mod_provider = &s_provider;
        },
        steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(View, ThisHostDrawsTheSourceBindingsAndAssistSectionsOnly) {
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *m, Checks &c) {
        for (const char *heading : {"CONTROLLER PAK", "MOUSE", "MOTION", "3D CAMERA", "ZAPPER (LIGHT GUN)",
                                    "ASSIST SHORTCUTS", "HOST SHORTCUTS"})
            c.yes(!has_text_part(heading), std::string(heading) + " drawn");
        c.yes(has_text_part("CONTROLLER - PLAYER 1") && has_text_part("KEYBOARD BINDINGS - PLAYER 1"),
              "source and bindings");
        // Adds the actions during the run, after the headings were found absent, so the next step
        // shows that the assist section appears because of them.
        three_assist_actions(m);
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        c.yes(has_text_part("(keyboard and controller)"), "assist section with three actions");
    });
    // Without host shortcuts at the start, neither of the two shortcut headings has anything to
    // list.
    const ChildEnd end = run_view([](LauncherModel *m) { m->host_shortcut_count = 0; }, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(View, AGamepadPlayerWithoutAKnownPadGetsTheKeyboardGrid) {
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(m->settings.player_source[0], 2, "player 1's source");
        // The source says gamepad but there is no GUID to tell which one, and in that state the
        // view must still offer bindings to edit.
        c.eq(std::string(m->settings.pad_guid[0]), std::string(), "player 1's GUID");
        c.yes(has_text_part("KEYBOARD BINDINGS - PLAYER 1"), "keyboard grid");
    });
    const ChildEnd end = run_view([](LauncherModel *m) { launcher_model_set_source(m, 0, 2, 0, "", ""); }, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace controller_test
