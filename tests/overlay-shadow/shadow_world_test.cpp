// Shadow comparison on a live machine whose RAM holds small guest
// functions placed by the tests, with our generator's shard of them in a
// scratch cache (its C kept, so that a test can build a changed shard from
// it): passes and settling, the address selection, the gates that leave a
// target to the interpreter, skipped comparisons, the divergence records'
// limits, the refusal of a guest thread switch inside the native half and
// the end of a comparison that a long jump leaves.
#include <csetjmp>
#include <functional>

#include "core/interrupts.h"
#include "core/psx_bios_backend.h"
#include "core/psx_fiber.h"
#include "core/psx_neighbours.h"
#include "devices/gte.h"
#include "loader_world.h"
#include "overlays/overlay_ci.h"
#include "overlays/overlay_dispatch.h"
#include "overlays/overlay_shadow.h"
#include "overlays/overlay_shadow_state.h"
#include "tests/support/tool_run.h"

// The in-exception answer the test gives (-1: the real one).
int g_test_in_exception = -1;

extern "C" {
int __real_psx_get_in_exception(void);
int __wrap_psx_get_in_exception(void) {
    return g_test_in_exception >= 0 ? g_test_in_exception : __real_psx_get_in_exception();
}

// What the changed shards call at their function's start.
void (*g_shadow_test_hook)(CPUState *) = nullptr;
void shadow_test_hook(CPUState *cpu) {
    if (g_shadow_test_hook) g_shadow_test_hook(cpu);
}
}

namespace loader_test {
namespace {

constexpr uint32_t kBase = 0x80100000u;
constexpr uint32_t kReturn = 0x80012340u;

// The guest functions (MIPS words) and their entries.
constexpr uint32_t kSum = kBase;            // v0 = a0 + a1 + lo(a0 * a1)
constexpr uint32_t kNine = kBase + 0x100;   // v0 = 9
constexpr uint32_t kIsolated = kBase + 0x200;  // a store with the cache isolated, v0 = 5
constexpr uint32_t kImageBytes = 0x300;

const std::vector<uint32_t> kSumWords = {
    0x00851021u,  // addu v0, a0, a1
    0x00850018u,  // mult a0, a1
    0x00001812u,  // mflo v1
    0x03E00008u,  // jr ra
    0x00431021u,  // addu v0, v0, v1
};
const std::vector<uint32_t> kNineWords = {
    0x03E00008u,  // jr ra
    0x24020009u,  // addiu v0, zero, 9
};
const std::vector<uint32_t> kIsolatedWords = {
    0x40086000u,  // mfc0 t0, sr
    0x3C090001u,  // lui t1, 1 (IsC)
    0x01094825u,  // or t1, t0, t1
    0x40896000u,  // mtc0 t1, sr
    0x00000000u,  // nop
    0xAC800000u,  // sw zero, 0(a0)
    0x40886000u,  // mtc0 t0, sr
    0x00000000u,  // nop
    0x03E00008u,  // jr ra
    0x24020005u,  // addiu v0, zero, 5
};

uint32_t sum_of(uint32_t a, uint32_t b) { return a + b + a * b; }

class ShadowWorld : public LoaderWorld {
protected:
    void SetUp() override {
        LoaderWorld::SetUp();
        g_test_in_exception = -1;
        g_shadow_test_hook = nullptr;
        place_words(kSum, kSumWords);
        place_words(kNine, kNineWords);
        place_words(kIsolated, kIsolatedWords);
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);  // as the bring-up does: stores see cache isolation
        setenv("PSX_OVERLAY_DIFF", "1", 1);
    }

    // Our generator's shard of the image in RAM, its C kept at c_path().
    void generate() {
        const std::string image = dir.file("image.bin");
        {
            std::ofstream out(image, std::ios::binary);
            out.write(reinterpret_cast<const char *>(ram_at(kBase)), kImageBytes);
        }
        std::string args = shell_word(std::string(PSX_SOURCE_DIR) + "/tolvane/tolvane_cli.py") + "shard --image " +
                           shell_word(image) + "--load-address 0x80100000 --out-dir " + shell_word(root()) +
                           "--game-id " + kGame + " --config-hash " + hex8(kConfigHash) + " --compiler gcc --cc " +
                           shell_word(PSX_SHARD_GCC_PATH) + "--runtime-include " + shell_word(PSX_SOURCE_DIR) +
                           "--keep-c " + shell_word(c_path());
        for (uint32_t e : {kSum, kNine, kIsolated}) args += " --entry " + hex8(e);
        const ToolRun r = run_tool(PSX_SHADOW_PYTHON3, args);
        const size_t at = r.output.find("shard: ");
        ASSERT_TRUE(r.status == 0 && at != std::string::npos) << r.output;
        shard = r.output.substr(at + 7, r.output.find(' ', at + 7) - at - 7);
    }

    // The shard rebuilt from its C with `edit` applied to it.
    void rebuild(const std::function<void(std::string &)> &edit) {
        std::string c = slurp(c_path());
        edit(c);
        write_file(dir.file("changed.c"), c);
        const ToolRun cc = run_tool(PSX_SHARD_GCC_PATH, "-std=c11 -O2 -shared -fPIC -fvisibility=hidden -I " +
                                                            shell_word(PSX_SOURCE_DIR) + "-o " + shell_word(shard) +
                                                            shell_word(dir.file("changed.c")));
        ASSERT_EQ(cc.status, 0) << cc.output;
    }

    // The function at entry calls shadow_test_hook(cpu) once it has begun
    // (past its entry checks).
    static void hook_inside(std::string &c, uint32_t entry) {
        const std::string mark = "g_psx_last_fn_entry = 0x" + hex8(entry) + "u;";
        const size_t at = c.find(mark);
        ASSERT_NE(at, std::string::npos) << c;
        c.insert(at + mark.size(), " shadow_test_hook(cpu);");
        c.insert(c.find("void func_" + hex8(entry) + "(CPUState *cpu) {"),
                 "extern void shadow_test_hook(CPUState *);\n");
    }

    // The function at entry answers one more in v0 (its last assignment).
    static void off_by_one(std::string &c, uint32_t entry) {
        const std::string head = "void func_" + hex8(entry) + "(CPUState *cpu) {";
        const size_t begin = c.find(head);
        ASSERT_NE(begin, std::string::npos);
        size_t end = c.find("\nvoid func_", begin + head.size());
        if (end == std::string::npos) end = c.size();
        const size_t at = c.rfind("cpu->gpr[2] = ", end);
        ASSERT_TRUE(at != std::string::npos && at > begin);
        const size_t expr = at + 14, semi = c.find(';', expr);
        c = c.substr(0, expr) + "(" + c.substr(expr, semi - expr) + ") + 1u" + c.substr(semi);
    }

    void start() {
        generate();
        init();
    }

    // One call of target with a0 and a1; 1 when the loader took it.
    int call(uint32_t target, uint32_t a0 = 3, uint32_t a1 = 4) {
        cpu.gpr[4] = a0;
        cpu.gpr[5] = a1;
        cpu.gpr[2] = 0;
        cpu.gpr[31] = kReturn;
        cpu.pc = 0;
        return overlay_loader_dispatch(&cpu, target);
    }

    static std::string messages() {
        std::string all;
        for (const std::string &m : g_loader_messages) all += m + "\n";
        return all;
    }
    static int index_of(uint32_t entry) { return overlay_exact_head(entry & 0x1FFFFFFFu); }
    static PsxOverlayCandidate &cand(uint32_t entry) { return g_overlay_cands[index_of(entry)]; }
    static const OverlayShadowTally &tally() { return g_overlay_shadow_tally; }
    static const OverlayLoaderCounters &counters() { return g_overlay_counters; }
    std::string c_path() const { return dir.file("shard.c"); }

    std::string shard;
};

TEST_F(ShadowWorld, ACandidateIsComparedUntilThirtyTwoCleanPassesThenRunsNatively) {
    start();
    for (uint32_t i = 0; i < OVERLAY_SHADOW_PASSES; ++i) {
        ASSERT_EQ(call(kSum, i + 3, i * 7 + 1), 1);
        EXPECT_EQ(cpu.gpr[2], sum_of(i + 3, i * 7 + 1));
    }
    EXPECT_EQ(tally().calls, 32u);
    EXPECT_EQ(tally().divergences, 0u);
    EXPECT_EQ(tally().skipped_dev, 0u);
    EXPECT_EQ(cand(kSum).diff_passes, 32);
    EXPECT_EQ(counters().disp_native, 0u) << "the guest went on from the interpreted half each time";

    ASSERT_EQ(call(kSum, 100, 200), 1);
    EXPECT_EQ(cpu.gpr[2], sum_of(100, 200));
    EXPECT_EQ(tally().calls, 32u) << "the 33rd call is not compared";
    EXPECT_EQ(counters().disp_native, 1u);
    EXPECT_EQ(tally().in_shadow, 0);
}

TEST_F(ShadowWorld, AWrongShardIsCaughtOnceAndNeverRunsNatively) {
    generate();
    rebuild([](std::string &c) { off_by_one(c, kSum); });
    init();
    ASSERT_EQ(call(kSum, 5, 6), 1);
    EXPECT_EQ(cpu.gpr[2], sum_of(5, 6)) << "the live state holds the interpreter's answer";
    ASSERT_EQ(tally().record_count, 1);
    const OverlayShadowRecord &r = tally().records[0];
    EXPECT_EQ(r.addr, kSum & 0x1FFFFFFFu);
    EXPECT_EQ(r.kind, OVERLAY_DIV_GPR);
    EXPECT_EQ(r.index, 2);
    EXPECT_EQ(r.reg, 2);
    EXPECT_EQ(r.reg_native, sum_of(5, 6) + 1);
    EXPECT_EQ(r.reg_interp, sum_of(5, 6));
    EXPECT_EQ(tally().detail.captured, 1);
    EXPECT_EQ(tally().detail.native[2], sum_of(5, 6) + 1);
    EXPECT_EQ(cand(kSum).device_touch, 1);

    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(call(kSum, 7, 8), 0) << "left to the interpreter";
    }
    EXPECT_EQ(tally().calls, 1u);
    EXPECT_EQ(counters().disp_native, 0u);
}

// The address selection: the candidate named is compared at every call,
// past its 32 passes; another candidate runs natively at once.
struct Selection {
    const char *name;
    uint32_t diff_addr;
    bool overlapping;  // a hand-written shard's function at kOther has a range inside kSum
};

constexpr uint32_t kOther = kBase + 0x280;

class ShadowSelection : public ShadowWorld, public ::testing::WithParamInterface<Selection> {
protected:
    std::string other_shard() const { return dir.path() + "/shards/" + shard_name(kOther & 0x1FFFFFFFu, 2); }
};

TEST_P(ShadowSelection, TheSelectedCandidateIsComparedEveryTimeAndAnotherRunsNatively) {
    generate();
    if (GetParam().overlapping) {
        // Entered outside kSum, with a second range over kSum's multiply.
        place_words(kOther, kNineWords);
        Shard s;
        s.funcs = {Func{kOther, {{kOther, 8}, {kSum + 4, 8}}}};
        ASSERT_TRUE(build_shard(kGcc, s, other_shard()));
    }
    setenv("PSX_OVERLAY_DIFF_ADDR", ("0x" + hex8(GetParam().diff_addr)).c_str(), 1);
    init();
    if (GetParam().overlapping) {  // both shards taken before the first call
        ASSERT_GT(load_one_dll(shard.c_str(), nullptr), 0) << last();
        ASSERT_GT(load_one_dll(other_shard().c_str(), nullptr), 0) << last();
    }
    for (uint32_t i = 0; i < 40; ++i) {
        ASSERT_EQ(call(kSum, i, 2), 1);
        EXPECT_EQ(cpu.gpr[2], sum_of(i, 2));
    }
    EXPECT_EQ(tally().calls, 40u);
    EXPECT_EQ(tally().divergences, 0u);
    EXPECT_EQ(counters().disp_native, 0u);
    if (GetParam().overlapping) {
        EXPECT_GE(index_of(kOther), 0) << "the second shard was taken: " << messages();
    }

    ASSERT_EQ(call(kNine), 1);
    EXPECT_EQ(cpu.gpr[2], 9u);
    EXPECT_EQ(tally().calls, 40u) << "an unselected candidate is not compared";
    EXPECT_EQ(counters().disp_native, 1u);
}

INSTANTIATE_TEST_SUITE_P(Addresses, ShadowSelection,
                         ::testing::Values(Selection{"ItsEntry", kSum, false},
                                           Selection{"APcInItsRange", kSum + 8, false},
                                           Selection{"AnOverlappingCandidatesEntry", kOther, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ShadowWorld, RangeTargetsAndTargetsInsideAHandlerAreLeftToTheInterpreter) {
    start();
    // A pc in the middle of kSum: a range candidate, never compared.
    cpu.gpr[31] = kReturn;
    cpu.pc = 0;
    EXPECT_EQ(overlay_loader_dispatch(&cpu, kSum + 8), 0);
    EXPECT_EQ(g_overlay_dispatch_counters.diffgate_interp, 1u);
    EXPECT_EQ(tally().calls, 0u);

    g_test_in_exception = 1;
    EXPECT_EQ(call(kSum), 0);
    EXPECT_EQ(g_overlay_dispatch_counters.diffgate_interp, 2u);
    EXPECT_EQ(tally().calls, 0u);
    g_test_in_exception = -1;
    EXPECT_EQ(call(kSum), 1);
    EXPECT_EQ(tally().calls, 1u);
}

TEST_F(ShadowWorld, AStoreWithTheCacheIsolatedIsSkippedAndComparedAgainNextTime) {
    start();
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(call(kIsolated, 0x80100800u), 1);
        EXPECT_EQ(cpu.gpr[2], 5u);
        EXPECT_EQ(tally().calls, uint64_t(i));
        EXPECT_EQ(tally().skipped_dev, uint64_t(i));
    }
    EXPECT_EQ(tally().divergences, 0u);
    EXPECT_EQ(cand(kIsolated).device_touch, 0) << "it keeps its eligibility";
    EXPECT_EQ(cand(kIsolated).diff_passes, 0);
    EXPECT_EQ(counters().disp_native, 0u);
}

TEST_F(ShadowWorld, AnInterruptTakenInTheInterpretedHalfIsSkippedAndComparedAgainNextTime) {
    start();
    psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
    cpu.cop0[PSX_COP0_SR] = 0x401u;  // IEc and IM2
    i_mask = 1u << PSX_IRQ_VBLANK;
    psx_irq_raise(PSX_IRQ_VBLANK, 0);
    const uint64_t delivered = g_irq_deliver_count;
    ASSERT_EQ(call(kSum, 6, 7), 1);
    EXPECT_GT(g_irq_deliver_count, delivered) << "the interrupt was taken";
    EXPECT_EQ(tally().calls, 1u);
    EXPECT_EQ(tally().skipped_dev, 1u);
    EXPECT_EQ(tally().divergences, 0u);
    EXPECT_EQ(cand(kSum).device_touch, 0);
    EXPECT_EQ(cand(kSum).diff_passes, 0);

    i_stat = 0;
    i_mask = 0;
    psx_irq_refresh_cause_ip2();
    ASSERT_EQ(call(kSum, 6, 7), 1);
    EXPECT_EQ(cpu.gpr[2], sum_of(6, 7));
    EXPECT_EQ(tally().calls, 2u);
    EXPECT_EQ(tally().skipped_dev, 1u);
    EXPECT_EQ(cand(kSum).diff_passes, 1);
}

TEST_F(ShadowWorld, DivergenceRecordsStopAtSixteenPerEntryAndFiveHundredTwelveInAll) {
    generate();
    rebuild([](std::string &c) {
        off_by_one(c, kSum);
        off_by_one(c, kNine);
    });
    init();
    for (int i = 0; i < 17; ++i) {
        if (i > 0) cand(kSum).device_touch = 0;  // compared once more
        ASSERT_EQ(call(kSum, uint32_t(i), 3), 1);
        EXPECT_EQ(cpu.gpr[2], sum_of(uint32_t(i), 3));
    }
    EXPECT_EQ(tally().divergences, 17u);
    EXPECT_EQ(tally().record_count, 16) << "the 17th divergence of one entry is counted, not recorded";
    EXPECT_EQ(tally().records[15].seq, 16u);

    // Records of other entries go on to 512 and stop there.
    g_overlay_shadow_tally.record_count = OVERLAY_SHADOW_RECORDS - 1;
    ASSERT_EQ(call(kNine), 1);
    EXPECT_EQ(tally().record_count, OVERLAY_SHADOW_RECORDS);
    EXPECT_EQ(tally().records[OVERLAY_SHADOW_RECORDS - 1].addr, kNine & 0x1FFFFFFFu);
    cand(kNine).device_touch = 0;
    ASSERT_EQ(call(kNine), 1);
    EXPECT_EQ(tally().record_count, OVERLAY_SHADOW_RECORDS);
    EXPECT_EQ(tally().divergences, 19u);
}

// The hook asks for a guest thread switch the way the core's switch does.
void switch_threads(CPUState *cpu) { psx_fiber_change_thread(cpu, 0x80001000u, 0x80001100u); }

TEST_F(ShadowWorld, AThreadSwitchInTheNativeHalfIsRefusedAndBlacklistsTheCandidate) {
    generate();
    rebuild([](std::string &c) { hook_inside(c, kNine); });
    init();
    g_shadow_test_hook = switch_threads;
    EXPECT_EQ(overlay_loader_shadow_native_thread_switch_bail(), 0) << "no comparison runs";
    ASSERT_EQ(call(kNine), 1);
    EXPECT_EQ(cpu.gpr[2], 9u);
    ASSERT_EQ(tally().record_count, 1);
    EXPECT_EQ(tally().records[0].kind, OVERLAY_DIV_THREAD_SWITCH);
    EXPECT_EQ(cand(kNine).state, OVERLAY_CAND_BLACKLISTED);
    EXPECT_TRUE(said("blacklist shadow scheduler divergence 0x" + hex8(kNine & 0x1FFFFFFFu))) << last();
    EXPECT_EQ(g_psx_call_bail, 0) << "the call bail is the native half's alone";
    EXPECT_EQ(tally().records[0].cycle_native, tally().records[0].cycle_interp) << "nothing else differed";
    EXPECT_EQ(call(kNine), 0);
    EXPECT_EQ(tally().calls, 1u);
}

int g_bail_answer = -1;
int g_bail_seen = 0;
void ask_bail(CPUState *) {
    g_bail_answer = overlay_loader_shadow_native_thread_switch_bail();
    g_bail_seen = g_psx_call_bail;
}

TEST_F(ShadowWorld, TheRefusalAnswersOneAndSetsTheCallBail) {
    generate();
    rebuild([](std::string &c) { hook_inside(c, kNine); });
    init();
    g_shadow_test_hook = ask_bail;
    ASSERT_EQ(call(kNine), 1);
    EXPECT_EQ(g_bail_answer, 1);
    EXPECT_NE(g_bail_seen, 0);
}

std::jmp_buf g_escape;
void escape(CPUState *) {
    // What an exception escape to a buffer set before the comparison does.
    overlay_loader_shadow_escape_fixup(0);
    std::longjmp(g_escape, 1);
}

TEST_F(ShadowWorld, ALongJumpOutOfTheNativeHalfEndsTheComparisonAndRestoresTheGlobals) {
    generate();
    rebuild([](std::string &c) { hook_inside(c, kNine); });
    init();
    g_shadow_test_hook = escape;
    // Values the comparison changes and the cleanup puts back.
    overlay_ci_set_suppress_flag(0);
    g_exec_phase = 0;
    g_psx_call_bail = 0;
    g_debug_current_func_addr = 0x1234u;
    OverlayCiSaved before;
    overlay_ci_save(&before);
    if (setjmp(g_escape) == 0) {
        call(kNine);
        FAIL() << "the hook jumps";
    }
    EXPECT_EQ(tally().in_shadow, 0);
    EXPECT_EQ(tally().escapes, 1u);
    EXPECT_EQ(tally().escapes_native, 1u);
    EXPECT_EQ(cand(kNine).device_touch, 1);
    EXPECT_EQ(overlay_shadow_native_candidate(), -1);
    EXPECT_EQ(g_overlay_native_exec, 1);
    EXPECT_EQ(g_exec_phase, 0);
    EXPECT_EQ(g_psx_call_bail, 0);
    EXPECT_EQ(g_debug_current_func_addr, 0x1234u);
    OverlayCiSaved after;
    overlay_ci_save(&after);
    EXPECT_EQ(after.suppress_irq, before.suppress_irq);
    EXPECT_EQ(after.callcount, before.callcount);
    EXPECT_EQ(after.suppressed, before.suppressed);
    EXPECT_EQ(gte_replay_side_effects_begin(), 1) << "the GTE sandbox was left";
    gte_replay_side_effects_end();
    // The guest can go on: the next call of another candidate compares.
    ASSERT_EQ(call(kSum, 2, 3), 1);
    EXPECT_EQ(cpu.gpr[2], sum_of(2, 3));
    EXPECT_EQ(tally().calls, 2u);
}

}  // namespace
}  // namespace loader_test
