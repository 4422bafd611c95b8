// The player's BIOS pick: with the host's own check over real files (our
// BIOS image, which a test backend was made from; a 512 KiB file with the
// retail image's CRC-32, which this build can only get by preparing it; a
// short file), and with a recording check where the test chooses the
// answer. Then "Switch BIOS?" and its answers, the BIOS preparation job
// with a waiting slot and with the host's own preparation.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "cdrom/launcher_callbacks.h"
#include "core/psx_bios_backend.h"
#include "host/startup_globals.h"
#include "jobs_support.h"

namespace {

using namespace ljtest;

// The registered backend's image record and the bytes of dumps/ours.bin both take their CRC-32
// from here, so the file and the backend stay matched when the value changes.
constexpr uint32_t kOurCrc = 0x0B105B10u;
// Deliberately has no backend in the registry the fixture builds, so a file with this CRC-32 gets
// the "needs preparing" answer.
constexpr uint32_t kRetailCrc = 0x37157331u;

// These two only fill the backend's function pointers; the tests look backends up and never run
// BIOS code through them.
void no_dispatch(CPUState *, uint32_t) {}
void no_dispatch_call(CPUState *, uint32_t, uint32_t) {}

// The backend made from our image.
PsxBiosImage s_our_image{0, 0, 0, 0, 0, 524288, kOurCrc, 0, "", "TEST-OURS", 0};
// Static because the registry holds pointers to backends, so this object has to outlive its
// registration in every test.
PsxBiosBackend s_our_backend{&s_our_image, no_dispatch, no_dispatch_call, nullptr, 0, nullptr, 0};

// The model stores a picked file by its resolved path, so expected paths go through the same
// resolution. A path that cannot be resolved, such as a missing file, comes back unchanged.
std::string real(const std::string &path) {
    char out[PATH_MAX];
    return realpath(path.c_str(), out) ? out : path;
}

// Swaps the process-wide backend registry for one holding just our backend and sets the host's
// globals, so that the real check gives the same answers whatever this program was built with.
class BiosFlows : public Jobs {
protected:
    void SetUp() override {
        Jobs::SetUp();
        // Has to run before the copy below, so that the copy holds whatever this call leaves in
        // the registry. The returned count is dropped because the global count is saved
        // separately.
        psx_bios_registry_seeded_count();
        std::memcpy(saved, psx_bios_registry, sizeof saved);
        saved_count = psx_bios_registry_count;
        // A count of 0 empties the registry without clearing its slots; the registration that
        // follows then makes ours the one counted entry.
        psx_bios_registry_count = 0;
        ASSERT_EQ(psx_bios_register(&s_our_backend), 1);
        g_lnch_can_regen = true;  // a build that can take a retail image by rebuilding
        s_openbios_allowed = true;
        g_lnch_argv0 = nullptr;
        write_bytes(at("dumps/ours.bin"), image_with_crc(kOurCrc));
        write_bytes(at("dumps/retail.bin"), image_with_crc(kRetailCrc));
        // 1000 bytes against the 524288 of a full image: the host's check refuses it.
        write_bytes(at("dumps/short.bin"), std::vector<uint8_t>(1000, 1));
        write_text(at("game.cue"), "x");
        // A second name for ours.bin, so a test can tell the path that was asked for from the
        // resolved path that gets stored.
        fs::create_symlink(at("dumps/ours.bin"), at("ours-link.bin"));
    }
    void TearDown() override {
        // Puts back the pointers and the count together; one without the other would leave our
        // backend counted or a seeded one lost.
        std::memcpy(psx_bios_registry, saved, sizeof saved);
        psx_bios_registry_count = saved_count;
        g_lnch_can_regen = false;
        Jobs::TearDown();
    }

    // No preparation slot and no code generation here: psx_config zeroes both, and a test that
    // wants a job to start sets them itself.
    VorlinLauncherCConfig host_config() const {
        VorlinLauncherCConfig c = psx_config();
        c.bios_step = 1;
        c.bios_verify = ae_bios_verify;
        return c;
    }

    // Asks the host's check directly, so the tests compare the model's status with the check's
    // current wording instead of a copy of it.
    static std::string host_message(const std::string &path) {
        VorlinLauncherCBiosVerify r;
        // 1 means that the check answered, not that the file is usable: short.bin is refused and
        // still gets 1 here.
        EXPECT_EQ(ae_bios_verify(path.c_str(), &r), 1);
        return r.message;
    }

    // "(none)" keeps a missing sidecar distinct from an empty one, which would read as "".
    std::string bios_cfg() const { return fs::exists(at("bios.cfg")) ? read_text(at("bios.cfg")) : "(none)"; }

    const PsxBiosBackend *saved[PSX_BIOS_REGISTRY_SLOTS];
    uint32_t saved_count = 0;
};

TEST_F(BiosFlows, TheHostCheckDecides) {
    auto m = start_model(host_config(), at("game.cue"));
    // With the setup closed, a pick that needs preparing becomes a question; with it open, the
    // same pick switches at once. Both halves of this test depend on this flag.
    m->setup_open = 0;
    ASSERT_STREQ(m->settings.bios_path, "");

    // "" while OpenBIOS is current: nothing, not even the sidecar.
    std::strcpy(m->bios_status, "untouched");
    launcher_model_request_bios_path(m.get(), "");
    EXPECT_STREQ(m->bios_status, "untouched");
    EXPECT_EQ(bios_cfg(), "(none)");

    // A usable file is applied by its real path, and bios.cfg names it.
    const std::string ours = real(at("dumps/ours.bin"));
    launcher_model_request_bios_path(m.get(), at("ours-link.bin").c_str());
    EXPECT_EQ(std::string(m->settings.bios_path), ours);
    EXPECT_EQ(m->bios_usable, 1);
    EXPECT_EQ(std::string(m->bios_status), host_message(ours));
    EXPECT_EQ(bios_cfg(), ours + "\n");

    // The current path again: nothing.
    write_text(at("bios.cfg"), "marker\n");
    // A rewrite would replace the marker with the path of ours.bin, so the surviving marker shows
    // that the sidecar was not touched.
    launcher_model_request_bios_path(m.get(), ours.c_str());
    EXPECT_EQ(bios_cfg(), "marker\n");

    // An unusable file is refused with the check's text.
    launcher_model_request_bios_path(m.get(), at("dumps/short.bin").c_str());
    EXPECT_EQ(m->bios_rejected, 1);
    EXPECT_EQ(std::string(m->bios_status), host_message(at("dumps/short.bin")));
    // The comparison above would also hold if both texts were empty; this rules that out.
    EXPECT_NE(std::string(m->bios_status), "");
    EXPECT_EQ(std::string(m->settings.bios_path), ours);
    EXPECT_EQ(bios_cfg(), "marker\n");

    // One that needs preparing, with the setup closed: "Switch BIOS?",
    // the current BIOS still in place.
    const std::string retail = real(at("dumps/retail.bin"));
    VorlinLauncherCBiosVerify direct;
    ASSERT_EQ(ae_bios_verify(retail.c_str(), &direct), 1);
    // Confirms the premise of the next steps: without this answer the pick would be applied or
    // refused, and no question would come up.
    ASSERT_EQ(direct.needs_prepare, 1);
    launcher_model_request_bios_path(m.get(), retail.c_str());
    EXPECT_EQ(m->bios_switch_pending, 1);
    EXPECT_EQ(std::string(m->bios_pending_path), retail);
    EXPECT_STREQ(m->bios_status, direct.message);
    EXPECT_EQ(std::string(m->settings.bios_path), ours);
    // Pending and switching are separate states: while the question is open the path is unchanged,
    // and switching begins once the new path is current.
    EXPECT_EQ(m->bios_switching, 0);

    // Cancelling forgets it and checks the current BIOS again.
    launcher_model_bios_confirm_cancel(m.get());
    EXPECT_EQ(m->bios_switch_pending, 0);
    EXPECT_STREQ(m->bios_pending_path, "");
    EXPECT_EQ(std::string(m->bios_status), host_message(ours));
    EXPECT_EQ(std::string(m->settings.bios_path), ours);

    // With the setup open it switches at once, remembering the previous
    // one; a second such pick keeps the first previous BIOS.
    m->setup_open = 1;
    launcher_model_request_bios_path(m.get(), retail.c_str());
    EXPECT_EQ(m->bios_switch_pending, 0);
    EXPECT_EQ(std::string(m->settings.bios_path), retail);
    EXPECT_EQ(std::string(m->bios_previous_path), ours);
    EXPECT_EQ(m->bios_switching, 1);
    EXPECT_EQ(m->bios_needs_prepare, 1);
    EXPECT_STREQ(m->bios_status, direct.message);
    // The same CRC-32 under another name, so the check answers alike but the path differs and the
    // pick is not taken for the current BIOS.
    write_bytes(at("dumps/retail2.bin"), image_with_crc(kRetailCrc));
    launcher_model_request_bios_path(m.get(), at("dumps/retail2.bin").c_str());
    EXPECT_EQ(std::string(m->settings.bios_path), real(at("dumps/retail2.bin")));
    // Going back to retail.bin after a failure would restore a BIOS that itself still needs
    // preparing, so the first previous path has to survive.
    EXPECT_EQ(std::string(m->bios_previous_path), ours);

    // An empty request is applied directly: OpenBIOS, bios.cfg removed.
    launcher_model_request_bios_path(m.get(), "");
    EXPECT_STREQ(m->settings.bios_path, "");
    EXPECT_EQ(bios_cfg(), "(none)");
}

// The recording check.
VorlinLauncherCBiosVerify s_reply;
// The check's return value: 1 for an answer, 0 for a check that failed.
int s_answer = 1;
int s_check_calls = 0;
// Gives the same reply for any path, so s_reply and s_answer must be set before each model call
// that may run the check.
int recording_check(const char *, VorlinLauncherCBiosVerify *out) {
    ++s_check_calls;
    *out = s_reply;
    return s_answer;
}

// Each row starts a model on an accepted ours.bin, changes the reply and then picks retail.bin, so
// the outcome follows from the row's flags alone.
TEST_F(BiosFlows, TheCheckAnswersTable) {
    enum Outcome { Applied, Rejected, Pending };
    struct Case {
        const char *name;
        int answer, usable, needs, not_applicable;
        const char *message;
        Outcome want;
        const char *status;  // null: what the refresh of the applied BIOS says
    };
    // The rows also fix which flag wins. Needing preparation beats usable: 1, 1, 1, 0 is pending.
    // A check that returns 0 is pending too, and neither its usable flag of 1 nor its message
    // "ignored" is used.
    const Case cases[] = {
        {"usable", 1, 1, 0, 0, "Fine.", Applied, "Fine."},
        {"not applicable counts as usable", 1, 0, 0, 1, "Not needed.", Applied, "Not needed."},
        {"refused with the check's text", 1, 0, 0, 0, "Wrong size.", Rejected, "Wrong size."},
        {"refused without a text", 1, 0, 0, 0, "", Rejected, "That file is not a usable BIOS."},
        {"needs preparing, with a text", 1, 0, 1, 0, "Prepare it.", Pending, "Prepare it."},
        {"needs preparing, without a text", 1, 0, 1, 0, "", Pending,
         "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use OpenBIOS)."},
        {"usable but needs preparing", 1, 1, 1, 0, "Both.", Pending, "Both."},
        {"the check fails", 0, 1, 0, 0, "ignored", Pending, "BIOS verification failed."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VorlinLauncherCConfig config = psx_config();
        config.bios_step = 1;
        config.bios_verify = recording_check;
        // Undoes the previous row's answer before the model starts, since the starting BIOS may be
        // checked with whatever reply is set.
        s_answer = 1;
        s_reply = VorlinLauncherCBiosVerify{};
        s_reply.usable = 1;
        std::strcpy(s_reply.message, "Start.");
        auto m = start_model(config, at("game.cue"), at("dumps/ours.bin"));
        m->setup_open = 0;
        // The row's reply goes in after the start and before the pick; any earlier and it could
        // affect ours.bin as well.
        s_answer = c.answer;
        s_reply = VorlinLauncherCBiosVerify{};
        s_reply.usable = c.usable;
        s_reply.needs_prepare = c.needs;
        s_reply.not_applicable = c.not_applicable;
        std::snprintf(s_reply.message, sizeof s_reply.message, "%s", c.message);
        launcher_model_request_bios_path(m.get(), at("dumps/retail.bin").c_str());
        const std::string retail = real(at("dumps/retail.bin"));
        EXPECT_STREQ(m->bios_status, c.status);
        switch (c.want) {
        case Applied:
            EXPECT_EQ(std::string(m->settings.bios_path), retail);
            EXPECT_EQ(bios_cfg(), retail + "\n");
            EXPECT_EQ(m->bios_rejected, 0);
            break;
        case Rejected:
            EXPECT_EQ(m->bios_rejected, 1);
            // Compared without resolving: start_model passed this path in through the settings,
            // and a refused pick leaves it as it was given.
            EXPECT_EQ(std::string(m->settings.bios_path), at("dumps/ours.bin"));
            break;
        case Pending:
            EXPECT_EQ(m->bios_switch_pending, 1);
            EXPECT_EQ(std::string(m->bios_pending_path), retail);
            EXPECT_EQ(std::string(m->settings.bios_path), at("dumps/ours.bin"));
            break;
        }
        // An applied row leaves the sidecar behind, and a later row could then pass on the old
        // file. Removing one that does not exist is no error.
        fs::remove(at("bios.cfg"));
    }

    // Without any check the pick is applied as it is.
    VorlinLauncherCConfig none = psx_config();
    none.bios_step = 1;
    auto m = start_model(none, at("game.cue"));
    // The file the host's check refuses for its size goes through here, because bios_verify is
    // null in this configuration.
    launcher_model_request_bios_path(m.get(), at("dumps/short.bin").c_str());
    EXPECT_EQ(std::string(m->settings.bios_path), real(at("dumps/short.bin")));
    launcher_model_set_bios_path(m.get(), at("missing.bin").c_str());
    EXPECT_EQ(std::string(m->settings.bios_path), at("missing.bin"));
    EXPECT_STREQ(m->bios_status, "BIOS file not found.");
    // A null path means the same as an empty one: back to OpenBIOS.
    launcher_model_set_bios_path(m.get(), nullptr);
    EXPECT_STREQ(m->settings.bios_path, "");
    // Nothing to compare; the call just has to return when there is no model.
    launcher_model_request_bios_path(nullptr, "x");
}

TEST_F(BiosFlows, AcceptingPreparesTheBios) {
    VorlinLauncherCConfig config = host_config();
    // Without this, accepting would undo the switch instead of starting the job.
    config.codegen_available = 1;
    config.bios_prepare = bios_prepare_slot;
    const std::string ours = real(at("dumps/ours.bin")), retail = real(at("dumps/retail.bin"));
    auto m = start_model(config, at("game.cue"), ours);
    m->setup_open = 0;

    launcher_model_request_bios_path(m.get(), retail.c_str());
    ASSERT_EQ(m->bios_switch_pending, 1);
    launcher_model_bios_confirm_accept(m.get());
    EXPECT_EQ(m->bios_switch_pending, 0);
    EXPECT_EQ(std::string(m->settings.bios_path), retail);
    EXPECT_EQ(std::string(m->bios_previous_path), ours);
    // Fatal on purpose: wait_calls has no time limit, so going on without a running job would hang
    // the test.
    ASSERT_EQ(m->busy, 1);
    EXPECT_STREQ(m->progress_title, "Compiling your BIOS for this build\u2026");
    EXPECT_STREQ(m->job_title, "Prepare this BIOS");
    // The slot is called on the job's own thread, possibly after accept has returned; reading
    // calls()[0] without waiting could index an empty list.
    g_desk.wait_calls(1);
    ASSERT_EQ(g_desk.calls()[0].slot, "bios_prepare");
    EXPECT_EQ(g_desk.calls()[0].input, retail);

    // The slot's fractions reach the model; -1 is none.
    g_desk.report("Compiling", 0.25f);
    launcher_model_poll_prepare_disc(m.get());
    EXPECT_FLOAT_EQ(m->progress_fraction, 0.25f);
    EXPECT_STREQ(m->progress_title, "Compiling");
    g_desk.report("Linking", -1.0f);
    launcher_model_poll_prepare_disc(m.get());
    // The report with -1 replaces the text but leaves the last real fraction, 0.25, standing.
    EXPECT_FLOAT_EQ(m->progress_fraction, 0.25f);
    EXPECT_STREQ(m->progress_title, "Linking");

    // 0 is the number of calls made before this job, so it waits for the first call, already
    // recorded, then lets the slot return 1 for success.
    finish_job(m.get(), 0, 1);
    EXPECT_STREQ(m->progress_title, "BIOS ready.");
    EXPECT_STREQ(m->error_text, "");
    EXPECT_EQ(std::string(m->settings.bios_path), retail);
    EXPECT_EQ(m->bios_switching, 0);
    EXPECT_STREQ(m->bios_previous_path, "");
    EXPECT_STREQ(m->bios_pending_path, "");
}

TEST_F(BiosFlows, AFailedPreparationRestoresThePreviousBios) {
    const std::string ours = real(at("dumps/ours.bin")), retail = real(at("dumps/retail.bin"));
    // The host's own preparation fails in a build that ships no OpenBIOS
    // backend; a waiting slot fails without a message.
    char host_error[256];
    // Run once outside the model to capture the error text that the job is expected to show in the
    // first row.
    ASSERT_EQ(ae_bios_prepare(retail.c_str(), host_error, sizeof host_error, nullptr, nullptr), 0);
    ASSERT_NE(std::string(host_error), "");
    struct Case {
        const char *name;
        bool host;
        std::string error;
    };
    const Case cases[] = {{"the host's preparation", true, host_error}, {"a slot without a message", false,
                                                                         "BIOS prepare failed."}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the recorded calls, so that finish_job's count of 0 earlier calls holds for this
        // row.
        g_desk.reset();
        VorlinLauncherCConfig config = host_config();
        config.codegen_available = 1;
        config.bios_prepare = c.host ? ae_bios_prepare : bios_prepare_slot;
        auto m = start_model(config, at("game.cue"), ours);
        m->setup_open = 0;
        launcher_model_request_bios_path(m.get(), retail.c_str());
        launcher_model_bios_confirm_accept(m.get());
        ASSERT_EQ(m->busy, 1);
        EXPECT_EQ(bios_cfg(), "(none)") << "the switch is not remembered before it is done";
        // The host's preparation ends by itself and records nothing on the desk; finish_job would
        // wait for a call that never comes.
        if (c.host)
            poll_until_idle(m.get());
        else
            finish_job(m.get(), 0, 0);
        EXPECT_EQ(std::string(m->error_text), c.error);
        EXPECT_EQ(std::string(m->settings.bios_path), ours);
        EXPECT_EQ(m->bios_switching, 0);
        EXPECT_STREQ(m->bios_pending_path, "");
        EXPECT_EQ(std::string(m->bios_status), host_message(ours));
        // Rolling back also writes the sidecar, which was absent while the job ran, so it now
        // names the restored BIOS.
        EXPECT_EQ(bios_cfg(), ours + "\n");
        // The next row expects no sidecar while its job is running.
        fs::remove(at("bios.cfg"));
    }
}

TEST_F(BiosFlows, ThePlayPrompt) {
    VorlinLauncherCConfig config = host_config();
    const std::string retail = real(at("dumps/retail.bin"));
    auto m = start_model(config, at("game.cue"), retail);
    launcher_model_bios_play_prompt(m.get());
    EXPECT_EQ(m->bios_play_prompt, 1);
    launcher_model_bios_play_cancel(m.get());
    EXPECT_EQ(m->bios_play_prompt, 0);
    EXPECT_EQ(std::string(m->settings.bios_path), retail);

    // OpenBIOS: the empty path requested.
    launcher_model_bios_play_prompt(m.get());
    launcher_model_bios_play_use_openbios(m.get());
    EXPECT_EQ(m->bios_play_prompt, 0);
    EXPECT_STREQ(m->settings.bios_path, "");

    // Carrying on without a code-generation host leaves the BIOS alone.
    launcher_model_set_bios_path(m.get(), retail.c_str());
    launcher_model_bios_play_prompt(m.get());
    launcher_model_bios_play_generate(m.get());
    EXPECT_EQ(m->bios_play_prompt, 0);
    EXPECT_EQ(m->busy, 0);
    EXPECT_EQ(std::string(m->settings.bios_path), retail);
}

}  // namespace
