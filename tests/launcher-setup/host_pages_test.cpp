// The wizard's frame entry and toolchain page over the code-generation
// host's record for a fixture project: nothing without the host's slots
// even with setup asked for, the media page at once (no "Back") when the
// host can only generate, "Build tools" without a pack, and the update
// offer when a pack is installed and the fake curl announces a newer
// release at the service addresses the settings name; "Next" with the
// pack's archive chosen installs it through the host's toolchain job.
#include "tests/launcher-setup/host_world.h"

namespace setup_test {
namespace {

using HostPages = HostSetupWorld;

// Room for the whole wizard over the record as the host left it.
void room(LauncherModel *) { resize(1100, 900); }

TEST_F(HostPages, TheHostRecordDecidesTheFrameEntry) {
    // A build folder whose program path would not fit: the host can
    // generate but not rebuild.
    const std::string unfit = scratch.path() + "/" + std::string(1080 - scratch.path().size(), 'b');
    struct Case {
        const char *what;
        bool host;        // the host's slots applied
        const char *build;  // the build-folder variable (null: as set up)
        bool pack;        // the pack named by QUENSEL_TOOLCHAIN_DIR
        Step check;
    };
    const Case cases[] = {
        {"no host slots", false, nullptr, true,
         [](LauncherModel *, Checks &c) {
             c.yes(!window_named(kWizard), "the wizard is drawn without code generation");
             c.yes(!has_text("Setup required"), "a wizard text is drawn");
         }},
        {"generate only", true, unfit.c_str(), true,
         [](LauncherModel *m, Checks &c) {
             c.yes(!m->can_rebuild, "can rebuild");
             c.yes(popup_open(kWizard), "no wizard popup");
             c.yes(has_text("Setup required"), "no media page: " + all_texts());
             c.yes(!item_shown("Back"), "Back without the toolchain step");
             c.yes(item_shown("Generate sources\xE2\x80\xA6") != nullptr, "no Generate sources…: " + all_texts());
         }},
        {"no pack", true, nullptr, false,
         [](LauncherModel *m, Checks &c) {
             c.yes(m->can_rebuild != 0, "cannot rebuild");
             c.yes(has_text("Build tools"), "no Build tools: " + all_texts());
             c.yes(has_text(std::string(m->title) +
                            " builds game sources on your machine. Install the portable cmake/clang pack "
                            "(cmake-clang-v1), or provide a matching zip for offline setup."),
                   "no sentence with the title");
             c.yes(!item_shown("Skip for now"), "Skip without an update");
         }},
    };
    const std::string pack = std::getenv("QUENSEL_TOOLCHAIN_DIR");
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        host_records();
        config.setup_required = 1;
        setenv(kBuildVar, k.build ? k.build : build.c_str(), 1);
        if (k.pack) setenv("QUENSEL_TOOLCHAIN_DIR", pack.c_str(), 1);
        else unsetenv("QUENSEL_TOOLCHAIN_DIR");
        if (k.host) apply_host();
        const ChildEnd end = run_steps(room, {[](LauncherModel *, Checks &) {}, k.check});
        ASSERT_TRUE(end.exited && end.status == 0) << end.err;
        EXPECT_EQ(end.report, "") << end.err;
    }
}

TEST_F(HostPages, AnInstalledPackWithANewerReleaseOffersTheUpdate) {
    announce_release("v9.0.0");
    apply_host();
    ASSERT_FALSE(installed.empty());
    static std::string s_versions;
    s_versions = "Installed: " + installed + "   Latest: v9.0.0";
    const ChildEnd end = run_steps(
        room, {[](LauncherModel *, Checks &) {},
               [](LauncherModel *m, Checks &c) {
                   c.yes(m->toolchain_installed && m->toolchain_update, "no update offered");
                   c.yes(has_text("Toolchain update"), "no Toolchain update: " + all_texts());
                   c.yes(has_text_part(std::string(m->title) + " found a newer portable cmake/clang pack."),
                         "no update sentence");
                   c.eq(tone_of(s_versions), std::string("warn"), ("versions line in " + all_notes()).c_str());
                   c.yes(item_shown("Update") != nullptr, "no Update");
                   c.yes(hover_shown("Skip for now"), "no Skip for now");
               },
               [](LauncherModel *, Checks &c) {
                   c.yes(has_text_part("Keep the installed toolchain for this session."), "no Skip tooltip");
               }});
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
    // The question went to the service address the settings name.
    const std::string asked = codegen_test::read_file(fs::path(scratch.path()) / "curl/args.1");
    EXPECT_NE(asked.find("https://api.invalid/repos/example/cmake-clang/releases/latest\n"), std::string::npos)
        << asked;
}

TEST_F(HostPages, NextWithTheChosenZipInstallsItThroughTheHost) {
    unsetenv("QUENSEL_TOOLCHAIN_DIR");
    apply_host();
    static std::string s_zip;
    s_zip = pack_zip.string();
    static int s_progress_frame = -1, s_busy_frame = -1;
    g_after = [](LauncherModel *m, const LauncherTheme *, int) {
        if (m->busy && s_busy_frame < 0) {
            s_busy_frame = g_frames;
            if (drawn_this_frame(kProgress)) s_progress_frame = g_frames;
        }
    };
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            room(m);
            m->toolchain_auto_download = 0;
        },
        {[](LauncherModel *, Checks &c) {
             c.yes(has_text("Build tools"), "no toolchain page: " + all_texts());
             const UiProbeItem *next = item_shown("Next");
             c.yes(next && next->disabled, "Next enabled without download or zip");
             c.yes(hover_shown("Next"), "no Next to hover");
         },
         [](LauncherModel *m, Checks &c) {
             c.yes(has_text_part("Enable automatic download or select a toolchain zip"), "no Next tooltip");
             std::snprintf(m->toolchain_zip, sizeof m->toolchain_zip, "%s", s_zip.c_str());
         },
         [](LauncherModel *, Checks &c) {
             c.yes(item_shown("Next") && !item_shown("Next")->disabled, "Next disabled with a zip");
             c.yes(click_shown("Next"), "no Next to press");
         },
         [](LauncherModel *m, Checks &c) {
             c.yes(m->busy != 0, "no toolchain job");
             c.yes(s_progress_frame >= 0 && s_progress_frame == s_busy_frame,
                   "Setup progress not drawn in the frame the job started");
             c.yes(popup_open(kProgress) && !popup_open(kWizard), "progress not in place of the wizard");
             c.eq(g_prep_job.kind, int(LAUNCHER_JOB_TOOLCHAIN), "job kind");
             c.yes(job_reaches([](const LauncherPrepJob &j) { return j.done != 0; }), "the install did not end");
         },
         [](LauncherModel *m, Checks &c) {
             c.yes(!m->busy, "the job's end was not taken");
             c.yes(g_prep_job.success != 0, std::string("the install failed: ") + g_prep_job.message);
             c.yes(popup_open(kWizard), "the wizard did not come back");
             c.yes(m->toolchain_done && m->toolchain_installed, "the toolchain step is still open");
             c.yes(has_text_part("Build tools ready \xE2\x80\x94 continue with BIOS and disc."),
                   "no ready line: " + all_texts());
             c.yes(item_shown("Back") != nullptr, "no Back on the media page after the toolchain step");
         }});
    g_after = nullptr;
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace setup_test
