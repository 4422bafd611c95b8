// The page frame over this system's configuration record and its mods
// provider (no assist tools, no credits): the top bar's title after the
// brand box and its two page buttons, the body's height, the background's
// gradient and glow in the screenshot, the pages the buttons open, the
// credits page and the footer's left controls.
#include <stb_image.h>

#include <SDL3/SDL.h>

#include <cstring>

#include "launcher/launcher_ops.h"
#include "launcher/launcher_theme.h"
#include "tests/launcher-frame/frame_world.h"

namespace frame_test {
namespace {

using PageFrame = FrameWorld;

// The "##launcher" window's content edges.
float pad_x() { return ImGui::GetStyle().WindowPadding.x; }
float pad_y() { return ImGui::GetStyle().WindowPadding.y; }

// The body takes what is left down to the bottom padding less 92, but at least 80. With its top at
// 120 and a padding of 10, a window of 480 gives 350 - 92 = 258, and one of 300 gives 170 - 92 =
// 78, raised to 80. Returns the height as text, or an empty string without a body.
std::string body_height_check(Checks &c, float window_h, const char *what) {
    // Found by prefix, because Dear ImGui adds an id to the name of a child window.
    const UiProbeWindow *body = window_prefixed("##launcher/body");
    c.yes(body != nullptr, std::string(what) + ": no body child");
    if (!body) return "";
    const float remaining = window_h - pad_y() - body->y;
    c.near(body->h, std::max(80.0f, remaining - 92.0f), 0.5, what);
    return std::to_string(body->h);
}

// Checks the layout while the launcher runs, at two window heights, and afterwards reads the
// background's colours from the screenshot.
TEST_F(PageFrame, TopBarBodyAndBackground) {
    const std::string shot = kept_shot("page_frame.png");
    // The picture has to be taken before the second step shrinks the window, since the checks at
    // the end expect 480 rows.
    setenv("LNG_SCRIPT", shot_script(2, shot).c_str(), 1);
    std::string body_480, body_300;
    const ChildEnd end = run_steps(
        nullptr,
        {
            [&](LauncherModel *m, Checks &c) {
                const float W = ImGui::GetMainViewport()->Size.x, H = ImGui::GetMainViewport()->Size.y;
                c.eq(W, 640.0f, "window width");
                // Restricted to the main window, so that an item with the same label in another
                // window is not taken for the button.
                const UiProbeItem *settings = item_in("Settings", "##launcher");
                const UiProbeItem *mods = item_in("Mods", "##launcher");
                c.yes(settings && mods, "no Settings and Mods buttons");
                if (settings && mods) {
                    c.eq(settings->w, 110.0f, "Settings width");
                    c.eq(settings->h, 34.0f, "Settings height");
                    c.eq(mods->w, 110.0f, "Mods width");
                    c.eq(mods->x - (settings->x + settings->w), 6.0f, "gap");
                    // The row is placed from the right. With a padding of 10 in a window of 640,
                    // Mods spans 520 to 630 and Settings 404 to 514, which makes 110 + 6 + 110 =
                    // 226.
                    c.eq(mods->x + mods->w, W - pad_x(), "row's right edge");
                    c.eq(mods->x + mods->w - settings->x, 226.0f, "row width");
                    c.eq(settings->y, mods->y, "one row");
                }
                c.yes(!item_in("Assist Tools") && !item_in("Credits"), "Assist Tools or Credits shown");
                c.yes(has_text(m->title), std::string("no title ") + m->title);
                // The brand box at the top left, the title block after it.
                bool brand = false;
                // A picture's note reads "image:", a name, a colon and then four numbers: x, y,
                // width and height.
                for (const std::string &n : ui_probe_last().notes)
                    if (n.rfind("image:", 0) == 0) {
                        // The zeros matter when a note does not parse: the width stays 0, and the
                        // test below wants more than 0.
                        float x = 0, y = 0, w = 0, h = 0;
                        // The search starts behind the six characters of "image:" and so finds the
                        // colon that ends the name.
                        const size_t at = n.find(':', 6);
                        std::sscanf(n.c_str() + at + 1, "%f,%f,%f,%f", &x, &y, &w, &h);
                        // Any of the pictures (the Dashboard's player cards note theirs too).
                        brand = brand || (x == pad_x() && y >= pad_y() && y < 40 && w > 0 && h <= 33);
                    }
                c.yes(brand, "no brand picture at the top left");
                body_480 = body_height_check(c, H, "body at 480");
            },
            [](LauncherModel *, Checks &) { SDL_SetWindowSize(page_input::window(), 640, 300); },
            [&](LauncherModel *, Checks &c) {
                // Read again, as the step before changed the window's size.
                const float H = ImGui::GetMainViewport()->Size.y;
                c.eq(H, 300.0f, "window height after resize");
                body_300 = body_height_check(c, H, "body at 300");
                const UiProbeWindow *body = window_prefixed("##launcher/body");
                // Compared exactly, because at this height the minimum has to apply and not the
                // computed remainder.
                c.yes(body && body->h == 80.0f, "body not 80 high at 300");
            },
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;

    // The screenshot (before the resize, 480 high): at x = 1 the first row is
    // bg with a tenth of accent, the row at 42 % bg_panel.
    const LauncherTheme th = launcher_theme_from_key(config.theme_key);
    int w = 0, h = 0, n = 0;
    unsigned char *px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    // Stops here without a picture, as the checks below read its pixels.
    ASSERT_NE(px, nullptr) << end.err;
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // The second pixel of the top row. A channel of 0.1 in bg and 0.9 in accent would mix to 0.09
    // + 0.09 = 0.18.
    EXPECT_EQ(pixel_near(px + 3 * 1, mix(th.bg, 0.9f, th.accent, 0.1f), 2, "first row"), "");
    // For 480 rows this is 201.6, cut to row 201.
    const int row = int(0.42f * float(h));
    EXPECT_EQ(pixel_near(px + 3 * (row * w + 1), th.bg_panel, 2, "row at 42 %"), "");
    stbi_image_free(px);
}

// Goes from the first page to Settings and back. Each click is judged by the view number and the
// buttons of the next step.
TEST_F(PageFrame, PageButtonsOpenTheirPagesAndBack) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    const ChildEnd end = run_steps(nullptr, {
                                                [](LauncherModel *, Checks &c) {
                                                    c.yes(page_input::click_label("Settings"), "no Settings");
                                                },
                                                [](LauncherModel *m, Checks &c) {
                                                    c.eq(m->view, 1, "view after Settings");
                                                    c.yes(item_in("< Back", "##launcher") != nullptr, "no < Back");
                                                    // The page buttons give way to < Back once a page is
                                                    // open.
                                                    c.yes(!item_in("Settings", "##launcher"), "Settings still shown");
                                                    c.yes(page_input::click_label("< Back"), "no < Back to click");
                                                },
                                                [](LauncherModel *m, Checks &c) {
                                                    // Back has to lead to view 0, and with it the page
                                                    // buttons return.
                                                    c.eq(m->view, 0, "view after < Back");
                                                    c.yes(item_in("Settings", "##launcher") != nullptr, "no Settings");
                                                },
                                            });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// The button appears only with a text to show. The page itself has to work without one too, and
// then shows a fixed sentence.
TEST_F(PageFrame, CreditsButtonAndPage) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    const struct {
        const char *name;
        const char *credits;
        const char *shown;
    } cases[] = {{"text", "Made by the Brimwald testers.", "Made by the Brimwald testers."},
                 {"empty", "", "Credits have not been supplied for this title."},
                 {"null", nullptr, "Credits have not been supplied for this title."}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // The pointer is tested before its first character is read, as one of the cases is null.
        const bool button = k.credits && k.credits[0];
        // One run per case. The lambdas hold the case by reference, which works because run_steps
        // is done with them before the loop moves on.
        const ChildEnd end = run_steps(
            [&](LauncherModel *m) { m->credits_text = k.credits; },
            {
                [&](LauncherModel *m, Checks &c) {
                    c.eq(item_in("Credits", "##launcher") != nullptr, button, "Credits button");
                    if (button) c.yes(page_input::click_label("Credits"), "no Credits to click");
                    else launcher_model_set_view(m, 6);
                },
                [&](LauncherModel *m, Checks &c) {
                    // Reached by the button in the first case and by setting the view directly in
                    // the other two, where there is no button to click.
                    c.eq(m->view, 6, "credits view");
                    c.yes(has_text("CREDITS"), "no heading");
                    c.yes(has_text(k.shown), std::string("no text ") + k.shown);
                    c.yes(window_prefixed("##launcher/body_") != nullptr, "no body");
                },
            });
        // A run that ends badly stops the remaining cases, while a failed check below lets them go
        // on.
        ASSERT_TRUE(end.exited && end.status == 0) << end.err;
        EXPECT_EQ(end.report, "") << end.err;
    }
}

// The skip switch asks before it turns on but turns off at once. Restore Defaults is there only
// with factory settings, and asks first as well.
TEST_F(PageFrame, SkipSwitchAndRestoreDefaults) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    const ChildEnd end = run_steps(
        [](LauncherModel *m) { m->settings.SkipLauncher = 0; },
        {
            [](LauncherModel *, Checks &c) {
                c.yes(page_input::click_label("Skip launcher on boot"), "no skip switch");
            },
            [](LauncherModel *m, Checks &c) {
                c.eq(m->skip_confirm, 1, "turning on asks");
                // The click may only raise the question; the setting has to wait for the answer.
                c.eq(m->settings.SkipLauncher, 0, "not on before the answer");
                c.yes(popup_open("Skip the launcher on boot?"), "no skip modal");
                c.yes(click_in("Cancel", "Skip the launcher on boot?"), "no Cancel");
            },
            [](LauncherModel *m, Checks &c) {
                c.eq(m->skip_confirm, 0, "cancelled");
                c.yes(!popup_open("Skip the launcher on boot?"), "modal still open");
                // Set directly, because the question was cancelled and the next steps need the
                // switch on.
                m->settings.SkipLauncher = 1;
            },
            [](LauncherModel *, Checks &c) {
                const UiProbeItem *skip = item_in("Skip launcher on boot");
                c.yes(skip && skip->checked, "switch not shown on");
                c.yes(page_input::click_label("Skip launcher on boot"), "no skip switch");
            },
            [](LauncherModel *m, Checks &c) {
                // Turning off has to take effect without passing through skip_confirm.
                c.eq(m->settings.SkipLauncher, 0, "turning off is immediate");
                c.eq(m->skip_confirm, 0, "no question when turning off");
                // Taken away before the Settings page opens, so its first frame is drawn without
                // the button.
                m->has_factory = 0;
                launcher_model_set_view(m, 1);
            },
            [](LauncherModel *m, Checks &c) {
                c.yes(!item_in("Restore Defaults", "##launcher"), "Restore Defaults without factory settings");
                // Changed while the page is open; the button has to appear without leaving the
                // page.
                m->has_factory = 1;
            },
            [](LauncherModel *, Checks &c) {
                const UiProbeItem *r = item_in("Restore Defaults", "##launcher");
                c.yes(r != nullptr, "no Restore Defaults with factory settings");
                if (r) {
                    c.eq(r->w, 150.0f, "Restore Defaults width");
                    c.eq(r->h, 34.0f, "Restore Defaults height");
                }
                // Clicked by window as well as by label, so that the button in the main window is
                // the one that is hit.
                c.yes(click_in("Restore Defaults", "##launcher"), "no Restore Defaults to click");
            },
            [](LauncherModel *m, Checks &c) {
                // The flag and the open modal are checked together: the model holds the question
                // and the popup shows it.
                c.eq(m->restore_confirm, 1, "restore asks");
                c.yes(popup_open("Restore default settings?"), "no restore modal");
            },
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace frame_test
