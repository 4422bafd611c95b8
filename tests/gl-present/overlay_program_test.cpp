// The overlays through the OpenGL compositor in the program, end to end: a
// child runs the program's start-up on the demo's disc with --renderer
// opengl, windowed under SDL's offscreen driver. Past host frame 120 a
// thread of the child presses F7 and posts a screenshot to the present
// mailbox: the save-state menu covers the whole window (its header band,
// the gold of its title in the band). Then Escape closes it and Keypad
// minus brings up the volume bar; the next shot shows the bar against the
// right edge, centred vertically. SIGINT ends the child with status 0.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <stb_image.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/host_frame.h"
#include "host/present_shot.h"
#include "renderers/gl_renderer.h"
#include "tests/support/program_child.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr int kChildSeconds = 120;
constexpr uint32_t kBand = 0x171B25u, kGold = 0xFFD24Du, kBarFrame = 0xE0E0E0u;
constexpr int kTitleX = 24, kTitleY = 14, kTitleW = 16 * 11, kTitleH = 16;

std::string s_dir;

// ---- in the child -----------------------------------------------------------------

void press(SDL_Keycode key, SDL_Scancode scancode) {
    for (bool down : {true, false}) {
        SDL_Event e{};
        e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
        e.key.timestamp = SDL_GetTicksNS();
        e.key.windowID = glr::s_win ? SDL_GetWindowID(glr::s_win) : 0;
        e.key.scancode = scancode;
        e.key.key = key;
        e.key.down = down;
        SDL_PushEvent(&e);
        std::this_thread::sleep_for(100ms);
    }
}

// A shot posted and waited for (the present path takes it).
void shot(const std::string &name) {
    const uint32_t seq = present_shot_seq();
    present_shot_request((s_dir + "/" + name).c_str());
    for (int i = 0; i < 200 && present_shot_seq() == seq; ++i) std::this_thread::sleep_for(50ms);
}

void poster() {
    while (s_frame_count < 120) std::this_thread::sleep_for(50ms);
    press(SDLK_F7, SDL_SCANCODE_F7);
    std::this_thread::sleep_for(1500ms);
    shot("menu.png");
    press(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    std::this_thread::sleep_for(500ms);
    press(SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS);
    std::this_thread::sleep_for(500ms);
    shot("volume.png");
    std::fprintf(stderr, "overlay test: done\n");
}

[[noreturn]] void child_main(const std::string &dir) {
    s_dir = dir;
    std::thread(poster).detach();
    program_child::start(dir, kChildSeconds,
                         {"--no-launcher", "--renderer", "opengl", "--bios", PSX_KIT_BIOS, "--disc", PSX_DEMO_DISC,
                          "--memcard-dir", dir + "/cards"});
}

// ---- in the test ------------------------------------------------------------------

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const {
        const uint8_t *p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

Picture load(const std::string &path) {
    Picture p;
    int n = 0;
    unsigned char *px = stbi_load(path.c_str(), &p.w, &p.h, &n, 3);
    if (px) p.rgb.assign(px, px + size_t(p.w) * size_t(p.h) * 3);
    stbi_image_free(px);
    return p;
}

TEST(GlPresentOverlays, TheMenuCoversTheWindowAndTheVolumeBarStandsAtTheRightEdge) {
    ScratchDir dir("gl_present_overlays");
    ASSERT_TRUE(dir.ok());
    std::filesystem::create_directory(dir.file("cards"));
    std::error_code ec;
    std::filesystem::copy_file(PSX_PROGRAM_GAME_TOML, dir.file("game.toml"), ec);
    ASSERT_FALSE(ec);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) child_main(dir.path());
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 1800 && dir.read("out.txt").find("overlay test: done") == std::string::npos; ++i)
        std::this_thread::sleep_for(50ms);
    kill(pid, SIGINT);
    int status = 0;
    for (int i = 0; i < 600 && waitpid(pid, &status, WNOHANG) != pid; ++i) std::this_thread::sleep_for(50ms);
    const std::string out = dir.read("out.txt");
    ASSERT_NE(out.find("tolvane: GL GPU pipeline ready"), std::string::npos) << out;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "SIGINT ends it with status 0\n" << out;

    const Picture menu = load(dir.file("menu.png"));
    ASSERT_GT(menu.w, 0) << out;
    // The 640 x 480 menu stretched over the whole window.
    const double sx = menu.w / 640.0, sy = menu.h / 480.0;
    for (const auto &p : {std::pair{4, 2}, {320, 2}, {636, 2}, {4, 44}, {636, 44}})
        EXPECT_EQ(menu.at(int((p.first + 0.5) * sx), int((p.second + 0.5) * sy)), kBand)
            << p.first << "," << p.second;
    int gold = 0;
    for (int y = kTitleY; y < kTitleY + kTitleH; ++y)
        for (int x = kTitleX; x < kTitleX + kTitleW; ++x) gold += menu.at(int((x + 0.5) * sx), int((y + 0.5) * sy)) == kGold;
    EXPECT_GT(gold, 50) << "the title's gold in the band";

    const Picture vol = load(dir.file("volume.png"));
    ASSERT_GT(vol.w, 0) << out;
    int s = 1, m = 8;
    glr::present_osd_scale(vol.h, &s, &m);
    const int x0 = vol.w - s * 32 - m, y0 = (vol.h - s * 240) / 2;
    // Its 4-pixel frame: the left and right columns, the top and bottom rows.
    for (const auto &p : {std::pair{2, 2}, {30, 2}, {2, 120}, {30, 120}, {2, 238}, {30, 238}, {16, 2}, {16, 238}})
        EXPECT_EQ(vol.at(x0 + s * p.first, y0 + s * p.second), kBarFrame) << p.first << "," << p.second;
    EXPECT_NE(vol.at(x0 + s * 2, y0 - 2 * s), kBarFrame) << "nothing of the bar above it";
}

}  // namespace
