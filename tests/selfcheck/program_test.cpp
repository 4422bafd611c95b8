// The check in the program, end to end: a child runs the program's
// start-up on the machine tour's disc that runs until stopped, with the
// tour's game.toml, PSX_RB_SELFCHECK=1, windows of 8 frames every 120, and
// is stopped by SIGINT once its second window has ended. Three runs are
// headless (as it is, with the fault injected, with mash); one is windowed
// under SDL's offscreen driver with a frame hook that records, at each
// change, the check's phase and whether the overlay loader's shard
// loading is frozen (the hook also lifts the frame pacing, so the run
// takes no longer than a headless one).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/host_frame.h"
#include "host/startup_globals.h"
#include "overlays/overlay_loader.h"
#include "state/selfcheck.h"
#include "tests/support/child_stop.h"
#include "tests/support/program_child.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;

// Generous for a busy machine; a run takes about 3 s in a release build.
constexpr int kChildSeconds = 170;
constexpr auto kRunLimit = 150s;

// ---- in the child -----------------------------------------------------------------

int s_hook_phase = -1, s_hook_frozen = -1;

void frame_hook() {
    g_guest_frame_period_ms = g_frame_period_ms = 0.0;  // unpaced
    const int phase = psx_selfcheck_view_for_tests().phase;
    const int frozen = overlay_loader_load_frozen();
    if (phase == s_hook_phase && frozen == s_hook_frozen) return;
    s_hook_phase = phase;
    s_hook_frozen = frozen;
    std::fprintf(stderr, "hook: frame %llu window %u phase %d frozen %d\n", (unsigned long long)s_frame_count,
                 psx_selfcheck_view_for_tests().window_no, phase, frozen);
}

[[noreturn]] void child_main(const std::string &dir, bool headless,
                             const std::vector<std::pair<const char *, const char *>> &env) {
    if (!headless) mod_register_frame_hook(frame_hook);
    std::vector<std::string> args = {"--no-launcher", "--bios", PSX_KIT_BIOS, "--disc", PSX_TOUR_DISC,
                                     "--game", dir + "/game.toml", "--memcard-dir", dir};
    if (headless) args.insert(args.begin(), "--headless");
    std::vector<std::pair<const char *, const char *>> all = {{"PSX_RB_SELFCHECK", "1"},
                                                              {"PSX_RB_SELFCHECK_SPAN", "8"},
                                                              {"PSX_RB_SELFCHECK_INTERVAL", "120"}};
    all.insert(all.end(), env.begin(), env.end());
    program_child::start(dir, kChildSeconds, args, all);
}

// ---- in the test ------------------------------------------------------------------

struct Ran {
    std::vector<std::string> lines;
    bool second_window_ended = false;
    int status = -3;  // child_interrupt_and_wait's
    double seconds = 0;

    std::vector<std::string> with(const std::string &text) const {
        std::vector<std::string> out;
        for (const std::string &l : lines)
            if (l.find(text) != std::string::npos) out.push_back(l);
        return out;
    }
    std::string tail(size_t n = 80) const {
        std::string text;
        for (size_t i = lines.size() > n ? lines.size() - n : 0; i < lines.size(); ++i) text += lines[i] + "\n";
        return text;
    }
};

bool ended(const std::vector<std::string> &lines, unsigned window) {
    const std::string pass = "tolvane: selfcheck win#" + std::to_string(window) + " PASS";
    const std::string fail = "tolvane: selfcheck win#" + std::to_string(window) + " FAIL";
    const std::string abort = "tolvane: selfcheck win#" + std::to_string(window) + " aborted";
    for (const std::string &l : lines)
        if (l.rfind(pass, 0) == 0 || l.rfind(fail, 0) == 0 || l.rfind(abort, 0) == 0) return true;
    return false;
}

Ran run(bool headless, const std::vector<std::pair<const char *, const char *>> &env = {}) {
    ScratchDir dir(headless ? "selfcheck_program" : "selfcheck_program_window");
    Ran r;
    EXPECT_TRUE(dir.ok());
    std::error_code ec;
    std::filesystem::copy_file(PSX_TOUR_TOML, dir.file("game.toml"), ec);
    EXPECT_FALSE(ec) << PSX_TOUR_TOML << ": " << ec.message();
    const std::string path = dir.path();
    const auto begin = std::chrono::steady_clock::now();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        child_main(path, headless, env);
        _exit(92);
    }
    EXPECT_GT(pid, 0);
    int status = 0;
    bool exited = false;
    while (std::chrono::steady_clock::now() - begin < kRunLimit) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
        if (ended(program_child::read_lines(path + "/out.txt"), 2)) {
            r.second_window_ended = true;
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    r.status = exited ? -4 : child_interrupt_and_wait(pid);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    r.lines = program_child::read_lines(path + "/out.txt");
    std::printf("child ran %.1f s\n", r.seconds);
    return r;
}

unsigned snap_boundary(const Ran &r, unsigned window) {
    const std::string head = "tolvane: selfcheck win#" + std::to_string(window) + " snap boundary=";
    for (const std::string &l : r.lines)
        if (l.rfind(head, 0) == 0) return unsigned(std::stoul(l.substr(head.size())));
    return 0;
}

// What every run shows: the enabled line, both windows' snapshots (the
// second 120 frames after the first ended: 8 recorded, one warm-up and
// three counted replays of 8), the lines of the reloads, both windows
// passing, and the soft exit.
void expect_two_windows(const Ran &r, const char *enabled, const std::string &cold, const char *more = "") {
    ASSERT_TRUE(r.second_window_ended) << "the second window did not end\n" << r.tail();
    EXPECT_EQ(r.status, 0) << "SIGINT ends the program cleanly\n" << r.tail();
    EXPECT_EQ(r.with(enabled).size(), 1u) << r.tail();
    const unsigned first = snap_boundary(r, 1), second = snap_boundary(r, 2);
    EXPECT_GE(first, 900u) << r.tail();
    const unsigned first_end = first + 8 * 5;
    EXPECT_GE(second, first_end + 120) << r.tail();
    EXPECT_LE(second, first_end + 130) << r.tail();
    for (const char *window : {"win#1", "win#2"}) {
        SCOPED_TRACE(window);
        const std::string w = std::string("tolvane: selfcheck ") + window;
        const std::vector<std::string> snap = r.with(w + " snap boundary=");
        ASSERT_EQ(snap.size(), 1u) << r.tail();
        EXPECT_NE(snap[0].find(" span=8 csv="), std::string::npos) << snap[0];
        EXPECT_EQ(r.with(w + " load ambient pre pass=0 via=present dirty_resume=").size(), 1u) << r.tail();
        for (int pass = 1; pass <= 3; ++pass)
            EXPECT_EQ(r.with(w + " load ambient pre pass=" + std::to_string(pass) + " via=present ").size(), 1u)
                << r.tail();
        EXPECT_EQ(r.with(w + " ambient-prime begin pc=0x").size(), 1u) << r.tail();
        EXPECT_EQ(r.with(w + " ambient-prime done — starting counted resims").size(), 1u) << r.tail();
        const std::vector<std::string> replay1 = r.with(w + " replay#1 begin pc=0x");
        ASSERT_EQ(replay1.size(), 1u) << r.tail();
        EXPECT_NE(replay1[0].find(" span=8 post_load core="), std::string::npos) << replay1[0];
        EXPECT_NE(replay1[0].find(" freeze=1"), std::string::npos) << replay1[0];
        EXPECT_EQ(r.with(w + " replay#2 begin pc=0x").size(), 1u) << r.tail();
        EXPECT_EQ(r.with(w + " replay#3 begin pc=0x").size(), 1u) << r.tail();
        const std::vector<std::string> verdict = r.with(w + " PASS ");
        ASSERT_EQ(verdict.size(), 1u) << r.tail();
        const std::string head = w + " PASS warm-resim(#2vs#3) 8/8; " + cold + "; restore-drift ";
        EXPECT_EQ(verdict[0].rfind(head, 0), 0u) << verdict[0];
        const std::string totals = std::string(window) == "win#1" ? " (pass=1 fail=0)" : " (pass=2 fail=0)";
        EXPECT_NE(verdict[0].find(totals + more), std::string::npos) << verdict[0];
    }
    EXPECT_TRUE(r.with("tolvane: selfcheck win#1 FAIL").empty()) << r.tail();
    EXPECT_TRUE(r.with(" DIVERGE ").empty()) << r.tail();
    EXPECT_TRUE(r.with(" aborted (").empty()) << r.tail();
}

TEST(SelfCheckProgram, HeadlessWindowsPass) {
    const Ran r = run(true);
    expect_two_windows(r, "tolvane: selfcheck enabled interval=120 span=8 fault=0 prime=1 mash=0 rate=75 seed=12648430",
                       "cold(#1vs#2) mismatched=0/8");
    EXPECT_TRUE(r.with(" COLD ").empty()) << r.tail();
    EXPECT_TRUE(r.with(" fault injected ").empty()) << r.tail();
    // The counted replays start from the same machine.
    EXPECT_EQ(r.with(" post_load MATCH parts=- ").size(), 4u) << r.tail();
    EXPECT_TRUE(r.with(" post_load MISMATCH ").empty()) << r.tail();
}

// The fault flips the recorded RAM digest of frame 4 of replay 1, so
// replay 2 differs from it there, and only there; the verdict stands.
TEST(SelfCheckProgram, AnInjectedFaultShowsAsOneColdMismatch) {
    const Ran r = run(true, {{"PSX_RB_SELFCHECK_FAULT", "1"}});
    expect_two_windows(r, "tolvane: selfcheck enabled interval=120 span=8 fault=1 prime=1 mash=0 rate=75 seed=12648430",
                       "cold(#1vs#2) mismatched=1/8");
    for (const char *window : {"win#1", "win#2"}) {
        const std::string w = std::string("tolvane: selfcheck ") + window;
        EXPECT_EQ(r.with(w + " fault injected idx=4").size(), 1u) << r.tail();
        const std::vector<std::string> cold = r.with(w + " COLD ");
        ASSERT_EQ(cold.size(), 1u) << r.tail();
        EXPECT_EQ(cold[0].rfind(w + " COLD idx=4 parts=ram raw_pc=", 0), 0u) << cold[0];
        EXPECT_EQ(r.with(w + " cold idx=4 gpr_diff n=0 (none)").size(), 1u) << r.tail();
    }
}

TEST(SelfCheckProgram, MashPressesAndIsReplayed) {
    const Ran r = run(true, {{"PSX_RB_SELFCHECK_MASH", "1"}});
    expect_two_windows(r, "tolvane: selfcheck enabled interval=120 span=8 fault=0 prime=1 mash=1 rate=75 seed=12648430",
                       "cold(#1vs#2) mismatched=0/8", " mash_edges=");
    for (const std::string &verdict : r.with(" PASS warm-resim")) {
        const size_t at = verdict.rfind(" mash_edges=");
        ASSERT_NE(at, std::string::npos) << verdict;
        const std::string number = verdict.substr(at + 12);
        ASSERT_FALSE(number.empty()) << verdict;
        EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos)
            << "the line ends in the count: " << verdict;
        EXPECT_GT(std::stoul(number), 0u) << verdict;
    }
}

// Windowed: the hook sees shard loading frozen in every frame of a window
// (phases 2 to 5) and thawed in every frame between windows.
TEST(SelfCheckProgram, ShardLoadingIsFrozenInsideEachWindow) {
    const Ran r = run(false);
    expect_two_windows(r, "tolvane: selfcheck enabled interval=120 span=8 fault=0 prime=1 mash=0 rate=75 seed=12648430",
                       "cold(#1vs#2) mismatched=0/8");
    const std::vector<std::string> hook = r.with("hook: frame ");
    ASSERT_FALSE(hook.empty()) << r.tail();
    int windows_seen = 0, armed_after = 0;
    unsigned last_window = 0;
    for (const std::string &line : hook) {
        unsigned long long frame = 0;
        unsigned window = 0;
        int phase = -1, frozen = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "hook: frame %llu window %u phase %d frozen %d", &frame, &window, &phase,
                              &frozen),
                  4)
            << line;
        ASSERT_GE(phase, SELFCHECK_ARMED) << line;
        EXPECT_EQ(frozen, phase >= SELFCHECK_SNAP_PENDING ? 1 : 0) << line;
        if (phase >= SELFCHECK_SNAP_PENDING && window != last_window) {
            ++windows_seen;
            last_window = window;
        }
        if (phase == SELFCHECK_ARMED && window >= 1) ++armed_after;
    }
    EXPECT_EQ(windows_seen, 2) << r.tail();
    EXPECT_GE(armed_after, 1) << "thawed after the first window\n" << r.tail();
}

}  // namespace
