// The run command's demo played as a player would, from outside the
// program: its launch step (tools/run_launch.sh) under an X server of its own
// with SDL's disk audio driver, keys sent to its window through XTEST with
// the default bindings, screenshots taken from the X server with xwd, the
// card file read from the card folder.
//
// First run on an empty card folder: the tune sounds within two seconds of
// the first picture, its first note at the frequency its voice pitch gives;
// LEFT held shows its bit in the PAD word; UP twice and LEFT three times
// stop the cube, X twice switches its look to all textured and then all
// shaded, S plays the CD track (its tone in the recording), Enter saves,
// and only the save's sectors change on the card. Second run on that folder: "LOADED FROM CARD" on the top line and
// the cube as saved, the same screen psx-headless gives on the same disc
// and card folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stb_image.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_stop.h"
#include "tests/support/demo_checks.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"
#include "tests/support/xtest_keys.h"
#include "tests/support/xvfb_display.h"
#include "tests/support/xwd_image.h"

namespace {

using namespace std::chrono_literals;
using namespace demo_checks;

// The device format the disk driver records in (SDL's audio hints).
constexpr int kRate = 44100, kChannels = 2;

// The demo's screen: 320x240; its top bar (rows 4..23) holds the top line,
// the cube stays within rows 28..212, the PAD word ("PAD: 0000", nine
// glyphs of 8 pixels) ends 12 pixels from the right edge at row 222.
constexpr int kScreenW = 320, kScreenH = 240;
struct Region {
    int x0, y0, x1, y1;
};
constexpr Region kTopLine{0, 4, kScreenW, 24};
constexpr Region kCube{0, 28, kScreenW, 212};
constexpr int kPadX = kScreenW - 12 - 9 * 8, kPadY = kScreenH - 18;
Region pad_glyph(int i) { return {kPadX + 8 * i, kPadY, kPadX + 8 * i + 8, kPadY + 8}; }

// A picture in the demo's 320x240 pixels: a PNG of psx-headless as it is,
// a window's screenshot sampled at the middle of each demo pixel.
struct Screen {
    std::vector<uint8_t> rgb;
    bool ok() const { return rgb.size() == size_t(kScreenW * kScreenH * 3); }
    const uint8_t *at(int x, int y) const { return &rgb[(size_t(y) * kScreenW + size_t(x)) * 3]; }
};

Screen from_window(const XwdImage &img) {
    Screen s;
    for (int y = 0; y < kScreenH; ++y)
        for (int x = 0; x < kScreenW; ++x) {
            const uint8_t *p = img.at((2 * x + 1) * img.width / (2 * kScreenW), (2 * y + 1) * img.height / (2 * kScreenH));
            s.rgb.insert(s.rgb.end(), p, p + 3);
        }
    return s;
}

Screen from_png(const std::string &path) {
    Screen s;
    int w = 0, h = 0, n = 0;
    unsigned char *p = stbi_load(path.c_str(), &w, &h, &n, 3);
    if (p && w == kScreenW && h == kScreenH) s.rgb.assign(p, p + size_t(w) * size_t(h) * 3);
    stbi_image_free(p);
    return s;
}

// The share of a region's pixels that differ between two screens by more
// than the window's scaling and dithering move a colour.
double differing(const Screen &a, const Screen &b, const Region &r) {
    int differ = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a.at(x, y)[c]) - int(b.at(x, y)[c])) > 24) {
                    ++differ;
                    break;
                }
    return double(differ) / double((r.x1 - r.x0) * (r.y1 - r.y0));
}

// ---- the program ----------------------------------------------------------------

struct Program {
    ScratchDir &dir;
    std::string title;
    pid_t pid = -1;

    Program(ScratchDir &d, const std::string &name, const std::string &cards) : dir(d), title(name) {
        const std::string log = dir.file(name + ".log"), audio = dir.file(name + ".raw");
        pid = fork();
        if (pid != 0) return;
        if (chdir(dir.path().c_str()) != 0) _exit(90);
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        setenv("SDL_VIDEO_DRIVER", "x11", 1);
        setenv("SDL_AUDIO_DRIVER", "disk", 1);
        setenv("SDL_AUDIO_DISK_OUTPUT_FILE", audio.c_str(), 1);
        setenv("SDL_AUDIO_FORMAT", "S16LE", 1);
        setenv("SDL_AUDIO_FREQUENCY", std::to_string(kRate).c_str(), 1);
        setenv("SDL_AUDIO_CHANNELS", std::to_string(kChannels).c_str(), 1);
        execl("/bin/bash", "bash", PSX_RUN_LAUNCH, PSX_BUILD_DIR, "--memcard-dir", cards.c_str(), "--window-title",
              title.c_str(), (char *)nullptr);
        _exit(91);
    }

    // The window's picture; false while there is none.
    bool shot(Screen *out) const {
        const std::string file = dir.file(title + ".xwd");
        const ToolRun xwd = run_tool("xwd", "-silent -name " + shell_word(title) + "-out " + shell_word(file));
        XwdImage img;
        std::string why;
        if (xwd.status != 0 || !xwd_decode(read_bytes(file), &img, &why)) return false;
        *out = from_window(img);
        return out->ok();
    }

    // The recording's length so far, in frames of the device.
    size_t recorded() const {
        struct stat st {};
        return stat(dir.file(title + ".raw").c_str(), &st) == 0 ? size_t(st.st_size) / (2 * kChannels) : 0;
    }

    std::vector<double> recording() const { return disk_audio_left(dir.file(title + ".raw"), kChannels, 0x8010); }
    std::string log() const { return dir.read(title + ".log"); }

    int stop() const { return child_interrupt_and_wait(pid); }
};

// The first picture of the demo (its background's blue 32 in the top row,
// in 5-bit steps as the OpenGL default shows it); the recording's length
// at that moment in *recorded.
bool first_picture(const Program &p, Screen *screen, size_t *recorded) {
    for (int attempt = 0; attempt < 300; ++attempt) {
        const size_t now = p.recorded();
        if (p.shot(screen) && screen->at(160, 1)[2] >> 3 == 32 >> 3) {
            *recorded = now;
            return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// A tap of a key: held long enough for a frame's poll to see it, then
// released long enough for the next press to be a new one, with room for
// a loaded machine's late frames (the program samples its keyboard once a
// frame), and short of the X server's key repeat (about 650 ms).
void tap(const Program &p, const char *key) {
    std::string why;
    EXPECT_TRUE(xtest_key_tap(p.title, key, 400, &why)) << key << ": " << why;
    std::this_thread::sleep_for(300ms);
}

// psx-headless on the demo's disc and a card folder, its display after
// `frames` frames with the pad words given.
Screen headless_screen(const ScratchDir &dir, const std::string &cards, const std::string &pads, int frames,
                       const std::string &name) {
    const std::string png = dir.file(name + ".png");
    const ToolRun r = run_tool(PSX_HEADLESS, "--bios " + shell_word(PSX_KIT_BIOS) + "--disc " +
                                                 shell_word(PSX_DEMO_DISC) + "--memcard-dir " + shell_word(cards) +
                                                 pads + " --frames " + std::to_string(frames) + " --display-png " +
                                                 shell_word(png));
    EXPECT_EQ(r.status, 0) << r.output;
    return from_png(png);
}

// An X server of the test's own (the shared one's other windows would take
// the focus, and with it the keys, from the program's window while a key
// is held), stopped with the test.
struct OwnXServer {
    std::string dir;
    bool up = false;
    explicit OwnXServer(const std::string &d) : dir(d) {
        up = run_tool(PSX_XVFB_SCRIPT, "start " + shell_word(dir)).status == 0;
    }
    ~OwnXServer() {
        if (up) run_tool(PSX_XVFB_SCRIPT, "stop " + shell_word(dir));
    }
};

TEST(DemoPlay, TheTuneTheKeysAndTheCardFromOutsideTheProgram) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The checks hold the program to a player's time (key presses a quarter
    // of a second long, the pitch of sound played as it is made), which a
    // sanitizer build's program does not keep; the release build runs it.
    GTEST_SKIP() << "real-time play needs the release build";
#endif
    ScratchDir dir("host_frame_demo_play");
    ASSERT_TRUE(dir.ok());
    const OwnXServer x(dir.file("x"));
    std::string why;
    ASSERT_TRUE(x.up && xvfb_use_display(x.dir, &why)) << "no X server of its own: " << why;
    const std::string cards = dir.file("cards");

    // ---- first run: an empty card folder --------------------------------------------
    Program first(dir, std::filesystem::path(dir.path()).filename().string() + "_first", cards);
    Screen idle, held, still, still_later, looked;
    size_t first_frame = 0;
    ASSERT_TRUE(first_picture(first, &idle, &first_frame)) << first.log();

    // The PAD word with no button pressed, once the pad is in (its first
    // frames may say "PAD: NONE"), as psx-headless shows it.
    const Screen idle_ref = headless_screen(dir, dir.file("ref_cards"), " --pad 0:FFFF", 60, "idle_ref");
    ASSERT_TRUE(idle_ref.ok());
    const Region pad_word{kPadX, kPadY, kPadX + 9 * 8, kPadY + 8};
    for (int attempt = 0; attempt < 50 && differing(idle, idle_ref, pad_word) > 0.03; ++attempt) {
        std::this_thread::sleep_for(100ms);
        first.shot(&idle);
    }
    ASSERT_LT(differing(idle, idle_ref, pad_word), 0.03) << "PAD: 0000";

    // LEFT held: its bit (0x0080) in the PAD word, where psx-headless with
    // the same button shows it; the other glyphs as they were.
    std::thread hold([&first] {
        std::string w;
        EXPECT_TRUE(xtest_key_tap(first.title, "Left", 400, &w)) << w;
    });
    std::this_thread::sleep_for(250ms);
    const bool held_shot = first.shot(&held);
    hold.join();
    std::this_thread::sleep_for(150ms);
    ASSERT_TRUE(held_shot);
    const Screen left_ref = headless_screen(dir, dir.file("ref_cards"), " --pad 0:FF7F", 60, "left_ref");
    ASSERT_TRUE(left_ref.ok());
    for (int i = 0; i < 9; ++i) {
        EXPECT_LT(differing(held, left_ref, pad_glyph(i)), 0.03) << "PAD glyph " << i;
        if (i == 7) EXPECT_GT(differing(held, idle, pad_glyph(i)), 0.1) << "the bit's glyph";
        else EXPECT_LT(differing(held, idle, pad_glyph(i)), 0.03) << "PAD glyph " << i;
    }
    EXPECT_GT(differing(held, idle, kCube), 0.02) << "the cube spins";

    // Two more LEFTs and two UPs stop the spin.
    for (const char *key : {"Left", "Left", "Up", "Up"}) tap(first, key);
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(first.shot(&still));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(first.shot(&still_later));
    EXPECT_LT(differing(still, still_later, kCube), 0.005) << "the cube has stopped";
    // X twice: all textured, then all shaded (the faces in view may all be
    // of one kind, which "mixed" draws like one of the two).
    Screen textured;
    tap(first, "x");
    ASSERT_TRUE(first.shot(&textured));
    tap(first, "x");
    for (int attempt = 0; attempt < 20; ++attempt) {
        ASSERT_TRUE(first.shot(&looked));
        if (differing(textured, looked, kCube) > 0.02) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_GT(differing(textured, looked, kCube), 0.02) << "the look changed";

    // S plays the CD track, five seconds on and once the recording's last
    // two seconds hold none of it (its first pass over: a loaded machine
    // runs behind the device's clock, so five seconds of sound may not
    // reach its end).
    while (first.recorded() < first_frame + size_t(5 * kRate)) std::this_thread::sleep_for(50ms);
    for (int waited = 0; waited < 100; ++waited) {
        const std::vector<double> so_far = first.recording();
        double most = 0;
        for (double t = 2.0; t > 0.15; t -= 0.1)
            most = std::max(most, tone_level(so_far, so_far.size() - size_t(t * kRate), kRate, PSX_DEMO_CDDA_HZ));
        if (most < 100.0) break;
        std::this_thread::sleep_for(200ms);
    }
    const size_t circle_at = first.recorded();
    tap(first, "s");
    std::this_thread::sleep_for(1500ms);
    tap(first, "Return");
    // Every sector the guest writes reaches the file as it is written: the
    // save is whole once only its sectors differ (a loaded machine takes
    // longer than a second to write them all).
    {
        DemoState probe{};
        std::string not_yet;
        for (int waited = 0; waited < 150 && !save_alone(read_bytes(cards + "/card1.mcd"), &probe, &not_yet); ++waited)
            std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(first.stop(), 0) << first.log();

    // The sound: not silent within 2 s of the first picture; the first
    // note's strongest component; the CD tone after S, not before it.
    const std::vector<double> left = first.recording();
    const size_t onset = first_sound(left);
    EXPECT_LT(onset, first_frame + size_t(2 * kRate)) << "first picture at " << first_frame << " of " << left.size();
    const double note_hz = first_note_hz(left, onset, kRate);
    EXPECT_NEAR(note_hz, kFirstNoteHz, kFirstNoteHz * 0.01);
    std::printf("first picture at %.3f s of the recording, sound at %.3f s; first note %.2f Hz (%.2f Hz)\n",
                double(first_frame) / kRate, double(onset) / kRate, note_hz, kFirstNoteHz);
    // The CD tone: a tenth of a second of it in the second and a half
    // after S, against the loudest in the two seconds before it.
    auto loudest = [&](double from_s, double to_s) {
        double most = 0;
        for (double t = from_s; t < to_s; t += 0.1)
            most = std::max(most, tone_level(left, size_t(double(circle_at) + t * kRate), kRate, PSX_DEMO_CDDA_HZ));
        return most;
    };
    const double before = loudest(-2.0, -0.5), after = loudest(0.0, 1.5);
    std::printf("CD tone after S %.0f, before it %.0f\n", after, before);
    EXPECT_GT(after, 1000.0) << "no CD tone after S";
    EXPECT_GT(after, 10 * before) << "the CD tone before S";

    // Enter saved the stopped cube with its new look; only the save's
    // sectors changed.
    DemoState saved{};
    ASSERT_TRUE(save_alone(read_bytes(cards + "/card1.mcd"), &saved, &why)) << why;
    EXPECT_EQ(saved.speed_x, 0);
    EXPECT_EQ(saved.speed_y, 0);
    EXPECT_EQ(saved.look, 2u);

    // ---- second run: the same folder ------------------------------------------------
    Program second(dir, std::filesystem::path(dir.path()).filename().string() + "_second", cards);
    const Screen ref = headless_screen(dir, cards, "", 60, "loaded_ref");
    ASSERT_TRUE(ref.ok());
    Screen loaded;
    size_t unused = 0;
    ASSERT_TRUE(first_picture(second, &loaded, &unused)) << second.log();
    // Within the message's three seconds (the window's first presents may
    // come before it has its size).
    for (int attempt = 0; attempt < 20 && differing(loaded, ref, kTopLine) > 0.01; ++attempt) {
        std::this_thread::sleep_for(100ms);
        second.shot(&loaded);
    }
    EXPECT_EQ(second.stop(), 0) << second.log();
    EXPECT_LT(differing(loaded, ref, kTopLine), 0.01) << "\"LOADED FROM CARD\"";
    EXPECT_LT(differing(loaded, ref, kCube), 0.01) << "the cube as saved";
    EXPECT_GT(differing(idle, ref, kTopLine), 0.02) << "the title, not the message";
}

}  // namespace
