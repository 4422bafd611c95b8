// Finishing the setup: with the sources missing the wizard finishes by
// itself on the first frame it may (but not while a relaunch is pending);
// otherwise the finishing button's label by page form and its disabled
// tooltip, first reason first.
#include "tests/launcher-setup/setup_world.h"

namespace setup_test {
namespace {

using Finish = SetupWorld;

int generate_stub(const char *, char *, size_t, char *, size_t, VorlinLauncherCProgressFn, void *) { return 0; }

// A disc the model takes as selected and read.
void disc_ready(LauncherModel *m, bool ready) {
    m->rom_selected = ready;
    std::snprintf(m->rom_path, sizeof m->rom_path, "%s", ready ? "/discs/game.cue" : "");
    std::snprintf(m->rom_size_text, sizeof m->rom_size_text, "%s", ready ? "600 MB" : "--");
    m->disc_check.verdict = ready ? 1 : 0;
    m->bios_usable = 1;
    m->bios_needs_prepare = 0;
}

TEST_F(Finish, WithSourcesMissingTheWizardFinishesByItselfUnlessARelaunchIsPending) {
    // A relaunch pending (result 3) ends the loop after its frame: the
    // frame that set it is read from its own end.
    static int s_open_at_relaunch = -1;
    static bool s_relaunch_frame = false;
    g_after = [](LauncherModel *m, const LauncherTheme *, int) {
        if (s_relaunch_frame) s_open_at_relaunch = m->setup_open;
        s_relaunch_frame = false;
    };
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            wizard_on(m);
            m->sources_missing = 1;
            m->job_finished = 1; // the generation ran
            disc_ready(m, false);
        },
        {[](LauncherModel *m, Checks &c) {
             c.yes(popup_open(kWizard), "no wizard");
             c.yes(!item_shown("Continue to launcher"), "a finishing button with the sources missing");
             c.eq(m->setup_open, 1, "setup finished without a disc");
             disc_ready(m, true);
             m->action = 3;
             s_relaunch_frame = true;
         }},
        [](LauncherModel *m, int) -> std::string {
            std::string out;
            if (s_open_at_relaunch != 1) out += "the wizard finished while the result is 3\n";
            if (m->setup_open != 1) out += "setup not wanted after the relaunch frame\n";
            return out;
        });
    g_after = nullptr;
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;

    const ChildEnd done = run_steps(
        [](LauncherModel *m) {
            wizard_on(m);
            m->sources_missing = 1;
            m->job_finished = 1;
            disc_ready(m, false);
        },
        {[](LauncherModel *m, Checks &c) {
             c.yes(popup_open(kWizard), "no wizard");
             c.eq(m->setup_open, 1, "setup finished without a disc");
             disc_ready(m, true);
         },
         [](LauncherModel *m, Checks &c) {
             c.eq(m->setup_open, 0, "setup not finished on its first possible frame");
             c.yes(!popup_open(kWizard), "the wizard stayed open");
         }});
    ASSERT_TRUE(done.exited && done.status == 0) << done.err;
    EXPECT_EQ(done.report, "") << done.err;
}

struct BlockRow {
    const char *what;
    void (*state)(LauncherModel *);
    const char *tooltip;
};

TEST_F(Finish, TheFinishingButtonsLabelAndItsDisabledTooltipsInOrder) {
    static const BlockRow rows[] = {
        {"no disc", [](LauncherModel *m) { disc_ready(m, false), m->busy = 0; }, "Select a Disc first"},
        {"bios to prepare, no preparation",
         [](LauncherModel *m) {
             disc_ready(m, true);
             m->bios_step = 1;
             m->bios_usable = 0;
             m->bios_needs_prepare = 1;
             std::snprintf(m->settings.bios_path, sizeof m->settings.bios_path, "/bios/other.bin");
         },
         "Generate & rebuild with this BIOS first, or switch to OpenBIOS"},
        {"bios not usable",
         [](LauncherModel *m) {
             disc_ready(m, true);
             m->bios_step = 1;
             m->bios_usable = 0;
             std::snprintf(m->settings.bios_path, sizeof m->settings.bios_path, "/bios/bad.bin");
         },
         "BIOS check required"},
    };
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.yes(item_shown("Continue to launcher") != nullptr, "no Continue to launcher: " + all_texts());
        m->sources_missing = 0;
        m->generate = generate_stub;
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.yes(item_shown("Confirm BIOS and Disc") != nullptr, "no confirm-only label");
        m->generate = nullptr;
    });
    for (const BlockRow &row : rows) {
        steps.push_back([&row](LauncherModel *m, Checks &) {
            m->bios_step = 0;
            m->settings.bios_path[0] = 0;
            row.state(m);
        });
        // The page's layout follows the state: the pointer goes to the
        // button where it is now.
        steps.push_back([&row](LauncherModel *, Checks &c) {
            c.yes(hover_shown("Continue to launcher"), std::string(row.what) + ": no button");
        });
        steps.push_back([&row](LauncherModel *, Checks &c) {
            const UiProbeItem *b = item_shown("Continue to launcher");
            c.yes(b && b->disabled, std::string(row.what) + ": button enabled");
            c.yes(has_text_part(row.tooltip), std::string(row.what) + ": no tooltip " + row.tooltip + " in " + all_texts());
            c.yes(!has_text("Disc mount / track layout not accepted"), std::string(row.what) + ": netplay text");
        });
    }
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            wizard_on(m);
            m->sources_missing = 0;
            disc_ready(m, true);
        },
        steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(Finish, WhileAJobRunsTheProgressModalStandsInForTheWizard) {
    // While a job runs the progress modal stands in for the wizard, so the
    // finishing button's wait text only shows through the model's own
    // readiness: the button is never drawn then.
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            wizard_on(m);
            disc_ready(m, true);
            m->busy = 1;
        },
        {[](LauncherModel *, Checks &c) {
            c.yes(popup_open(kProgress), "no progress modal while busy");
            c.yes(!item_shown("Continue to launcher"), "the wizard drawn while busy");
        },
         [](LauncherModel *m, Checks &) { m->busy = 0; }});
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace setup_test
