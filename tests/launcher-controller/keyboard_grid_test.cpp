// The PlayStation keyboard grid with keybinds.ini in the scratch folder:
// the cells in the grid's order, a key bound twice drawn in the warning
// colour with both tooltips' lists, the right-click clear and when it
// does nothing, and "Map All Bindings" through 24 key presses.
#include "tests/launcher-controller/controller_world.h"

#include "input/launcher_binds.h"
#include "launcher/launcher_ops.h"

namespace controller_test {
namespace {

// Binds keys through the model, then reads the grid back from the drawn buttons, their colours and
// tooltips, and from keybinds.ini. Two orders meet here: buttons are drawn row by row with two
// slots per cell, while kPsxGamepadBindOrder lists inputs column by column, eight to a column.
// Binding calls number the player from 1, whereas the label tables start at 0, so player 1 is
// key_labels[0]. Map All is followed from prompt to prompt, and its result is then checked against
// a fresh load of the file.
class KeyboardGrid : public ControllerWorld {};

TEST_F(KeyboardGrid, EveryCellShowsItsInputInGridOrder) {
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.yes(has_text_part("KEYBOARD BINDINGS - PLAYER 1"), "keyboard heading");
        c.yes(!has_text_part("GAMEPAD BINDINGS - PLAYER 1"), "no gamepad heading");
        for (int r = 0; r < 8; ++r)
            for (int col = 0; col < 3; ++col) {
                // Turns a cell into an index of the column-wise order. Row 2, column 1 is entry 2
                // + 8 * 1 = 10, although its primary slot is drawn as button 2 * (2 * 3 + 1) = 14.
                const int input = kPsxGamepadBindOrder[r + 8 * col];
                // An input without a key has an empty label in the model but is drawn as
                // "(unbound)".
                const std::string want = m->key_labels[0][input][0] ? m->key_labels[0][input] : "(unbound)";
                const std::string at = " at (" + std::to_string(r) + ", " + std::to_string(col) + ")";
                c.eq(shown(key_slot_at(r, col, 0)), want, ("primary" + at).c_str());
            }
    });
    // The 24 inputs take consecutive scancodes from A to X, so no two cells share a label and a
    // swapped cell shows up.
    const ChildEnd end = run_view(
        [](LauncherModel *m) {
            // A distinct key per input, so that every cell tells its input.
            for (int i = 0; i < LAUNCHER_MAX_BUTTONS; ++i)
                launcher_binds_set_button_slot(m, 1, i, 0, SDL_SCANCODE_A + i);
        },
        steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(KeyboardGrid, AKeyBoundTwiceIsWarnedAndEachTooltipNamesTheOther) {
    // Up's primary is row 0 column 0; Cross's alternate is row 0 column 1.
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *, Checks &c) {
        c.eq(shown(key_slot_at(0, 0, 0)), std::string("Q"), "Up's primary");
        c.eq(shown(key_slot_at(0, 1, 1)), std::string("Q"), "Cross's alternate");
        // Counts glyph vertices in the theme's warning colour. A missing slot gives -1, which
        // fails this check as well as the comparison with 0 below.
        c.yes(vertices_inside(key_slot_at(0, 0, 0), g_th->warn) > 0, "Up's primary in the warning colour");
        c.yes(vertices_inside(key_slot_at(0, 1, 1), g_th->warn) > 0, "Cross's alternate in the warning colour");
        // This slot shares a cell with the warned alternate, so the warning has to apply to a
        // single slot and not to the whole cell.
        c.eq(vertices_inside(key_slot_at(0, 1, 0), g_th->warn), 0, "Cross's primary not warned");
        c.yes(hover_item(key_slot_at(0, 0, 0)), "Up's primary not hovered");
    });
    // The tooltip appears only after the pointer has rested on the slot, so its text is checked
    // one step later.
    steps.push_back(let_delay_pass);
    steps.push_back([](LauncherModel *, Checks &c) {
        c.yes(has_text_part("Primary bind: Q"), "Up's tooltip head");
        c.yes(has_text_part("Also bound to: Cross"), "Up's list names Cross");
        // Moves the pointer to the other half of the pair, which needs its own delay before its
        // tooltip can be read.
        c.yes(hover_item(key_slot_at(0, 1, 1)), "Cross's alternate not hovered");
    });
    steps.push_back(let_delay_pass);
    steps.push_back([](LauncherModel *, Checks &c) {
        c.yes(has_text_part("Alternate bind: Q"), "Cross's tooltip head");
        c.yes(has_text_part("Also bound to: Up"), "Cross's list names Up");
    });
    const ChildEnd end = run_view(
        [](LauncherModel *m) {
            // The same key goes to a primary and an alternate slot of different inputs, so the
            // duplicate search has to span both slots.
            launcher_binds_set_button_slot(m, 1, kUp, 0, SDL_SCANCODE_Q);
            launcher_binds_set_button_slot(m, 1, kCross, 1, SDL_SCANCODE_Q);
        },
        steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(KeyboardGrid, WithoutADuplicateNothingIsWarned) {
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *, Checks &c) { c.eq(vertices_in("cfg_binds", g_th->warn), 0, "warn vertices"); });
    const ChildEnd end = run_view(
        [](LauncherModel *m) {
            // Primaries get the distinct keys A to X and alternates are emptied with 0, since an
            // alternate left in place could match one of those letters.
            for (int i = 0; i < LAUNCHER_MAX_BUTTONS; ++i) {
                launcher_binds_set_button_slot(m, 1, i, 0, SDL_SCANCODE_A + i);
                launcher_binds_set_button_slot(m, 1, i, 1, 0);
            }
        },
        steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(KeyboardGrid, RightClickClearsOnlyABoundSlotWithNoCapture) {
    static std::string s_file;
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *m, Checks &c) {
        // Taken after the preparation has made its bindings, so later comparisons see only what
        // the clicks change.
        s_file = read_file(m->keybinds_path);
        // Cross's alternate is unbound: a right-click there changes nothing.
        float x = 0, y = 0;
        c.yes(centre_of(key_slot_at(0, 1, 1), &x, &y) && page_input::button(x, y, SDL_BUTTON_RIGHT), "alt right-click");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(read_file(m->keybinds_path), s_file, "keybinds.ini after a right-click on an unbound slot");
        // During a capture (one that takes no mouse button) a right-click
        // on Up's primary changes nothing.
        launcher_model_begin_hk_capture(m, 4);
        float x = 0, y = 0;
        c.yes(centre_of(key_slot_at(0, 0, 0), &x, &y) && page_input::button(x, y, SDL_BUTTON_RIGHT), "right-click");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        // Both the label and the file must be untouched, as the capture takes precedence over the
        // clear.
        c.eq(std::string(m->key_labels[0][kUp]), std::string("W"), "Up's primary during a capture");
        c.eq(read_file(m->keybinds_path), s_file, "keybinds.ini after a right-click during a capture");
        // Ends the capture, so that the same click on the same slot in the next step differs only
        // in having no capture pending.
        launcher_model_cancel_hk_capture(m);
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        float x = 0, y = 0;
        c.yes(centre_of(key_slot_at(0, 0, 0), &x, &y) && page_input::button(x, y, SDL_BUTTON_RIGHT), "right-click");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(std::string(m->key_labels[0][kUp]), std::string("(unbound)"), "Up's primary after the right-click");
        // The label alone would show only the model's state; a changed file shows that the clear
        // was also saved.
        c.yes(read_file(m->keybinds_path) != s_file, "keybinds.ini changed");
    });
    const ChildEnd end = run_view(
        [](LauncherModel *m) {
            // Gives the test one bound and one empty slot to click, whatever the default bindings
            // are.
            launcher_binds_set_button_slot(m, 1, kUp, 0, SDL_SCANCODE_W);
            launcher_binds_set_button_slot(m, 1, kCross, 1, 0);
        },
        steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// Indexed by input number, not by grid position: entry 0 is Up, 6 is Cross and 15 is Select, in
// line with the constants of the shared header.
const char *const kInputNames[LAUNCHER_MAX_BUTTONS] = {
    "Up",    "Down",   "Left",  "Right",  "Triangle",   "Circle",       "Cross",        "Square",
    "L1",    "L2",     "R1",    "R2",     "L3",         "R3",           "Start",        "Select",
    "L-Stick Up", "L-Stick Down", "L-Stick Left", "L-Stick Right", "R-Stick Up", "R-Stick Down",
    "R-Stick Left", "R-Stick Right"};

TEST_F(KeyboardGrid, MapAllBindsTwentyFourKeysInGridOrder) {
    // The window is resized in a step of its own, so that the click in the next step uses
    // positions laid out at the new size.
    std::vector<Step> steps{[](LauncherModel *, Checks &) { resize(1900, 1040); }};
    steps.push_back([](LauncherModel *, Checks &c) { c.yes(click_item(item_of("cfg_binds", "Map All Bindings")), "Map All not clicked"); });
    for (int k = 0; k < LAUNCHER_MAX_BUTTONS; ++k) {
        // k is captured by value because the steps run only after this loop has finished.
        steps.push_back([k](LauncherModel *m, Checks &c) {
            // Map All follows the bind order itself, so it goes down the first column before it
            // starts the second. Step 8 asks for Cross, at the top of column 1, and is answered
            // with the key I.
            const int input = kPsxGamepadBindOrder[k];
            const std::string prompt = std::string("Map a key to ") + kInputNames[input] +
                                       " (Esc cancels, Backspace unbinds) \xE2\x80\x94 Map All";
            c.yes(has_text(prompt), "step " + std::to_string(k) + " prompt: " + prompt);
            // Checked before the key is sent: the previous press must already have moved the
            // target on by exactly one entry.
            c.yes(m->map_all && m->capture_target == input, "step " + std::to_string(k) + " target");
            page_input::key(SDLK_A + k, SDL_Scancode(SDL_SCANCODE_A + k));
        });
    }
    // Runs after the 24th press, X, which must end the sequence without any further input.
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.yes(!m->capture_active && !m->map_all, "the sequence ended");
        c.yes(!has_text_part("\xE2\x80\x94 Map All"), "no prompt after the end");
    });
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            page_box().width = 1500.0f;
            page_body() = controller_view;
            g_after = draw_players_page;
            m->view = 6;
            m->selected_player = 0;
            launcher_model_set_source(m, 0, 1, 0, nullptr, nullptr);
        },
        steps,
        [](LauncherModel *m, int) {
            // keybinds.ini read again: the table the presses built.
            launcher_binds_load(m, m->config_ini_path, m->keybinds_path);
            std::string report;
            for (int k = 0; k < LAUNCHER_MAX_BUTTONS; ++k) {
                const int input = kPsxGamepadBindOrder[k];
                // Repeats the steps' assignment: entry k of the order was given the letter k
                // places after A, so k = 8 expects "I" for Cross.
                const std::string want(1, char('A' + k));
                if (want != m->key_labels[0][input])
                    report += std::string(kInputNames[input]) + ": " + m->key_labels[0][input] + " want " + want + "\n";
            }
            return report;
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace controller_test
