// The Assist Tools view and the assist shortcut table for a test host
// naming three assist actions: the heading, the check box and the
// default description, the speed section only when the range is not
// empty, pad captures of select alone, select plus a button and an axis,
// the gamepad column's absence with its two lines, the chord hint, and
// the reset to the host's defaults.
#include "tests/launcher-controller/controller_world.h"

#include "launcher/launcher_ops.h"
#include "launcher/launcher_shell_widgets.h"

namespace controller_test {
namespace {

// Runs the assist page in a child process through a list of steps: a step checks what has been
// drawn, then changes the model or sends input whose effect the next step checks. The fixture
// gives the model its three actions before a test's own preparation runs, so a test can override
// them. Steps reach the virtual pad through s_pad, which has to be set during preparation. Failed
// checks come back as text in the report, so an empty report after a clean exit is a pass.
class Assist : public ControllerWorld {
protected:
    ChildEnd run_assist(const std::function<void(LauncherModel *)> &prepare, const std::vector<Step> &steps) {
        return run_panel(1200.0f, assist_view,
                         [prepare](LauncherModel *m) {
                             three_assist_actions(m);
                             m->assist_mode = 1;
                             if (prepare) prepare(m);
                         },
                         steps);
    }
};

// Set while the model is prepared and used by the steps, which capture nothing and so need it at
// file scope.
VirtualPad *s_pad = nullptr;

// The gamepad column's first cell: the default chord of the first row.
const UiProbeItem *first_pad_cell() {
    char text[kAssistPadLabelBytes];
    // Builds the search text with the page's own label function, so the lookup follows its
    // wording. It finds the cell only while row 0 still holds code 1003; without the column the
    // result is null.
    settings_pad_label(1000 + 0x3, text, sizeof text);
    return item_of("assist_tools_page", text);
}

void on_pad(LauncherModel *m) {
    // The pad must be plugged in first, because its id and guid go into player 1's source on the
    // next line.
    s_pad = &plug("Assist Pad", 0x711);
    launcher_model_set_source(m, 0, 2, int(s_pad->id()), "Assist Pad", s_pad->guid().c_str());
}

TEST_F(Assist, TheViewShowsItsHeadingCheckBoxAndDefaultText) {
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.yes(has_text("ASSIST TOOLS / CHEATS"), "heading");
        c.yes(item_of("assist_tools_page", "Enable Assist Tools / Cheats") != nullptr, "check box");
        c.yes(has_text_part("This optional host mode enables game-specific convenience features."), "default text");
        c.yes(!has_text("FAST-FORWARD SPEED"), "no speed section for equal speeds");
        c.yes(has_text("ASSIST CONTROLS"), "controls heading");
        c.yes(click_item(item_of("assist_tools_page", "Enable Assist Tools / Cheats")), "check box not clicked");
        (void)m;
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(m->assist_enabled, 1, "assist enabled after the click");
        // A range of 2 to 8 is no longer empty, so the speed section must appear by the next step,
        // along with the host's text in place of the default.
        m->ff_speed_min = 2;
        m->ff_speed_max = 8;
        m->ff_speed = 4;
        m->assist_description = "Our own words.";
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        c.yes(has_text("FAST-FORWARD SPEED"), "speed section");
        c.yes(has_text("Our own words."), "host text");
        c.yes(!has_text_part("This optional host mode"), "no default text");
    });
    const ChildEnd end = run_assist(
        [](LauncherModel *m) {
            // Equal limits leave no speed to choose, which is the case where the section must be
            // missing.
            m->ff_speed_min = m->ff_speed_max = m->ff_speed = 3;
            m->assist_description = "";
        },
        steps);
    // The report means something only if the child ended normally, so this stops the test first
    // and prints the child's error output.
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(Assist, PadCapturesStoreChordsAndAxesButNotSelectAlone) {
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.yes(first_pad_cell() != nullptr, "Controller column: " + labels_of(items_of("assist_tools_page")));
        // Row 0, gamepad column: the result is expected in shortcut_pads[0].
        launcher_model_begin_assist_capture(m, 0, 1);
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        c.yes(has_text("Listening... (Esc cancels, Backspace unbinds)"), "listening line");
        // Back stays down into the next step, so that South joins it there as the second half of a
        // chord.
        s_pad->button(SDL_GAMEPAD_BUTTON_BACK, true);
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.yes(m->capture_active, "select alone keeps waiting");
        // The old code 1003 must survive, since a lone select neither binds nor clears the row.
        c.eq(m->settings.shortcut_pads[0], 1000 + 0x3, "row 0 after select alone");
        s_pad->button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.yes(!m->capture_active, "the chord ended the capture");
        // A chord is stored as 1000 plus a mask of button bits. Back is button 4 and South is
        // button 0, so the mask is 16 + 1 = 17 and the code 1017.
        c.eq(m->settings.shortcut_pads[0], 1000 + int((1u << SDL_GAMEPAD_BUTTON_BACK) | (1u << SDL_GAMEPAD_BUTTON_SOUTH)),
             "row 0's chord");
        // Both buttons are let go before row 1 starts to listen, so that its capture sees the axis
        // alone.
        s_pad->button(SDL_GAMEPAD_BUTTON_SOUTH, false);
        s_pad->button(SDL_GAMEPAD_BUTTON_BACK, false);
        launcher_model_begin_assist_capture(m, 1, 1);
    });
    steps.push_back([](LauncherModel *, Checks &) { s_pad->axis(SDL_GAMEPAD_AXIS_LEFTY, 25000); });
    steps.push_back([](LauncherModel *m, Checks &c) {
        // An axis is stored as 100 + 2 * axis, plus 1 here for the push in the positive direction.
        // Left Y is axis 1, which gives 103.
        c.eq(m->settings.shortcut_pads[1], 100 + 2 * SDL_GAMEPAD_AXIS_LEFTY + 1, "row 1's axis");
        s_pad->axis(SDL_GAMEPAD_AXIS_LEFTY, 0);
    });
    const ChildEnd end = run_assist(on_pad, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(Assist, TheChordHintShowsOnlyWhileAnActionHoldsASingleInput) {
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.yes(!has_text_part("Single-button shortcuts fire with Select held"), "no hint with only chords");
        // Single buttons are stored one higher than their SDL number, because South is 0 and a
        // code of 0 means unbound. Row 2 therefore holds 1.
        m->settings.shortcut_pads[2] = 1 + SDL_GAMEPAD_BUTTON_SOUTH;
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.yes(has_text("Single-button shortcuts fire with Select held; capture two buttons together for a chord "
                       "without Select."),
              "hint with a single button");
        m->settings.shortcut_pads[2] = 0;
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        // Rows 0 and 1 still hold 1003 and 1005 and row 2 holds 0, so neither a chord nor an empty
        // row brings the hint up.
        c.yes(!has_text_part("Single-button shortcuts fire with Select held"), "no hint with chords and unbound");
    });
    const ChildEnd end = run_assist(on_pad, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(Assist, WithoutAConnectedGamepadTheControllerColumnIsHidden) {
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *, Checks &c) {
        // A pad is plugged in at this point, so the column is hidden because of the player's
        // source, not for want of a device.
        c.yes(first_pad_cell() == nullptr, "no Controller column for a keyboard player");
        c.yes(has_text("Controller shortcuts hidden: set Player 1's input source to a gamepad."), "keyboard line");
        s_pad->detach();
    });
    steps.push_back([](LauncherModel *m, Checks &) {
        // A gamepad player whose pad is gone.
        static const std::string guid = "03000000091200001107000000000000";
        // Source kind 2 with device id 0 makes player 1 a gamepad player with no live pad, which
        // calls for the other explanation line.
        launcher_model_set_source(m, 0, 2, 0, "Assist Pad", guid.c_str());
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        c.yes(first_pad_cell() == nullptr, "no Controller column for an unplugged pad");
        c.yes(has_text("Controller shortcuts hidden: Player 1's gamepad is not connected."), "unplugged line");
    });
    const ChildEnd end = run_assist(
        [](LauncherModel *m) {
            s_pad = &plug("Assist Pad", 0x712);
            launcher_model_set_source(m, 0, 1, 0, nullptr, nullptr);
        },
        steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(Assist, ResetRestoresTheHostDefaults) {
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *m, Checks &c) {
        // One key and one pad code are changed in different rows, so the reset has to restore both
        // columns and more than one row.
        m->settings.shortcut_keys[0] = SDL_SCANCODE_Z;
        m->settings.shortcut_pads[1] = 7;
        c.yes(item_of("assist_tools_page", "Reset Assist Controls") != nullptr, "reset button");
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        c.yes(item_of("assist_tools_page", "Z") != nullptr, "the changed key shown");
        c.yes(click_item(item_of("assist_tools_page", "Reset Assist Controls")), "reset not clicked");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        // The expected values are those three_assist_actions put in the default tables: F1 for row
        // 0 and 1005 for row 1.
        c.eq(m->settings.shortcut_keys[0], int(SDL_SCANCODE_F1), "row 0's key");
        c.eq(m->settings.shortcut_pads[1], 1000 + 0x5, "row 1's pad code");
    });
    const ChildEnd end = run_assist(on_pad, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace controller_test
