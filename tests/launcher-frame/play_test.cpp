// PLAY's gating in the footer: the disabled button's tooltip for each
// model state, in its order; the presses (the BIOS prompt, the mods
// provider's commit and its refusal, the ROM patch's failure showing the
// Mods page); RESUME and QUIT GAME over a running game; the focus
// shortcut; and the button's look in the screenshot.
#include <stb_image.h>

#include <cstring>

#include "launcher/launcher_ops.h"
#include "launcher/launcher_theme.h"
#include "tests/launcher-frame/frame_world.h"

namespace frame_test {
namespace {

using Play = FrameWorld;

// Text that does not fit is cut to size - 1 bytes and still terminated, so size must be the true
// size of the field. The rows below pass it either as sizeof or as a literal.
void put(char *field, size_t size, const char *text) { std::snprintf(field, size, "%s", text); }

// A disc selected with its size read, the BIOS usable (OpenBIOS).
void ready_disc(LauncherModel *m, int verdict) {
    // Everything the rows vary about disc, BIOS and job is set again here, because the gating test
    // runs all its rows on one model. Each row then spoils one thing, and nothing an earlier row
    // spoiled may remain.
    m->rom_selected = 1;
    put(m->rom_path, sizeof m->rom_path, "/discs/brimwald.cue");
    put(m->rom_size_text, sizeof m->rom_size_text, "512 MB");
    // The rows use 0 for no verdict yet, 1 for verified, 2 for verified with warnings and 3 for a
    // mismatch. Both 1 and 2 get past the disc check, as their rows then wait on the job instead.
    m->disc_check.verdict = verdict;
    m->bios_step = 1;
    m->bios_usable = 1;
    m->bios_not_applicable = 0;
    m->bios_needs_prepare = 0;
    // Must be cleared: the row that names a BIOS sets it, and the row after that expects the
    // general BIOS text, which appears only without a name here.
    m->bios_status_text = nullptr;
    m->settings.bios_path[0] = 0;
    m->busy = 0;
}

// One model state and the text it must give. The tooltip is looked for as a part of the shown
// texts, not as a whole one.
struct GateRow {
    const char *name;
    std::function<void(LauncherModel *)> state;
    const char *tooltip;
};

// The pointer is put on PLAY once and left there while the rows change the model under it. Each
// row takes two steps, one to set the state and one to look, so that a frame is drawn from the new
// state before the probe is read.
TEST_F(Play, DisabledPlayExplainsTheFirstReason) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    const GateRow rows[] = {
        {"no disc", [](LauncherModel *m) { ready_disc(m, 1), m->rom_selected = 0; }, "Select a valid Disc first"},
        {"size unread", [](LauncherModel *m) { ready_disc(m, 1), put(m->rom_size_text, 48, "--"); },
         "Select a valid Disc first"},
        {"BIOS requirement missing",
         [](LauncherModel *m) {
             ready_disc(m, 1);
             m->bios_status_text = "SCPH-1001 BIOS";
             m->bios_usable = 0;
         },
         "Select the SCPH-1001 BIOS first"},
        {"unusable BIOS",
         [](LauncherModel *m) {
             ready_disc(m, 1);
             m->bios_usable = 0;
         },
         "Select a valid BIOS first (or Use OpenBIOS when this build allows it)."},
        {"mismatch", [](LauncherModel *m) { ready_disc(m, 3); }, "Select a verified Disc first"},
        {"no verdict yet", [](LauncherModel *m) { ready_disc(m, 0); }, "Select a verified Disc first"},
        {"verified, job running",
         [](LauncherModel *m) {
             ready_disc(m, 1);
             m->busy = 1;
         },
         "Wait for the current setup job to finish"},
        {"verified with warnings, job running",
         [](LauncherModel *m) {
             ready_disc(m, 2);
             m->busy = 1;
         },
         "Wait for the current setup job to finish"},
    };
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *, Checks &c) { c.yes(hover_label("PLAY"), "no PLAY to hover"); });
    for (const GateRow &row : rows) {
        // Both steps hold the row by reference. That works because rows is an array that lives
        // until run_steps has returned; looping over copies would leave the steps with dangling
        // references.
        steps.push_back([&row](LauncherModel *m, Checks &) { row.state(m); });
        steps.push_back([&row](LauncherModel *m, Checks &c) {
            const UiProbeItem *play = item_in("PLAY");
            c.yes(play && play->disabled, std::string(row.name) + ": PLAY not disabled");
            c.yes(has_text_part(row.tooltip), std::string(row.name) + ": no tooltip " + row.tooltip);
            // A row that fails an earlier gate must not show the verdict's text as well. The rows
            // that expect that very text are left out of this check.
            if (std::strcmp(row.tooltip, "Select a verified Disc first") != 0)
                c.yes(!has_text_part("Select a verified Disc first"), std::string(row.name) + ": verified text");
            // The two job rows set busy; taking it back here means the last row does not end the
            // run with a job still marked as running.
            m->busy = 0;
        });
    }
    const ChildEnd end = run_steps(nullptr, steps);
    // The child's exit is checked before its report, since a child that died early could leave an
    // empty report, which would otherwise read as a pass.
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// The state is that of the "no disc" row above; only the noun differs. A null noun falls back to
// "ROM", where the fixture's own setting gives "Disc".
TEST_F(Play, WithoutAMediaNounTheTooltipSaysRom) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    config.media_noun = nullptr;
    const ChildEnd end = run_steps([](LauncherModel *m) { ready_disc(m, 1), m->rom_selected = 0; },
                                   {[](LauncherModel *, Checks &c) { c.yes(hover_label("PLAY"), "no PLAY"); },
                                    [](LauncherModel *, Checks &c) {
                                        c.yes(has_text_part("Select a valid ROM first"), "no ROM tooltip");
                                    }});
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// The mods provider of a press: the system's table with its commit
// answering as the case says.
int s_commit_answer = 1;
// The provider's callbacks are plain functions and can capture nothing, so a row passes its
// answers through these two variables. It must set them before the press.
const char *s_commit_error = nullptr;
int commit_answer(void *, const char *) { return s_commit_answer; }
const char *commit_error(void *) { return s_commit_error; }

// A row is set up in one step, pressed in the next and looked at in a third if it has an after
// function. A result of 1 goes with action 1, the game started; 2 goes with action 2, the launcher
// left without playing.
struct PressRow {
    const char *name;
    std::function<void(LauncherModel *)> state;
    std::function<void(LauncherModel *, Checks &)> after; /* a few frames after the press */
    int result;                                            /* the run's answer */
};

TEST_F(Play, PressesOfAnEnabledPlay) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    // Static, since the model keeps a pointer to it through the run and the rows' lambdas can use
    // it without a capture.
    static VorlinLauncherCModProvider provider;
    // Nothing creates this file, so applying the patch has to fail. The string is a local of the
    // test because its row captures it by reference.
    const std::string missing_patch = scratch.file("missing.ips");
    const PressRow rows[] = {
        {"BIOS needs preparation",
         [](LauncherModel *m) {
             ready_disc(m, 1);
             put(m->settings.bios_path, 512, "/bios/scph5501.bin");
             // This flag is what keeps PLAY enabled although bios_usable is 0: the press then
             // raises the prompt. With the flag at 0, the same unusable BIOS disables the button,
             // as in the gating table.
             m->bios_needs_prepare = 1;
             m->bios_usable = 0;
         },
         [](LauncherModel *m, Checks &c) {
             c.eq(m->action, 0, "no play with the BIOS prompt");
             c.eq(m->bios_play_prompt, 1, "BIOS prompt raised");
             c.yes(popup_open("BIOS not ready to Play"), "no BIOS not ready to Play");
             m->bios_play_prompt = 0;
         },
         2},
        {"committing provider",
         [](LauncherModel *m) {
             ready_disc(m, 1);
             // The whole table is copied before the model is pointed at the copy, so the callbacks
             // that are not replaced go on answering as the system's own. Copying afterwards would
             // copy the table onto itself.
             provider = *m->mod_provider;
             provider.commit = commit_answer;
             s_commit_answer = 1;
             m->mod_provider = &provider;
         },
         nullptr, 1},
        {"refusing provider with its error",
         [](LauncherModel *m) {
             ready_disc(m, 1);
             provider = *m->mod_provider;
             provider.commit = commit_answer;
             provider.error = commit_error;
             s_commit_answer = 0;
             // The status line must repeat this text word for word, which shows that the
             // provider's own error wins over the general message.
             s_commit_error = "brimwald-hd: texture bank is missing";
             m->mod_provider = &provider;
         },
         [](LauncherModel *m, Checks &c) {
             c.eq(m->action, 0, "no play after a refused commit");
             c.eq(std::string(m->mods_status), std::string("brimwald-hd: texture bank is missing"), "status line");
         },
         2},
        {"refusing provider without an error",
         [](LauncherModel *m) {
             ready_disc(m, 1);
             provider = *m->mod_provider;
             provider.commit = commit_answer;
             // A provider may have no error callback at all. The refusal must then still leave a
             // message, the general one, and must not call through the null pointer.
             provider.error = nullptr;
             s_commit_answer = 0;
             m->mod_provider = &provider;
         },
         [](LauncherModel *m, Checks &c) {
             c.eq(m->action, 0, "no play after a refused commit");
             c.eq(std::string(m->mods_status), std::string("The mod operation failed."), "status line");
         },
         2},
        {"failing ROM patch",
         [&missing_patch](LauncherModel *m) {
             ready_disc(m, 1);
             // The patch is offered, given a path and switched on together, so that the press
             // really tries to apply it and meets the missing file.
             m->offers_rom_patch = 1;
             put(m->settings.rom_patch_path, 512, missing_patch.c_str());
             m->settings.rom_patch_enabled = 1;
         },
         [](LauncherModel *m, Checks &c) {
             c.eq(m->action, 0, "no play with a failed patch");
             c.eq(m->view, 4, "the Mods page shows the failure");
         },
         2},
    };
    for (const PressRow &row : rows) {
        // Unlike the gating rows, each press gets a run of its own, because a press that succeeds
        // ends the run. The trace names the row in any failure.
        SCOPED_TRACE(row.name);
        std::vector<Step> steps = {
            [&row](LauncherModel *m, Checks &) { row.state(m); },
            [](LauncherModel *, Checks &c) {
                const UiProbeItem *play = item_in("PLAY");
                // Checked before the click, as a disabled PLAY would also leave the action at 0
                // and let the refusing rows pass for the wrong reason.
                c.yes(play && !play->disabled, "PLAY not enabled");
                c.yes(page_input::click_label("PLAY"), "no PLAY to click");
            },
        };
        // The accepted press has no after step; only the check at the run's end judges it.
        if (row.after) steps.push_back(row.after);
        // Runs once the launcher has returned. An empty string means the row held; other text ends
        // up in the report and fails the comparison below.
        const ChildEnd end = run_steps(nullptr, steps, [&row](LauncherModel *m, int result) {
            return result == row.result && m->action == (row.result == 1 ? 1 : 2)
                       ? std::string()
                       : "result " + std::to_string(result) + " action " + std::to_string(m->action) + "\n";
        });
        ASSERT_TRUE(end.exited && end.status == 0) << end.err;
        EXPECT_EQ(end.report, "") << end.err;
    }
}

int np_state(void *) { return 0; }

TEST_F(Play, ResumeAndQuitOverARunningGame) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    static VorlinLauncherCNetplayCallbacks client;
    // Starting from an empty table leaves every callback null except the sign-in state set next.
    // That one is enough for the NETPLAY button to appear.
    client = VorlinLauncherCNetplayCallbacks{};
    client.sign_in_state = np_state;
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            ready_disc(m, 1);
            m->netplay = &client;
        },
        {
            [](LauncherModel *m, Checks &c) {
                // Seen first without a game, so that its absence in the next step can only come
                // from in_game and not from a client that was never accepted.
                c.yes(item_in("NETPLAY") != nullptr, "no NETPLAY with a client");
                c.yes(has_text("PLAY"), "no PLAY label");
                m->in_game = 1;
            },
            [](LauncherModel *, Checks &c) {
                c.yes(has_text("RESUME"), "no RESUME");
                c.yes(!has_text("PLAY"), "PLAY over a running game");
                c.yes(!item_in("NETPLAY"), "NETPLAY over a running game");
                const UiProbeItem *quit = item_in("QUIT GAME");
                const UiProbeItem *play = item_in("RESUME");
                c.yes(quit && play, "no QUIT GAME");
                // A failed check is only noted and the step goes on, so the pointers are tested
                // again before they are read.
                if (quit && play) {
                    c.eq(quit->w, 170.0f, "QUIT GAME width");
                    c.eq(quit->h, 46.0f, "QUIT GAME height");
                    // The gap is measured from the right edge of QUIT GAME to the left edge of
                    // RESUME: with QUIT GAME at x 100 it ends at 270, and RESUME must start at
                    // 282.
                    c.eq(play->x - (quit->x + quit->w), 12.0f, "QUIT GAME's gap");
                }
                c.yes(page_input::click_label("QUIT GAME"), "no QUIT GAME to click");
            },
        },
        [](LauncherModel *m, int result) {
            std::string r;
            if (m->action != 2 || result != 2) r += "QUIT GAME did not quit\n";
            return r;
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(Play, BackspaceMovesTheFocusToPlayUnlessAFieldTakesIt) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    // Static, because the hook and the steps are lambdas without captures and the field edits this
    // buffer in every frame.
    static char typed[64] = "abc";
    // The hook draws an extra window over the page, giving the test a text field that can hold the
    // keyboard while PLAY is also on screen.
    g_after = [](LauncherModel *, const LauncherTheme *, int) {
        ImGui::SetNextWindowPos(ImVec2(200, 150));
        ImGui::SetNextWindowSize(ImVec2(220, 70));
        ImGui::Begin("Typing", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::InputText("Typed", typed, sizeof typed);
        ImGui::End();
    };
    const ChildEnd end = run_steps(
        [](LauncherModel *m) { ready_disc(m, 1); },
        {
            [](LauncherModel *, Checks &c) { c.yes(page_input::click_label("Typed"), "no field"); },
            [](LauncherModel *, Checks &c) {
                const UiProbeItem *field = item_in("Typed");
                c.yes(field && field->active, "field not active");
                // The first Backspace goes to an active field. It must shorten "abc" to "ab" and
                // leave the focus where it is.
                page_input::key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
            },
            [](LauncherModel *, Checks &c) {
                const UiProbeItem *play = item_in("PLAY");
                c.yes(play && ui_probe_last().nav_id != play->id, "Backspace in a field moved the focus to PLAY");
                c.eq(std::string(typed), std::string("ab"), "the field took the Backspace");
                // Escape leaves the field and restores the text from before the edit. The next
                // step makes sure the field has let go before it sends the second Backspace, which
                // is then free to act as the shortcut.
                page_input::key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
            },
            [](LauncherModel *, Checks &c) {
                const UiProbeItem *field = item_in("Typed");
                c.yes(field && !field->active, "field still active");
                page_input::key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
            },
            [](LauncherModel *, Checks &c) {
                const UiProbeItem *play = item_in("PLAY");
                c.yes(play && ui_probe_last().nav_id == play->id, "Backspace did not move the focus to PLAY");
                // Escape undid the field's edit; the second Backspace never reached it.
                c.eq(std::string(typed), std::string("abc"), "the field took the second Backspace");
            },
        });
    // The hook is global and would draw into later tests' runs. It is cleared before the
    // assertions because a failing ASSERT leaves the function at once.
    g_after = nullptr;
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(Play, ThePlayButtonInTheScreenshot) {
    const std::string shot = kept_shot("play_button.png");
    // Set before the run starts, so that the launcher finds the script in its environment; the
    // final 1 replaces a value that is already there.
    setenv("LNG_SCRIPT", shot_script(4, shot).c_str(), 1);
    // Measured in the step, while there is a frame and a font, and read again in the check at the
    // run's end, when the screenshot exists.
    static float label_w = 0, play_x = 0, play_y = 0;
    const LauncherTheme th = launcher_theme_from_key(config.theme_key);
    const ChildEnd end = run_steps(
        [](LauncherModel *m) { ready_disc(m, 1); },
        {[](LauncherModel *, Checks &c) {
            const UiProbeItem *play = item_in("PLAY");
            const UiProbeWindow *w = window_named("##launcher");
            c.yes(play && w && !play->disabled, "no enabled PLAY");
            if (!play || !w) return;
            label_w = ImGui::CalcTextSize("PLAY").x;
            play_x = w->x + play->x, play_y = w->y + play->y;
            const float pad = ImGui::GetStyle().WindowPadding.x;
            c.eq(play->w, 210.0f, "PLAY width");
            c.eq(play->h, 46.0f, "PLAY height");
            // PLAY ends at the right edge of the content area. With a window 1280 wide and padding
            // of 20, that is 20 + 1240 - 210 = 1050. The item's x counts from the window, which is
            // why the window's own position is added for the screenshot above.
            c.eq(play->x, pad + (w->w - 2 * pad) - 210.0f, "PLAY at W - 210");
        }},
        [&](LauncherModel *, int) {
            int w = 0, h = 0, n = 0;
            // The last argument asks for three bytes per pixel whatever the file holds, and the
            // index 3 * (y * w + x) below relies on that; n only reports the file's own count.
            unsigned char *px = stbi_load(shot.c_str(), &w, &h, &n, 3);
            if (!px) return std::string("no screenshot\n");
            // Inside the play triangle, left of the label's centre line.
            const float tx = play_x + 105.0f - (11.0f + 10.0f + label_w) / 2;
            // The icon, gap and label, 11 + 10 + label_w wide, are centred in the 210-wide button.
            // With a label 39 wide they start at 105 - 30 = 75 from its left edge. The sample lies
            // 3 pixels further in, at half of the 46-pixel height.
            const int x = int(tx + 3.0f), y = int(play_y + 23.0f);
            std::string r = pixel_near(px + 3 * (y * w + x), th.on_accent, 24, "play triangle");
            stbi_image_free(px);
            return r;
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace frame_test
