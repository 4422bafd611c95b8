// The Dashboard's two layouts in the page frame over this system's
// configuration record: the wide one with the game panel on the left and
// the player cards and the saves on the right, the one column of a narrow
// window, the multitap's scrolling player cards with the saves filling
// the column, and the game panel filling its column without a save panel.
#include "tests/launcher-dashboard/dashboard_world.h"

namespace dash_test {
namespace {

class DashboardLayout : public FrameWorld {};

TEST_F(DashboardLayout, WideNarrowAndMultitap) {
    const ChildEnd end = run_steps(
        [](LauncherModel *m) { m->view = 0; },
        {
            [](LauncherModel *, Checks &) { resize(820, 900); },
            [](LauncherModel *m, Checks &c) {
                c.eq(ImGui::GetMainViewport()->Size.x, 820.0f, "window width");
                c.eq(launcher_model_visible_player_count(m), 2, "players");
                const UiProbeWindow *l = child_window("dash_l"), *r = child_window("dash_r");
                const UiProbeWindow *game = child_window("game");
                c.yes(l && r && game, "dash_l, dash_r or game missing");
                if (!l || !r || !game) return;
                c.eq(l->w, 400.0f, "dash_l width");
                c.yes(window_inside(game, "dash_l"), "game not in dash_l: " + game->name);
                c.yes(r->x > l->x + l->w, "dash_r not right of dash_l");
                const UiProbeWindow *mcc0 = child_window("mcc0");
                c.yes(mcc0 && window_inside(mcc0, "dash_r"), "save panel not in dash_r");
                c.yes(!child_window("dash_ctrl"), "dash_ctrl without the multitap");
            },
            [](LauncherModel *, Checks &) { resize(819, 900); },
            [](LauncherModel *, Checks &c) {
                c.yes(!child_window("dash_l") && !child_window("dash_r"), "columns at 819");
                const UiProbeWindow *game = child_window("game"), *mcc0 = child_window("mcc0"),
                                    *mcc1 = child_window("mcc1");
                c.yes(game && mcc0 && mcc1, "game or slots missing at 819");
                if (game && mcc0) c.yes(mcc0->y >= game->y + game->h, "slots not under the game panel");
            },
            [](LauncherModel *m, Checks &) {
                resize(1100, 900);
                m->player_count = 4;
                if (!launcher_model_multitap_enabled(m)) launcher_model_toggle_multitap(m);
            },
            [](LauncherModel *m, Checks &c) {
                c.eq(launcher_model_visible_player_count(m), 4, "players with the multitap");
                const UiProbeWindow *r = child_window("dash_r"), *ctrl = child_window("dash_ctrl");
                const UiProbeWindow *mcc0 = child_window("mcc0");
                c.yes(r && ctrl && mcc0, "dash_r, dash_ctrl or mcc0 missing");
                if (!r || !ctrl || !mcc0) return;
                const float pad = 0.0f; // children without a border have no padding
                const float avail = r->h;
                c.near(ctrl->h, std::max(avail - 316.0f, 100.0f), 1.0, "dash_ctrl height");
                c.near(mcc0->y + mcc0->h, r->y + r->h - pad, 1.5, "save panel's bottom");
                c.yes(mcc0->h > 180.0f, "save panel not filling: " + std::to_string(mcc0->h));
            },
            [](LauncherModel *m, Checks &) {
                if (launcher_model_multitap_enabled(m)) launcher_model_toggle_multitap(m);
                m->profile = &kSystemProfileSnes; // battery save without a path: no save panel
                m->save_path[0] = 0;
            },
            [](LauncherModel *, Checks &c) {
                const UiProbeWindow *l = child_window("dash_l"), *game = child_window("game");
                c.yes(l && game && !child_window("mcc0") && !child_window("save"), "layout without a save panel");
                if (l && game) {
                    c.near(game->y, l->y, 0.5, "game panel's top");
                    c.near(game->y + game->h, l->y + l->h, 0.5, "game panel fills dash_l");
                    c.yes(l->h > 600.0f, "dash_l not the full height: " + std::to_string(l->h));
                }
            },
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace dash_test
