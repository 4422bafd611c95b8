// End to end: the pad-reading guest program (guest/pad_read) under our
// BIOS, run by the headless runner's machine in this process, with a host
// frame that samples a virtual gamepad into the serial port as the
// program's host frame does. The test holds Cross from frame 10 to frame 19;
// the guest reads the pad through the port's registers once a frame and
// prints what it read. Each run is a child process (the machine runs once
// per process): one translated, one interpreted.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/dirty_ram_interp.h"
#include "tests/pad/pad_world.h"
#include "tools/headless/headless_options.h"
#include "tools/headless/headless_run.h"

namespace pad_test {
namespace {

VirtualPad *s_pad = nullptr;

// The host frame's input steps: the gamepad opened before the first frame,
// the test's hand on Cross, then the sample.
void host_frame(uint64_t frame) {
    if (frame == 0) refresh_player_devices();
    if (frame == 10) s_pad->button(SOUTH, true);
    if (frame == 20) s_pad->button(SOUTH, false);
    sample_pad_into_sio(0);
}

[[noreturn]] void child(bool interp, const std::string &dir, const std::string &result_path) {
    if (!std::freopen("/dev/null", "w", stdout)) _exit(9);
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "dummy");
    if (!SDL_Init(SDL_INIT_GAMEPAD | SDL_INIT_VIDEO)) _exit(10);
    s_pad = new VirtualPad("Test Pad", 1);
    host_pad_set_keyboard_state(test_keys);
    psx_keybinds_set_mouse_buttons(no_mouse_buttons);
    unsetenv("APPIMAGE");
    load_input_config((dir + "/runner").c_str());
    g_players.source = PLAYER_INPUT_GAMEPAD;
    g_players.mode = PAD_MODE_DIGITAL;  // the program reads a digital pad

    std::vector<uint8_t> bios;
    std::string error;
    if (!headless_read_bios(PSX_KIT_BIOS_PATH, bios, error)) _exit(11);
    const PsxBiosBackend *backend = headless_backend_for(bios);
    if (!backend) _exit(12);
    auto exe = headless_read_exe(std::string(PSX_GUEST_DIR) + "/pad_read.exe", 2u << 20, error, error);
    if (!exe) _exit(13);
    HeadlessOptions o;
    o.exe = "pad_read.exe";
    o.frames = 40;
    o.frames_given = true;
    o.interp = interp;
    o.frame_hook = host_frame;
    const HeadlessRunEnd end = headless_run_here(o, PSX_KIT_BIOS_PATH, backend, exe);
    if (!end.stopped || !end.loaded) _exit(14);
    std::ofstream out(result_path, std::ios::binary);
    out << g_dirty_ram_insns_run << "\n" << end.tty;
    out.close();
    _exit(out ? 0 : 15);
}

struct GuestRun {
    uint64_t interpreted = 0;      // guest instructions the interpreter ran
    std::vector<std::string> words;  // what the guest printed, a line a frame
};

GuestRun run(bool interp) {
    ScratchDir dir("pad_guest");
    EXPECT_TRUE(dir.ok());
    const std::string result = dir.file("result.txt");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) child(interp, dir.path(), result);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run failed (status " << status << ")";
    GuestRun r;
    std::ifstream in(result);
    in >> r.interpreted;
    const std::string tag = "pad ";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(tag, 0) == 0) r.words.push_back(line.substr(tag.size()));
    return r;
}

// Frames of equal words: (word, count).
std::vector<std::pair<std::string, size_t>> runs_of(const std::vector<std::string> &w) {
    std::vector<std::pair<std::string, size_t>> r;
    for (const std::string &x : w) {
        if (!r.empty() && r.back().first == x)
            ++r.back().second;
        else
            r.emplace_back(x, 1);
    }
    return r;
}

TEST(PadReadGuest, SeesCrossHeldOnTheGamepadForFramesTenToNineteen) {
    const GuestRun translated = run(false);
    const GuestRun interpreted = run(true);
    const auto got = runs_of(translated.words);
    ASSERT_EQ(got.size(), 3u) << ::testing::PrintToString(translated.words);
    EXPECT_EQ(got[0].first, "0xFFFF");
    EXPECT_EQ(got[1].first, "0xBFFF");
    EXPECT_EQ(got[1].second, 10u) << "frames 10 to 19";
    EXPECT_EQ(got[2].first, "0xFFFF");
    EXPECT_EQ(interpreted.words, translated.words);
    EXPECT_GT(interpreted.interpreted, translated.interpreted) << "the program's code ran translated";
}

}  // namespace
}  // namespace pad_test
