// The Dashboard end to end: the program with our BIOS and the demo disc
// shows the verified disc (the host's own disc check gives the serial and
// region to expect), the disc's file name, both memory-card slots named
// from the settings and an enabled PLAY; the screenshot, kept as a test
// artefact, shows the headline in the theme's ok colour.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "cdrom/launcher_callbacks.h"
#include "launcher/launcher_theme.h"
#include "tests/support/launcher_program_input.h"
#include "tests/support/launcher_program_run.h"
#include "tests/support/scratch_dir.h"

namespace {

std::string read_text(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool has(const std::string &line, const std::string &part) { return line.find(part) != std::string::npos; }

TEST(DashboardProgram, VerifiedDemoDiscCardsAndPlay) {
    VorlinLauncherCDiscVerify want{};
    ASSERT_NE(ae_disc_verify(PSX_DEMO_DISC, &want), 0);
    ASSERT_EQ(want.verdict, 1);
    ScratchDir scratch("launcher_dashboard_program");
    ASSERT_TRUE(scratch.ok());
    LauncherProgramRun run(scratch.path(), PSX_PROGRAM, PSX_XVFB_FIXTURE);
    ASSERT_TRUE(run.ok()) << run.why();
    ASSERT_TRUE(run.start({"--launcher", "--bios", PSX_KIT_BIOS, "--disc", PSX_DEMO_DISC, "--memcard-dir",
                           scratch.path()}));
    const std::string line = run.wait_for([](const std::string &l) {
        return has(l, "Disc verified") && has(l, "card1.mcd") && !program_input::item_text(l, "PLAY").empty();
    });
    ASSERT_NE(line, "") << read_text(run.log_file());
    EXPECT_TRUE(has(line, want.serial)) << want.serial << "\n" << line;
    EXPECT_TRUE(!want.region[0] || has(line, want.region)) << want.region;
    EXPECT_TRUE(has(line, "demo.cue")) << line;
    EXPECT_TRUE(has(line, "card1.mcd") && has(line, "card2.mcd")) << line;
    EXPECT_TRUE(has(program_input::item_text(line, "PLAY"), "\"disabled\":0")) << line;

    // The headline's box from the probe's note, in the screenshot. The
    // panel's fitted height settles a frame after the first that shows the
    // verdict, so the newest matching note and a shot after it are taken
    // until the headline shows (at most three seconds).
    int wx = 0, wy = 0;
    {
        program_input::Connection c(":" + run.display(), run.xauthority().string());
        ASSERT_NE(c.get(), nullptr);
        ASSERT_NE(program_input::largest_window(c.get(), &wx, &wy), None);
    }
    const LauncherTheme th = launcher_theme_from_key("psx");
    const int ok[3] = {int(th.ok.r * 255 + 0.5f), int(th.ok.g * 255 + 0.5f), int(th.ok.b * 255 + 0.5f)};
    XwdImage img;
    int inked = 0;
    for (int attempt = 0; attempt < 30 && inked < 10; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::string newest;
        for (const std::string &l : run.probe_lines())
            if (l.find("headline:") != std::string::npos && has(l, "Disc verified")) newest = l;
        ASSERT_NE(newest, "") << line;
        float hx = 0, hy = 0, hw = 0, hh = 0;
        ASSERT_EQ(std::sscanf(newest.c_str() + newest.find("headline:") + 9, "%f,%f,%f,%f", &hx, &hy, &hw, &hh), 4);
        std::string why;
        ASSERT_TRUE(run.shot("", &img, &why)) << why;
        inked = 0;
        for (int y = int(hy); y < int(hy + hh); ++y)
            for (int x = int(hx); x < int(hx + hw); ++x) {
                if (wx + x >= img.width || wy + y >= img.height) continue;
                const uint8_t *p = img.at(wx + x, wy + y);
                int d = 0;
                for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(int(p[i]) - ok[i]));
                inked += d <= 12;
            }
    }
    std::filesystem::create_directories(PSX_TEST_SHOTS_DIR);
    const std::string kept = std::string(PSX_TEST_SHOTS_DIR) + "/dashboard_program.png";
    EXPECT_NE(stbi_write_png(kept.c_str(), img.width, img.height, 3, img.rgb.data(), img.width * 3), 0) << kept;
    EXPECT_GE(inked, 10) << "headline not in ok; " << kept;
    run.stop();
}

}  // namespace
