// The program's start-up when overlay_cache is on and no capture path fits:
// started through a symbolic link in a folder so deep that neither the
// configured capture path nor the default beside the executable stays
// under the capture path limit, it ends with the worker's error.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

TEST(StartupFailure, ACapturePathThatFitsNowhereEndsTheStartUp) {
    ScratchDir dir("overlay_deep");
    ASSERT_TRUE(dir.ok());
    fs::path deep = dir.path();
    while (deep.string().size() < 800) deep /= std::string(60, 'd');
    fs::create_directories(deep);
    std::error_code ec;
    fs::create_symlink(PSX_PROGRAM_PATH, deep / "program", ec);
    ASSERT_FALSE(ec) << ec.message();
    std::ofstream(deep / "game.toml") << "[game]\nname = \"overlay_host\"\nexe = \"" PSX_GUEST_DIR
                                         "/overlay_host.exe\"\nid = \"TOLV-00005\"\nload_address = \"80010000\"\n"
                                         "entry_pc = \"80010000\"\n\n[recompiler]\nseeds = \"none\"\nout_dir = \"generated\"\n\n"
                                         "[runtime]\noverlay_cache = true\n"
                                         "overlay_capture_history = false\n";
    // Configured capture path too: relative to the project root, as deep.
    const std::string cmd = "cd " + shell_word(deep) +
                            "&& env -u PSX_HEADLESS PSX_NO_LAUNCHER=1 SDL_VIDEO_DRIVER=dummy SDL_AUDIO_DRIVER=dummy "
                            "PSX_OVERLAY_CAPTURES=caps/overlay_captures.json ./program >out.txt 2>err.txt";
    const int st = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(st));
    std::ifstream err_in(deep / "err.txt");
    const std::string err((std::istreambuf_iterator<char>(err_in)), {});
    EXPECT_EQ(WEXITSTATUS(st), 1) << err;
    EXPECT_NE(err.find("tolvane: overlay cache init failed: overlay capture path exceeds runtime limit\n"),
              std::string::npos)
        << err;
}

} // namespace
