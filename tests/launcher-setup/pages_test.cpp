// The wizard's frame entry and its toolchain page in the real page frame:
// nothing without code generation, the media page at once without the
// toolchain step, the toolchain page's two forms (the update offer with
// its versions and "Skip for now"), "Next" disabled with its tooltip and
// its job shown in "Setup progress" in the very frame it starts, and Quit.
#include <atomic>
#include <thread>

#include "tests/launcher-setup/setup_world.h"

namespace setup_test {
namespace {

using Pages = SetupWorld;

// Stays 0 until a step of the progress case has made its checks, then becomes 1. It is atomic
// because the job polls it while the frames, and so the steps, go on running: the two are on
// different threads.
std::atomic<int> s_release{0};

// A toolchain job that waits for the test.
int blocking_toolchain(int, const char *, char *msg, size_t msg_size, VorlinLauncherCProgressFn, void *) {
    while (!s_release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The message buffer belongs to the caller, so the write is bounded by the size that came with
    // it.
    std::snprintf(msg, msg_size, "ok");
    return 1;
}

// The first step does nothing, so that frames are drawn with code generation off before the second
// step reads the probe.
TEST_F(Pages, WithoutCodeGenerationNothingIsDrawn) {
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            // wizard_on turns code generation on, so it has to run before the line that turns it
            // off; the other way round the wizard would be wanted and allowed.
            wizard_on(m);
            m->codegen_available = 0;
        },
        {[](LauncherModel *, Checks &) {},
         [](LauncherModel *, Checks &c) {
             c.yes(!window_named(kWizard), "the wizard is drawn without code generation");
             c.yes(!has_text("Setup required"), "a wizard text is drawn");
         }});
    // An empty report is what success looks like, and a child that died early could leave one too.
    // The exit is therefore asserted first, with the child's error output as the message.
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// wizard_on leaves can_rebuild at 0, which is what takes the toolchain step away, so it serves
// here as the whole set-up.
TEST_F(Pages, WithoutTheToolchainStepTheMediaPageShowsAtOnceWithoutBack) {
    const ChildEnd end = run_steps(wizard_on, {[](LauncherModel *, Checks &c) {
                                       c.yes(popup_open(kWizard), "no wizard popup");
                                       c.yes(has_text("Setup required"), "no media page: " + all_texts());
                                       c.yes(!item_shown("Back"), "Back without the toolchain step");
                                       c.yes(item_shown("Quit") != nullptr, "no Quit");
                                       // A window that was not found counts as 0 in the checks
                                       // below, which then report a wrong width or centre instead
                                       // of reading through a null pointer.
                                       const UiProbeWindow *w = window_named(kWizard);
                                       c.near(w ? w->w : 0, 640.0, 0.5, "wizard width");
                                       // The centre is worked out from the window's corner and
                                       // size: in a viewport 1100 wide it lies at 550, so a window
                                       // 640 wide has its left edge at 230. One pixel of slack
                                       // allows for rounding.
                                       const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
                                       c.near(w ? w->x + w->w / 2 : 0, centre.x, 1.0, "centre x");
                                       c.near(w ? w->y + w->h / 2 : 0, centre.y, 1.0, "centre y");
                                   }});
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(Pages, TheToolchainPageInBothForms) {
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            // The two toolchain fields follow wizard_on because it resets can_rebuild to 0, which
            // would bring the media page instead.
            wizard_on(m);
            m->can_rebuild = 1;
            m->toolchain_auto_download = 1;
        },
        {[](LauncherModel *m, Checks &c) {
             c.yes(has_text("Build tools"), "no Build tools: " + all_texts());
             c.eq(tone_of("Build tools"), std::string("accent"), "heading colour");
             c.yes(has_text(std::string(m->title) +
                            " builds game sources on your machine. Install the portable cmake/clang pack "
                            "(cmake-clang-v1), or provide a matching zip for offline setup."),
                   "no sentence with the title");
             // The item is looked up before its disabled flag is read, so a missing button fails
             // the check rather than crashing the child. Download on is enough here, with no zip
             // chosen.
             c.yes(item_shown("Next") && !item_shown("Next")->disabled, "Next not enabled with download on");
             c.yes(!item_shown("Skip for now"), "Skip without an update");
             // An installed pack and a newer release announced.
             m->toolchain_installed = 1;
             // The model is changed at the end of this step and the other form is checked in the
             // next one, since the probe tells of a frame already drawn.
             m->toolchain_update = 1;
             std::snprintf(m->toolchain_local_version, sizeof m->toolchain_local_version, "v1.2.0");
             std::snprintf(m->toolchain_remote_version, sizeof m->toolchain_remote_version, "v1.3.0");
         },
         [](LauncherModel *m, Checks &c) {
             c.yes(has_text("Toolchain update"), "no Toolchain update");
             c.yes(has_text_part(std::string(m->title) + " found a newer portable cmake/clang pack."),
                   "no update sentence");
             // tone_of compares the whole text, so the three spaces between the versions matter.
             // The line is in the warning colour while the update is offered and in the "ok"
             // colour once toolchain_update is 0.
             c.eq(tone_of("Installed: v1.2.0   Latest: v1.3.0"), std::string("warn"), "versions line");
             c.yes(item_shown("Update") != nullptr, "no Update");
             c.yes(item_shown("Download toolchain update") != nullptr, "no update check box");
             // This moves the pointer without pressing; the tooltip it brings up is looked for in
             // the next step.
             c.yes(hover_shown("Skip for now"), "no Skip for now");
         },
         [](LauncherModel *m, Checks &c) {
             c.yes(has_text_part("Keep the installed toolchain for this session."), "no Skip tooltip");
             m->toolchain_local_version[0] = 0;
             m->toolchain_update = 0;
         },
         [](LauncherModel *, Checks &c) {
             // With the installed version emptied, the line shows an em dash in its place, written
             // here as its three UTF-8 bytes. The latest version is still named although the offer
             // is gone.
             c.eq(tone_of("Installed: \xE2\x80\x94   Latest: v1.3.0"), std::string("ok"), "versions without offer");
         }});
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(Pages, NextNeedsDownloadOrAZipAndShowsTheProgressInItsFrame) {
    static int s_progress_frame = -1, s_busy_frame = -1;
    // Runs at the end of a frame and notes the first one with the job running. The progress frame
    // is recorded in that same frame or not at all, so a modal that came one frame late would
    // leave it at -1 and fail the check below.
    g_after = [](LauncherModel *m, const LauncherTheme *, int) {
        if (m->busy && s_busy_frame < 0) {
            s_busy_frame = g_frames;
            if (drawn_this_frame(kProgress)) s_progress_frame = g_frames;
        }
    };
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            wizard_on(m);
            m->can_rebuild = 1;
            m->toolchain_auto_download = 0;
            m->ensure_toolchain = blocking_toolchain;
        },
        {[](LauncherModel *, Checks &c) {
             const UiProbeItem *next = item_shown("Next");
             c.yes(next && next->disabled, "Next enabled without download or zip: " + all_texts());
             c.yes(tone_of("(none selected)") == "text_dim" && tone_of("Needed") == "warn", "no empty zip row");
             // The button is disabled at this point, so the next step's tooltip check also shows
             // that a disabled "Next" still explains itself when hovered.
             c.yes(hover_shown("Next"), "no Next to hover");
         },
         [](LauncherModel *m, Checks &c) {
             c.yes(has_text_part("Enable automatic download or select a toolchain zip"), "no Next tooltip");
             // No file is made at this path; the row's "OK" and the enabled "Next" in the
             // following step come from the text alone.
             std::snprintf(m->toolchain_zip, sizeof m->toolchain_zip, "/packs/cmake-clang-v1-linux.zip");
         },
         [](LauncherModel *, Checks &c) {
             c.eq(tone_of("OK"), std::string("ok"), "zip row");
             c.yes(item_shown("Next") && !item_shown("Next")->disabled, "Next disabled with a zip");
             c.yes(click_shown("Next"), "no Next to press");
         },
         [](LauncherModel *m, Checks &c) {
             c.yes(m->busy != 0, "no toolchain job");
             c.yes(s_progress_frame >= 0 && s_progress_frame == s_busy_frame,
                   "Setup progress not drawn in the frame the job started");
             c.yes(popup_open(kProgress) && !popup_open(kWizard), "progress not in place of the wizard");
             // The job is let go after the checks above, because ending it sooner could clear busy
             // and close the modal before they looked. The empty step that follows leaves time for
             // the end to be noticed.
             s_release = 1;
         },
         [](LauncherModel *, Checks &) {},
         [](LauncherModel *m, Checks &c) {
             c.yes(!m->busy, "the job did not end");
             c.yes(popup_open(kWizard), "the wizard did not come back");
         }});
    // The hook is global and ASSERT_TRUE leaves the test at once when it fails, so the hook is
    // taken down before it.
    g_after = nullptr;
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(Pages, QuitEndsTheRunAsAQuit) {
    setenv("LNG_SMOKE_FRAMES", "400", 1);
    Checks checks;
    const ChildEnd end = run_loop(
        [&](LauncherModel *m) {
            wizard_on(m);
            // click_shown finds its button among the items the probe recorded, so the probe has to
            // be armed before the first click.
            ui_probe_arm(true);
            // Tries the click at frames 4, 10, 16 and so on, so one that comes before the button
            // can take it is followed by another.
            g_draw = [](LauncherModel *, const LauncherTheme *, int) {
                if (g_frames >= 4 && g_frames % 6 == 4) click_shown("Quit");
            };
        },
        [&](LauncherModel *m, int result) -> std::string {
            std::string out;
            if (result != 2) out += "the loop answered " + std::to_string(result) + "\n";
            if (m->action != 2) out += "action " + std::to_string(m->action) + "\n";
            // The run is given 400 frames above; a count of 390 or more is taken as having run out
            // of them rather than having been ended by the button.
            if (g_frames >= 390) out += "Quit did not end the run\n";
            return out;
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace setup_test
