// The program's Settings page end to end: a copy of the program with our
// BIOS and the demo disc; a click on "Settings" shows the DISPLAY, AUDIO
// and SYSTEM headings and this host's renderer label (in the probe, and
// the headings' accent in the screenshot); two clicks on the volume's "-"
// step the value shown, a click on the sample rate steps it, and PLAY
// leaves settings.toml holding the new rate, read back through the
// settings reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "config/config_loader.h"
#include "launcher/launcher_theme.h"
#include "tests/support/launcher_program_input.h"
#include "tests/support/launcher_program_run.h"
#include "tests/support/scratch_dir.h"

namespace {

std::string read_text(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool has_text(const std::string &line, const std::string &text) {
    return line.find("\"" + text + "\"") != std::string::npos;
}

// The sample rate button's label ("44100 Hz") in a probe line, or "".
std::string rate_label(const std::string &line) {
    std::smatch m;
    static const std::regex kRate("\"label\":\"([0-9]+ Hz)\"");
    return std::regex_search(line, m, kRate) ? m[1].str() : "";
}

// The volume group's logged text ("[ - ] 100% [ + ]") in a probe line, or "".
std::string volume_text(const std::string &line) {
    std::smatch m;
    static const std::regex kVolume("\"(\\[ - \\] [0-9]+% \\[ \\+ \\])\"");
    return std::regex_search(line, m, kVolume) ? m[1].str() : "";
}

int next_rate(int hz) {
    switch (hz) {
    case 32000: return 44100;
    case 44100: return 48000;
    case 48000: return 32040;
    default: return 32000;
    }
}

TEST(LauncherSettingsProgram, TheSettingsPageAndARateKeptInSettingsToml) {
    ScratchDir scratch("launcher_settings_program");
    ASSERT_TRUE(scratch.ok());
    LauncherProgramRun run(scratch.path(), PSX_PROGRAM, PSX_XVFB_FIXTURE);
    ASSERT_TRUE(run.ok()) << run.why();
    ASSERT_TRUE(run.start({"--launcher", "--bios", PSX_KIT_BIOS, "--disc", PSX_DEMO_DISC, "--memcard-dir",
                           scratch.path()}));
    std::string why;
    ASSERT_NE(run.wait_for([](const std::string &l) { return !program_input::item_text(l, "Settings").empty(); }), "")
        << read_text(run.log_file());
    ASSERT_TRUE(program_input::click_label(run, "Settings", &why)) << why;
    static const char *const kRenderers[] = {"Software", "OpenGL (Recommended)", "Vulkan"};
    const std::string page = run.wait_for([](const std::string &l) {
        return has_text(l, "DISPLAY") && has_text(l, "AUDIO") && has_text(l, "SYSTEM") && !rate_label(l).empty() &&
               !volume_text(l).empty();
    });
    ASSERT_NE(page, "") << (run.probe_lines().empty() ? std::string() : run.probe_lines().back());
    bool renderer = false;
    for (const char *label : kRenderers) renderer |= has_text(page, std::string("Renderer { ") + label + " }");
    EXPECT_TRUE(renderer) << page;

    // The headings' accent_text in the window.
    XwdImage img;
    ASSERT_TRUE(run.shot("", &img, &why)) << why;
    const LauncherTheme th = launcher_theme_from_key("psx");
    const int want[3] = {int(th.accent_text.r * 255 + 0.5f), int(th.accent_text.g * 255 + 0.5f),
                         int(th.accent_text.b * 255 + 0.5f)};
    int accent = 0;
    for (int y = 0; y < img.height; y += 1)
        for (int x = 0; x < img.width; x += 1) {
            const uint8_t *p = img.at(x, y);
            int d = 0;
            for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(int(p[i]) - want[i]));
            accent += d <= 12;
        }
    EXPECT_GT(accent, 50) << "no headings in accent_text";

    // Two steps of "-" (the value shown follows), one of the sample rate.
    const int start_volume = std::atoi(volume_text(page).c_str() + 6);
    for (int step = 1; step <= 2; ++step) {
        ASSERT_TRUE(program_input::click_label(run, "-", &why)) << why;
        const std::string want_text = "[ - ] " + std::to_string(std::max(0, start_volume - 5 * step)) + "% [ + ]";
        ASSERT_NE(run.wait_for([&](const std::string &l) { return volume_text(l) == want_text; }), "") << want_text;
    }
    const std::string rate = rate_label(run.probe_lines().back());
    ASSERT_NE(rate, "");
    const int want_rate = next_rate(std::atoi(rate.c_str()));
    ASSERT_TRUE(program_input::click_label(run, rate, &why)) << why;
    ASSERT_NE(run.wait_for([&](const std::string &l) { return rate_label(l) == std::to_string(want_rate) + " Hz"; }),
              "");

    ASSERT_TRUE(program_input::click_label(run, "PLAY", &why)) << why << "\n" << read_text(run.log_file());
    const std::filesystem::path toml = scratch.path() + "/settings.toml";
    ASSERT_TRUE(program_input::wait_until([&] {
        const TolvaneV4::UserSettings s = TolvaneV4::load_user_settings(toml);
        return s.frequency.set && s.frequency.value == want_rate;
    })) << read_text(toml)
        << read_text(run.log_file());
    run.stop();
}

}  // namespace
