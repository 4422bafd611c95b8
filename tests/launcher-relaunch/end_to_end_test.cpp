// End to end with a real rebuilt program on the tests' X server: a fixture
// project (game.toml for the sum1to1000 test disc, our generator linked in,
// a small CMake project whose psx-runtime target is a probe program, a
// pack of our pack tool, nothing downloaded). The loop double does what
// the setup wizard will: starts the disc's preparation and polls the job
// each frame; Generate chains into Rebuild and the run ends with 3; the
// relaunch then replaces the process with the program just built.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <stdlib.h>

#include <string>

#include "launcher/launcher_jobs.h"
#include "tests/launcher-relaunch/apply_world.h"
#include "tests/support/xvfb_display.h"

namespace relaunch_test {
namespace {

// The built program: its process id, arguments, working folder and the
// disc.cfg line beside it into relaunch_report.txt of its working folder.
constexpr const char *kProbe = R"probe(#include <stdio.h>
#include <string.h>
#include <unistd.h>
int main(int argc, char **argv) {
    char dir[4096], cwd[4096] = "", line[4096] = "(none)";
    snprintf(dir, sizeof dir, "%s", argv[0]);
    char *slash = strrchr(dir, '/');
    if (slash) slash[1] = 0; else dir[0] = 0;
    strncat(dir, "disc.cfg", sizeof dir - strlen(dir) - 1);
    FILE *cfg = fopen(dir, "r");
    if (cfg) {
        if (fgets(line, sizeof line, cfg)) line[strcspn(line, "\n")] = 0;
        fclose(cfg);
    }
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    FILE *out = fopen("relaunch_report.txt", "w");
    if (!out) return 3;
    fprintf(out, "pid=%d\nargc=%d\n", (int)getpid(), argc);
    for (int i = 0; i < argc; ++i) fprintf(out, "argv%d=%s\n", i, argv[i]);
    fprintf(out, "cwd=%s\ndisc=%s\n", cwd, line);
    fclose(out);
    return 0;
}
)probe";

class EndToEnd : public ApplyTest {
protected:
    void SetUp() override {
        ApplyTest::SetUp();
        std::string why;
        ASSERT_TRUE(xvfb_use_display(PSX_XVFB_DIR, &why)) << why;
        setenv("SDL_VIDEO_DRIVER", "x11", 1);
        fs::remove_all(root_);
        write_file(root_ / "game.toml",
                   "[game]\nname = \"sum1to1000\"\nexe = \"SUM1000.EXE\"\n\n[recompiler]\nseeds = \"none\"\n"
                   "out_dir = \"generated\"\n");
        // The generator's package linked file by file, so that what it
        // writes under tolvane/ stays in the scratch root.
        fs::create_directories(root_ / "tolvane");
        for (const fs::directory_entry &e : fs::directory_iterator(fs::path(PSX_GENERATOR_SCRIPT).parent_path())) {
            const std::string name = e.path().filename().string();
            if (name != "generated" && name != "__pycache__") fs::create_symlink(e.path(), root_ / "tolvane" / name);
        }
        fs::create_directories(root_ / "build/guest");
        for (const char *name : {"kit_bios.bin", "kit_bios.toml", "kit_bios_seeds.txt"})
            fs::copy_file(fs::path(PSX_GUEST_DIR) / name, root_ / "build/guest" / name);
        // The rebuild's project: the probe program under the game's name.
        write_file(root_ / "CMakeLists.txt",
                   "cmake_minimum_required(VERSION 3.20)\nproject(fixture C)\n"
                   "add_executable(psx-runtime main.c)\n"
                   "set_target_properties(psx-runtime PROPERTIES OUTPUT_NAME Brimwald___Gate_of_Ostermere)\n"
                   "file(WRITE \"${CMAKE_BINARY_DIR}/tolvane_exe_name-psx-runtime.txt\" "
                   "\"Brimwald___Gate_of_Ostermere\\n\")\n");
        write_file(root_ / "main.c", kProbe);
        fs::create_directories(root_ / "build-release");
        set_var("QUENSEL_TOOLCHAIN_DIR", real_pack(base() / "pack").string());
        set_var("QUENSEL_PYTHON", std::string(PSX_PYTHON3));
        disc_ = fs::path(PSX_GUEST_DIR) / "disc/sum1to1000.cue";
    }
    void TearDown() override {
        unsetenv("SDL_VIDEO_DRIVER");
        ApplyTest::TearDown();
    }
    fs::path disc_;
};

TEST_F(EndToEnd, GenerateRebuildAndRelaunchIntoTheBuiltProgram) {
    const ChildEnd end = in_child(base().string(), [&]() -> std::string {
        VorlinLauncherCConfig config{};
        config.title = "sum1to1000";
        config.platform_name = "PLAYSTATION";
        config.theme_key = "psx";
        const std::string ini = (base() / "config.ini").string(), binds = (base() / "keybinds.ini").string();
        config.config_ini_path = ini.c_str();
        config.keybinds_path = binds.c_str();
        // The host's persist slot keeps the choices (in the project root,
        // the working folder and the build), none beside the test program.
        config.host_persists_only = 1;
        psx_game_codegen_setup_apply(&config);
        if (!config.generate || !config.rebuild) return "no generate or rebuild slot";
        std::string frames;
        g_loop = [&](LauncherPlatform *, LauncherModel *model, const LauncherTheme *) {
            launcher_model_start_prepare_disc(model, disc_.c_str());
            // One poll a frame until the chain ends (an hour of frames at most).
            for (int frame = 0; frame < 225000 && model->action == 0 && model->busy; ++frame) {
                SDL_Delay(16);
                launcher_model_poll_prepare_disc(model);
            }
            frames = std::string(model->progress_title) + " | " + model->error_text;
            return model->action;
        };
        VorlinLauncherCSettings settings{};
        char out[1024] = "";
        const int answer = vorlin_launcher_run_window(nullptr, &settings, &config, nullptr, nullptr, out, sizeof out);
        if (answer != 3) return "answer " + std::to_string(answer) + ": " + frames;
        psx_game_codegen_relaunch_or_exit(out);
        return "returned";
    });
    ASSERT_TRUE(end.exited && end.status == 0) << end.report << "\n" << end.err;
    // Generate wrote the game's sources and our BIOS's; Rebuild configured
    // and built the fixture with the pack's cmake.
    EXPECT_TRUE(fs::is_regular_file(root_ / "generated/SLUS_907.13_dispatch.c"));
    EXPECT_TRUE(fs::is_regular_file(root_ / "tolvane/generated/OpenBIOS_dispatch.c"));
    EXPECT_TRUE(fs::is_regular_file(root_ / "build-release/CMakeCache.txt"));
    EXPECT_NE(end.err.find("tolvane-codegen: generate disc=" + disc_.string()), std::string::npos) << end.err;
    const fs::path program = root_ / "build-release/Brimwald___Gate_of_Ostermere";
    const std::string report = read_file(root_ / "relaunch_report.txt");
    EXPECT_NE(report.find("argc=2\nargv0=" + program.string() + "\nargv1=--launcher\ncwd=" + root_.string() + "\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("disc=" + fs::canonical(disc_).string() + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("pid=" + std::to_string(end.pid) + "\n"), std::string::npos) << report;
    EXPECT_NE(end.err.find("tolvane-codegen: relaunching " + program.string()), std::string::npos) << end.err;
}

}  // namespace
}  // namespace relaunch_test
