// The main road, end to end, in a child running the program's start-up:
// the host frame's road program (guest/host_road) booted from its own disc
// by our BIOS, with a virtual gamepad. Under SDL's offscreen video and disk
// audio drivers: screenshots through the present mailbox at host frames 60
// and 200 (a frame hook wakes a test thread, which posts the request as the
// debug server would), cross held from frame 120, the tone in the disk
// driver's file, the run paced, exit 0. Then the same program under the
// tests' X server with the x11 driver.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <signal.h>
#include <stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "guest/host_road/host_road.h"
#include "host/host_frame.h"
#include "host/present_shot.h"
#include "host/startup.h"
#include "host/startup_globals.h"
#include "tests/support/audio_spectrum.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/virtual_pad.h"
#include "tests/support/xvfb_display.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kShotFrames[2] = {60, 200};
constexpr uint64_t kCrossFrame = 120;
constexpr double kNtscPeriodS = 1.0 / 59.94;
constexpr int kChildSeconds = 120;

// ---- in the child -----------------------------------------------------------------

struct Child {
    std::string dir;
    VirtualPad *pad = nullptr;
    // The test thread's mailbox: the path to post, and whether it did.
    std::mutex lock;
    std::condition_variable wake;
    std::string post;
    bool posted = false;
};
Child *s_child = nullptr;

// The debug server's side: posts each screenshot request it is woken for.
void poster() {
    for (;;) {
        std::unique_lock<std::mutex> hold(s_child->lock);
        s_child->wake.wait(hold, [] { return !s_child->post.empty(); });
        present_shot_request(s_child->post.c_str());
        s_child->post.clear();
        s_child->posted = true;
        s_child->wake.notify_all();
    }
}

void road_hook() {
    Child &c = *s_child;
    const uint64_t frame = s_frame_count;
    if (!c.pad) {
        c.pad = new VirtualPad("road pad", 0x4102);
        // What the device plays, for the parent to read the file.
        SDL_AudioSpec format{};
        int frames = 0;
        if (sdl_audio_device && SDL_GetAudioDeviceFormat(sdl_audio_device, &format, &frames)) {
            std::ofstream out(c.dir + "/format.txt");
            out << format.freq << ' ' << format.channels << ' ' << int(format.format) << '\n';
        }
    }
    if (frame == kCrossFrame) c.pad->button(0, true);  // south: cross
    for (uint64_t shot : kShotFrames) {
        if (frame != shot) continue;
        std::unique_lock<std::mutex> hold(c.lock);
        c.posted = false;
        c.post = c.dir + "/shot" + std::to_string(shot) + ".png";
        c.wake.notify_all();
        c.wake.wait(hold, [&c] { return c.posted; });
    }
}

// The program's start-up on the road program's disc; its exit code.
[[noreturn]] void child_main(const std::string &dir, const char *video) {
    if (chdir(dir.c_str()) != 0) _exit(90);
    alarm(kChildSeconds);
    setenv("SDL_VIDEO_DRIVER", video, 1);
    setenv("SDL_AUDIO_DRIVER", "disk", 1);
    setenv("SDL_AUDIO_DISK_OUTPUT_FILE", (dir + "/out.raw").c_str(), 1);
    setenv("SDL_JOYSTICK_HIDAPI", "0", 1);
    // The player's pad is a gamepad (settings.toml beside the program).
    std::ofstream(dir + "/settings.toml") << "[controller]\np1_device = \"gamepad\"\n";
    s_child = new Child;
    s_child->dir = dir;
    std::thread(poster).detach();
    mod_register_frame_hook(road_hook);
    std::vector<std::string> words = {dir + "/program", "--no-launcher", "--bios", PSX_KIT_BIOS,
                                      "--disc", PSX_ROAD_DISC, "--memcard-dir", dir};
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::exit(host_startup_run(int(words.size()), argv.data()));
}

// ---- in the test ------------------------------------------------------------------

struct Ran {
    int status = -1;  // the exit status; -1 when it did not exit
    double seconds = 0;
};

Ran run_road(const std::string &dir, const char *video) {
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) child_main(dir, video);
    int status = 0;
    Ran r;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return r;
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Colours in 5-bit steps: VRAM keeps the top 5 bits of each component of
// a GP0 colour, and the window shows them widened again (the program's
// OpenGL default gives filled colours back as about c·255/31), both c
// again after >> 3.
std::vector<int> shown(uint32_t bgr) {
    std::vector<int> rgb;
    for (int shift : {0, 8, 16}) rgb.push_back(int(bgr >> shift & 0xFF) >> 3);
    return rgb;
}

std::vector<int> centre_of(const std::string &png) {
    int w = 0, h = 0, n = 0;
    unsigned char *p = stbi_load(png.c_str(), &w, &h, &n, 3);
    if (!p) return {};
    const unsigned char *c = p + (size_t(h / 2) * size_t(w) + size_t(w / 2)) * 3;
    std::vector<int> rgb = {c[0] >> 3, c[1] >> 3, c[2] >> 3};
    stbi_image_free(p);
    return rgb;
}

static_assert(audio_spectrum::kS16LE == SDL_AUDIO_S16LE && audio_spectrum::kS32LE == SDL_AUDIO_S32LE &&
              audio_spectrum::kF32LE == SDL_AUDIO_F32LE);

// The left channel of the disk driver's file, in sample units, read as
// format.txt says the device played.
std::vector<double> left_channel(const std::string &dir, int *rate) {
    std::ifstream fmt(dir + "/format.txt");
    int channels = 0, format = 0;
    if (!(fmt >> *rate >> channels >> format)) return {};
    return disk_audio_left(dir + "/out.raw", channels, format);
}

// The tone's frequency from its rising zero crossings, counted only within
// stretches the device played without a gap: a machine too loaded to keep
// up in real time leaves silence where the device ran dry, which would
// otherwise blur the tone.
struct Tone {
    double hz = 0;
    size_t periods = 0;
};
Tone tone_between_gaps(const std::vector<double> &x, size_t from, int rate) {
    constexpr size_t kGap = 64;  // silent frames in a row that make a gap
    size_t periods = 0, span = 0;
    size_t stretch_first = 0, stretch_last = 0, crossings = 0, quiet = 0;
    int sign = 0;  // the last sounding sample's sign
    auto close_stretch = [&] {
        if (crossings >= 2) periods += crossings - 1, span += stretch_last - stretch_first;
        crossings = 0;
        sign = 0;
    };
    for (size_t i = from; i < x.size(); ++i) {
        if (std::fabs(x[i]) < 1.0) {
            if (++quiet == kGap) close_stretch();
            continue;
        }
        quiet = 0;
        const int now = x[i] > 0 ? 1 : -1;
        if (sign < 0 && now > 0) {
            if (crossings++ == 0) stretch_first = i;
            stretch_last = i;
        }
        sign = now;
    }
    close_stretch();
    Tone tone;
    tone.periods = periods;
    if (span > 0) tone.hz = double(periods) * rate / double(span);
    return tone;
}

TEST(MainRoad, TheRoadProgramPlaysInItsWindowWithSoundAndInputPacedAtTheGuestRate) {
    ScratchDir dir("host_frame_road");
    ASSERT_TRUE(dir.ok());
    const Ran ran = run_road(dir.path(), "offscreen");
    ASSERT_EQ(ran.status, 0) << "the run's end";
    EXPECT_GE(ran.seconds, 239 * kNtscPeriodS) << "the run was paced";

    EXPECT_EQ(centre_of(dir.file("shot60.png")), shown(ROAD_COLOUR_IDLE)) << "frame 60";
    EXPECT_EQ(centre_of(dir.file("shot200.png")), shown(ROAD_COLOUR_CROSS)) << "frame 200, cross held";

    int rate = 0;
    const std::vector<double> left = left_channel(dir.path(), &rate);
    ASSERT_GT(rate, 0) << "no device format noted";
    // The tone from half a second after the sound begins (past the
    // resampler's priming and the fade-in) to the end.
    size_t first = 0;
    while (first < left.size() && std::fabs(left[first]) < 1.0) ++first;
    const Tone tone = tone_between_gaps(left, first + size_t(rate / 2), rate);
    ASSERT_GE(tone.periods, 200u) << "the device played " << left.size() << " frames";
    const double tone_hz = 44100.0 * ROAD_TONE_PITCH / 4096.0 / ROAD_TONE_PERIOD;
    // The output's rate control bends the pitch by a percent or two while the
    // host runs behind; a wrong SPU pitch is a semitone (6%) or more away.
    EXPECT_NEAR(tone.hz, tone_hz, tone_hz * 0.03) << "over " << tone.periods << " periods";
}

TEST(MainRoad, TheRoadProgramEndsWithStatusZeroUnderTheX11Driver) {
    std::string why;
    ASSERT_TRUE(xvfb_use_display(PSX_XVFB_DIR, &why)) << why;
    ScratchDir dir("host_frame_road_x11");
    ASSERT_TRUE(dir.ok());
    EXPECT_EQ(run_road(dir.path(), "x11").status, 0);
}

}  // namespace
