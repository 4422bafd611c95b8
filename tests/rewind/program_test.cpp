// Rewind in the program, end to end: a child runs the program's start-up
// on the machine tour's disc that runs until stopped, with the tour's
// game.toml and PSX_REWIND=1, windowed under SDL's offscreen video driver
// with a virtual gamepad as player 1. Past host frame 300, right after the
// tour printed a checksum line, a thread of the child presses F8 (an SDL
// key event), then the pad's d-pad left twice and its south button, with
// waits the strip's modal loop sees each press in. The strip opens and
// closes, the snapshot two to the left of the newest is loaded, and the
// tour goes back: its next checksum line is one it printed before, frame
// number and checksum alike, and the lines after it agree with the first
// time too. The program keeps running; the test stops it.
//
// The program prints no guest text of its own, so the child watches the
// BIOS's character calls through the dispatcher's observer, as the headless
// runner does, and prints them as "tty: " lines. The on-screen messages are
// recorded by wrapping host_osd_push at link time.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/guest_tty.h"
#include "core/psx_bios_backend.h"
#include "core/psx_runtime.h"
#include "host/host_frame.h"
#include "host/startup_globals.h"
#include "state/rewind.h"
#include "tests/support/program_child.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/virtual_pad.h"

extern "C" void __real_host_osd_push(const char *text, int ms);
extern "C" void __wrap_host_osd_push(const char *text, int ms) {
    std::fprintf(stderr, "osd: %s\n", text ? text : "");
    __real_host_osd_push(text, ms);
}

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint64_t kPressFrame = 300;
// Generous for the sanitizer build on a busy machine; the run takes about
// 8 s in a release build.
constexpr int kChildSeconds = 170;
constexpr auto kRunLimit = 150s;
constexpr auto kSettle = 150ms;  // for the strip's loop to see inputs released
constexpr uint32_t kKernelArea = 0x10000u;  // physical RAM below this is the kernel's
constexpr int kLinesAfterRepeat = 3;

// ---- in the child -----------------------------------------------------------------

VirtualPad *s_pad = nullptr;
// Checksum lines the guest printed so far, and the frame's line in the making.
std::atomic<int> s_checksum_lines{0};
std::string s_tty_line;

// The driver thread's mailbox: woken once, with the game window's id.
std::mutex s_lock;
std::condition_variable s_wake;
bool s_go = false;
SDL_WindowID s_window = 0;

// The BIOS's character output calls (A0h:3Ch, B0h:3Dh) into the guest text.
uint32_t observe(CPUState *cpu, uint32_t target) {
    const uint32_t phys = target & 0x1FFFFFFFu;
    if ((phys == 0xA0u && cpu->gpr[9] == 0x3Cu) || (phys == 0xB0u && cpu->gpr[9] == 0x3Du)) {
        const char c = char(cpu->gpr[4] & 0xFFu);
        psx_guest_tty_putchar(c);
        if (c == '\n') {
            if (s_tty_line.find(" checksum ") != std::string::npos) ++s_checksum_lines;
            s_tty_line.clear();
        } else if (c != '\r') {
            s_tty_line.push_back(c);
        }
    }
    return target;
}

void mark(const char *what) {
    std::fprintf(stderr, "rewind test: %s\n", what);
    std::fflush(stderr);
}

// True once open() answers want, within the time given.
bool wait_open(bool want, std::chrono::milliseconds within) {
    const Clock::time_point until = Clock::now() + within;
    while ((psx_rewind_is_open() != 0) != want) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Holds the button until the strip has taken it (taken() answers true,
// within 20 s), releases it, and leaves the strip's loop time to see the
// release before the next press.
bool press(int button, const std::function<bool()> &taken) {
    s_pad->button(button, true);
    const Clock::time_point until = Clock::now() + 20s;
    bool ok = true;
    while (!taken() && (ok = Clock::now() < until)) std::this_thread::sleep_for(2ms);
    s_pad->button(button, false);
    std::this_thread::sleep_for(kSettle);
    return ok;
}

void push_key(SDL_EventType type, bool down) {
    SDL_Event e{};
    e.type = type;
    e.key.timestamp = SDL_GetTicksNS();
    e.key.windowID = s_window;
    e.key.which = 0;
    e.key.scancode = SDL_SCANCODE_F8;
    e.key.key = SDLK_F8;
    e.key.mod = SDL_KMOD_NONE;
    e.key.down = down;
    e.key.repeat = false;
    SDL_PushEvent(&e);
}

// F8, then (the strip open) left, left and south on the pad.
void driver() {
    {
        std::unique_lock<std::mutex> hold(s_lock);
        s_wake.wait(hold, [] { return s_go; });
    }
    push_key(SDL_EVENT_KEY_DOWN, true);
    push_key(SDL_EVENT_KEY_UP, false);
    if (!wait_open(true, 20000ms)) {
        mark("the strip did not open");
        return;
    }
    mark("strip open");
    // What is held as the strip opens counts only once released: one
    // poll of the loop with nothing held first.
    std::this_thread::sleep_for(kSettle);
    const RewindTestView opened = psx_rewind_view_for_tests();
    for (int step = 1; step <= 2; ++step)
        if (!press(SDL_GAMEPAD_BUTTON_DPAD_LEFT,
                   [&] { return psx_rewind_view_for_tests().selected == opened.selected - step; })) {
            mark("a step left was not taken");
            return;
        }
    const RewindTestView stepped = psx_rewind_view_for_tests();
    const uint32_t stepped_tick = stepped.ticks[stepped.selected];
    press(SDL_GAMEPAD_BUTTON_SOUTH, [] { return psx_rewind_is_open() == 0; });
    std::fprintf(stderr, "rewind test: chose entry %d of %d (newest %d), tick %u, loading tick %u\n",
                 stepped.selected, stepped.count, opened.selected, stepped_tick, psx_rewind_view_for_tests().load_tick);
    mark(wait_open(false, 20000ms) ? "strip closed" : "the strip did not close");
}

void frame_hook() {
    const uint64_t frame = s_frame_count;
    if (!s_pad) s_pad = new VirtualPad("rewind pad", 0x4103);
    // The press right after the first checksum line from frame 300 on, so
    // that the snapshot loaded lies before that line.
    static int lines_at_press_frame = -1;
    static bool woken = false;
    if (frame < kPressFrame || woken) return;
    if (lines_at_press_frame < 0) lines_at_press_frame = s_checksum_lines;
    if (s_checksum_lines <= lines_at_press_frame) return;
    woken = true;
    std::fprintf(stderr, "rewind test: F8 after host frame %llu\n", static_cast<unsigned long long>(frame));
    std::lock_guard<std::mutex> hold(s_lock);
    s_window = sdl_window ? SDL_GetWindowID(sdl_window) : 0;
    s_go = true;
    s_wake.notify_all();
}

// The program's start-up on the tour's disc with rewind on, its output in
// out.txt.
[[noreturn]] void child_main(const std::string &dir) {
    // The player's pad is a gamepad (settings.toml beside the program).
    std::ofstream(dir + "/settings.toml") << "[controller]\np1_device = \"gamepad\"\n";
    g_psx_dispatch_observer = observe;
    g_psx_dispatch_observer_quiet = {observe, kKernelArea, 0x20000000u, UINT64_MAX};
    std::thread(driver).detach();
    mod_register_frame_hook(frame_hook);
    program_child::start(dir, kChildSeconds,
                         {"--no-launcher", "--bios", PSX_KIT_BIOS, "--disc", PSX_TOUR_DISC, "--game",
                          dir + "/game.toml", "--memcard-dir", dir},
                         {{"PSX_REWIND", "1"}});
}

// ---- in the test ------------------------------------------------------------------

struct Sum {
    unsigned frame = 0;
    std::string checksum;
    size_t line = 0;  // its line in the output
};

struct Output {
    std::vector<std::string> lines;
    std::vector<Sum> sums;
    // The first line holding text, or npos.
    size_t find(const std::string &text) const {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return i;
        return std::string::npos;
    }
    // The first line that is text, or npos.
    size_t find_line(const std::string &text) const {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == text) return i;
        return std::string::npos;
    }
};

Output parse_output(const std::vector<std::string> &lines) {
    Output o;
    const std::string head = "tty: machine_tour: frame ";
    for (const std::string &line : lines) {
        if (line.rfind(head, 0) == 0) {
            std::istringstream words(line.substr(head.size()));
            Sum s;
            std::string word;
            if (words >> s.frame >> word >> s.checksum && word == "checksum" && s.checksum.size() == 8) {
                s.line = o.lines.size();
                o.sums.push_back(s);
            }
        }
        o.lines.push_back(line);
    }
    return o;
}

// The first checksum line whose frame is not past the one before it.
size_t first_step_back(const Output &o) {
    for (size_t i = 1; i < o.sums.size(); ++i)
        if (o.sums[i].frame <= o.sums[i - 1].frame) return i;
    return std::string::npos;
}

// Enough seen: the tour went back and printed kLinesAfterRepeat lines
// after the repeated one (or something already went wrong).
bool seen_enough(const Output &o) {
    if (o.find("the strip did not") != std::string::npos) return true;
    const size_t back = first_step_back(o);
    return back != std::string::npos && o.sums.size() > back + kLinesAfterRepeat;
}

struct Ran {
    Output out;
    bool running_at_stop = false;
    int status = -1;
    double seconds = 0;
};

Ran run_child(const std::string &dir) {
    const program_child::Ran ran = program_child::run(
        dir, [&] { child_main(dir); },
        [](const std::vector<std::string> &lines) { return seen_enough(parse_output(lines)); }, kRunLimit);
    return {parse_output(ran.lines), ran.running_at_stop, ran.status, ran.seconds};
}

std::string tail(const Output &o, size_t n = 60) {
    std::string text;
    for (size_t i = o.lines.size() > n ? o.lines.size() - n : 0; i < o.lines.size(); ++i)
        text += o.lines[i] + "\n";
    return text;
}

TEST(RewindProgram, TheStripOpensAndLoadsASnapshotAndTheTourGoesOnFromItAsBefore) {
    ScratchDir dir("rewind_program");
    ASSERT_TRUE(dir.ok());
    std::error_code ec;
    std::filesystem::copy_file(PSX_TOUR_TOML, dir.file("game.toml"), ec);
    ASSERT_FALSE(ec) << PSX_TOUR_TOML << ": " << ec.message();

    const Ran ran = run_child(dir.path());
    const Output &o = ran.out;
    std::printf("child ran %.1f s, %zu checksum lines\n", ran.seconds, o.sums.size());
    ASSERT_TRUE(ran.running_at_stop) << "the program's run ended by itself (status " << ran.status << ")\n"
                                     << tail(o);
    ASSERT_NE(o.find("tolvane: rewind on ("), std::string::npos) << "rewind was not turned on\n" << tail(o);
    const size_t press = o.find("rewind test: F8 after host frame");
    ASSERT_NE(press, std::string::npos) << "no checksum line after host frame " << kPressFrame << " within "
                                        << ran.seconds << " s\n"
                                        << tail(o);
    const size_t opened = o.find("rewind test: strip open");
    ASSERT_NE(opened, std::string::npos) << "F8 did not open the strip\n" << tail(o);
    // Opened with snapshots to choose from.
    EXPECT_NE(o.find_line("osd: Rewind"), std::string::npos) << tail(o);
    EXPECT_EQ(o.find("osd: Rewind (no snaps yet)"), std::string::npos) << tail(o);
    const size_t closed = o.find("rewind test: strip closed");
    ASSERT_NE(closed, std::string::npos) << "the strip stayed open after left, left, south\n" << tail(o);
    const size_t chose = o.find("rewind test: chose entry");
    ASSERT_NE(chose, std::string::npos) << tail(o);
    int entry = -1, count = 0, newest = -1;
    unsigned tick = 0, loading = 1;
    ASSERT_EQ(std::sscanf(o.lines[chose].c_str(), "rewind test: chose entry %d of %d (newest %d), tick %u, loading tick %u",
                          &entry, &count, &newest, &tick, &loading),
              5)
        << o.lines[chose];
    EXPECT_EQ(newest, count - 1) << "opening selects the newest";
    EXPECT_EQ(entry, newest - 2) << "two steps left";
    EXPECT_EQ(loading, tick) << "south loads the selected entry";
    const size_t loaded = o.find_line("osd: Rewind loaded");
    ASSERT_NE(loaded, std::string::npos) << "no load after the strip closed\n" << tail(o);
    EXPECT_LT(opened, loaded);
    EXPECT_EQ(o.find("rewind load needs HLE scheduler"), std::string::npos) << tail(o);

    // Before the load the tour counts up 30 frames a line; the first line
    // after it steps back to one printed before, the same frame and
    // checksum, and the lines after it repeat the first run's too.
    const size_t back = first_step_back(o);
    ASSERT_NE(back, std::string::npos) << "the tour's frames never went back\n" << tail(o);
    EXPECT_GT(o.sums[back].line, loaded) << "the tour went back before the load\n" << tail(o);
    for (size_t i = 1; i < back; ++i) EXPECT_EQ(o.sums[i].frame, o.sums[i - 1].frame + 30) << tail(o);
    std::map<unsigned, std::string> first_time;
    for (size_t i = 0; i < back; ++i) first_time[o.sums[i].frame] = o.sums[i].checksum;
    ASSERT_TRUE(first_time.count(o.sums[back].frame))
        << "frame " << o.sums[back].frame << " was not printed before the load\n"
        << tail(o);
    ASSERT_GT(o.sums.size(), back + kLinesAfterRepeat) << tail(o);
    int repeated = 0;
    for (size_t i = back; i < o.sums.size(); ++i) {
        if (i > back) {
            EXPECT_EQ(o.sums[i].frame, o.sums[i - 1].frame + 30) << "a second step back\n" << tail(o);
        }
        const auto before = first_time.find(o.sums[i].frame);
        if (before == first_time.end()) continue;
        EXPECT_EQ(o.sums[i].checksum, before->second) << "frame " << o.sums[i].frame << "\n" << tail(o);
        ++repeated;
    }
    EXPECT_GE(repeated, 1);
    std::printf("stepped back from frame %u to %u, %d line(s) printed again\n", o.sums[back - 1].frame,
                o.sums[back].frame, repeated);
}

}  // namespace
