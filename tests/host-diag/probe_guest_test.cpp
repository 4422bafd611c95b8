// End to end: the post-load probe over the guest program draw_stall
// (guest/draw_stall) on our BIOS, run by the headless runner's machine in
// this process. Its frame hook stands for the host frame: a probe step at
// the end of every frame, and the arming a state load would make at frames
// of the test's choosing. The program fills the picture every frame but
// for twenty frames of waits in ten functions of its own; the probe sees
// it draw, stall, draw again. Each run is a child process (the machine
// runs once per process) whose standard error is kept; the run with the
// probe on is interpreted, so that the live PC is the guest's own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_cycles.h"
#include "diag_world.h"
#include "gpu/gpu_vram_dirty.h"
#include "guest/draw_stall/draw_stall.h"
#include "host/post_load_probe.h"
#include "tests/support/scratch_dir.h"
#include "tools/headless/headless_options.h"
#include "tools/headless/headless_run.h"

namespace {

using namespace diag_test;

constexpr uint32_t kMailbox = 0x001FFF00u;  // guest/lib/mailbox.h

// The host frames at which a state load arms the probe: one while the
// program draws (its 300 probes end before the stall), one a while before
// the stall, one after it.
constexpr uint64_t kArms[] = {10, DRAW_STALL_FROM - 50, DRAW_STALL_TO + 30};

// What the hook saw, written by the child for the parent: GP0 words at each
// arming and at each DONE; the cycle core's switch and advance count at
// their largest.
struct Seen {
    std::vector<uint64_t> gp0_at_arm, gp0_at_done;
    int max_cycle_diag = 0;
    uint64_t max_adv_calls = 0;
};
Seen s_seen;

void frame_hook(uint64_t frame) {
    if (frame == 0) return;
    const int armed = g_plp_cycle_diag;
    post_load_probe_on_vblank(0, 1);
    if (armed && !g_plp_cycle_diag) s_seen.gp0_at_done.push_back(gpu_get_gp0_count());
    for (uint64_t at : kArms) {
        if (frame != at) continue;
        s_seen.gp0_at_arm.push_back(gpu_get_gp0_count());
        post_load_probe_arm();
    }
    if (g_plp_cycle_diag > s_seen.max_cycle_diag) s_seen.max_cycle_diag = g_plp_cycle_diag;
    if (g_plp_adv_calls > s_seen.max_adv_calls) s_seen.max_adv_calls = g_plp_adv_calls;
}

// The run of one child: the variable as given (null: unset), interpreted
// or translated, at most `frames` host frames (0: until the program ends).
[[noreturn]] void child(const char *probe, bool interp, uint64_t frames, const ScratchDir &dir) {
    if (!std::freopen("/dev/null", "w", stdout)) _exit(9);
    if (!std::freopen(dir.file("stderr.txt").c_str(), "w", stderr)) _exit(10);
    if (probe)
        setenv("PSX_POST_LOAD_PROBE", probe, 1);
    else
        unsetenv("PSX_POST_LOAD_PROBE");
    std::vector<uint8_t> bios;
    std::string error;
    if (!headless_read_bios(PSX_KIT_BIOS_PATH, bios, error)) _exit(11);
    const PsxBiosBackend *backend = headless_backend_for(bios);
    if (!backend) _exit(12);
    auto exe = headless_read_exe(std::string(PSX_GUEST_DIR) + "/draw_stall.exe", 2u << 20, error, error);
    if (!exe) _exit(13);
    HeadlessOptions o;
    o.exe = "draw_stall.exe";
    o.frames = frames ? frames : DRAW_STALL_FRAMES + 200;
    o.frames_given = true;
    o.interp = interp;
    o.frame_hook = frame_hook;
    const HeadlessRunEnd end = headless_run_here(o, PSX_KIT_BIOS_PATH, backend, exe);
    std::fflush(stderr);
    if (!end.loaded || (end.limit && !frames)) _exit(14);
    std::ofstream out(dir.file("seen.txt"));
    for (uint64_t v : s_seen.gp0_at_arm) out << "arm " << v << "\n";
    for (uint64_t v : s_seen.gp0_at_done) out << "done " << v << "\n";
    out << "diag " << s_seen.max_cycle_diag << " " << s_seen.max_adv_calls << "\n";
    out << "frames " << memory_peek_ram_word(kMailbox + 0x20) << " " << memory_peek_ram_word(kMailbox + 0x24) << "\n";
    out.close();
    _exit(out ? 0 : 15);
}

struct GuestRun {
    std::string err;
    std::vector<uint64_t> gp0_at_arm, gp0_at_done;
    int max_cycle_diag = -1;
    uint64_t max_adv_calls = 0;
    uint32_t frames = 0, drawn = 0;
};

GuestRun run(const char *probe, bool interp, uint64_t frames = 0) {
    ScratchDir dir("host_diag_guest");
    EXPECT_TRUE(dir.ok());
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) child(probe, interp, frames, dir);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run failed (status " << status << ")";
    GuestRun r;
    r.err = dir.read("stderr.txt");
    std::istringstream in(dir.read("seen.txt"));
    for (std::string word; in >> word;) {
        uint64_t v = 0;
        if (word == "arm" && in >> v) r.gp0_at_arm.push_back(v);
        if (word == "done" && in >> v) r.gp0_at_done.push_back(v);
        if (word == "diag") in >> r.max_cycle_diag >> r.max_adv_calls;
        if (word == "frames") in >> r.frames >> r.drawn;
    }
    return r;
}

// The probe's lines after each arming, one list per arming.
std::vector<std::vector<std::string>> by_arming(const std::string &err) {
    std::vector<std::vector<std::string>> out;
    for (const std::string &line : lines_with(err, "")) {
        if (line.rfind("savestate: post_load_probe armed", 0) == 0)
            out.emplace_back();
        else if (!out.empty() && line.rfind("post_load_probe ", 0) == 0)
            out.back().push_back(line);
    }
    return out;
}

int number_of(const std::string &line) { return std::atoi(line.c_str() + std::strlen("post_load_probe #")); }
bool is_probe(const std::string &line) { return line.rfind("post_load_probe #", 0) == 0; }
uint32_t hex(const std::string &text) { return uint32_t(std::strtoul(text.c_str(), nullptr, 16)); }

// "name (when): 0xPC×n ..." as its PCs and counts, in order.
std::vector<std::pair<uint32_t, uint32_t>> tally_of(const std::string &line) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    std::istringstream in(line.substr(line.find("):") + 2));
    for (std::string word; in >> word;) {
        const size_t times = word.find("×");
        out.emplace_back(hex(word.substr(0, times)),
                         uint32_t(std::strtoul(word.c_str() + times + std::strlen("×"), nullptr, 10)));
    }
    return out;
}

// A tally as the probe keeps it: at most 8 distinct PCs, 0 never counted.
void count(std::vector<std::pair<uint32_t, uint32_t>> &tally, uint32_t pc) {
    if (!pc) return;
    for (auto &entry : tally)
        if (entry.first == pc) {
            ++entry.second;
            return;
        }
    if (tally.size() < 8) tally.emplace_back(pc, 1);
}

// Interpreted, so that the live PC is the guest's own: armed at frame 10
// while the program draws; at frame 350, fifty frames before its stall;
// at frame 450 after it.
TEST(PostLoadProbeGuest, FollowsTheGameDrawingStallingAndArmedAgain) {
    const GuestRun r = run("1", true);
    EXPECT_EQ(r.frames, DRAW_STALL_FRAMES) << "the program ran to its end";
    EXPECT_EQ(r.drawn, DRAW_STALL_FRAMES - (DRAW_STALL_TO - DRAW_STALL_FROM));
    EXPECT_EQ(r.max_cycle_diag, 1);
    const std::vector<std::vector<std::string>> armings = by_arming(r.err);
    ASSERT_EQ(armings.size(), 3u) << r.err;
    ASSERT_EQ(r.gp0_at_arm.size(), 3u);

    // Drawing all the while: probes 1 to 32, every 15th, the last, DONE
    // with the GP0 words the GPU took in those 300 frames, three a frame.
    std::vector<int> printed, want;
    for (const std::string &line : armings[0]) {
        if (!is_probe(line)) continue;
        printed.push_back(number_of(line));
        EXPECT_EQ(field(line, "gp0"), "3") << line;
    }
    for (int i = 1; i <= 32; ++i) want.push_back(i);
    for (int i = 45; i <= 300; i += 15) want.push_back(i);
    EXPECT_EQ(printed, want);
    ASSERT_EQ(r.gp0_at_done.size(), 1u) << "only the first arming ran its 300 probes";
    const uint64_t gp0 = r.gp0_at_done[0] - r.gp0_at_arm[0];
    EXPECT_EQ(gp0, 900u);
    EXPECT_EQ(armings[0].back(),
              "post_load_probe DONE: n=300 swap_tot=0 skip_tot=0 dirty_tot=0 gp0_tot=" + std::to_string(gp0));

    // The stall: probes 50 to 69 each print with no GP0 word; STALL_END at
    // 70 with both tallies. Ten waits in functions of their own, then the
    // first again: the live tally lists the first eight, the first's count
    // growing on, the ninth and tenth dropped.
    const std::vector<std::string> &around = armings[1];
    printed.clear();
    want.clear();
    std::vector<std::pair<uint32_t, uint32_t>> stall, live;
    std::vector<uint32_t> lives;
    size_t end = 0;
    for (size_t i = 0; i < around.size(); ++i) {
        const std::string &line = around[i];
        if (!is_probe(line)) {
            if (line.find("STALL_END") != std::string::npos) end = i;
            continue;
        }
        const int n = number_of(line);
        printed.push_back(n);
        const bool stalled = n >= 50 && n < 70;
        EXPECT_EQ(field(line, "gp0"), stalled ? "0" : "3") << line;
        if (!stalled) continue;
        const uint32_t irq = hex(field(line, "irq_pc"));
        count(stall, irq ? irq : hex(field(line, "resume")));
        count(stall, hex(field(line, "func")));
        count(live, hex(field(line, "live")));
        if (std::find(lives.begin(), lives.end(), hex(field(line, "live"))) == lives.end())
            lives.push_back(hex(field(line, "live")));
    }
    for (int i = 1; i <= 32; ++i) want.push_back(i);
    want.push_back(45);
    for (int i = 50; i < 70; ++i) want.push_back(i);
    want.push_back(75);
    want.push_back(90);
    EXPECT_EQ(printed, want);
    EXPECT_EQ(lives.size(), size_t(DRAW_STALL_WAITS)) << "a live PC in each wait";
    ASSERT_GT(end, 0u) << "no STALL_END";
    ASSERT_LT(end + 2, around.size());
    EXPECT_EQ(around[end].rfind("post_load_probe STALL_END at #70 after 20 vblanks (", 0), 0u) << around[end];
    EXPECT_EQ(around[end + 1].rfind("post_load_probe stall_pcs (end): ", 0), 0u) << around[end + 1];
    EXPECT_EQ(tally_of(around[end + 1]), stall) << around[end + 1];
    EXPECT_EQ(around[end + 2].rfind("post_load_probe live_pcs (end): ", 0), 0u) << around[end + 2];
    const std::vector<std::pair<uint32_t, uint32_t>> listed = tally_of(around[end + 2]);
    EXPECT_EQ(listed, live) << around[end + 2];
    ASSERT_EQ(listed.size(), 8u);
    EXPECT_EQ(listed[0].second, 1u + (DRAW_STALL_TO - DRAW_STALL_FROM - DRAW_STALL_WAITS)) << "the first wait's";
    for (size_t i = 1; i < listed.size(); ++i) EXPECT_EQ(listed[i].second, 1u);

    // Armed again: from probe 1, until the program ends at probe 270.
    printed.clear();
    for (const std::string &line : armings[2])
        if (is_probe(line)) printed.push_back(number_of(line));
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.front(), 1);
    EXPECT_EQ(printed.back(), 270);
}

TEST(PostLoadProbeGuest, WithoutTheVariableNothingIsPrinted) {
    const GuestRun r = run(nullptr, false, 320);
    EXPECT_EQ(r.err.find("post_load_probe"), std::string::npos) << r.err;
    EXPECT_EQ(r.max_cycle_diag, 0);
    EXPECT_EQ(r.max_adv_calls, 0u);
    EXPECT_GT(r.drawn, 300u) << "it drew";
}

}  // namespace
