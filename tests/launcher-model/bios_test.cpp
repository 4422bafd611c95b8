// The BIOS check of the model: the host's own check over real files (the
// registry of a setup build), and a recording check that answers as the
// test says, through the start-up and the refresh.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cdrom/launcher_callbacks.h"
#include "core/psx_bios_backend.h"
#include "host/startup_globals.h"
#include "model_support.h"

namespace {

using namespace lmtest;

// The recording check.
struct Recorded {
    int calls = 0;
    // Stays null unless recording_check_ex ran, because the plain check never sets it.
    void *user = nullptr;
    // A null argument is kept as the text "(null)", so a test can tell it from an empty path.
    std::string bios, image;
};
Recorded s_seen;
// The reply lives at file scope because the check is a plain function pointer. SetUp resets s_seen
// and s_result but leaves s_reply as it was, so a test fills it before it starts a model with a
// recording check.
VorlinLauncherCBiosVerify s_reply;
int s_result = 1;

// Hands back s_reply whole even when s_result is 0, which lets a test show that the answer of a
// failed check is ignored.
int recording_check(const char *path, VorlinLauncherCBiosVerify *out) {
    ++s_seen.calls;
    s_seen.bios = path ? path : "(null)";
    *out = s_reply;
    return s_result;
}

// Passes on to recording_check, so a call through either check counts once in s_seen.calls.
int recording_check_ex(void *user, const char *bios, const char *image, VorlinLauncherCBiosVerify *out) {
    s_seen.user = user;
    s_seen.image = image ? image : "(null)";
    return recording_check(bios, out);
}

// The structure is zeroed first, so fields without an argument here are zero, and a message that
// is too long is cut to its field.
VorlinLauncherCBiosVerify reply(int usable, int mismatch, int needs_prepare, int not_applicable, const char *message) {
    VorlinLauncherCBiosVerify r;
    std::memset(&r, 0, sizeof r);
    r.usable = usable;
    r.mismatch = mismatch;
    r.needs_prepare = needs_prepare;
    r.not_applicable = not_applicable;
    std::snprintf(r.message, sizeof r.message, "%s", message);
    return r;
}

// Fixture that empties the process-wide BIOS registry and resets the launcher globals around each
// test, so the host's check answers the same whichever test ran before.
class Bios : public InScratch {
protected:
    void SetUp() override {
        InScratch::SetUp();
        // The count is saved after this call and zeroed only then, so TearDown puts back the value
        // as it stood once the call was done.
        psx_bios_registry_seeded_count();
        saved_count = psx_bios_registry_count;
        psx_bios_registry_count = 0;  // a setup build: any 512 KiB image
        s_openbios_allowed = true;
        g_lnch_argv0 = nullptr;
        s_seen = Recorded{};
        s_result = 1;
    }
    // The registry count is a global, so later tests in the same process would run with an empty
    // registry if it were not put back.
    void TearDown() override {
        psx_bios_registry_count = saved_count;
        InScratch::TearDown();
    }

    // Builds valid settings that differ only in the BIOS path and runs the start-up over them, so
    // the BIOS status is filled in on return. The config is passed on by address; callers declare
    // it before the model, so it outlives the model.
    std::unique_ptr<LauncherModel> start(const VorlinLauncherCConfig &config, const std::string &bios,
                                         const char *image = nullptr) {
        VorlinLauncherCSettings settings = valid_settings();
        std::snprintf(settings.bios_path, sizeof settings.bios_path, "%s", bios.c_str());
        auto model = new_model();
        launcher_model_init(model.get(), &settings, &config, image);
        return model;
    }

    uint32_t saved_count = 0;
};

// The four flags stand in the order of the arguments of reply(), so a case's answer and its wanted
// result can be read side by side.
struct Expect {
    int usable, mismatch, needs_prepare, not_applicable;
    std::string status;
};

// Uses EXPECT throughout, so one wrong field does not hide the others; the caller's SCOPED_TRACE
// names the case.
void expect_status(const LauncherModel &m, const Expect &e) {
    EXPECT_EQ(m.bios_usable, e.usable);
    EXPECT_EQ(m.bios_mismatch, e.mismatch);
    EXPECT_EQ(m.bios_needs_prepare, e.needs_prepare);
    EXPECT_EQ(m.bios_not_applicable, e.not_applicable);
    EXPECT_EQ(std::string(m.bios_status), e.status);
}

// Asks the host's check directly and through the model for the same path, and wants the model to
// mirror the direct answer.
TEST_F(Bios, HostCheckOverRealFiles) {
    // 524288 bytes is 512 KiB, the size that the emptied registry accepts.
    write_bytes(at("dumps/image.bin"), generated(524288, 7));
    write_bytes(at("dumps/short.bin"), generated(1000, 8));
    struct Case {
        const char *name;
        std::string path;
        int usable;
    };
    const Case cases[] = {
        {"a 512 KiB image", at("dumps/image.bin"), 1},
        {"a short file", at("dumps/short.bin"), 0},
        {"a missing file", at("dumps/missing.bin"), 0},
        {"the empty field", "", 1},
    };
    VorlinLauncherCConfig config = psx_config();
    config.bios_step = 1;
    config.bios_verify = ae_bios_verify;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VorlinLauncherCBiosVerify direct;
        // The check returns 1 even for the short and the missing file: the fault is in the answer,
        // and 0 is kept for a check that itself failed.
        ASSERT_EQ(ae_bios_verify(c.path.c_str(), &direct), 1);
        auto model = start(config, c.path);
        // The model changes the answer in two places. Not applicable counts as usable, so usable 0
        // with not_applicable 1 is expected as 1, and the empty path never needs preparing.
        expect_status(*model, {direct.usable || direct.not_applicable, direct.mismatch,
                               c.path.empty() ? 0 : direct.needs_prepare, direct.not_applicable, direct.message});
        // The fixed value from the table catches a mistake that the direct call and the model
        // would share.
        EXPECT_EQ(model->bios_usable, c.usable);
    }
    auto missing = start(config, at("dumps/missing.bin"));
    EXPECT_STREQ(missing->bios_status, "BIOS file not found.");
}

// Each row is one start-up with its own step, check and answer, compared with the five status
// fields of the model.
TEST_F(Bios, VerificationTable) {
    write_bytes(at("bios.bin"), generated(64, 1));
    struct Case {
        const char *name;
        std::string path;
        // With 0 the model reports usable and no text, even though the first row names a missing
        // file and its check would answer not usable.
        int step;
        int with;  // 0 no check, 1 the plain check, 2 the check that sees the image
        int result;
        VorlinLauncherCBiosVerify answer;
        // When the host gives its own text, the model leaves its status blank for an empty path
        // where it would otherwise say "Using OpenBIOS."
        const char *status_text;
        Expect want;
    };
    // For the empty path the default text needs a usable answer, no message and no host text. The
    // row with reply(1, 0, 1, 0, "") shows this: it ends as usable with "Using OpenBIOS.", and its
    // needs_prepare of 1 is dropped to 0. The last row is not usable, so its status stays empty.
    const Case cases[] = {
        {"no BIOS step", at("missing.bin"), 0, 1, 1, reply(0, 0, 0, 0, "x"), nullptr, {1, 0, 0, 0, ""}},
        {"a path that opens, no check", at("bios.bin"), 1, 0, 1, {}, nullptr, {1, 0, 0, 0, ""}},
        {"a missing path, no check", at("missing.bin"), 1, 0, 1, {}, nullptr, {0, 0, 0, 0, "BIOS file not found."}},
        {"the empty path, no check", "", 1, 0, 1, {}, nullptr, {1, 0, 0, 0, "Using OpenBIOS."}},
        {"the empty path, no check, host status", "", 1, 0, 1, {}, "The host's BIOS text", {1, 0, 0, 0, ""}},
        {"a check that fails", at("bios.bin"), 1, 1, 0, reply(1, 0, 0, 0, "fine"), nullptr,
         {0, 0, 0, 0, "BIOS verification failed."}},
        {"the empty path, a check that fails", "", 1, 2, 0, reply(1, 0, 0, 0, ""), nullptr,
         {0, 0, 0, 0, "BIOS verification failed."}},
        {"an answer", at("bios.bin"), 1, 1, 1, reply(0, 1, 1, 0, "Needs preparing."), nullptr,
         {0, 1, 1, 0, "Needs preparing."}},
        {"not applicable counts as usable", at("bios.bin"), 1, 2, 1, reply(0, 0, 0, 1, "No BIOS needed."), nullptr,
         {1, 0, 0, 1, "No BIOS needed."}},
        {"the empty path, an answer without text", "", 1, 1, 1, reply(1, 0, 1, 0, ""), nullptr,
         {1, 0, 0, 0, "Using OpenBIOS."}},
        {"the empty path, an answer without text, host status", "", 1, 2, 1, reply(1, 0, 0, 0, ""), "Host text",
         {1, 0, 0, 0, ""}},
        {"the empty path, an answer with text", "", 1, 1, 1, reply(1, 0, 0, 0, "Bundled."), nullptr,
         {1, 0, 0, 0, "Bundled."}},
        {"the empty path, not usable", "", 1, 1, 1, reply(0, 0, 0, 0, ""), nullptr, {0, 0, 0, 0, ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VorlinLauncherCConfig config = psx_config();
        config.bios_step = c.step;
        config.bios_status_text = c.status_text;
        if (c.with == 1) config.bios_verify = recording_check;
        if (c.with == 2) config.bios_verify_ex = recording_check_ex;
        // Reply and result must be in place before start(), because the start-up itself runs the
        // check.
        s_reply = c.answer;
        s_result = c.result;
        auto model = start(config, c.path);
        expect_status(*model, c.want);
    }
}

// Both checks are configured at first; the recorded user pointer and image show that the one that
// sees the image is preferred.
TEST_F(Bios, CheckThatSeesTheImage) {
    write_text(at("game.cue"), "x");
    VorlinLauncherCConfig config = psx_config();
    config.bios_step = 1;
    config.bios_verify = recording_check;
    config.bios_verify_ex = recording_check_ex;
    int user = 0;
    // The address of a local is a value nothing else would pass by chance, so finding it in
    // s_seen.user proves the pointer was handed through.
    config.persist_user = &user;
    s_reply = reply(1, 0, 0, 0, "ok");
    auto model = start(config, at("bios.bin"), at("game.cue").c_str());
    EXPECT_EQ(s_seen.user, &user);
    EXPECT_EQ(s_seen.bios, at("bios.bin"));
    EXPECT_EQ(s_seen.image, at("game.cue"));
    EXPECT_STREQ(model->bios_status, "ok");

    // A new image is checked again at once; an unterminated message is cut.
    std::memset(s_reply.message, 'M', sizeof s_reply.message);
    const int before = s_seen.calls;
    launcher_model_set_rom(model.get(), "");
    EXPECT_EQ(s_seen.calls, before + 1);
    // Clearing the image passes an empty string to the check, not null, which would have been
    // recorded as "(null)".
    EXPECT_EQ(s_seen.image, "");
    // The reply has no terminator, so 159 characters show that the copy stops at the field's end
    // and keeps one byte for the terminator.
    EXPECT_EQ(std::string(model->bios_status), std::string(159, 'M'));

    // The plain check does not see the image: selecting one does not ask it.
    config.bios_verify_ex = nullptr;
    auto plain = start(config, at("bios.bin"), at("game.cue").c_str());
    // Counted after start(), which has already asked the plain check once.
    const int plain_calls = s_seen.calls;
    launcher_model_set_rom(plain.get(), "");
    EXPECT_EQ(s_seen.calls, plain_calls);
    // An explicit refresh does ask the plain check, unlike the selection of an image just before.
    launcher_model_refresh_bios_status(plain.get());
    EXPECT_EQ(s_seen.calls, plain_calls + 1);
    // A null model must be tolerated; there is nothing to compare, the call only has to return.
    launcher_model_refresh_bios_status(nullptr);
}

}  // namespace
