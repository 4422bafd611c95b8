// The check on a running machine: the machine tour (guest/machine_tour)
// from its disc that runs until stopped, under our BIOS, run by the
// headless runner's machine in a child of this process. The test's host
// frame does what the program's does for the check: the pad released and
// noted unless the check replays, the frame end, the reload after it.
// Windows of 8 frames every 120:
//  - window 1: one sound-RAM byte changed at frame 3 of the third counted
//    replay only; the window fails there, the sound chip's part differing;
//  - window 2: a savestate request during the second counted replay
//    aborts it;
//  - window 3 passes, the machine left alone.
// The child stops itself after window 3.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/memory.h"
#include "devices/sio.h"
#include "devices/spu.h"
#include "state/selfcheck.h"
#include "tests/support/scratch_dir.h"
#include "tools/headless/headless_options.h"
#include "tools/headless/headless_run.h"

namespace {

constexpr uint32_t kTourEntry = 0x80010000u;
constexpr uint32_t kChangedIdx = 3;
constexpr uint32_t kChangedByte = 0x7FF00;  // sound RAM the tour's voice never reaches
constexpr uint64_t kFrameLimit = 4000;

// ---- in the child -------------------------------------------------------------------
//
// A reload leaves the hook by the scheduler's long jump: nothing here has
// a destructor.

int s_savestate_asked = 0;
int s_last_phase = 0;

extern "C" int __real_savestate_pending(void);
extern "C" int __wrap_savestate_pending(void) { return s_savestate_asked || __real_savestate_pending(); }

void host_frame(uint64_t frame) {
    if (frame == 0) {
        psx_selfcheck_init(const_cast<CPUState *>(&headless_cpu()), memory_get_bios_checksum(), kTourEntry);
        return;
    }
    if (!psx_selfcheck_replay_input()) {
        sio_set_pad_state_slot(0, 0xFFFF);
        psx_selfcheck_note_pad(0, 0xFFFF, 0x80, 0x80, 0x80, 0x80, 0);
    }
    const SelfCheckTestView v = psx_selfcheck_view_for_tests();
    const bool counted = v.phase == SELFCHECK_REPLAYING && !v.warming;
    if (counted && v.window_no == 1 && v.pass == 3 && v.replay_idx == kChangedIdx) {
        spu_get_ram_ptr()[kChangedByte] ^= 0x5A;
        std::fprintf(stderr, "test: sound RAM changed at idx %u\n", v.replay_idx);
    }
    s_savestate_asked = counted && v.window_no == 2 && v.pass == 2 && v.replay_idx == 2;
    psx_selfcheck_finish_frame(0);
    s_savestate_asked = 0;
    const SelfCheckTestView after = psx_selfcheck_view_for_tests();
    if (after.phase == SELFCHECK_ARMED && s_last_phase != SELFCHECK_ARMED && after.window_no > 0)
        std::fprintf(stderr, "test: window %u over at boundary %u, next %u\n", after.window_no, after.boundary,
                     after.next_window);
    s_last_phase = after.phase;
    if (after.window_no == 3 && after.phase == SELFCHECK_ARMED) {
        std::fflush(stderr);
        _exit(0);
    }
    psx_selfcheck_flush_load();
}

[[noreturn]] void child(const std::string &err_path) {
    if (!std::freopen("/dev/null", "w", stdout)) _exit(9);
    if (!std::freopen(err_path.c_str(), "w", stderr)) _exit(10);
    setenv("PSX_RB_SELFCHECK", "1", 1);
    setenv("PSX_RB_SELFCHECK_SPAN", "8", 1);
    setenv("PSX_RB_SELFCHECK_INTERVAL", "120", 1);
    unsetenv("PSX_RB_SPU_DIG_REGS_ONLY");
    std::vector<uint8_t> bios;
    std::string error;
    if (!headless_read_bios(PSX_KIT_BIOS, bios, error)) _exit(11);
    const PsxBiosBackend *backend = headless_backend_for(bios);
    if (!backend) _exit(12);
    auto exe = headless_read_exe(std::string(PSX_GUEST_DIR) + "/machine_tour.exe", 2u << 20, error, error);
    if (!exe) _exit(13);
    HeadlessOptions o;
    o.exe = "machine_tour.exe";
    o.disc = std::string(PSX_GUEST_DIR) + "/disc/machine_tour_forever.cue";
    o.frames = kFrameLimit;
    o.frames_given = true;
    o.frame_hook = host_frame;
    headless_run_here(o, PSX_KIT_BIOS, backend, exe);
    std::fprintf(stderr, "test: the run ended before window 3\n");
    std::fflush(stderr);
    _exit(14);
}

// ---- in the test --------------------------------------------------------------------

std::vector<std::string> lines_of(const std::string &path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<std::string> with(const std::vector<std::string> &lines, const std::string &text) {
    std::vector<std::string> out;
    for (const std::string &l : lines)
        if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
}

std::string joined(const std::vector<std::string> &lines) {
    std::string s;
    for (const std::string &l : lines)
        if (l.rfind("tolvane: selfcheck", 0) == 0 || l.rfind("test:", 0) == 0) s += l + "\n";
    return s;
}

TEST(SelfCheckRun, AChangeInTheThirdReplayFailsTheWindowAndASavestateAbortsOne) {
    ScratchDir dir("selfcheck_run");
    ASSERT_TRUE(dir.ok());
    const std::string err = dir.file("err.txt");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) child(err);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::vector<std::string> lines = lines_of(err);
    const std::string all = joined(lines);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << all;

    // Window 1: every warm-resim difference lies at or after the change, the
    // first at it with the sound chip's part alone; the failure counted.
    const std::vector<std::string> changed = with(lines, "test: sound RAM changed at idx 3");
    ASSERT_EQ(changed.size(), 1u) << all;
    const std::vector<std::string> diverge = with(lines, "tolvane: selfcheck win#1 DIVERGE ");
    ASSERT_GE(diverge.size(), 1u) << all;
    EXPECT_EQ(diverge[0].rfind("tolvane: selfcheck win#1 DIVERGE idx=3 parts=aux core=", 0), 0u) << all;
    for (const std::string &d : diverge) {
        unsigned idx = 0;
        ASSERT_EQ(std::sscanf(d.c_str(), "tolvane: selfcheck win#1 DIVERGE idx=%u", &idx), 1) << d;
        EXPECT_GE(idx, kChangedIdx) << d;
        EXPECT_NE(d.find(" parts=aux "), std::string::npos) << d;
    }
    EXPECT_EQ(with(lines, "tolvane: selfcheck win#1 idx=3 gpr_diff n=0 (none)").size(), 1u) << all;
    const std::string fail = "tolvane: selfcheck win#1 FAIL warm-resim(#2vs#3) mismatched=" +
                             std::to_string(diverge.size()) +
                             "/8 first_idx=3; cold(#1vs#2) mismatched=0/8 first_idx=0; restore-drift ";
    const std::vector<std::string> verdict1 = with(lines, "tolvane: selfcheck win#1 FAIL");
    ASSERT_EQ(verdict1.size(), 1u) << all;
    EXPECT_EQ(verdict1[0].rfind(fail, 0), 0u) << all;
    EXPECT_NE(verdict1[0].find(" (pass=0 fail=1)"), std::string::npos) << all;
    EXPECT_TRUE(with(lines, "win#1 PASS").empty()) << all;
    EXPECT_TRUE(with(lines, "win#1 COLD").empty()) << all;

    // Window 2: aborted in its second counted replay; the next an interval
    // after the abort.
    EXPECT_EQ(with(lines, "tolvane: selfcheck win#2 aborted (user savestate during replay)").size(), 1u) << all;
    EXPECT_EQ(with(lines, "tolvane: selfcheck win#2 replay#2 begin").size(), 1u) << all;
    EXPECT_TRUE(with(lines, "tolvane: selfcheck win#2 replay#3 begin").empty()) << all;
    EXPECT_TRUE(with(lines, "win#2 PASS").empty() && with(lines, "win#2 FAIL").empty()) << all;
    const std::vector<std::string> over = with(lines, "test: window 2 over at boundary ");
    ASSERT_EQ(over.size(), 1u) << all;
    unsigned boundary = 0, next = 0;
    ASSERT_EQ(std::sscanf(over[0].c_str(), "test: window 2 over at boundary %u, next %u", &boundary, &next), 2);
    EXPECT_EQ(next, boundary + 120);
    const std::vector<std::string> snap3 = with(lines, "tolvane: selfcheck win#3 snap boundary=");
    ASSERT_EQ(snap3.size(), 1u) << all;
    unsigned opened = 0;
    ASSERT_EQ(std::sscanf(snap3[0].c_str(), "tolvane: selfcheck win#3 snap boundary=%u", &opened), 1);
    EXPECT_EQ(opened, next) << "the window opened when due and took its snapshot at the first poll";

    // Window 3 passes, and the totals count both verdicts.
    const std::vector<std::string> verdict3 =
        with(lines, "tolvane: selfcheck win#3 PASS warm-resim(#2vs#3) 8/8; cold(#1vs#2) mismatched=0/8; "
                    "restore-drift ");
    ASSERT_EQ(verdict3.size(), 1u) << all;
    EXPECT_NE(verdict3[0].find(" (pass=1 fail=1)"), std::string::npos) << all;
    EXPECT_TRUE(with(lines, "win#3 DIVERGE").empty()) << all;
}

}  // namespace
