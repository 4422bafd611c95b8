// The Dashboard's player cards: the card grid's columns over the
// available width, one to eight cards whatever the host's count, the pad
// picture by source, Configure opening the Controller view for its
// player, the status dot and word by source (read back from a
// screenshot), nothing while the devices are locked, and the pad-mode
// row only on a host offering it.
#include "tests/launcher-players/players_world.h"

#include <cstdio>

#include "launcher/launcher_ops.h"

namespace players_test {
namespace {

// Adds nothing to PlayersWorld. The separate name gives the card tests a suite of their own, so a
// test filter such as PlayerCards.* picks them out.
class PlayerCards : public PlayersWorld {};

// Adapts the panel to the body signature that run_panel and page_body() take.
void cards(LauncherModel *m, const LauncherTheme *theme) { panel_controller_draw(m, theme); }

// Finds a grid cell by its zero-based index, or null when that cell was not drawn. The cell is a
// different window from the bordered card inside it, which is named "player" plus the same index.
const UiProbeWindow *card(int i) { return child_window("pc" + std::to_string(i)); }

// Counts up from pc0 and stops at the first missing cell, so a gap in the numbering ends the
// count. The limit of 10 lies above the eight cards the tests expect, which lets a ninth card show
// up as a wrong count instead of being cut off.
int card_count() {
    int n = 0;
    while (n < 10 && card(n)) ++n;
    return n;
}

// The pad pictures' textures the probe noted, in drawing order.
std::vector<unsigned> pad_pictures() {
    std::vector<unsigned> out;
    for (const std::string &n : ui_probe_last().notes) {
        unsigned name = 0;
        // sscanf returns 1 once the texture number is read, so notes of another form are skipped
        // here.
        if (std::sscanf(n.c_str(), "image:%u:", &name) != 1) continue;
        // g_pad is kept beside the analog and digital pictures so that a card drawing it changes
        // the list and fails the comparisons below. Other images are dropped.
        if (name == g_pad.name || name == g_pad_analog.name || name == g_pad_digital.name) out.push_back(name);
    }
    return out;
}

TEST_F(PlayerCards, ColumnsFollowTheAvailableWidth) {
    struct Row {
        float width;
        int columns;
        float card_w;
    };
    // The rows sit on the limits: 299 leaves one card narrower than 300, 300 gives one of full
    // width, and 616 is exactly 300 + 16 + 300, the least that holds two full cards and their gap.
    static const Row kRows[] = {{299.0f, 1, 299.0f}, {300.0f, 1, 300.0f}, {616.0f, 2, 300.0f}};
    std::vector<Step> steps;
    for (const Row &row : kRows) {
        // The width is set in one step and measured in the next, because the step that changes it
        // cannot yet see the layout it causes. The row is copied into both closures, which run
        // after this loop has ended.
        steps.push_back([row](LauncherModel *, Checks &) { page_box().width = row.width; });
        steps.push_back([row](LauncherModel *, Checks &c) {
            const std::string at = " at " + std::to_string(int(row.width));
            const UiProbeWindow *a = card(0), *b = card(1);
            c.yes(a && b, "two cards" + at);
            // A failed check is recorded but does not leave the step, so this return keeps the
            // lines below from reading through a null window.
            if (!a || !b) return;
            c.near(a->w, row.card_w, 0.01, ("card width" + at).c_str());
            c.near(b->w, row.card_w, 0.01, ("second card width" + at).c_str());
            // In one column the second card shares the first one's x and starts below its bottom
            // edge. In two columns it shares the y and starts 316 further right.
            if (row.columns == 1) {
                c.near(b->x, a->x, 0.01, ("second card under the first" + at).c_str());
                c.yes(b->y > a->y + a->h, "second card below" + at);
            } else {
                c.near(b->x, a->x + 300.0f + 16.0f, 0.5, ("second card beside" + at).c_str());
                c.near(b->y, a->y, 0.01, ("second card on the row" + at).c_str());
            }
            const UiProbeWindow *inner = child_window("player0");
            c.yes(inner && std::abs(inner->w - row.card_w) < 0.01f, "bordered card fills its cell" + at);
        });
    }
    // The 600 given here is only a starting width; the first step replaces it with 299. No setup
    // is passed, so the test relies on the default model showing at least two cards.
    const ChildEnd end = run_panel(600.0f, cards, nullptr, steps);
    // The exit is asserted before the report is looked at, because a child that died early may
    // have reported no failed check at all.
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(PlayerCards, OneToEightCardsAndNoneWhileTheDevicesAreLocked) {
    struct Row {
        int players, locked, cards;
    };
    // A count of 0 is raised to one card and 12 is cut to eight. The last two rows differ in the
    // lock alone, so the lock must be what removes the two cards.
    static const Row kRows[] = {{0, 0, 1}, {12, 0, 8}, {2, 0, 2}, {2, 1, 0}};
    std::vector<Step> steps;
    for (const Row &row : kRows) {
        steps.push_back([row](LauncherModel *m, Checks &) {
            m->player_count = row.players;
            // The multitap is on so that a count above two is not held at two.
            m->settings.multitap = 1;
            m->controller_panel_flag = row.locked;
        });
        steps.push_back([row](LauncherModel *, Checks &c) {
            const std::string at = " with " + std::to_string(row.players) + " players" + (row.locked ? ", locked" : "");
            c.eq(card_count(), row.cards, ("cards" + at).c_str());
            c.yes(row.cards == 0 || has_text("PLAYER 1"), "PLAYER 1" + at);
            // The titles are checked at both ends of the range: for 12 players PLAYER 8 must be
            // there and PLAYER 9 must not. With no cards these two lines look for PLAYER 0 and
            // PLAYER 1 and want neither.
            c.yes(has_text("PLAYER " + std::to_string(row.cards)) == (row.cards > 0), "last title" + at);
            c.yes(!has_text("PLAYER " + std::to_string(row.cards + 1)), "no further title" + at);
        });
    }
    const ChildEnd end = run_panel(1400.0f, cards, nullptr, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(PlayerCards, PictureByTheSourceAndConfigureOpensThePlayersView) {
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *, Checks &c) {
        // The names must be non-zero and different, or the comparison of the pictures below could
        // not tell a digital pad from an analog one.
        c.yes(g_pad_digital.name && g_pad_analog.name && g_pad_digital.name != g_pad_analog.name, "pictures not loaded");
        const std::vector<unsigned> seen = pad_pictures();
        c.yes(seen == (std::vector<unsigned>{g_pad_digital.name, g_pad_analog.name}),
              "pictures: keyboard digital, gamepad analog");
        c.yes(!item_of("player0", "Analog") && !item_of("player0", "D-Pad"), "this host draws a pad-mode row");
        // Child names count from 0 while titles count from 1, so "player1" is the second card and
        // selected_player is expected to be 1 in the next step.
        c.yes(click_item(item_of("player1", "Configure")), "card 2's Configure not clicked");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(m->view, 2, "view after Configure");
        c.eq(m->selected_player, 1, "the Controller view's player");
    });
    const ChildEnd end = run_panel(700.0f, cards,
                                   [](LauncherModel *m) {
                                       // Source 1 is the keyboard and source 2 a gamepad. Both
                                       // slots store the same pad type below, so a difference
                                       // between the two pictures can come only from the source.
                                       launcher_model_set_source(m, 0, 1, 0, nullptr, nullptr);
                                       launcher_model_set_source(m, 1, 2, 77, "Pad Far", "03000000ffff0000eeee000001000000");
                                       m->settings.pad_type[0] = 1;  // analog stored: the keyboard shows digital still
                                       m->settings.pad_type[1] = 1;
                                   },
                                   steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(PlayerCards, StatusDotByTheSource) {
    const std::string shot = kept_shot("player_status.png");
    // Removes a picture left by an earlier run, which would otherwise be read as this run's result
    // if no new one were written.
    std::remove(shot.c_str());
    setenv("LNG_SCRIPT", shot_script(16, shot).c_str(), 1);
    // The checking step writes the dots' centres and the closing callback reads them, so both must
    // run in the same process. Static storage lets the step's lambda use the array without a
    // capture.
    static float s_dots[3][2];
    std::vector<Step> steps;
    steps.push_back(idle);
    steps.push_back([](LauncherModel *, Checks &c) {
        // Expected by player: keyboard filled, no source hollow, unplugged gamepad filled.
        static const char *const kWant[] = {"filled", "hollow", "filled"};
        for (int p = 0; p < 3; ++p) {
            // The notes number players from 1, hence p + 1.
            const std::string note = note_after("status_dot:" + std::to_string(p + 1) + ":");
            float x = 0, y = 0;
            char kind[16] = {};
            // All three fields must be read: "filled:120.0,45.5" gives a kind and two coordinates.
            // The 15 in the format leaves room for the terminator in the 16 bytes of kind.
            c.yes(std::sscanf(note.c_str(), "%15[a-z]:%f,%f", kind, &x, &y) == 3 && std::string(kind) == kWant[p],
                  "player " + std::to_string(p + 1) + "'s dot: " + note);
            s_dots[p][0] = x;
            s_dots[p][1] = y;
        }
        c.yes(has_text("connected") && has_text("not assigned"), "status words: " + all_texts());
    });
    steps.push_back(idle);
    const LauncherTheme th = launcher_theme_from_key(config.theme_key);
    // This test calls run_steps itself because it needs a closing callback that looks at the
    // screenshot. The page width and body, which the other tests hand to run_panel, are therefore
    // set by hand in the setup.
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            // Three cards of 300 and two gaps of 16 need 932, so they fit side by side in 1000.
            page_box().width = 1000.0f;
            page_body() = cards;
            g_after = draw_players_page;
            m->view = 6;
            m->player_count = 3;
            m->settings.multitap = 1;
            launcher_model_set_source(m, 0, 1, 0, nullptr, nullptr);
            launcher_model_set_source(m, 1, 0, 0, nullptr, nullptr);
            // A pad that is not plugged in still counts as connected.
            launcher_model_set_source(m, 2, 2, 0, "Away Pad", "03000000dddd0000cccc000001000000");
        },
        [&] {
            // The resize goes in front of the other steps, so the dot positions are read from the
            // layout at the final window size.
            std::vector<Step> all{[](LauncherModel *, Checks &) { resize(1900, 1040); }};
            all.insert(all.end(), steps.begin(), steps.end());
            return all;
        }(),
        [&](LauncherModel *, int) -> std::string {
            std::string out;
            for (int p = 0; p < 3; ++p) {
                unsigned char px[3];
                // Without a readable picture the remaining dots cannot be judged either, so the
                // loop ends here and keeps the messages gathered so far.
                if (!pixel_at(shot, int(s_dots[p][0]), int(s_dots[p][1]), px)) return out + "no screenshot\n";
                const std::string what = "player " + std::to_string(p + 1) + "'s dot centre";
                // pixel_near returns an empty text on a match, so for the hollow dot an empty
                // result is the failure. The tolerance of 40, wider than the 12 for filled dots,
                // makes this check stricter: even a colour roughly like a fill is refused.
                if (p == 1) {
                    if (pixel_near(px, th.text_dim, 40, what).empty()) out += what + " filled in the label colour\n";
                    if (pixel_near(px, th.ok, 40, what).empty()) out += what + " filled in ok\n";
                } else {
                    out += pixel_near(px, th.ok, 12, what);
                }
            }
            return out;
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(PlayerCards, AHostOfferingPadModesDrawsTheRow) {
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *, Checks &c) {
        const UiProbeItem *analog = item_of("player0", "Analog"), *dpad = item_of("player0", "D-Pad");
        // The row is drawn for the keyboard player too, but Analog is disabled there because a
        // keyboard counts as a digital pad.
        c.yes(analog && analog->disabled && dpad && !dpad->disabled, "keyboard player's row: " + labels_of(items_of("player0")));
        const std::vector<unsigned> seen = pad_pictures();
        // The size is tested first so that the indexing stays in range. Entry 0 is the keyboard's
        // picture and is left out, as this check is about the three gamepads.
        c.yes(seen.size() == 4 && seen[1] == g_pad_digital.name && seen[2] == g_pad_digital.name &&
                  seen[3] == g_pad_digital.name,
              "players 2 to 4 digital");
        const UiProbeItem *third = item_of("player2", "Analog");
        c.yes(third && !third->disabled, "player 3's Analog: " + labels_of(items_of("player2")));
        c.yes(click_item(third), "player 3's Analog not clicked");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        // Players 2 to 4 share pad_type[1]. A click on player 3's card therefore writes slot 1,
        // and all three gamepad pictures turn analog together.
        c.eq(m->settings.pad_type[1], 1, "player 2's mode set from player 3's card");
        const std::vector<unsigned> seen = pad_pictures();
        c.yes(seen.size() == 4 && seen[1] == g_pad_analog.name && seen[2] == g_pad_analog.name &&
                  seen[3] == g_pad_analog.name,
              "players 2 to 4 analog");
    });
    const ChildEnd end = run_panel(1400.0f, cards,
                                   [](LauncherModel *m) {
                                       m->offers_pad_mode_row = 1;
                                       m->offers_analog = 1;
                                       m->player_count = 4;
                                       m->settings.multitap = 1;
                                       launcher_model_set_source(m, 0, 1, 0, nullptr, nullptr);
                                       for (int p = 1; p < 4; ++p)
                                           launcher_model_set_source(m, p, 2, 0, "Pad", "03000000dddd0000cccc000001000000");
                                       // Starts the shared slot on digital (2), the opposite of
                                       // what the click sets, so that the change to 1 is visible.
                                       m->settings.pad_type[1] = 2;
                                   },
                                   steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace players_test
