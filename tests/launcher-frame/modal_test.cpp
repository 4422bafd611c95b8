// The page frame's modals, one case per row: a raised flag opens the
// popup of its title on the next frame, centred on the viewport; each
// button calls its operation (the model's state afterwards shows it);
// the BIOS modals' primary button is disabled with its tooltip; the skip
// and restore modals stay open until a button is pressed.
#include <cstring>

#include "launcher/launcher_pick.h"
#include "tests/launcher-frame/frame_world.h"

namespace frame_test {
namespace {

using Modals = FrameWorld;

// Gives the generate callback a non-null value, so a disabled button can't be put down to a
// missing callback.
int job_stub(const char *, char *, size_t, char *, size_t, VorlinLauncherCProgressFn, void *) { return 0; }

// The popup titled name is open and centred on the viewport.
void centred(Checks &c, const std::string &name) {
    // A failed check is recorded and the step goes on, so the null test below is still needed
    // before the position is read.
    const UiProbeWindow *w = window_named(name);
    c.yes(w && w->popup, "no popup " + name);
    if (!w) return;
    // Read from Dear ImGui while the steps run inside its frame, so it follows the real window
    // size. The one-pixel tolerance leaves room for positions rounded to whole pixels.
    const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
    c.near(w->x + w->w / 2, centre.x, 1.0, (name + " centre x").c_str());
    c.near(w->y + w->h / 2, centre.y, 1.0, (name + " centre y").c_str());
}

// One button press: raise sets the model up and raises the flag, button is the exact label to
// click in the popup called title, and after checks the model once the click has been handled.
struct Row {
    const char *title;
    void (*raise)(LauncherModel *);
    const char *button;
    std::function<void(LauncherModel *, Checks &)> after;
};

// All twelve rows run in one child on one model, three steps each, so what a row changes is still
// there for the next. A row that depends on a setting therefore sets it in its own raise.
TEST_F(Modals, EachFlagOpensItsModalAndEachButtonCallsItsOperation) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    const Row rows[] = {
        {"Switch BIOS?",
         [](LauncherModel *m) {
             m->bios_switch_pending = 1;
             // Both paths are filled so that the empty result can't be mistaken for the pending
             // path or for the old one left in place.
             std::snprintf(m->bios_pending_path, sizeof m->bios_pending_path, "/bios/scph1001.bin");
             std::snprintf(m->settings.bios_path, sizeof m->settings.bios_path, "/bios/old.bin");
         },
         "Use OpenBIOS",
         [](LauncherModel *m, Checks &c) {
             c.eq(m->bios_switch_pending, 0, "Use OpenBIOS clears the switch");
             // An empty path is how the settings say OpenBIOS.
             c.eq(std::string(m->settings.bios_path), std::string(), "the empty BIOS path selected");
         }},
        {"Switch BIOS?", [](LauncherModel *m) { m->bios_switch_pending = 1; }, "Cancel",
         [](LauncherModel *m, Checks &c) { c.eq(m->bios_switch_pending, 0, "Cancel clears the switch"); }},
        {"BIOS not ready to Play", [](LauncherModel *m) { m->bios_play_prompt = 1; }, "Cancel",
         [](LauncherModel *m, Checks &c) { c.eq(m->bios_play_prompt, 0, "Cancel clears the prompt"); }},
        {"BIOS not ready to Play",
         [](LauncherModel *m) {
             m->bios_play_prompt = 1;
             // Starts from a retail path, so the empty path checked later must come from the
             // button.
             std::snprintf(m->settings.bios_path, sizeof m->settings.bios_path, "/bios/retail.bin");
         },
         "Use OpenBIOS",
         [](LauncherModel *m, Checks &c) {
             c.eq(m->bios_play_prompt, 0, "Use OpenBIOS clears the prompt");
             c.eq(std::string(m->settings.bios_path), std::string(), "OpenBIOS selected");
         }},
        {"Optimize FMV Playback?", [](LauncherModel *m) { m->pgo_confirm = 1; }, "Cancel",
         [](LauncherModel *m, Checks &c) { c.eq(m->pgo_confirm, 0, "training cancelled"); }},
        {"Apply FMV Timing Opt?", [](LauncherModel *m) { m->fmv_timing_confirm = 1; }, "Cancel",
         [](LauncherModel *m, Checks &c) { c.eq(m->fmv_timing_confirm, 0, "timing cancelled"); }},
        // The accepts, without the host's job callbacks: answered, no job.
        {"Optimize FMV Playback?",
         [](LauncherModel *m) {
             // With no callback the button must still answer the question but has no job to start,
             // which the busy check confirms.
             m->pgo_optimize = nullptr;
             m->pgo_confirm = 1;
         },
         "Start training",
         [](LauncherModel *m, Checks &c) {
             c.eq(m->pgo_confirm, 0, "training answered");
             c.eq(m->busy, 0, "a job without its callback");
         }},
        {"Apply FMV Timing Opt?",
         [](LauncherModel *m) {
             m->fmv_timing = nullptr;
             // The same case for the timing job: the flag must clear, and busy must stay 0.
             m->fmv_timing_confirm = 1;
         },
         "Generate & rebuild",
         [](LauncherModel *m, Checks &c) {
             c.eq(m->fmv_timing_confirm, 0, "timing answered");
             c.eq(m->busy, 0, "a job without its callback");
         }},
        {"Skip the launcher on boot?", [](LauncherModel *m) { m->skip_confirm = 1; }, "Skip on Boot",
         [](LauncherModel *m, Checks &c) {
             c.eq(m->skip_confirm, 0, "skip answered");
             c.eq(m->settings.SkipLauncher, 1, "skip on");
         }},
        {"Skip the launcher on boot?",
         [](LauncherModel *m) {
             // The row before this one turned skipping on, so it is put back to 0; otherwise the
             // check after Cancel would fail on the leftover.
             m->settings.SkipLauncher = 0;
             m->skip_confirm = 1;
         },
         "Cancel",
         [](LauncherModel *m, Checks &c) {
             c.eq(m->skip_confirm, 0, "skip cancelled");
             c.eq(m->settings.SkipLauncher, 0, "skip stays off");
         }},
        {"Restore default settings?",
         [](LauncherModel *m) {
             // States that there are factory settings to go back to; the flag below then asks for
             // the modal.
             m->has_factory = 1;
             m->restore_confirm = 1;
         },
         "Cancel", [](LauncherModel *m, Checks &c) { c.eq(m->restore_confirm, 0, "restore cancelled"); }},
        {"Restore default settings?",
         [](LauncherModel *m) {
             m->has_factory = 1;
             // Factory and current values are made to differ, so the 0 found afterwards shows that
             // the factory settings were copied over.
             m->factory.SkipLauncher = 0;
             m->settings.SkipLauncher = 1;
             m->restore_confirm = 1;
         },
         "Restore Defaults",
         [](LauncherModel *m, Checks &c) {
             c.eq(m->restore_confirm, 0, "restore answered");
             c.eq(m->settings.SkipLauncher, 0, "factory settings back");
         }},
    };
    // The steps keep references to the rows, and the run keeps one to this list; both live until
    // run_steps has returned.
    std::vector<Step> steps;
    for (const Row &row : rows) {
        // Raises the flag and does nothing else: the popup needs a later frame to open, and the
        // next step is five frames away.
        steps.push_back([&row](LauncherModel *m, Checks &) { row.raise(m); });
        steps.push_back([&row](LauncherModel *, Checks &c) {
            centred(c, row.title);
            // The click is limited to the popup of that title, since labels such as Cancel occur
            // in several modals. A missing button is reported, and the run goes on.
            c.yes(click_in(row.button, row.title), std::string("no ") + row.button + " in " + row.title);
        });
        steps.push_back([&row](LauncherModel *m, Checks &c) {
            row.after(m, c);
            // A modal left open would block input to what lies beneath it and spoil the rows that
            // follow, so its closing is checked before the next flag is raised.
            c.yes(!popup_open(row.title), std::string(row.title) + " still open after " + row.button);
        });
    }
    // No preparation is needed, as each row sets up its own state; twelve rows make 36 steps and a
    // limit of 3 + 180 + 2 = 185 frames.
    const ChildEnd end = run_steps(nullptr, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// One story in a single child, where each step checks the effect of the one before and then sets
// up the next. Moving a step would part a change from its check.
TEST_F(Modals, DisabledGenerateTooltipsAndModalsThatWaitForAButton) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    // Ends in an ellipsis, unlike the timing modal's button; labels are compared whole, so the two
    // can't be mixed up.
    const char *generate = "Generate & rebuild\xE2\x80\xA6";
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            // Takes the image away while generate is set, so the missing image is the reason the
            // tooltip must give.
            launcher_model_set_rom(m, nullptr);
            m->bios_prepare = nullptr;
            m->generate = job_stub;
            m->bios_switch_pending = 1;
        },
        {
            [&](LauncherModel *, Checks &c) {
                const UiProbeItem *g = item_in(generate, "Switch BIOS?");
                c.yes(g && g->disabled, "Generate & rebuild not disabled without an image");
                // The tooltip appears in a later frame, so its text is checked in the next step.
                // The pointer then stays put, which lets the following step read the changed
                // tooltip from the same hover.
                c.yes(hover_label(generate), "no Generate & rebuild to hover");
            },
            [&](LauncherModel *m, Checks &c) {
                c.yes(has_text_part("Select a disc image first"), "no image tooltip");
                // Removes both callbacks while there is still no image: the tooltip must now name
                // the missing project, so that reason goes before the missing image.
                m->generate = nullptr;
                m->disc_convert = nullptr;
            },
            [&](LauncherModel *m, Checks &c) {
                c.yes(has_text_part("Generate is unavailable (project/SDK not found)."), "no unavailable line 1");
                c.yes(has_text_part("Launch from Ambrel Launcher, or run the game from its source tree (src/current)."),
                      "no unavailable line 2");
                // Cleared elsewhere: the BIOS modal closes itself.
                m->bios_switch_pending = 0;
            },
            [&](LauncherModel *m, Checks &c) {
                // The flag was cleared by the step before, without a button, and the BIOS modal
                // must have followed it.
                c.yes(!popup_open("Switch BIOS?"), "Switch BIOS? open after its flag was cleared");
                m->skip_confirm = 1;
            },
            [&](LauncherModel *m, Checks &c) {
                c.yes(popup_open("Skip the launcher on boot?"), "no skip modal");
                // Clears the flag from outside, as was done for the BIOS modal, but here the popup
                // must stay; the next step finds it open five frames later.
                m->skip_confirm = 0;
            },
            [&](LauncherModel *m, Checks &c) {
                c.yes(popup_open("Skip the launcher on boot?"), "skip modal closed without a button");
                c.yes(click_in("Cancel", "Skip the launcher on boot?"), "no Cancel");
                // Prepares the restore modal, whose flag is raised one step later, when the skip
                // modal has been seen to close.
                m->has_factory = 1;
            },
            [&](LauncherModel *m, Checks &c) {
                c.yes(!popup_open("Skip the launcher on boot?"), "skip modal open after Cancel");
                m->restore_confirm = 1;
            },
            [&](LauncherModel *m, Checks &c) {
                c.yes(popup_open("Restore default settings?"), "no restore modal");
                // The same test as for the skip modal: dropping the flag must not close the popup,
                // and Cancel must.
                m->restore_confirm = 0;
            },
            [&](LauncherModel *, Checks &c) {
                c.yes(popup_open("Restore default settings?"), "restore modal closed without a button");
                c.yes(click_in("Cancel", "Restore default settings?"), "no Cancel");
            },
            [&](LauncherModel *, Checks &c) {
                c.yes(!popup_open("Restore default settings?"), "restore modal open after Cancel");
                // Opens the browser by setting its state directly, with no panel asking for a
                // file; with embedded off it must come up as a popup of its own.
                g_picker.open = true;
                g_picker.embedded = false;
            },
            [&](LauncherModel *, Checks &c) {
                const UiProbeWindow *w = window_named("##builtin_picker_modal");
                c.yes(w && w->popup, "no built-in browser's popup while a pick is open");
                // The guard is needed because a failed check doesn't end the step; centred does
                // its own null test.
                if (w) c.eq(w->w, 720.0f, "browser popup width");
                centred(c, "##builtin_picker_modal");
                g_picker.open = false;
            },
        });
    // The exit status comes first, then the report, which also names a shortfall if the loop ended
    // before all the steps had run.
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace frame_test
