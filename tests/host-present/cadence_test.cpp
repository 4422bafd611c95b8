// The cadence decision without a window: every disqualifier of driver
// vsync, the driver-vsync verdict from the environment and the kernel's
// version text, and the display height without SDL video.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "host/present_cadence.h"
#include "host/present_seams.h"
#include "host/startup_globals.h"
#include "tests/support/scratch_dir.h"

namespace {

// Checks when driver vsync may own the presentation cadence, starting from globals that allow it
// and spoiling one condition at a time. The verdict on the driver comes from these three variables
// and a kernel version text, whose path g_present_seams replaces. That verdict is kept after the
// first query, so changed inputs count only after present_seams_reset(). SetUp() calls it, which
// is why tests with several cases run SetUp() again between them.
const char *const kEnv[] = {"PSX_TRUST_DRIVER_VSYNC", "WSL_INTEROP", "WSL_DISTRO_NAME"};

class Cadence : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *name : kEnv) unsetenv(name);
        present_seams_reset();
        // Set after the reset so that the reset cannot undo it; the kernel of the machine running
        // the tests then has no say.
        g_present_seams.proc_version = nullptr;  // unreadable unless a test writes one
        // Driver vsync owns the cadence: a 60 Hz panel, an NTSC guest.
        g_video_vsync = 1;
        g_present_vsync_disabled = 0;
        g_frame_interpolation = 0;
        g_netplay_vsync_forced_off = 0;
        // About 16.683 ms against the panel's 16.667 ms: the periods differ slightly, and vsync is
        // still expected to own the cadence.
        g_guest_frame_period_ms = 1000.0 / 59.94;
        g_frame_period_ms = 1000.0 / 60.0;
        g_host_refresh_hz = 60.0;
    }
    void TearDown() override {
        for (const char *name : kEnv) unsetenv(name);
        present_seams_reset();
        g_host_refresh_hz = 0.0;
        g_frame_period_ms = g_guest_frame_period_ms;
    }
    void version_file(const std::string &text) {
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before anything reads it.
        std::ofstream(dir.file("version"), std::ios::binary) << text;
        version_path = dir.file("version");
        // The seam keeps a bare pointer into version_path, so the string is a member that outlives
        // the query, and the pointer is taken after the assignment.
        g_present_seams.proc_version = version_path.c_str();
    }
    ScratchDir dir{"cadence"};
    std::string version_path;
};

TEST_F(Cadence, EachDisqualifierTakesTheCadenceFromVsync) {
    // The starting state must give 1, or the zeros expected below would prove nothing.
    ASSERT_EQ(present_vsync_owns_cadence(), 1);
    ASSERT_EQ(present_effective_swap_interval(), 1);
    g_video_vsync = 2;
    EXPECT_EQ(present_effective_swap_interval(), 2) << "the configured interval";
    g_video_vsync = 1;
    struct Case {
        const char *what;
        void (*set)();
    } const cases[] = {
        {"vsync 0", [] { g_video_vsync = 0; }},
        {"vsync disabled after slow presents", [] { g_present_vsync_disabled = 1; }},
        {"unreliable driver", [] { setenv("WSL_INTEROP", "/run/WSL/1_interop", 1); }},
        {"frame interpolation", [] { g_frame_interpolation = 1; }},
        {"netplay", [] { g_netplay_vsync_forced_off = 1; }},
        {"unknown panel rate", [] { g_host_refresh_hz = 0.0; }},
        {"pacing period 0", [] { g_frame_period_ms = 0.0; }},
        {"guest period 0", [] { g_guest_frame_period_ms = 0.0; }},
    };
    for (const Case &c : cases) {
        // Undoes the previous case, so that each disqualifier acts alone, and drops the kept
        // verdict, which the WSL_INTEROP case needs.
        SetUp();
        c.set();
        EXPECT_EQ(present_vsync_owns_cadence(), 0) << c.what;
        EXPECT_EQ(psx_present_vsync_owns_cadence(), 0) << c.what;
        EXPECT_EQ(present_effective_swap_interval(), 0) << c.what;
    }
}

// A trust value such as "1" or "yes" overrides every sign of WSL, while "0" and an empty text do
// not. Without trust, either WSL variable is enough by being set, and so is a version text
// containing "Microsoft" or "wsl".
TEST_F(Cadence, TheDriverVerdict) {
    struct Case {
        const char *trust;    // PSX_TRUST_DRIVER_VSYNC, null unset
        const char *interop;  // WSL_INTEROP
        const char *distro;   // WSL_DISTRO_NAME
        const char *version;  // /proc/version, null unreadable
        int unreliable;
    } const cases[] = {
        {"1", "/run/WSL/1", nullptr, "Linux version 5.15.90.1-microsoft-standard-WSL2", 0},
        {"yes", "/run/WSL/1", nullptr, nullptr, 0},
        {"0", "/run/WSL/1", nullptr, nullptr, 1},  // "0": the WSL test still runs
        {"", "/run/WSL/1", nullptr, nullptr, 1},
        {nullptr, "", nullptr, nullptr, 1},        // set, even empty
        {nullptr, nullptr, "Debian", nullptr, 1},
        {nullptr, nullptr, nullptr, "Linux version 6.1.0-18-amd64 (debian-kernel@lists.debian.org)", 0},
        {nullptr, nullptr, nullptr, "Linux version 4.4.0-19041-Microsoft (Microsoft@Microsoft.com)", 1},
        {nullptr, nullptr, nullptr, "Linux version 5.15.90.1-microsoft-standard-WSL2", 1},
        {"0", nullptr, nullptr, "Linux version 5.10 (gcc) #1 SMP wsl", 1},
        {nullptr, nullptr, nullptr, nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.trust ? c.trust : "-") << " " << (c.interop ? c.interop : "-")
                                        << " " << (c.version ? c.version : "-"));
        SetUp();
        // Null entries are skipped, which leaves the variable unset as SetUp() made it.
        if (c.trust) setenv("PSX_TRUST_DRIVER_VSYNC", c.trust, 1);
        if (c.interop) setenv("WSL_INTEROP", c.interop, 1);
        if (c.distro) setenv("WSL_DISTRO_NAME", c.distro, 1);
        if (c.version) version_file(c.version);
        EXPECT_EQ(host_driver_vsync_unreliable(), c.unreliable);
    }
}

TEST_F(Cadence, OnlyTheFirst511BytesOfTheVersionCount) {
    // 500 spaces and nine letters make 509 bytes, so the word lies wholly inside the limit.
    version_file(std::string(500, ' ') + "microsoft");
    EXPECT_EQ(host_driver_vsync_unreliable(), 1);
    SetUp();
    // Cut after 511 bytes, the text ends in "microsof", which no longer matches.
    version_file(std::string(503, ' ') + "microsoft");  // ends at byte 512
    EXPECT_EQ(host_driver_vsync_unreliable(), 0);
    SetUp();
    version_file(std::string(502, ' ') + "microsoft");  // its last byte is byte 511
    EXPECT_EQ(host_driver_vsync_unreliable(), 1);
}

TEST_F(Cadence, TheVerdictIsDecidedOnce) {
    EXPECT_EQ(host_driver_vsync_unreliable(), 0);
    // This alone makes a fresh verdict 1, as the last check shows, so the 0 that follows must be
    // the kept one.
    setenv("WSL_DISTRO_NAME", "Ubuntu", 1);
    EXPECT_EQ(host_driver_vsync_unreliable(), 0) << "kept";
    present_seams_reset();
    EXPECT_EQ(host_driver_vsync_unreliable(), 1) << "decided anew";
}

TEST_F(Cadence, WithoutAWindowNothingIsProbed) {
    // The test relies on no window having been created earlier in the process.
    ASSERT_EQ(sdl_window, nullptr);
    const double period = g_frame_period_ms;
    refresh_host_display_cadence(1, 1);
    EXPECT_EQ(g_frame_period_ms, period);
    EXPECT_EQ(psx_sdl_display_pixel_height(nullptr), 0) << "no SDL video";
    // Nothing is compared here: the test passes if the call returns without a renderer.
    apply_present_cadence();  // no renderer: only the latency ring hears of it
}

}  // namespace
