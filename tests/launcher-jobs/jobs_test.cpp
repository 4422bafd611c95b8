// The job thread with callbacks that wait until the test releases them:
// one job at a time, progress into the model, the generate that goes on
// into the rebuild, the relaunch, every kind's failure, the BIOS switch
// undone by a failed job, the setup reopened, a thread that does not
// start, the toolchain starter's decisions and the starters' refusals.
#include <gtest/gtest.h>

#include "cdrom/disc_prepare.h"
#include "host/startup_globals.h"
#include "jobs_support.h"

namespace {

using namespace ljtest;

// Runs the launcher's job thread from start to outcome, with slots that block until the test
// answers them. A test builds a model, starts a job, waits on g_desk until the slot has been
// entered, then reports progress or finishes the call. The outcome reaches the model's fields only
// through a poll. Because the slot is entered on another thread, a test waits for the call before
// it reads what the slot was given. g_desk outlives a single model, so a test that counts calls
// afresh resets it first.
class JobThread : public Jobs {
protected:
    // game.cue is the disc a test selects and made/game.cue the image a generate hands back. Their
    // paths differ, so a check can tell which of the two a job was given.
    void SetUp() override {
        Jobs::SetUp();
        write_text(at("game.cue"), "x");
        write_text(at("made/game.cue"), "made");
        image = at("game.cue");
    }

    // A code-generation host with every slot waiting for the test.
    VorlinLauncherCConfig codegen_config() const {
        // Every slot is filled here, so a test that needs one missing clears it on the model or
        // begins from psx_config() instead. The config is returned by value, and a test changes
        // its own copy before the model is built from it.
        VorlinLauncherCConfig c = psx_config();
        c.codegen_available = 1;
        c.generate = generate_slot;
        c.rebuild = rebuild_slot;
        c.pgo_optimize = pgo_slot;
        c.fmv_timing = fmv_slot;
        c.ensure_toolchain = toolchain_slot;
        c.bios_prepare = bios_prepare_slot;
        c.bios_step = 1;
        return c;
    }

    std::unique_ptr<LauncherModel> codegen_model(const VorlinLauncherCConfig &c) {
        // The setup is closed by hand after the start, whatever start_model decided about it. A
        // setup_open of 1 seen later therefore comes from the job under test.
        auto m = start_model(c, image);
        m->setup_open = 0;
        return m;
    }

    std::string image;
};

// Starts a job of the kind on the model.
void start_kind(LauncherModel *m, int kind) {
    // The case tables write the kinds as plain numbers: 0 disc, 1 rebuild, 2 toolchain, 3 PGO, 4
    // FMV timing. 5, the BIOS preparation, takes the default branch.
    switch (kind) {
    case LAUNCHER_JOB_PREPARE_DISC:
        launcher_model_start_prepare_disc(m, m->rom_path);
        break;
    case LAUNCHER_JOB_REBUILD:
        launcher_model_start_rebuild(m);
        break;
    case LAUNCHER_JOB_TOOLCHAIN:
        // The starter settles the step without a job when there is no toolchain step or a
        // toolchain is already installed. These three fields lead it past both to the automatic
        // download.
        m->can_rebuild = 1;
        m->toolchain_installed = 0;
        m->toolchain_auto_download = 1;
        launcher_model_start_ensure_toolchain(m);
        break;
    case LAUNCHER_JOB_PGO:
        // The request raises the confirmation and the accept lowers it and goes on to the job, so
        // the two are called in this order. The FMV timing job has the same pair.
        launcher_model_request_pgo_optimize(m);
        launcher_model_pgo_confirm_accept(m);
        break;
    case LAUNCHER_JOB_FMV_TIMING:
        launcher_model_request_fmv_timing_optimize(m);
        launcher_model_fmv_timing_confirm_accept(m);
        break;
    default:
        // An empty bios_path means OpenBIOS, which has nothing to prepare, so a name is put in. A
        // path the test has already set, such as during.bin in EveryKindsOutcome, is kept.
        if (!m->settings.bios_path[0]) std::strcpy(m->settings.bios_path, "bios.bin");
        launcher_model_begin_bios_prepare(m);
        break;
    }
}

TEST_F(JobThread, OneJobAtATime) {
    auto m = codegen_model(codegen_config());
    launcher_model_start_prepare_disc(m.get(), image.c_str());
    ASSERT_EQ(m->busy, 1);
    // busy is raised by the starter itself, but the slot is entered later on the job thread. Once
    // this one call is in, the final count of 1 proves that no refused start reached a slot.
    g_desk.wait_calls(1);
    const std::string title = m->progress_title;
    EXPECT_EQ(title, "Preparing disc image\u2026");

    // Every other start is refused while it runs, on this model or another.
    launcher_model_start_rebuild(m.get());
    launcher_model_start_prepare_disc(m.get(), image.c_str());
    launcher_model_begin_bios_prepare(m.get());
    // busy belongs to each model while the job is shared by all of them. The second model is
    // refused and stays at busy 0, although it has no job of its own.
    auto other = codegen_model(codegen_config());
    launcher_model_start_rebuild(other.get());
    EXPECT_EQ(other->busy, 0);
    // A refused start has to return before it writes any text, or the running disc job would be
    // shown as a build.
    EXPECT_EQ(m->progress_title, title);
    // The other model's poll leaves this model's job alone.
    launcher_model_poll_prepare_disc(other.get());

    finish_job(m.get(), 0, 0, "", "Stopped.");
    EXPECT_EQ(g_desk.calls().size(), 1u);
    EXPECT_STREQ(m->error_text, "Stopped.");
}

TEST_F(JobThread, ProgressReachesTheModelAtThePoll) {
    auto m = codegen_model(codegen_config());
    launcher_model_start_rebuild(m.get());
    ASSERT_EQ(m->busy, 1);
    // -1 is the indeterminate fraction: a job begins without a known amount of progress and goes
    // back to it when it ends.
    EXPECT_FLOAT_EQ(m->progress_fraction, -1.0f);
    g_desk.wait_calls(1);
    EXPECT_EQ(g_desk.calls()[0].input, image);

    // The report is only stored until the model polls. The title changes inside the poll, not at
    // the moment the slot speaks.
    g_desk.report("Linking", 0.4f);
    EXPECT_STREQ(m->progress_title, "Building game\u2026") << "nothing before the poll";
    launcher_model_poll_prepare_disc(m.get());
    EXPECT_STREQ(m->progress_title, "Linking");
    EXPECT_FLOAT_EQ(m->progress_fraction, 0.4f);
    // One poll moves progress_value by 0.02, and this was the first poll since the start. It moves
    // whether or not the fraction is known.
    EXPECT_FLOAT_EQ(m->progress_value, 0.02f);

    // A null title and a negative fraction both mean no news, so the last title and the last
    // fraction stay.
    g_desk.report(nullptr, -1.0f);
    launcher_model_poll_prepare_disc(m.get());
    EXPECT_STREQ(m->progress_title, "Linking");
    EXPECT_FLOAT_EQ(m->progress_fraction, 0.4f);

    // An empty title is treated like a null one, yet the fraction beside it is taken: the two
    // parts of a report are judged separately.
    g_desk.report("", 0.7f);
    launcher_model_poll_prepare_disc(m.get());
    EXPECT_STREQ(m->progress_title, "Linking");
    EXPECT_FLOAT_EQ(m->progress_fraction, 0.7f);

    // The indeterminate value wraps past 1.
    for (int i = 0; i < 60; ++i) launcher_model_poll_prepare_disc(m.get());
    // Three polls before the loop and 60 in it make 63 steps of 0.02, or 1.26. Without the wrap
    // the value would fail the upper bound; with it, it lands near 0.26.
    EXPECT_GE(m->progress_value, 0.0f);
    EXPECT_LT(m->progress_value, 0.5f);

    finish_job(m.get(), 0, 1, at("bin/game"));
    EXPECT_FLOAT_EQ(m->progress_fraction, -1.0f);
}

TEST_F(JobThread, GenerateGoesOnIntoTheRebuild) {
    for (const int relaunch : {0, 1}) {
        SCOPED_TRACE(relaunch ? "relaunch after the build" : "no relaunch");
        // The checks below index the calls from 0 and wait for a count of 2, so calls left from
        // the first round would satisfy them too early.
        g_desk.reset();
        VorlinLauncherCConfig c = codegen_config();
        c.rebuild_after_generate = 1;
        c.relaunch_after_build = relaunch;
        auto m = codegen_model(c);
        launcher_model_start_prepare_disc(m.get(), image.c_str());
        ASSERT_EQ(m->busy, 1);
        g_desk.wait_calls(1);
        // The generate is answered without finish_job, because the test polls by hand below to
        // watch busy between the two jobs.
        g_desk.finish(1, at("made/game.cue"));
        // The model never shows idle between the two jobs.
        while (g_desk.calls().size() < 2) {
            // The poll that takes the generate's result also starts the rebuild, so busy has to be
            // 1 after every single poll. The loop ends when the job thread has entered the rebuild
            // slot, and yielding lets that thread run.
            launcher_model_poll_prepare_disc(m.get());
            ASSERT_EQ(m->busy, 1);
            std::this_thread::yield();
        }
        const std::vector<SlotCall> calls = g_desk.calls();
        EXPECT_EQ(calls[0].slot, "generate");
        EXPECT_EQ(calls[0].input, image);
        EXPECT_EQ(calls[1].slot, "rebuild");
        EXPECT_EQ(calls[1].input, at("made/game.cue")) << "the rebuild takes the generated image";
        EXPECT_STREQ(m->rom_path, at("made/game.cue").c_str());
        EXPECT_STREQ(m->progress_title, "Building game\u2026");
        // A generate that goes on into a rebuild does not count as finished. The flag must wait
        // for the end of the chain, since it is what lets a setup with missing sources be
        // finished.
        EXPECT_EQ(m->job_finished, 0);

        // The 1 after the model goes with the second slot call of this round, the rebuild. Tests
        // with a single call pass 0 there.
        finish_job(m.get(), 1, 1, at("bin/game"));
        EXPECT_STREQ(m->relaunch_exe, at("bin/game").c_str());
        EXPECT_EQ(m->job_finished, 1);
        // relaunch_exe is filled in both rounds, so the path alone does not ask for a restart;
        // action 3 does.
        EXPECT_EQ(m->action, relaunch ? 3 : 0);
        EXPECT_STREQ(m->progress_title, relaunch ? "Build complete \u2014 restarting\u2026" : "Build complete.");
    }
}

TEST_F(JobThread, EveryKindsOutcome) {
    struct Case {
        int kind;
        // job_title is empty for the disc and rebuild jobs, which show only a progress title.
        // failed is the text used when the callback gives no reason of its own.
        const char *job_title, *progress_title, *done_title, *failed;
        // False only for the toolchain: its failure says nothing about the BIOS, so the switch
        // stays as it was.
        bool undoes_switch;
    };
    const Case cases[] = {
        {0, "", "Preparing disc image\u2026", "Disc ready.", "Disc prepare failed.", true},
        {1, "", "Building game\u2026", "Build complete.", "Rebuild failed.", true},
        {2, "Installing build tools\u2026", "Downloading portable cmake/clang\u2026",
         "Build tools ready \u2014 continue with BIOS and disc.", "Toolchain install failed.", false},
        {3, "Optimize FMV Playback", "Optimizing FMV (instrument \u2192 train \u2192 rebuild)\u2026",
         "FMV optimize complete.", "FMV optimize failed.", true},
        {4, "Apply FMV Timing", "Regenerating sources and rebuilding\u2026", "FMV timing applied.",
         "FMV timing apply failed.", true},
        {5, "Prepare this BIOS", "Compiling your BIOS for this build\u2026", "BIOS ready.", "BIOS prepare failed.",
         true},
    };
    // before is the BIOS in use until the switch and during the one switched to. A failed job has
    // to lead back from the second to the first.
    const std::string before = at("before.bin"), during = at("during.bin");
    write_text(before, "b");
    write_text(during, "d");
    for (const Case &c : cases) {
        for (const int outcome : {0, 1, 2}) {  // failed, failed with a message, succeeded
            SCOPED_TRACE("kind " + std::to_string(c.kind) + " outcome " + std::to_string(outcome));
            g_desk.reset();
            // An undo writes this file. Left over from the failed rebuild rows, it would break the
            // check that a failed toolchain job writes none.
            fs::remove(at("bios.cfg"));
            auto m = codegen_model(codegen_config());
            // A BIOS switch in progress.
            std::strcpy(m->bios_previous_path, before.c_str());
            // The settings already name the new BIOS during a switch, while the old path is kept
            // aside for the undo. All of this is in place before the start, because the job's
            // outcome acts on it.
            std::strcpy(m->settings.bios_path, during.c_str());
            std::strcpy(m->bios_pending_path, during.c_str());
            m->bios_switching = 1;
            start_kind(m.get(), c.kind);
            ASSERT_EQ(m->busy, 1);
            EXPECT_STREQ(m->job_title, c.job_title);
            EXPECT_STREQ(m->progress_title, c.progress_title);
            EXPECT_STREQ(m->error_text, "");
            // The toolchain and BIOS jobs succeed without a result path. The other kinds are given
            // one, since a rebuild that answers success with an empty path counts as failed, as
            // the end of this test shows.
            if (outcome == 2)
                finish_job(m.get(), 0, 1, c.kind == 2 || c.kind == 5 ? "" : at("made/game.cue"));
            else
                finish_job(m.get(), 0, 0, "", outcome == 1 ? "The callback's reason." : "");
            if (outcome == 2) {
                EXPECT_STREQ(m->progress_title, c.done_title);
                EXPECT_STREQ(m->error_text, "");
                EXPECT_STREQ(m->settings.bios_path, during.c_str());
                EXPECT_EQ(m->bios_switching, c.kind == 2 ? 1 : 0) << "a finished job completes the switch";
                continue;
            }
            // In outcome 1 the callback's reason is shown. In outcome 0 that reason is empty and
            // the kind's own text takes its place.
            EXPECT_STREQ(m->error_text, outcome == 1 ? "The callback's reason." : c.failed);
            if (c.undoes_switch) {
                EXPECT_STREQ(m->settings.bios_path, before.c_str());
                EXPECT_EQ(m->bios_switching, 0);
                EXPECT_STREQ(m->bios_pending_path, "");
                // The undo goes to disk as well as into the model: bios.cfg holds the old path and
                // one newline.
                EXPECT_EQ(read_text(at("bios.cfg")), before + "\n");
            } else {
                EXPECT_STREQ(m->settings.bios_path, during.c_str());
                EXPECT_FALSE(fs::exists(at("bios.cfg")));
            }
        }
    }
    // A build that answers success without a result is a failure.
    g_desk.reset();
    auto m = codegen_model(codegen_config());
    launcher_model_start_rebuild(m.get());
    finish_job(m.get(), 0, 1, "");
    EXPECT_STREQ(m->error_text, "Rebuild failed.");
    EXPECT_STREQ(m->relaunch_exe, "");
}

TEST_F(JobThread, TheConfiguredTextsComeFirst) {
    // A text the host sets replaces the launcher's own. Of the kinds below only the BIOS job takes
    // its title from the config; kinds 3 and 4 keep the built-in one, and 0 and 1 have none.
    VorlinLauncherCConfig c = codegen_config();
    c.generate_progress_text = "G...";
    c.generate_done_text = "G done";
    c.rebuild_progress_text = "R...";
    c.rebuild_done_text = "R done";
    c.pgo_progress_text = "P...";
    c.pgo_done_text = "P done";
    c.fmv_timing_progress_text = "F...";
    c.fmv_timing_done_text = "F done";
    c.bios_prepare_progress_text = "B...";
    c.bios_prepare_done_text = "B done";
    c.bios_prepare_title = "B title";
    const struct {
        int kind;
        const char *progress, *done, *job_title;
    } cases[] = {{0, "G...", "G done", ""},  {1, "R...", "R done", ""}, {3, "P...", "P done", "Optimize FMV Playback"},
                 {4, "F...", "F done", "Apply FMV Timing"}, {5, "B...", "B done", "B title"}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.kind);
        g_desk.reset();
        auto m = codegen_model(c);
        start_kind(m.get(), k.kind);
        EXPECT_STREQ(m->progress_title, k.progress);
        EXPECT_STREQ(m->job_title, k.job_title);
        finish_job(m.get(), 0, 1, at("made/game.cue"));
        EXPECT_STREQ(m->progress_title, k.done);
    }
}

TEST_F(JobThread, TheSetupReopensAfterAFailure) {
    struct Case {
        const char *name;
        // chain goes into setup_chain, and answer is the success value the callback returns.
        int kind, sources_missing, chain, answer;
        int reopened;
    };
    // A failed job reopens the setup when sources are missing or when it ran in the setup's chain.
    // A prepared BIOS in the chain reopens it even on success, so that the remaining steps can
    // follow. A failed toolchain job does not reopen it, missing sources or not.
    const Case cases[] = {
        {"a failed rebuild, sources missing", 1, 1, 0, 0, 1},
        {"a failed rebuild", 1, 0, 0, 0, 0},
        {"a failed disc job in the setup's chain", 0, 0, 1, 0, 1},
        {"a built game, sources missing", 1, 1, 0, 1, 0},
        {"a prepared BIOS in the setup's chain", 5, 0, 1, 1, 1},
        {"a failed toolchain, sources missing", 2, 1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_desk.reset();
        VorlinLauncherCConfig config = codegen_config();
        config.sources_missing = c.sources_missing;
        auto m = codegen_model(config);
        m->setup_open = 0;
        m->setup_chain = c.chain;
        start_kind(m.get(), c.kind);
        // Cleared after the start, so the 1 expected below comes from the reopening and not from
        // the state the model began with.
        m->toolchain_done = 0;
        finish_job(m.get(), 0, c.answer, c.answer ? at("made/game.cue") : "");
        EXPECT_EQ(m->setup_open, c.reopened);
        if (c.reopened) {
            EXPECT_EQ(m->toolchain_done, 1) << "its toolchain step satisfied";
            // The chain flag is used up by the reopening, so a later failure outside the setup
            // does not bring it back.
            EXPECT_EQ(m->setup_chain, 0);
        }
    }
}

TEST_F(JobThread, AThreadThatDoesNotStart) {
    auto m = codegen_model(codegen_config());
    // This arms a single failure: the next thread start fails and the one after it works again, as
    // the second rebuild shows.
    launcher_jobs_fail_next_thread_start();
    launcher_model_start_rebuild(m.get());
    // busy and the title must be taken back when the thread does not start. Otherwise the model
    // would show a job that has no thread to end it.
    EXPECT_EQ(m->busy, 0);
    EXPECT_STREQ(m->progress_title, "");
    EXPECT_STREQ(m->error_text, "Failed to start prepare thread.");
    // The next start runs.
    launcher_model_start_rebuild(m.get());
    ASSERT_EQ(m->busy, 1);
    finish_job(m.get(), 0, 1, at("bin/game"));
    EXPECT_STREQ(m->error_text, "");

    // A generate whose rebuild cannot start.
    g_desk.reset();
    VorlinLauncherCConfig c = codegen_config();
    c.rebuild_after_generate = 1;
    auto chained = codegen_model(c);
    launcher_model_start_prepare_disc(chained.get(), image.c_str());
    g_desk.wait_calls(1);
    // Armed only after the generate's slot was entered, so that thread has already started. The
    // failure then hits the rebuild, which is started from the poll.
    launcher_jobs_fail_next_thread_start();
    g_desk.finish(1, at("made/game.cue"));
    poll_until_idle(chained.get());
    EXPECT_STREQ(chained->error_text, "Failed to start prepare thread.");
    // Only the generate was called. The model still became idle, so a chain that breaks in the
    // middle does not leave busy standing.
    EXPECT_EQ(g_desk.calls().size(), 1u);
}

TEST_F(JobThread, TheToolchainStartersDecisions) {
    struct Case {
        const char *name;
        // ready_answer is what toolchain_ready returns, and has_slot tells whether
        // ensure_toolchain stays set.
        int can_rebuild, installed, update, declined, ready_answer, has_slot, auto_download;
        const char *zip;
        int want_mode;  // -1: no job
        const char *progress, *error, *job_title;
    };
    // An installed toolchain, or one found ready, is used unless an update is offered and not
    // declined. A missing callback is an error. Automatic download asks for mode 1, or 2 for an
    // update; with it off, an archive gives mode 0 and no archive gives an error.
    const Case cases[] = {
        {"no toolchain step", 0, 0, 0, 0, 0, 1, 1, "", -1, "", "", ""},
        {"installed, no update", 1, 1, 0, 0, 0, 1, 1, "", -1, "Using existing portable toolchain.", "", ""},
        {"installed, update declined", 1, 1, 1, 1, 0, 1, 1, "", -1, "Using existing portable toolchain.", "", ""},
        {"found ready, no update", 1, 0, 0, 0, 1, 1, 1, "", -1, "Using existing portable toolchain.", "", ""},
        {"no install callback", 1, 0, 0, 0, 0, 0, 1, "", -1, "", "Toolchain install is not available in this build.",
         ""},
        {"download", 1, 0, 0, 0, 0, 1, 1, "", 1, "Downloading portable cmake/clang\u2026", "",
         "Installing build tools\u2026"},
        {"download the update", 1, 1, 1, 0, 1, 1, 1, "", 2, "Downloading toolchain update\u2026", "",
         "Updating build tools\u2026"},
        {"from the archive", 1, 0, 0, 0, 0, 1, 0, "/x/cmake-clang-v1.zip", 0, "Installing toolchain from zip\u2026", "",
         "Installing build tools\u2026"},
        {"neither", 1, 0, 0, 0, 0, 1, 0, "", -1, "",
         "Select a cmake-clang-v1 toolchain zip, or enable automatic download.", ""},
    };
    // Static storage lets the lambda below read the value without a capture. It is set anew for
    // each row before the starter runs.
    static int s_ready = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_desk.reset();
        auto m = codegen_model(codegen_config());
        m->can_rebuild = c.can_rebuild;
        m->toolchain_installed = c.installed;
        m->toolchain_update = c.update;
        m->toolchain_update_declined = c.declined;
        m->toolchain_done = 0;
        s_ready = c.ready_answer;
        m->toolchain_ready = [] { return s_ready; };
        if (!c.has_slot) m->ensure_toolchain = nullptr;
        m->toolchain_auto_download = c.auto_download;
        std::strcpy(m->toolchain_zip, c.zip);
        // Emptied so that a row expecting no progress text cannot be upset by one left from the
        // model's start.
        m->progress_title[0] = 0;
        launcher_model_start_ensure_toolchain(m.get());
        EXPECT_STREQ(m->progress_title, c.progress);
        EXPECT_STREQ(m->error_text, c.error);
        if (c.want_mode < 0) {
            EXPECT_EQ(m->busy, 0);
            // Without a job the step is either settled at once or refused with an error.
            // "installed, no update" leaves toolchain_done at 1, while "neither" leaves it at 0.
            EXPECT_EQ(m->toolchain_done, c.error[0] ? 0 : 1);
            continue;
        }
        ASSERT_EQ(m->busy, 1);
        EXPECT_STREQ(m->job_title, c.job_title);
        g_desk.wait_calls(1);
        EXPECT_EQ(g_desk.calls()[0].mode, c.want_mode);
        // An archive that was not chosen reaches the slot as null and not as an empty string; the
        // recorded call shows that as (null).
        EXPECT_EQ(g_desk.calls()[0].zip, c.zip[0] ? c.zip : "(null)");
        finish_job(m.get(), 0, 1);
        EXPECT_EQ(m->toolchain_done, 1);
        EXPECT_EQ(m->toolchain_installed, 1);
        EXPECT_EQ(m->toolchain_update_declined, 0);
    }
}

TEST_F(JobThread, AdvancingAndSkippingTheToolchain) {
    struct Case {
        const char *name;
        int can_rebuild, busy, installed, update, declined, auto_download;
        const char *zip;
        int want;
    };
    // The first row fixes the order: can_rebuild is asked before busy, so without a toolchain step
    // even a running job does not hold the user. An undeclined update blocks an installed
    // toolchain while nothing is chosen.
    const Case cases[] = {
        {"no toolchain step, even busy", 0, 1, 0, 0, 0, 0, "", 1},
        {"a job runs", 1, 1, 1, 0, 0, 1, "", 0},
        {"installed", 1, 0, 1, 0, 0, 0, "", 1},
        {"installed, update pending, nothing chosen", 1, 0, 1, 1, 0, 0, "", 0},
        {"installed, update declined", 1, 0, 1, 1, 1, 0, "", 1},
        {"not installed, download", 1, 0, 0, 0, 0, 1, "", 1},
        {"not installed, an archive", 1, 0, 0, 0, 0, 0, "t.zip", 1},
        {"not installed, nothing chosen", 1, 0, 0, 0, 0, 0, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto m = codegen_model(codegen_config());
        m->can_rebuild = c.can_rebuild;
        // Only the flag is set, with no job thread behind it; the question reads the model and
        // starts nothing.
        m->busy = c.busy;
        m->toolchain_installed = c.installed;
        m->toolchain_update = c.update;
        m->toolchain_update_declined = c.declined;
        m->toolchain_auto_download = c.auto_download;
        std::strcpy(m->toolchain_zip, c.zip);
        EXPECT_EQ(launcher_model_can_advance_toolchain(m.get()), c.want);
    }
    auto m = codegen_model(codegen_config());
    m->can_rebuild = 1;
    m->toolchain_installed = 1;
    m->toolchain_done = 0;
    // Declining needs an update on offer. Were the flag raised without one, a later update would
    // count as declined before the user had seen it.
    launcher_model_skip_toolchain_update(m.get());
    EXPECT_EQ(m->toolchain_update_declined, 0) << "no update offered";
    m->toolchain_update = 1;
    launcher_model_skip_toolchain_update(m.get());
    EXPECT_EQ(m->toolchain_update_declined, 1);
    EXPECT_EQ(m->toolchain_done, 1);
    EXPECT_STREQ(m->progress_title, "Keeping current toolchain \u2014 continue with BIOS and disc.");
}

TEST_F(JobThread, StartersRefuseWithoutAnImageOrASlot) {
    auto m = codegen_model(codegen_config());
    // codegen_model starts with game.cue selected, so the empty path takes the image away again.
    launcher_model_set_rom(m.get(), "");
    launcher_model_start_rebuild(m.get());
    EXPECT_STREQ(m->error_text, "Select a ROM before rebuilding.");
    // The request does not ask for an image. The missing one is reported by the accept, which
    // closes the confirmation all the same.
    launcher_model_request_pgo_optimize(m.get());
    EXPECT_EQ(m->pgo_confirm, 1);
    launcher_model_pgo_confirm_accept(m.get());
    EXPECT_EQ(m->pgo_confirm, 0);
    EXPECT_STREQ(m->error_text, "Select a disc image before optimizing FMV.");
    launcher_model_request_fmv_timing_optimize(m.get());
    EXPECT_EQ(m->fmv_timing_confirm, 1);
    launcher_model_fmv_timing_confirm_cancel(m.get());
    EXPECT_EQ(m->fmv_timing_confirm, 0);
    // The accept goes through to its image check even after the cancel, which is how the test gets
    // to see the text.
    launcher_model_fmv_timing_confirm_accept(m.get());
    EXPECT_STREQ(m->error_text, "Select a disc image before applying FMV timing.");
    EXPECT_EQ(m->busy, 0);

    // Without their slots, or a BIOS to prepare, nothing starts or speaks.
    VorlinLauncherCConfig bare = psx_config();
    bare.codegen_available = 1;
    auto none = codegen_model(bare);
    launcher_model_start_prepare_disc(none.get(), image.c_str());
    launcher_model_start_rebuild(none.get());
    launcher_model_request_pgo_optimize(none.get());
    // Here the request itself refuses: without a slot no confirmation is opened that could lead
    // nowhere.
    EXPECT_EQ(none->pgo_confirm, 0);
    auto no_bios = codegen_model(codegen_config());
    // This model has the slot but no BIOS path, the one thing start_kind fills in before it makes
    // the same call.
    launcher_model_begin_bios_prepare(no_bios.get());
    EXPECT_EQ(none->busy + no_bios->busy, 0);
    EXPECT_STREQ(none->error_text, "");
    EXPECT_TRUE(g_desk.calls().empty());
    // Both calls have to accept a null model; returning at all is the whole check.
    launcher_model_start_rebuild(nullptr);
    launcher_model_poll_prepare_disc(nullptr);
}

TEST_F(JobThread, TheHostsConversionFailsWithItsReason) {
    // The conversion script is nowhere near this "executable".
    const std::string argv0 = at("bin/prog");
    // The global keeps a pointer into argv0 and no copy, so the string must live until the job is
    // over. It is set back to null only after the model is idle.
    g_lnch_argv0 = argv0.c_str();
    char out[512], reason[256];
    // The conversion is called directly first to learn its reason. The job must then end with that
    // same text, or with the disc job's own text when the reason is empty.
    ASSERT_EQ(ae_prepare_disc(at("dump.bin").c_str(), out, sizeof out, reason, sizeof reason), 0);
    VorlinLauncherCConfig c = psx_config();
    c.codegen_available = 1;
    c.disc_convert = ae_prepare_disc;
    auto m = codegen_model(c);
    launcher_model_start_prepare_disc(m.get(), at("dump.bin").c_str());
    ASSERT_EQ(m->busy, 1);
    EXPECT_STREQ(m->rom_path, at("dump.bin").c_str()) << "the job's image is selected first";
    poll_until_idle(m.get());
    EXPECT_STREQ(m->error_text, reason[0] ? reason : "Disc prepare failed.");
    g_lnch_argv0 = nullptr;
}

TEST_F(JobThread, AJobOutlivesItsWindow) {
    auto m = codegen_model(codegen_config());
    launcher_model_start_rebuild(m.get());
    g_desk.wait_calls(1);
    // The model is destroyed while the slot is still waiting, so from here on the job thread must
    // not touch it.
    m.reset();  // the window closed
    g_desk.finish(1, at("bin/game"));
    // The thread ends on its own copies; then the next window's job runs.
    for (;;) {
        {
            // done is shared with the job thread and therefore read under its lock. The inner
            // scope releases the lock before the yield, so the thread can get in to finish.
            std::lock_guard<std::mutex> lock(g_prep_lock);
            if (g_prep_job.done) break;
        }
        std::this_thread::yield();
    }
    auto next = codegen_model(codegen_config());
    launcher_model_start_rebuild(next.get());
    ASSERT_EQ(next->busy, 1);
    // The desk was not reset, so the abandoned job's call still counts as the first and this one
    // is the second.
    finish_job(next.get(), 1, 1, at("bin/game2"));
    // The new name game2 shows that the result of the abandoned job was not handed to the next
    // window.
    EXPECT_STREQ(next->relaunch_exe, at("bin/game2").c_str());
}

}  // namespace
