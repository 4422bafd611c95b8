// The program on the demo's disc, windowed under SDL's offscreen driver, in
// a child running the program's start-up. With --renderer opengl it takes
// the OpenGL table and its pipeline (with settings.toml's internal
// resolution "display", at the scale measured before the init), and runs
// until SIGINT ends it with status 0. Without a renderer on the command
// line its OpenGL default presents through OpenGL: a screenshot through
// the present mailbox at host frame 120 shows the demo's picture.
#include <gtest/gtest.h>

#include <signal.h>
#include <stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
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

struct ProgramRun {
    std::string out;
    bool exited = false;
    int status = 0;
};

// The child until done(dir) holds (or 120 s), then SIGINT and its exit.
ProgramRun run_program(ScratchDir &dir, const std::vector<std::string> &extra, const std::function<bool()> &done) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        mod_register_frame_hook(shot_hook);
        std::vector<std::string> args = {"--no-launcher", "--bios", PSX_KIT_BIOS, "--disc", PSX_DEMO_DISC,
                                         "--memcard-dir", dir.file("cards")};
        args.insert(args.end(), extra.begin(), extra.end());
        program_child::start(dir.path(), kChildSeconds, args);
    }
    ProgramRun r;
    if (pid <= 0) return r;
    const Clock::time_point end = Clock::now() + 120s;
    while (Clock::now() < end && !done()) {
        if (waitpid(pid, &r.status, WNOHANG) == pid) {
            r.out = dir.read("out.txt");
            r.exited = true;
            r.status = -1;  // ended before it was stopped
            return r;
        }
        std::this_thread::sleep_for(50ms);
    }
    kill(pid, SIGINT);
    const Clock::time_point stop_by = Clock::now() + 30s;
    while (!r.exited && Clock::now() < stop_by) {
        if (waitpid(pid, &r.status, WNOHANG) == pid) r.exited = true;
        else std::this_thread::sleep_for(50ms);
    }
    if (!r.exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &r.status, 0);
    }
    r.out = dir.read("out.txt");
    return r;
}

bool prepare(ScratchDir &dir) {
    std::error_code ec;
    std::filesystem::copy_file(PSX_PROGRAM_GAME_TOML, dir.file("game.toml"), ec);
    std::filesystem::create_directory(dir.file("cards"));
    return !ec;
}

void expect_stopped_cleanly(const ProgramRun &r) {
    ASSERT_TRUE(r.exited) << r.out;
    ASSERT_TRUE(WIFEXITED(r.status)) << r.out;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.out;
}

TEST(GlProgram, RendererOpenGlDrawsThroughTheOpenGlTable) {
    ScratchDir dir("gl_program_opengl");
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(prepare(dir));
    const ProgramRun r = run_program(dir, {"--renderer", "opengl"}, [&dir] {
        return dir.read("out.txt").find("tolvane: GL GPU pipeline ready") != std::string::npos;
    });
    expect_stopped_cleanly(r);
    EXPECT_NE(r.out.find("tolvane: renderer = opengl (opengl)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("tolvane: GL GPU pipeline ready"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("requested but unavailable"), std::string::npos) << r.out;
}

TEST(GlProgram, MatchDisplayActsWithOpenGl) {
    ScratchDir dir("gl_program_match_display");
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(prepare(dir));
    {
        std::ofstream s(dir.file("settings.toml"));
        s << "[video]\ninternal_resolution = \"display\"\n";
    }
    const ProgramRun r = run_program(dir, {"--renderer", "opengl"}, [&dir] {
        return dir.read("out.txt").find("tolvane: GL GPU pipeline ready") != std::string::npos;
    });
    expect_stopped_cleanly(r);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m,
                                  std::regex("tolvane: internal resolution Match display: [0-9]+ px -> ([0-9]+)x requested")))
        << r.out;
    const std::string n = m[1].str();
    EXPECT_TRUE(std::regex_search(r.out, std::regex("tolvane: GL GPU pipeline ready \\((dual-raster, )?internal scale " +
                                                    n + "x")))
        << r.out;
}

TEST(GlProgram, TheOpenGlDefaultShowsTheDemoThroughOpenGl) {
    ScratchDir dir("gl_program_default");
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(prepare(dir));
    s_shot_path = dir.file("shot.png");
    const ProgramRun r = run_program(dir, {}, [] { return std::filesystem::exists(s_shot_path); });
    expect_stopped_cleanly(r);
    ASSERT_TRUE(std::filesystem::exists(s_shot_path)) << r.out;
    EXPECT_NE(r.out.find("tolvane: GL GPU pipeline ready"), std::string::npos) << r.out;

    // The demo's picture: its background (blue 32 at the top row, in 5-bit
    // steps: the GPU copy gives filled colours back as about c·255/31) and
    // more than a handful of colours.
    int w = 0, h = 0, n = 0;
    unsigned char *p = stbi_load(s_shot_path.c_str(), &w, &h, &n, 3);
    ASSERT_NE(p, nullptr);
    std::set<uint32_t> colours;
    for (int i = 0; i < w * h; ++i)
        colours.insert(uint32_t(p[i * 3]) << 16 | uint32_t(p[i * 3 + 1]) << 8 | p[i * 3 + 2]);
    const unsigned char *top = p + (size_t(1) * size_t(w) + size_t(w / 2)) * 3;
    EXPECT_EQ(top[2] >> 3, 32 >> 3) << int(top[0]) << "," << int(top[1]) << "," << int(top[2]);
    EXPECT_GT(colours.size(), 4u);
    stbi_image_free(p);
}

}  // namespace
