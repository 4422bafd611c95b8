// Carrying on with a chosen BIOS ("Generate & rebuild" of the setup, the
// answer to "Switch BIOS?", the play prompt's third answer): one row per
// branch, with the slots recording what they were given.
#include <gtest/gtest.h>

#include "jobs_support.h"

namespace {

using namespace ljtest;

// The toolchain callback takes no arguments, so the test passes its answer through this variable.
int s_ready_answer = 0;
int toolchain_ready_double() { return s_ready_answer; }

// The recording check: a BIOS that needs preparing.
int needs_preparing(const char *, VorlinLauncherCBiosVerify *out) {
    // Clears the other flags too, so usable stays 0 and the answer depends on needs_prepare alone.
    std::memset(out, 0, sizeof *out);
    out->needs_prepare = 1;
    std::strcpy(out->message, "Prepare me.");
    return 1;
}

// One-letter files are enough: no host check reads them here, and the tests care about which path
// ends up where.
class Continuation : public Jobs {
protected:
    void SetUp() override {
        Jobs::SetUp();
        write_text(at("game.cue"), "x");
        write_text(at("old.bin"), "o");
        write_text(at("new.bin"), "n");
    }

    // A switch from old.bin to new.bin in progress.
    static void switching(LauncherModel &m, const std::string &from, const std::string &to) {
        // Sets the fields by hand because the table's configuration has no BIOS check, so a normal
        // pick would be applied without entering the switching state.
        std::snprintf(m.bios_previous_path, sizeof m.bios_previous_path, "%s", from.c_str());
        std::snprintf(m.settings.bios_path, sizeof m.settings.bios_path, "%s", to.c_str());
        std::snprintf(m.bios_pending_path, sizeof m.bios_pending_path, "%s", to.c_str());
        m.bios_switching = 1;
    }
};

TEST_F(Continuation, OneRowPerBranch) {
    // Restored and SetupAgain both bring the old BIOS back; they differ in whether the setup is
    // open afterwards.
    enum Want { Restored, BiosJob, ToolchainStep, DiscJob, SetupAgain };
    struct Case {
        const char *name;
        int codegen, bios_prepare, can_rebuild, ready, sources_missing, image, generate;
        Want want;
    };
    // The rows show the order of the decisions. Code generation comes first: row one has a slot,
    // an image and generate, yet is undone. A preparation slot comes next and wins although no
    // toolchain is ready. Then the toolchain matters if can_rebuild is 1, and sources_missing
    // picks between its step and undoing the switch. An image and generate are needed last.
    const Case cases[] = {
        {"no code-generation host: the switch undone", 0, 1, 1, 0, 1, 1, 1, Restored},
        {"a preparation slot: the BIOS job", 1, 1, 1, 0, 1, 1, 1, BiosJob},
        {"no ready toolchain: the toolchain step", 1, 0, 1, 0, 1, 1, 1, ToolchainStep},
        {"no ready toolchain outside the setup: the switch undone", 1, 0, 1, 0, 0, 1, 1, Restored},
        {"a ready toolchain, an image and generate: the disc job", 1, 0, 1, 1, 0, 1, 1, DiscJob},
        {"no toolchain step, an image and generate: the disc job", 1, 0, 0, 0, 0, 1, 1, DiscJob},
        {"no image: the switch undone and the setup again", 1, 0, 0, 0, 0, 0, 1, SetupAgain},
        {"no generate: the switch undone and the setup again", 1, 0, 0, 0, 0, 1, 0, SetupAgain},
    };
    const std::string old_bios = at("old.bin"), new_bios = at("new.bin");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_desk.reset();
        // Later checks read these sidecars, so a file left by an earlier row could pass for one
        // this row wrote.
        for (const char *f : {"bios.cfg", "rom.cfg", "disc.cfg"}) fs::remove(at(f));
        VorlinLauncherCConfig config = psx_config();
        config.bios_step = 1;
        config.codegen_available = c.codegen;
        config.bios_prepare = c.bios_prepare ? bios_prepare_slot : nullptr;
        config.generate = c.generate ? generate_slot : nullptr;
        config.can_rebuild = c.can_rebuild;
        config.sources_missing = c.sources_missing;
        config.toolchain_ready = toolchain_ready_double;
        // Not ready during the start, whatever the row says; a row with ready 1 must therefore be
        // noticed when carrying on, not remembered from the start.
        s_ready_answer = 0;
        auto m = start_model(config, c.image ? at("game.cue") : "");
        m->setup_open = 0;
        m->toolchain_installed = 0;
        // Starts at 1 so that the toolchain step's reset to 0 shows, and so that SetupAgain can be
        // seen to leave it alone.
        m->toolchain_done = 1;
        s_ready_answer = c.ready;
        switching(*m, old_bios, new_bios);
        launcher_model_bios_play_prompt(m.get());

        launcher_model_bios_play_generate(m.get());
        EXPECT_EQ(m->bios_play_prompt, 0);
        // Rows without a job would wait forever here; with one, the wait makes sure the slot's
        // call is in the copy taken next.
        if (m->busy) g_desk.wait_calls(1);
        const std::vector<SlotCall> calls = g_desk.calls();
        switch (c.want) {
        case Restored:
        case SetupAgain:
            EXPECT_EQ(m->busy, 0);
            EXPECT_TRUE(calls.empty());
            EXPECT_STREQ(m->settings.bios_path, old_bios.c_str());
            EXPECT_EQ(m->bios_switching, 0);
            // Undoing the switch also writes the old path to the sidecar, which was removed at the
            // top of the row.
            EXPECT_EQ(read_text(at("bios.cfg")), old_bios + "\n");
            EXPECT_EQ(m->setup_open, c.want == SetupAgain ? 1 : 0);
            if (c.want == SetupAgain) {
                EXPECT_EQ(m->toolchain_done, 1);
            }
            break;
        case BiosJob:
            ASSERT_EQ(m->busy, 1);
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].slot, "bios_prepare");
            EXPECT_EQ(calls[0].input, new_bios);
            // The slot's thread stays blocked on the desk until it is given a finish step, so the
            // job has to end before the row drops its model.
            finish_job(m.get(), 0, 1);
            break;
        case ToolchainStep:
            EXPECT_EQ(m->busy, 0);
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(m->setup_open, 1);
            EXPECT_EQ(m->toolchain_done, 0);
            EXPECT_EQ(m->setup_step, 0);
            EXPECT_STREQ(m->settings.bios_path, new_bios.c_str()) << "the switch waits for the toolchain";
            break;
        case DiscJob:
            ASSERT_EQ(m->busy, 1);
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].slot, "generate");
            EXPECT_EQ(calls[0].input, at("game.cue"));
            // Read while the slot is still waiting: the disc job records both the image and the
            // new BIOS before it is done.
            EXPECT_EQ(read_text(at("rom.cfg")), at("game.cue") + "\n");
            EXPECT_EQ(read_text(at("bios.cfg")), new_bios + "\n");
            EXPECT_EQ(m->setup_open, 0);
            finish_job(m.get(), 0, 1, at("game.cue"));
            EXPECT_STREQ(m->progress_title, "Disc ready.");
            EXPECT_EQ(m->bios_switching, 0);
            break;
        }
    }
}

TEST_F(Continuation, TheSetupsGenerateAndRebuild) {
    VorlinLauncherCConfig config = psx_config();
    config.bios_step = 1;
    config.bios_verify = needs_preparing;
    config.codegen_available = 1;
    config.generate = generate_slot;
    // Started without a BIOS, so the previous path that a failure returns to is the empty one.
    auto m = start_model(config, at("game.cue"));
    m->setup_open = 1;
    // Picked with the setup open: switched at once.
    launcher_model_request_bios_path(m.get(), at("new.bin").c_str());
    ASSERT_EQ(m->bios_switching, 1);
    ASSERT_EQ(launcher_model_setup_needs_bios_regen(m.get()), 1);

    // The disc check answered nothing: no verdict yet blocks it.
    m->disc_check.verdict = 0;
    // The configuration has no disc check, which is why the verdict is set by hand on both sides
    // of this call.
    launcher_model_setup_start_bios_regen(m.get());
    EXPECT_EQ(m->busy, 0);
    EXPECT_EQ(m->setup_chain, 0);

    // Accepted: the chain starts, the disc job runs; when it fails the
    // previous BIOS comes back and the setup reopens.
    m->disc_check.verdict = 1;
    launcher_model_setup_start_bios_regen(m.get());
    ASSERT_EQ(m->busy, 1);
    EXPECT_EQ(m->setup_chain, 1);
    EXPECT_EQ(m->setup_open, 0);
    launcher_model_setup_start_bios_regen(m.get());  // nothing more while it runs
    finish_job(m.get(), 0, 0);
    // One recorded call in total proves that the second start above did not queue another job.
    EXPECT_EQ(g_desk.calls().size(), 1u);
    EXPECT_STREQ(m->error_text, "Disc prepare failed.");
    EXPECT_STREQ(m->settings.bios_path, "");
    EXPECT_EQ(m->setup_open, 1);
    EXPECT_EQ(m->setup_chain, 0);
}

TEST_F(Continuation, AcceptingAndCancellingTheSwitch) {
    VorlinLauncherCConfig config = psx_config();
    config.bios_step = 1;
    config.bios_verify = needs_preparing;
    config.codegen_available = 1;
    config.generate = generate_slot;
    // The check gives old.bin the same answer as any other file, which is why cancelling later
    // shows "Prepare me." for the current BIOS too.
    auto m = start_model(config, at("game.cue"), at("old.bin"));
    m->setup_open = 0;
    launcher_model_request_bios_path(m.get(), at("new.bin").c_str());
    ASSERT_EQ(m->bios_switch_pending, 1);

    // Cancel in the setup's chain: the setup comes back.
    m->setup_chain = 1;
    launcher_model_bios_confirm_cancel(m.get());
    EXPECT_EQ(m->bios_switch_pending, 0);
    EXPECT_STREQ(m->bios_pending_path, "");
    EXPECT_EQ(m->setup_open, 1);
    EXPECT_EQ(m->setup_chain, 0);
    EXPECT_STREQ(m->bios_status, "Prepare me.") << "the current BIOS checked again";
    EXPECT_STREQ(m->settings.bios_path, at("old.bin").c_str());

    // Accept: the pending BIOS current, the disc job on the image.
    m->setup_open = 0;
    launcher_model_request_bios_path(m.get(), at("new.bin").c_str());
    launcher_model_bios_confirm_accept(m.get());
    EXPECT_EQ(m->bios_switch_pending, 0);
    EXPECT_STREQ(m->settings.bios_path, at("new.bin").c_str());
    EXPECT_STREQ(m->bios_previous_path, at("old.bin").c_str());
    ASSERT_EQ(m->busy, 1);
    g_desk.wait_calls(1);
    // With no preparation slot configured, accepting falls through to the disc job, which builds
    // the BIOS in by way of generate.
    EXPECT_EQ(g_desk.calls()[0].slot, "generate");
    // Accepting again while it runs does nothing.
    m->bios_switch_pending = 1;
    launcher_model_bios_confirm_accept(m.get());
    EXPECT_EQ(m->bios_switch_pending, 1);
    finish_job(m.get(), 0, 1, at("game.cue"));
    EXPECT_STREQ(m->settings.bios_path, at("new.bin").c_str());
    // Success drops the way back: the previous path is cleared and new.bin stays current.
    EXPECT_STREQ(m->bios_previous_path, "");
}

}  // namespace
