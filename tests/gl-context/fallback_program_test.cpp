// The program asked for OpenGL while the OpenGL table does not exist yet:
// a child runs the program's start-up windowed on the demo's disc with
// --renderer opengl under SDL's offscreen driver. It falls back to
// software, makes no GL context, and a screenshot taken through the present
// mailbox at host frame 120 shows the demo's picture from the software
// present path; SIGINT then ends the run with status 0.
#include <gtest/gtest.h>

#include <signal.h>
#include <stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "host/host_frame.h"
#include "host/present_shot.h"
#include "tests/support/program_child.h"
#include "tests/support/scratch_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint64_t kShotFrame = 120;
constexpr int kChildSeconds = 150;

std::string s_shot_path;

void shot_hook() {
    if (s_frame_count == kShotFrame) present_shot_request(s_shot_path.c_str());
}

TEST(GlFallbackProgram, OpenGLRequestedRunsOnTheSoftwarePath) {
    ScratchDir dir("gl_fallback_program");
    ASSERT_TRUE(dir.ok());
    std::error_code ec;
    std::filesystem::copy_file(PSX_PROGRAM_GAME_TOML, dir.file("game.toml"), ec);
    ASSERT_FALSE(ec) << ec.message();
    std::filesystem::create_directory(dir.file("cards"));
    s_shot_path = dir.file("shot.png");

    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        mod_register_frame_hook(shot_hook);
        program_child::start(dir.path(), kChildSeconds,
                             {"--no-launcher", "--renderer", "opengl", "--bios", PSX_KIT_BIOS, "--disc",
                              PSX_DEMO_DISC, "--memcard-dir", dir.file("cards")});
    }
    ASSERT_GT(pid, 0);
    const Clock::time_point end = Clock::now() + 120s;
    bool exited = false;
    int status = 0;
    while (Clock::now() < end && !std::filesystem::exists(s_shot_path)) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_FALSE(exited) << dir.read("out.txt");
    ASSERT_TRUE(std::filesystem::exists(s_shot_path)) << dir.read("out.txt");
    kill(pid, SIGINT);
    const Clock::time_point stop_by = Clock::now() + 30s;
    while (!exited && Clock::now() < stop_by) {
        if (waitpid(pid, &status, WNOHANG) == pid) exited = true;
        else std::this_thread::sleep_for(50ms);
    }
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    const std::string out = dir.read("out.txt");
    ASSERT_TRUE(exited) << out;
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    const std::string fallback =
        "tolvane: renderer = opengl requested but unavailable \xE2\x80\x94 falling back to software\n";
    EXPECT_NE(out.find(fallback), std::string::npos)
        << out;
    EXPECT_EQ(out.find("OpenGL context created"), std::string::npos) << out;
    EXPECT_EQ(out.find("tolvane: GL "), std::string::npos) << out;

    // The demo's picture: its background (blue 32 at the top row) and more
    // than a handful of colours.
    int w = 0, h = 0, n = 0;
    unsigned char *p = stbi_load(s_shot_path.c_str(), &w, &h, &n, 3);
    ASSERT_NE(p, nullptr);
    std::set<uint32_t> colours;
    for (int i = 0; i < w * h; ++i)
        colours.insert(uint32_t(p[i * 3]) << 16 | uint32_t(p[i * 3 + 1]) << 8 | p[i * 3 + 2]);
    const unsigned char *top = p + (size_t(1) * size_t(w) + size_t(w / 2)) * 3;
    EXPECT_EQ(top[2], 32) << int(top[0]) << "," << int(top[1]) << "," << int(top[2]);
    EXPECT_GT(colours.size(), 4u);
    stbi_image_free(p);
}

}  // namespace
