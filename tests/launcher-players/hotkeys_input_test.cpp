// The Settings page's HOTKEYS and INPUT panels: the hotkeys the
// PlayStation profile lists (and every one of 0-10 without a profile),
// "(unbound)" for an empty key, the table's columns over the available
// width, a click starting the hotkey's capture; the INPUT panel present
// only with the multitap, its switch through the model with the
// Controller view's selection following, the first control at the
// panel's top, and both tooltips after the hover delay.
#include "tests/launcher-players/players_world.h"

namespace players_test {
namespace {

// Two empty fixtures over the same world, so the two panels' tests are reported and filtered as
// separate suites.
class HotkeysPanel : public PlayersWorld {};
class InputPanel : public PlayersWorld {};

// Listed in drawing order, which is not the order of the hotkey numbers: Fast-forward is the
// second row here but hotkey 4 in the model, as the capture test shows.
const char *const kPsxHotkeys[] = {"Fullscreen", "Fast-forward", "Volume up", "Volume down",
                                   "FPS readout", "Rewind", "Save states menu", "Fast-forward toggle"};

// The hotkey names of the table's rows in drawing order (the probe logs
// a row as "| <name> [ <key> ] | ...").
std::vector<std::string> hotkey_names() {
    std::vector<std::string> out;
    for (const std::string &t : ui_probe_last().texts) {
        if (t.rfind("| ", 0) != 0) continue;
        size_t at = 0;
        // One text can hold several cells when the table has several columns. In "| Fullscreen [
        // F11 ] | ..." the name starts at 2 and " [" is found at 12, so the ten letters between
        // are taken. The search then goes on from the name to the next bar.
        while ((at = t.find("| ", at)) != std::string::npos) {
            at += 2;
            const size_t key = t.find(" [", at);
            // A bar with no key after it closes the row, so there is no further name to read.
            if (key == std::string::npos) break;
            const std::string name = t.substr(at, key - at);
            // Keeps only texts that are real hotkey names, which drops other cells with a bracket
            // in them.
            for (int i = 0; i < LAUNCHER_HOTKEYS; ++i)
                if (name == launcher_hotkey_name(i)) out.push_back(name);
        }
    }
    return out;
}

// The key buttons (130 wide) of the HOTKEYS panel in drawing order.
std::vector<const UiProbeItem *> key_buttons() {
    std::vector<const UiProbeItem *> out;
    for (const UiProbeItem *item : items_of("hotkeys"))
        if (std::abs(item->w - 130.0f) < 0.5f) out.push_back(item);
    return out;
}

// Counts different x positions, treating two less than half a pixel apart as the same column.
// Eight buttons spread over three x positions give 3, and an empty list gives 0.
int distinct_columns(const std::vector<const UiProbeItem *> &items) {
    std::vector<float> xs;
    for (const UiProbeItem *item : items) {
        bool seen = false;
        for (float x : xs) seen = seen || std::abs(x - item->x) < 0.5f;
        if (!seen) xs.push_back(item->x);
    }
    return int(xs.size());
}

void hotkeys_only(LauncherModel *m, const LauncherTheme *theme) { panel_hotkeys_draw(m, theme); }

TEST_F(HotkeysPanel, PsxListsEightRowsAndClickingStartsTheCapture) {
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *, Checks &c) {
        const std::vector<std::string> want(std::begin(kPsxHotkeys), std::end(kPsxHotkeys));
        // Comparing whole vectors checks the names, their number and their order at once.
        c.yes(hotkey_names() == want, "hotkey rows: " + all_texts());
        const std::vector<const UiProbeItem *> keys = key_buttons();
        c.eq(keys.size(), size_t(8), "key buttons");
        // The lines below index the list, and a failed check does not stop the step by itself.
        if (keys.size() != 8) return;
        c.eq(keys[1]->label, std::string("(unbound)"), "Fast-forward's empty key");
        c.eq(keys[0]->label, std::string("F11"), "Fullscreen's key");
        c.yes(click_item(keys[1]), "Fast-forward's key not clicked");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(int(m->hotkey_capture), 1, "capture armed");
        // The clicked button is row 1, but the capture must hold the hotkey's own number, 4. A
        // panel that stored the row index would fail here.
        c.eq(m->hotkey_target, 4, "captured hotkey");
        const std::vector<const UiProbeItem *> keys = key_buttons();
        // While the capture is armed the button shows the prompt in place of its key. The size is
        // tested again inside each condition so that the indexing is guarded.
        c.yes(keys.size() == 8 && keys[1]->label == "[ press... ]", "capturing button: " + labels_of(keys));
        c.yes(keys.size() == 8 && keys[0]->label == "F11", "the other buttons keep their keys");
    });
    const ChildEnd end = run_panel(900.0f, hotkeys_only,
                                   [](LauncherModel *m) {
                                       // The labels are indexed by hotkey number: 0 is Fullscreen
                                       // with a key, and 4 is Fast-forward, emptied to bring up
                                       // "(unbound)".
                                       std::snprintf(m->hotkey_labels[0], sizeof m->hotkey_labels[0], "F11");
                                       m->hotkey_labels[4][0] = 0;
                                   },
                                   steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(HotkeysPanel, ColumnsFollowTheAvailableWidth) {
    struct Row {
        float avail;
        int columns;
    };
    // The expected counts agree with columns of at least 280: 560 is exactly two of them, and 900
    // holds three (840) but not four (1120). At 279 one column is still drawn.
    static const Row kRows[] = {{279.0f, 1}, {560.0f, 2}, {900.0f, 3}};
    std::vector<Step> steps;
    for (const Row &row : kRows) {
        steps.push_back([row](LauncherModel *, Checks &) {
            // The rows give the width inside the window, so the padding of both sides is added to
            // the box. With a padding of 8, for example, 279 inside needs a box of 295.
            page_box().width = row.avail + 2.0f * ImGui::GetStyle().WindowPadding.x;
        });
        steps.push_back([row](LauncherModel *, Checks &c) {
            const std::vector<const UiProbeItem *> keys = key_buttons();
            // A new column count must only rearrange the buttons, so all eight have to be present
            // at each width.
            c.eq(keys.size(), size_t(8), "key buttons");
            c.eq(distinct_columns(keys), row.columns, ("columns at " + std::to_string(row.avail)).c_str());
        });
    }
    const ChildEnd end = run_panel(600.0f, hotkeys_only, nullptr, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(HotkeysPanel, WithoutAProfileElevenRows) {
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *m, Checks &c) {
        std::vector<std::string> want;
        // The upper bound is inclusive: 0 to 10 makes the eleven rows and eleven key buttons
        // expected below.
        for (int i = 0; i <= 10; ++i) want.push_back(launcher_hotkey_name(i));
        c.yes(hotkey_names() == want, "rows without a profile: " + all_texts());
        c.eq(key_buttons().size(), size_t(11), "key buttons");
        m->profile = &kSystemProfilePsx;  // the shell's own pages go on with their profile
    });
    const ChildEnd end = run_panel(
        900.0f,
        [](LauncherModel *m, const LauncherTheme *theme) {
            // The profile is null only around this one call and is put back straight after, so
            // whatever else draws from the same model in that frame still finds its profile.
            const LauncherSystemProfile *kept = m->profile;
            m->profile = nullptr;
            panel_hotkeys_draw(m, theme);
            m->profile = kept;
        },
        nullptr, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(InputPanel, PresentOnlyWithTheMultitap) {
    struct Row {
        int players;
        bool present;
    };
    // Two players need no multitap, so the panel has nothing to show; four players do.
    static const Row kRows[] = {{2, false}, {4, true}};
    std::vector<Step> steps;
    for (const Row &row : kRows) {
        steps.push_back([row](LauncherModel *m, Checks &) { m->player_count = row.players; });
        steps.push_back([row](LauncherModel *m, Checks &c) {
            const std::string at = " with " + std::to_string(row.players) + " players";
            // The availability answer, the panel's child window and its heading are checked
            // together, so a panel that is announced but not drawn, or the reverse, is caught.
            c.eq(avail_input(m), row.present ? 1 : 0, ("avail_input" + at).c_str());
            c.yes((live_child("input") != nullptr) == row.present, "INPUT panel" + at);
            c.yes(has_text("INPUT") == row.present, "INPUT heading" + at);
        });
    }
    // This host's own count (two players).
    const ChildEnd end = run_panel(1200.0f, nullptr, [](LauncherModel *m) { display_offers(m, 0); }, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
    // Confirms the count of two that the run above takes as the host's own.
    EXPECT_EQ(values.players, 2);
}

void input_only(LauncherModel *m, const LauncherTheme *theme) { panel_input_draw(m, theme); }

TEST_F(InputPanel, MultitapOffMovesTheControllerViewsPlayerThreeToTwo) {
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *, Checks &c) {
        const UiProbeItem *tap = item_of("input", "Multitap");
        c.yes(tap && tap->checked, "Multitap not ticked: " + labels_of(items_of("input")));
        c.yes(click_item(tap), "Multitap not clicked");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(m->settings.multitap, 0, "multitap after the click");
        // Players are counted from 0: the view stood on 2, player 3, who has no seat once the
        // multitap is off, so the selection drops to 1, player 2.
        c.eq(m->selected_player, 1, "Controller view's player");
        // The control is looked up again because its tick has to come from the frame drawn after
        // the click.
        const UiProbeItem *tap = item_of("input", "Multitap");
        c.yes(tap && !tap->checked, "Multitap still ticked");
        c.yes(click_item(tap), "Multitap not clicked again");
    });
    steps.push_back([](LauncherModel *m, Checks &c) { c.eq(m->settings.multitap, 1, "multitap on again"); });
    const ChildEnd end = run_panel(600.0f, input_only,
                                   [](LauncherModel *m) {
                                       // Four players are needed for the Multitap control to be
                                       // drawn at all.
                                       m->player_count = 4;
                                       m->settings.multitap = 1;
                                       m->selected_player = 2;
                                   },
                                   steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(InputPanel, ControlsEightPixelsApartAndTheFirstAtTheTop) {
    // Carries the first control's y from the first step to the last, where another control has to
    // stand in the same place.
    static float s_first_y = -1.0f;
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *, Checks &c) {
        const UiProbeItem *a = item_of("input", "Multitap"), *b = item_of("input", "Multitap analog (hack)"),
                          *v = item_of("input", "Virtual Stylus");
        c.yes(a && b && v, "a control missing: " + labels_of(items_of("input")));
        if (!a || !b || !v) return;
        // The 8 pixel gap has the style's item spacing both above and below it. With a control 20
        // high and a spacing of 4 the step is 20 + 8 + 8 = 36.
        const float step = a->h + 2.0f * ImGui::GetStyle().ItemSpacing.y + 8.0f;
        c.near(b->y, a->y + step, 0.5, "analog below Multitap");
        c.near(v->y, b->y + step, 0.5, "stylus below analog");
        s_first_y = a->y;
    });
    // Dropping to two players takes away both multitap controls and leaves the stylus as the first
    // one.
    steps.push_back([](LauncherModel *m, Checks &) { m->player_count = 2; });
    steps.push_back([](LauncherModel *, Checks &c) {
        const std::vector<const UiProbeItem *> items = items_of("input");
        c.yes(items.size() == 1 && items[0]->label == "Virtual Stylus", "stylus alone: " + labels_of(items));
        // A gap drawn before the first control, or left behind by the hidden ones, would push the
        // stylus below the remembered y.
        if (!items.empty()) c.near(items[0]->y, s_first_y, 0.5, "stylus at the content top");
    });
    const ChildEnd end = run_panel(600.0f, input_only,
                                   [](LauncherModel *m) {
                                       m->player_count = 4;
                                       m->offers_virtual_stylus = 1;
                                   },
                                   steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(InputPanel, TooltipsAfterTheHoverDelay) {
    // Holds the opening and closing words of a tooltip; finding both shows that the text is there
    // from end to end without repeating it in full.
    struct Row {
        const char *label, *start, *end;
    };
    static const Row kRows[] = {
        {"Multitap", "Enable SCPH-1070 multitap for 3+ player seats.", "always use multitap."},
        {"Multitap analog (hack)", "Allow DualShock sticks on multitap tap seats",
         "Netplay hosts can enforce this for the lobby."},
    };
    std::vector<Step> steps;
    for (const Row &row : kRows) {
        steps.push_back([row](LauncherModel *, Checks &c) {
            c.yes(hover_item(item_of("input", row.label)), std::string(row.label) + " not hovered");
        });
        steps.push_back([row](LauncherModel *, Checks &c) {
            // A tooltip may already be up at this step if slow frames used up the delay, so it
            // counts as too early only when the hover timer is still below the delay.
            c.yes(!tip_seen().shown || tip_seen().timer >= ImGui::GetStyle().HoverDelayNormal,
                  std::string(row.label) + " tooltip before the delay");
            let_delay_pass(nullptr, c);
        });
        steps.push_back([row](LauncherModel *, Checks &c) {
            c.yes(tip_seen().shown && has_text_part(row.start) && has_text_part(row.end),
                  std::string(row.label) + " tooltip: " + all_texts());
            const UiProbeWindow *tip = window_named("##Tooltip_00");
            // The text wraps at 320, and the window adds its padding on both sides; the last pixel
            // allows for rounding. With a padding of 8 the limit is 337.
            c.yes(tip && tip->w <= 320.0f + 2.0f * ImGui::GetStyle().WindowPadding.x + 1.0f,
                  std::string(row.label) + " tooltip not wrapped at 320");
        });
    }
    const ChildEnd end = run_panel(600.0f, input_only, [](LauncherModel *m) { m->player_count = 4; }, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace players_test
