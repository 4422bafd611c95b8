// The post-load probe over the real counters it reads: GP0 words written
// to the GPU, the interrupt controller's check and resume PCs, the
// dispatcher's function, a registered CPU with its registers and guest
// words, the cycle core's counters. Which probes print, the stall and its
// end with the two tallies, the DONE line and its totals, a new arming,
// and the variable off. The OpenGL renderer's present counters do not
// exist yet: a double hands out known figures (by --wrap).
#include <cstring>
#include <map>

#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_cycles.h"
#include "core/psx_runtime.h"
#include "diag_world.h"
#include "gpu/gpu.h"
#include "host/post_load_probe.h"

namespace {

using namespace diag_test;

// The present counters each probe takes: skips, swaps, dirty marks.
uint64_t s_gl_skips = 0, s_gl_swaps = 0, s_gl_dirty = 0;
// SetUp zeroes the three figures above but leaves this count alone. The first test's expectation
// of exactly 1 therefore holds while nothing earlier in the same process has armed the probe.
int s_gl_resets = 0;

}  // namespace

extern "C" {
// The linker's --wrap sends calls of gl_renderer_present_probe_reset to this symbol by its plain
// name, so both doubles need C linkage: a mangled C++ name would not match.
void __wrap_gl_renderer_present_probe_reset(void) { ++s_gl_resets; }
// Taking does not clear the figures here: they stand until a test sets others, and each further
// call hands out the same ones. The constant 2 comes back in the line as force=2.
void __wrap_gl_renderer_present_probe_take(uint64_t *skips, uint64_t *swaps, uint64_t *dirty_marks,
                                           uint32_t *force_remaining) {
    *skips = s_gl_skips;
    *swaps = s_gl_swaps;
    *dirty_marks = s_gl_dirty;
    *force_remaining = 2;
}
}

namespace {

// Guest words the registered CPU reads.
std::map<uint32_t, uint32_t> s_words;
// An address without an entry reads 0. The lookup uses find, since operator[] would add an entry
// for each address read.
uint32_t read_word(uint32_t address) {
    auto it = s_words.find(address);
    return it == s_words.end() ? 0 : it->second;
}

// One probe line's figures by key.
std::map<std::string, std::string> figures(const std::string &line) {
    std::map<std::string, std::string> out;
    std::istringstream in(line);
    // Splits at white space and keeps the words with an equals sign. From " vb(r=3 d=2 a=1) " come
    // r=3, d=2 and a=1: the key loses all up to its last opening bracket, the value its closing
    // ones.
    for (std::string word; in >> word;) {
        const size_t eq = word.find('=');
        if (eq == std::string::npos) continue;
        std::string key = word.substr(0, eq);
        if (const size_t open = key.rfind('('); open != std::string::npos) key = key.substr(open + 1);
        std::string value = word.substr(eq + 1);
        while (!value.empty() && value.back() == ')') value.pop_back();
        // A key that occurs again in another group of the line keeps its first value, so a figure
        // inside a later group may have to be checked in the line's text instead. The tests read
        // the map with operator[], so a key the line lacks gives an empty string and fails the
        // comparison.
        if (!out.count(key)) out[key] = value;
    }
    return out;
}

// The probe number of a "post_load_probe #n:" line.
int number_of(const std::string &line) { return std::atoi(line.c_str() + std::strlen("post_load_probe #")); }

// The probe and the counters it reads are globals that outlive a test, and the fixture resets just
// the clock, the CPU, the guest words and the present figures. Each test therefore calls arm()
// before its first vblank(), which starts the numbering at 1 whatever the test before left behind.
class PostLoadProbe : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("PSX_POST_LOAD_PROBE", "1", 1);
        use_test_clock();
        cpu_ = CPUState{};
        // Has to follow the line that resets cpu_, which would wipe the pointer again.
        cpu_.read_word = read_word;
        debug_cpu_ptr = &cpu_;
        s_words.clear();
        s_gl_skips = s_gl_swaps = s_gl_dirty = 0;
    }
    void TearDown() override {
        // The pointer leads into the fixture object, which GoogleTest destroys after each test;
        // left set, it would dangle.
        debug_cpu_ptr = nullptr;
        diag_clock_reset();
    }

    // Arms the probe; the "armed" line.
    static std::string arm() {
        // GoogleTest allows one capture of stderr at a time, so arm() and vblank() each close
        // their own and must not be called inside another.
        testing::internal::CaptureStderr();
        post_load_probe_arm();
        return testing::internal::GetCapturedStderr();
    }

    // A vblank after the guest wrote `words` GP0 words (NOPs) and ran
    // `cycles` cycles; what the probe printed.
    static std::string vblank(int words, uint64_t cycles = 564480, int turbo = 0, int presented = 1) {
        // The frame's work comes before the probe step: words, cycles and clock have to move first
        // for this probe to report them as its own changes.
        for (int i = 0; i < words; ++i) gpu_write_gp0(0);
        psx_cycle_count += cycles;
        g_now_us += kNtscFrameUs;
        testing::internal::CaptureStderr();
        post_load_probe_on_vblank(turbo, presented);
        return testing::internal::GetCapturedStderr();
    }

    CPUState cpu_;
};

TEST_F(PostLoadProbe, WhileTheGuestDrawsTheLinesThinOut) {
    EXPECT_EQ(arm(), "savestate: post_load_probe armed (300 vblanks; PSX_POST_LOAD_PROBE=1; live_pc/ci/adv diag on)\n");
    EXPECT_EQ(g_plp_cycle_diag, 1);
    EXPECT_EQ(s_gl_resets, 1);
    std::vector<int> printed;
    uint64_t gp0 = 0, swaps = 0, skips = 0, dirty = 0;
    std::string done;
    for (int i = 1; i <= 300; ++i) {
        // Between 1 and 7 words, never 0, so no stall begins and the thinning shows alone. The
        // four figures repeat with periods 7, 2, 3 and 5, so a line that swapped two of them would
        // soon fail.
        const int words = i % 7 + 1;
        s_gl_swaps = i % 2;
        s_gl_skips = i % 3;
        s_gl_dirty = uint64_t(i % 5) * 4;
        // The sums take in the probes that print no line as well. Over 300 vblanks they reach 1203
        // words, 150 swaps, 300 skips and 2400 dirty marks.
        gp0 += uint64_t(words);
        swaps += s_gl_swaps;
        skips += s_gl_skips;
        dirty += s_gl_dirty;
        const std::string out = vblank(words);
        for (const std::string &line : lines_with(out, "post_load_probe #")) {
            ASSERT_EQ(number_of(line), i);
            printed.push_back(i);
            std::map<std::string, std::string> f = figures(line);
            EXPECT_EQ(f["gp0"], std::to_string(words)) << line;
            EXPECT_EQ(f["swap"], std::to_string(s_gl_swaps)) << line;
            EXPECT_EQ(f["skip"], std::to_string(s_gl_skips)) << line;
            EXPECT_EQ(f["dirty_marks"], std::to_string(s_gl_dirty)) << line;
            EXPECT_EQ(f["force"], "2") << line;
        }
        EXPECT_EQ(out.find("STALL"), std::string::npos);
        if (i < 300) {
            EXPECT_EQ(lines_with(out, "post_load_probe DONE").size(), 0u);
        }
        // After the loop this holds the output of vblank 300, the one that must carry the DONE
        // line.
        done = out;
    }
    std::vector<int> want;
    for (int i = 1; i <= 32; ++i) want.push_back(i);
    // 45, 60 and so on to 300 are 18 numbers, which with the first 32 makes 50 printed lines.
    for (int i = 45; i <= 300; i += 15) want.push_back(i);
    EXPECT_EQ(printed, want);
    EXPECT_EQ(lines_with(done, "post_load_probe DONE"),
              std::vector<std::string>{format("post_load_probe DONE: n=300 swap_tot=%llu skip_tot=%llu dirty_tot=%llu "
                                              "gp0_tot=%llu",
                                              (unsigned long long)swaps, (unsigned long long)skips,
                                              (unsigned long long)dirty, (unsigned long long)gp0)});
    EXPECT_EQ(g_plp_cycle_diag, 0) << "done";
    EXPECT_EQ(vblank(3), "") << "no probes left";
}

TEST_F(PostLoadProbe, ALineCarriesThePositionAndTheChangesSinceTheLastProbe) {
    cpu_.pc = 0x80012340;
    cpu_.gpr[31] = 0x80011110;
    cpu_.gpr[28] = 0x80090000;
    // 0x401 sets bits 0 and 10, which the line shows as iec=1 and im2=1.
    cpu_.cop0[PSX_COP0_SR] = 0x40000401;
    cpu_.cop0[PSX_COP0_CAUSE] = 0x00000400;
    // The two gp words lie at fixed offsets from register 28, here at 0x800909F8 and 0x80090A48.
    // The first is printed signed, hence -2.
    s_words[0x80090000 + 0x9F8] = 0xFFFFFFFE;  // -2
    s_words[0x80090000 + 0xA48] = 77;
    s_words[0x108] = 0x80004000;  // the process control block
    // The word at 0x108 points to 0x80004000, yet the entry is stored under 0x00004000. The map
    // matches exact addresses, so tcb comes out right only if the probe drops the top bit before
    // the second read.
    s_words[0x00004000] = 0x80005000;  // its current thread
    // This one call sets both irq_pc and resume, so the line shows the same address twice.
    psx_irq_arm_compiled_resume_pc(0x80020000);
    g_debug_current_func_addr = 0x80021000;
    g_debug_last_store_pc = 0x80021010;
    i_stat = 0x5;
    i_mask = 0x7D;
    arm();
    // These rises come after arm(), so they fall between the arming and probe 1 and show in full
    // as r=3, d=2, a=1 and stores=1000.
    g_vblank_raise_count += 3;
    g_vblank_deliver_count += 2;
    g_vblank_ack_count += 1;
    g_guest_store_count += 1000;
    const std::string line = lines_with(vblank(4, 123456, 1, 0), "post_load_probe #")[0];
    std::map<std::string, std::string> f = figures(line);
    EXPECT_EQ(line.rfind("post_load_probe #1: live=0x80012340 ra=0x80011110 irq_pc=0x80020000 resume=0x80020000 "
                         "func=0x80021000 store=0x80021010 ",
                         0),
              0u)
        << line;
    EXPECT_EQ(f["turbo"], "1");
    EXPECT_EQ(f["reached"], "0");
    EXPECT_EQ(f["tcb"], "0x80005000");
    EXPECT_EQ(f["gp9f8"], "-2");
    EXPECT_EQ(f["gpA48"], "77");
    EXPECT_EQ(f["sr"], "0x40000401");
    EXPECT_EQ(f["iec"], "1");
    EXPECT_EQ(f["im2"], "1");
    EXPECT_EQ(f["cause"], "0x00000400");
    EXPECT_EQ(f["istat"], "0x5");
    EXPECT_EQ(f["imask"], "0x7D");
    EXPECT_EQ(f["cyc"], "123456");
    EXPECT_EQ(f["host_ms"], format("%.2f", kNtscFrameUs / 1000.0));
    EXPECT_NE(line.find(" vb(r=3 d=2 a=1) "), std::string::npos) << line;
    EXPECT_EQ(f["stores"], "1000");
    EXPECT_EQ(f["gp0"], "4");
    GpuDisplayInfo fb{};
    gpu_get_display_info(&fb);
    // Guards the comparison below against a display that was never set up, where zeros would match
    // zeros.
    ASSERT_GT(fb.width, 0u);
    EXPECT_NE(line.find(format(" fb=%ux%u@(%u,%u) dis=%d d24=0 ", fb.width, fb.height, fb.display_x, fb.display_y,
                               fb.disabled ? 1 : 0)),
              std::string::npos)
        << line;
    // All zero although cyc is 123456: vblank() adds to psx_cycle_count directly and does not go
    // through psx_advance_cycles_slow, where advances are counted.
    EXPECT_NE(line.find(" adv(n=0 sum=0 max=0 svc=0) "), std::string::npos) << line;
    EXPECT_NE(line.find(" cd(pend=0 cmd=0x00 dly=0 read=0 rdly=0 xa=0 wait=0 boost=0) "), std::string::npos)
        << line;

    // The next probe's figures count from this one.
    g_vblank_raise_count += 1;
    const std::string next = lines_with(vblank(1, 10), "post_load_probe #")[0];
    EXPECT_NE(next.find(" vb(r=1 d=0 a=0) "), std::string::npos) << next;
    EXPECT_EQ(figures(next)["cyc"], "10");
    EXPECT_EQ(figures(next)["stores"], "0");

    // Without a registered CPU its fields read 0.
    debug_cpu_ptr = nullptr;
    // The guest words are still in the map, so gp9f8=0 here, after -2 above, comes from the lack
    // of a CPU and not from the memory.
    f = figures(lines_with(vblank(1), "post_load_probe #")[0]);
    EXPECT_EQ(f["live"], "0x00000000");
    EXPECT_EQ(f["tcb"], "0x00000000");
    EXPECT_EQ(f["gp9f8"], "0");
}

TEST_F(PostLoadProbe, TheCycleCoreCountsItsAdvancesWhileArmed) {
    arm();
    g_plp_svc_calls += 2;  // the device service counts itself
    // Three advances: 40 + 700 + 12 = 752, the largest 700. The svc figure is left open in the
    // comparison.
    for (uint32_t n : {40u, 700u, 12u}) psx_advance_cycles_slow(n);
    std::string line = lines_with(vblank(1, 0), "post_load_probe #")[0];
    EXPECT_NE(line.find(" adv(n=3 sum=752 max=700 svc="), std::string::npos) << line;
    psx_advance_cycles_slow(5);
    line = lines_with(vblank(1, 0), "post_load_probe #")[0];
    EXPECT_NE(line.find(" adv(n=1 sum=5 max=5 svc="), std::string::npos) << "the largest starts again: " << line;
}

// Probes 40 to 49 see no GP0 word: each prints; five stall PCs with their
// functions fill the stall tally (8 PCs), the last pair is dropped, then
// the first pair comes back and its counts grow.
TEST_F(PostLoadProbe, AStallPrintsEveryProbeAndItsEndTheTallies) {
    arm();
    // Takes the probe to 39. Of the ten that follow, only 45 would print while drawing, so the
    // other nine lines are there because of the stall.
    for (int i = 1; i < 40; ++i) vblank(2);
    std::vector<int> printed;
    for (int i = 0; i < 10; ++i) {
        // Site 0 serves for i = 0 and 5 to 9, hence its count of 6. Each probe tallies two
        // addresses, so sites 0 to 3 fill the eight places and site 4 finds none.
        const int site = i < 5 ? i : 0;
        psx_irq_arm_compiled_resume_pc(0x80030000 + 0x100 * uint32_t(site));
        g_debug_current_func_addr = 0x80040000 + 0x100 * uint32_t(site);
        cpu_.pc = i < 9 ? 0x80050000 + 4 * uint32_t(i) : 0x80050000;  // nine live PCs, then the first again
        const std::string out = vblank(0);
        for (const std::string &line : lines_with(out, "post_load_probe #")) {
            printed.push_back(number_of(line));
            EXPECT_EQ(figures(line)["gp0"], "0");
        }
        EXPECT_EQ(out.find("STALL_END"), std::string::npos);
    }
    std::vector<int> want;
    for (int i = 40; i < 50; ++i) want.push_back(i);
    EXPECT_EQ(printed, want);

    // Set before the vblank that ends the stall, these addresses appear in the STALL_END line but
    // in neither tally: the ending probe reports its own position and is not counted as stalled.
    psx_irq_arm_compiled_resume_pc(0x80060000);
    g_debug_current_func_addr = 0x80061000;
    cpu_.pc = 0x80062000;
    cpu_.gpr[31] = 0x80063000;
    const std::string end = vblank(1);
    const std::vector<std::string> lines = lines_with(end, "post_load_probe ");
    ASSERT_EQ(lines.size(), 3u) << end;  // drawing again: probe 50 itself is thinned out
    EXPECT_EQ(lines[0], "post_load_probe STALL_END at #50 after 10 vblanks (irq_pc=0x80060000 resume=0x80060000 "
                        "func=0x80061000 live=0x80062000 ra=0x80063000 unit=0 disp=0)");
    EXPECT_EQ(lines[1], "post_load_probe stall_pcs (end): 0x80030000×6 0x80040000×6 0x80030100×1 0x80040100×1 "
                        "0x80030200×1 0x80040200×1 0x80030300×1 0x80040300×1");
    EXPECT_EQ(lines[2], "post_load_probe live_pcs (end): 0x80050000×2 0x80050004×1 0x80050008×1 0x8005000C×1 "
                        "0x80050010×1 0x80050014×1 0x80050018×1 0x8005001C×1");

    // A second stall starts with empty tallies.
    vblank(0);
    // Probe 51 stalled with the addresses set before probe 50, and probe 52 ends it, so each
    // address stands in its tally once.
    const std::vector<std::string> again = lines_with(vblank(5), "post_load_probe ");
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0].rfind("post_load_probe STALL_END at #52 after 1 vblanks", 0), 0u) << again[0];
    EXPECT_EQ(again[1], "post_load_probe stall_pcs (end): 0x80060000×1 0x80061000×1");
    EXPECT_EQ(again[2], "post_load_probe live_pcs (end): 0x80062000×1");
}

TEST_F(PostLoadProbe, AStallAtTheLastProbeListsTheTalliesBeforeDone) {
    arm();
    // 298 drawing probes leave 299 and 300 for the stall, which explains the count of 2 below.
    for (int i = 1; i < 299; ++i) vblank(1);
    psx_irq_arm_compiled_resume_pc(0x80070000);
    g_debug_current_func_addr = 0;  // not tallied
    cpu_.pc = 0;                    // not tallied
    vblank(0);
    const std::vector<std::string> lines = lines_with(vblank(0), "post_load_probe ");
    // The live tally stayed empty and gets no line. What remains is probe 300, the stall tally
    // under its own label in place of STALL_END, and DONE.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(number_of(lines[0]), 300);
    EXPECT_EQ(lines[1], "post_load_probe stall_pcs (done-still-stalled): 0x80070000×2");
    EXPECT_EQ(lines[2].rfind("post_load_probe DONE: n=300 ", 0), 0u) << lines[2];
    EXPECT_EQ(g_plp_cycle_diag, 0);
}

TEST_F(PostLoadProbe, ANewArmingStartsAgainAtProbeOne) {
    arm();
    for (int i = 0; i < 40; ++i) vblank(1);
    EXPECT_NE(arm().find("armed"), std::string::npos);
    // Without the restart this would be probe 41, which prints nothing.
    EXPECT_EQ(number_of(lines_with(vblank(1), "post_load_probe #")[0]), 1);
    // Starts at 1 for the probe just read. The loop does not count the vblank that prints DONE,
    // hence the + 1 below.
    int probes = 1;
    while (vblank(1).find("DONE") == std::string::npos) ++probes;
    EXPECT_EQ(probes + 1, 300);
}

TEST(PostLoadProbeOff, WithoutTheVariableNothingIsProbed) {
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // deduce.
    for (const char *value : {static_cast<const char *>(nullptr), "0", "", "2"}) {
        SCOPED_TRACE(value ? value : "(unset)");
        in_child([&] {
            Child c;
            if (value)
                setenv("PSX_POST_LOAD_PROBE", value, 1);
            else
                unsetenv("PSX_POST_LOAD_PROBE");
            testing::internal::CaptureStderr();
            post_load_probe_arm();
            // More vblanks than the 300 of an arming, each with a GP0 word and a counted kind of
            // advance, so a probe that had armed would show in the output or in g_plp_adv_calls.
            for (int i = 0; i < 400; ++i) {
                gpu_write_gp0(0);
                psx_advance_cycles_slow(100);
                post_load_probe_on_vblank(0, 1);
            }
            const std::string err = testing::internal::GetCapturedStderr();
            c.check(err.find("post_load_probe") == std::string::npos, "printed: " + err);
            c.check(g_plp_cycle_diag == 0 && g_plp_adv_calls == 0, "the cycle core counted");
            c.finish();
        });
    }
}

}  // namespace
