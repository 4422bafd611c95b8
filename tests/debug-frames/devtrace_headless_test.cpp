// The device-event trace end to end: psx-headless runs the guest kit's
// cd_read disc with PSX_DEVTRACE=1 and the debug server, which lingers
// after the run; devtrace_dump then lists the vertical blanks one NTSC
// frame apart, filters by source and cycle window, and resets.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/core-clock/json_lite.h"
#include "tests/host-bringup/bringup_process.h"
#include "tests/support/debug_client.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string kDisc = std::string(PSX_GUEST_DIR) + "/disc/cd_read.cue";
constexpr double kNtscFrame = 33868800.0 / 60.0;  // 564,480 cycles

JsonValue parse(const std::string &text) {
    JsonValue v;
    std::string error;
    EXPECT_TRUE(json_parse(text, &v, &error)) << error << "\n" << text.substr(0, 400);
    return v;
}

TEST(DevtraceHeadless, VblanksAndCdromInterruptsOfARealRun) {
    ScratchDir dir("debug_frames_devtrace");
    ASSERT_TRUE(dir.ok());
    std::unique_ptr<bringup::Child> child;
    int port = 0;
    for (int attempt = 0; attempt < 10 && !child; ++attempt) {
        port = debug_client::free_port();
        const std::string p = std::to_string(port);
        child = std::make_unique<bringup::Child>(dir, PSX_HEADLESS,
                                                 " --disc " + shell_word(kDisc) +
                                                     "--until-exit --frames 3000 --debug-port " + p +
                                                     " --debug-linger-ms 120000",
                                                 "PSX_DEVTRACE=1");
        if (child->wait_for_output("debug server LISTENING on 127.0.0.1:" + p, 60)) break;
        const bool taken = dir.read("out.txt").find("bind(" + p + ") FAILED") != std::string::npos;
        child->stop(SIGKILL, 5);
        child.reset();
        if (!taken) break;
    }
    ASSERT_TRUE(child) << dir.read("out.txt") << dir.read("err.txt");
    ASSERT_TRUE(child->wait_for_output("summary:", 120)) << dir.read("out.txt") << dir.read("err.txt");
    const std::string out = dir.read("out.txt");
    EXPECT_NE(out.find("tolvane: device-event trace ARMED\n"), std::string::npos) << out;
    EXPECT_NE(dir.read("err.txt").find("tty: cd_read done"), std::string::npos) << dir.read("err.txt");
    const std::string token = debug_client::token(dir.path(), port);
    auto ask = [&](const std::string &keys) {
        const debug_client::Reply r = debug_client::exchange(port, debug_client::with_token(token, keys));
        EXPECT_GE(r.text.size(), 2u);
        EXPECT_EQ(r.text.substr(r.text.size() - 2), "\n\n");
        return parse(r.text.substr(0, r.text.find('\n')));
    };

    // Each blank is noted twice at its cycle: by the scheduled vblank event
    // and by the GPU raising the line; the blanks are the distinct cycles.
    const JsonValue vb = ask("\"cmd\":\"devtrace_dump\",\"id\":1,\"src\":0");
    std::vector<const JsonValue *> blanks;
    for (const JsonValue &e : vb["events"].items) {
        ASSERT_EQ(e["src"].text, "vblank");
        if (!blanks.empty() && (*blanks.back())["cycle"].number == e["cycle"].number) {
            EXPECT_EQ((*blanks.back())["frame"].number, e["frame"].number);
            continue;
        }
        blanks.push_back(&e);
    }
    ASSERT_GT(blanks.size(), 30u);
    EXPECT_LE(vb["events"].items.size(), 2 * blanks.size());
    for (size_t k = 1; k < blanks.size(); ++k) {
        ASSERT_EQ((*blanks[k])["frame"].number, (*blanks[k - 1])["frame"].number + 1) << k;
        const double off = (*blanks[k])["cycle"].number - (*blanks[0])["cycle"].number - double(k) * kNtscFrame;
        ASSERT_LE(std::fabs(off), 512.0) << "vblank " << k;
    }

    // The source filter lists the CD-ROM's raises and nothing else. The
    // program polls the drive's flag register and acknowledges each
    // interrupt long before the drive presents it to the controller
    // (5,000 cycles later), so in this run line 2 is never raised.
    const JsonValue all = ask("\"cmd\":\"devtrace_dump\",\"id\":3");
    ASSERT_FALSE(all["events"].items.empty());
    size_t cdrom = 0;
    for (const JsonValue &e : all["events"].items) cdrom += e["srcn"].number == 2;
    const JsonValue cd = ask("\"cmd\":\"devtrace_dump\",\"id\":2,\"src\":2");
    EXPECT_EQ(cd["events"].items.size(), cdrom);
    for (const JsonValue &e : cd["events"].items) ASSERT_EQ(e["src"].text, "cdrom");
    EXPECT_EQ(cd["count"].number, all["count"].number);
    const uint64_t last = uint64_t(all["events"].items.back()["cycle"].number);
    const JsonValue none = ask("\"cmd\":\"devtrace_dump\",\"id\":4,\"cyc_lo\":\"" + std::to_string(last + 1) + "\"");
    EXPECT_EQ(none["events"].items.size(), 0u);
    EXPECT_EQ(none["emitted"].number, 0);
    EXPECT_EQ(none["count"].number, all["count"].number);
    EXPECT_GT(none["count"].number, 0);

    const JsonValue reset = ask("\"cmd\":\"devtrace_ctl\",\"id\":5,\"reset\":1");
    EXPECT_EQ(reset["armed"].number, 1);
    EXPECT_EQ(reset["total"].number, 0);
    EXPECT_EQ(ask("\"cmd\":\"devtrace_dump\",\"id\":6")["count"].number, 0);
    child->stop(SIGINT, 30);
}

}  // namespace
