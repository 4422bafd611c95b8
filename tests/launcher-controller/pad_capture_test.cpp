// Gamepad captures with SDL's virtual gamepads: the psx d-pad, face and
// stick rules, a second pad's events ignored, the d-pad poll binding a
// press whose events never reached the loop, Map All waiting for a held
// button's release, and gamepad navigation off while any capture runs.
#include "tests/launcher-controller/controller_world.h"

#include "input/launcher_binds.h"
#include "launcher/launcher_ops.h"

namespace controller_test {
namespace {

// Plays button and axis changes on two virtual pads into the running page and watches the model's
// capture state, the cell's text and the stored label. run_pads plugs in both pads, gives player 1
// the first and moves two bindings away from what the tests will capture, so a successful capture
// always alters a label. Inputs stay held until a step releases them, and each later stage depends
// on the pad being back at rest. The tests cover what a single capture accepts, the route that
// needs no events, and the sequence of Map All.
constexpr int kLStickUp = 16;

// Filled in by run_pads while the model is prepared; the steps and the case table use them only
// after that.
VirtualPad *s_pad = nullptr, *s_other = nullptr;

class PadCapture : public ControllerWorld {
protected:
    // Player 1 on pad A (remembered, so the gamepad grid shows), with Up
    // first moved to the d-pad's down and L-Stick Up to button a, and a
    // second pad B.
    ChildEnd run_pads(const std::vector<Step> &steps) {
        return run_panel(1500.0f, controller_view,
                         [](LauncherModel *m) {
                             s_pad = &plug("Pad A", 0x611);
                             s_other = &plug("Pad B", 0x612);
                             m->selected_player = 0;
                             // Only pad A becomes player 1's source, which is what makes input
                             // from pad B foreign to the capture.
                             launcher_model_set_source(m, 0, 2, int(s_pad->id()), "Pad A", s_pad->guid().c_str());
                             // With Up on the d-pad's down, a later "dpup" can come only from the
                             // capture. L-Stick Up is moved for the same reason, ahead of the
                             // "lefty-" case.
                             launcher_binds_set_pad_button(m, 1, kUp, 1, SDL_GAMEPAD_BUTTON_DPAD_DOWN, 0);
                             launcher_binds_set_pad_button(m, 1, kLStickUp, 1, SDL_GAMEPAD_BUTTON_SOUTH, 0);
                         },
                         steps);
    }
};

std::string label(const LauncherModel *m, int input) { return m->pad_labels[0][input]; }

TEST_F(PadCapture, TheDpadFaceAndStickRulesOfThePsxPad) {
    struct Case {
        const char *name;
        int input;
        // refused is sent first and must leave the capture waiting, taken must complete it, and
        // rest lets go of both inputs so the next case starts from a neutral pad.
        std::function<void()> refused, taken, rest;
        // The start of the label expected after the capture, not necessarily the whole of it.
        const char *want;
    };
    static const std::vector<Case> cases = {
        {"Up: a face button refused, the d-pad's up taken", kUp,
         [] { s_pad->button(SDL_GAMEPAD_BUTTON_SOUTH, true); }, [] { s_pad->button(SDL_GAMEPAD_BUTTON_DPAD_UP, true); },
         [] {
             s_pad->button(SDL_GAMEPAD_BUTTON_SOUTH, false);
             s_pad->button(SDL_GAMEPAD_BUTTON_DPAD_UP, false);
         },
         "dpup"},
        {"Cross: the d-pad refused, the right trigger taken as an axis", kCross,
         [] { s_pad->button(SDL_GAMEPAD_BUTTON_DPAD_DOWN, true); },
         [] { s_pad->trigger(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, true); },
         [] {
             // The d-pad press was refused but is still held when the trigger completes the
             // capture, so both have to be released here.
             s_pad->button(SDL_GAMEPAD_BUTTON_DPAD_DOWN, false);
             s_pad->trigger(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, false);
         },
         "righttrigger"},
        {"Cross: a stick refused, a face button taken", kCross, [] { s_pad->axis(SDL_GAMEPAD_AXIS_LEFTX, 30000); },
         [] { s_pad->button(SDL_GAMEPAD_BUTTON_EAST, true); },
         [] {
             s_pad->axis(SDL_GAMEPAD_AXIS_LEFTX, 0);
             s_pad->button(SDL_GAMEPAD_BUTTON_EAST, false);
         },
         "b"},
        {"L-Stick Up: pad B ignored, pad A's stick axis 1 negative taken", kLStickUp,
         [] { s_other->axis(SDL_GAMEPAD_AXIS_LEFTY, -30000); }, [] { s_pad->axis(SDL_GAMEPAD_AXIS_LEFTY, -30000); },
         [] {
             // Pad B's stick is centred as well, although its movement was ignored.
             s_other->axis(SDL_GAMEPAD_AXIS_LEFTY, 0);
             s_pad->axis(SDL_GAMEPAD_AXIS_LEFTY, 0);
         },
         "lefty-"},
    };
    static std::string s_before;
    std::vector<Step> steps;
    // Each case takes four steps: click the cell, send the refused input, send the accepted one,
    // check the result. i is captured by value because the steps run after the loop.
    for (size_t i = 0; i < cases.size(); ++i) {
        steps.push_back([i](LauncherModel *m, Checks &c) {
            c.yes(has_text("GAMEPAD BINDINGS - PLAYER 1"), "gamepad heading");
            c.yes(click_item(pad_cell_of(cases[i].input)), std::string(cases[i].name) + ": cell not clicked");
        });
        steps.push_back([i](LauncherModel *m, Checks &c) {
            c.yes(m->capture_active && m->capture_pad && m->capture_target == cases[i].input,
                  std::string(cases[i].name) + ": capture armed");
            c.eq(shown(pad_cell_of(cases[i].input)), std::string("[ press a button... ]"), cases[i].name);
            // Read before the refused input is sent, so the next step can tell that the binding
            // was left alone.
            s_before = label(m, cases[i].input);
            cases[i].refused();
        });
        steps.push_back([i](LauncherModel *m, Checks &c) {
            // A refused input must neither end the capture nor change the label, hence the two
            // checks.
            c.yes(m->capture_active, std::string(cases[i].name) + ": still waiting after the refused input");
            c.eq(label(m, cases[i].input), s_before, cases[i].name);
            cases[i].taken();
        });
        steps.push_back([i](LauncherModel *m, Checks &c) {
            c.yes(!m->capture_active, std::string(cases[i].name) + ": capture over");
            // rfind with position 0 tests for a prefix, so a label may carry more text after the
            // expected name.
            c.yes(label(m, cases[i].input).rfind(cases[i].want, 0) == 0,
                  std::string(cases[i].name) + ": label " + label(m, cases[i].input));
            cases[i].rest();
        });
    }
    const ChildEnd end = run_pads(steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(PadCapture, TheDpadPollBindsAPressWhoseEventsWereFlushed) {
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *m, Checks &) { launcher_model_begin_pad_capture(m, kUp); });
    steps.push_back([](LauncherModel *, Checks &) {
        s_pad->button(SDL_GAMEPAD_BUTTON_DPAD_UP, true);
        // Removes the queued joystick and gamepad events, while the button itself stays pressed.
        // Only a direct read of the pad's state can still find it, so a finished capture in the
        // next step proves the poll.
        SDL_FlushEvents(SDL_EVENT_JOYSTICK_AXIS_MOTION, SDL_EVENT_GAMEPAD_STEAM_HANDLE_UPDATED);
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.yes(!m->capture_active, "capture over");
        c.eq(label(m, kUp), std::string("dpup"), "Up");
        s_pad->button(SDL_GAMEPAD_BUTTON_DPAD_UP, false);
    });
    const ChildEnd end = run_pads(steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(PadCapture, MapAllWaitsForAHeldButtonAndNavigationStaysOff) {
    static std::string s_up;
    std::vector<Step> steps;
    // A press with no capture arms gamepad navigation.
    steps.push_back([](LauncherModel *, Checks &) { s_pad->button(SDL_GAMEPAD_BUTTON_NORTH, true); });
    steps.push_back([](LauncherModel *, Checks &c) {
        // North is released before South goes down, so South is the only button held when Map All
        // is clicked.
        s_pad->button(SDL_GAMEPAD_BUTTON_NORTH, false);
        c.yes(nav_gamepad(), "navigation on before any capture");
        s_pad->button(SDL_GAMEPAD_BUTTON_SOUTH, true);  // held through the click
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        c.yes(click_item(item_of("cfg_binds", "Map All Bindings")), "Map All not clicked");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        // map_all_pad is set while the sequence waits for the pad to come to rest.
        c.yes(m->map_all && m->map_all_pad, "Map All awaiting the release");
        c.eq(shown(pad_cell_of(kUp)), std::string("[ release button... ]"), "Up's cell");
        c.yes(has_text("Release Button (Esc cancels, Backspace unbinds) \xE2\x80\x94 Map All"), "release prompt");
        c.yes(!nav_gamepad(), "navigation off during Map All");
        s_up = label(m, kUp);
        // Up would accept this press on its own, as the rules test shows; it is passed over only
        // because South is still held.
        s_pad->button(SDL_GAMEPAD_BUTTON_DPAD_UP, true);  // not at rest: not taken
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.yes(m->capture_target == kUp && m->map_all_pad, "still at Up, awaiting the release");
        c.eq(label(m, kUp), s_up, "Up while the pad is held");
        // Both buttons have to be released, since either of them would keep the pad from being at
        // rest.
        s_pad->button(SDL_GAMEPAD_BUTTON_DPAD_UP, false);
        s_pad->button(SDL_GAMEPAD_BUTTON_SOUTH, false);
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.yes(!m->map_all_pad, "the pad at rest cleared the wait");
        c.eq(shown(pad_cell_of(kUp)), std::string("[ press a button... ]"), "Up's cell at rest");
        c.yes(has_text("Map an input to Up (Esc cancels, Backspace unbinds) \xE2\x80\x94 Map All"), "press prompt");
        // The same press that was passed over two steps earlier is now taken, because the wait has
        // been cleared.
        s_pad->button(SDL_GAMEPAD_BUTTON_DPAD_UP, true);
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(label(m, kUp), std::string("dpup"), "Up bound");
        // Input 1 is Down, the entry after Up, so the sequence has moved on by itself.
        c.yes(m->map_all && m->capture_target == 1, "Map All at Down");
        c.yes(!nav_gamepad(), "navigation off between steps");
        // The d-pad is released along with the Escape press, so nothing is held when the sequence
        // ends.
        s_pad->button(SDL_GAMEPAD_BUTTON_DPAD_UP, false);
        page_input::key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    });
    // Lets one more step pass after Escape before the navigation flag is read.
    steps.push_back([](LauncherModel *, Checks &) {});
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.yes(!m->capture_active && !m->map_all, "Escape ended Map All");
        c.yes(nav_gamepad(), "navigation back on");
    });
    const ChildEnd end = run_pads(steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace controller_test
