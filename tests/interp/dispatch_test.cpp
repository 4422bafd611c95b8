// The mixed dispatch: which targets it takes (clean low RAM not, dirty and
// executable-marked RAM and modified game text interpreted, unchanged game
// text translated), where interpreted runs stop, the native-call step of
// interpreted JAL/JALR with its call contract and call bail, the sentinel,
// the entry poll, the recursion guard and its message.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/bios_hle.h"
#include "core/fntrace.h"
#include "interp_world.h"
#include "tests/core-clock/json_lite.h"

namespace {

using namespace mips;

class MixedDispatch : public InterpWorld {
protected:
    uint64_t blocks_before = 0;
    void SetUp() override {
        InterpWorld::SetUp();
        blocks_before = g_dirty_ram_blocks_run;
        cpu.gpr[t9] = kCleanStop;  // the snippets leave through jr t9
    }
};

TEST_F(MixedDispatch, CleanRamThatHoldsNoLoadedCodeIsNotHandled) {
    const uint32_t targets[] = {
        0x80008000u,  // the kernel area, never written
        0x80050000u,  // the executable's area below the overlay floor, clean
        0xBFC12340u,  // outside RAM
    };
    for (uint32_t target : targets) {
        cpu.pc = 0x1234u;
        EXPECT_EQ(dirty_ram_dispatch(&cpu, target, 0), 0) << std::hex << target;
        EXPECT_EQ(cpu.pc, 0x1234u);
    }
    EXPECT_EQ(g_dirty_ram_blocks_run, blocks_before);
    EXPECT_EQ(g_exec_phase, 0) << "put back";
    EXPECT_EQ(g_dirty_interp_active, 0);
}

TEST_F(MixedDispatch, DirtyKernelRamIsInterpreted) {
    place(kKernelCode, {addiu(t3, zero, 1), jr(t9), nop()});  // stores into the kernel area mark it dirty
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kKernelCode, 0), 1);
    EXPECT_EQ(cpu.gpr[t3], 1u);
    EXPECT_EQ(cpu.pc, kCleanStop);
    EXPECT_EQ(g_dirty_ram_blocks_run, blocks_before + 1);
}

TEST_F(MixedDispatch, ExecutableMarkedRamIsInterpreted) {
    // Code loaded the way a CD-ROM DMA loads it: straight into RAM.
    const uint32_t words[] = {addiu(t3, zero, 7), jr(t9), nop()};
    std::memcpy(memory_get_ram_ptr() + 0x40000, words, sizeof words);
    EXPECT_EQ(dirty_ram_dispatch(&cpu, 0x80040000u, 0), 0) << "clean until marked";
    dirty_ram_mark_executable_range(0x40000u, sizeof words);
    ASSERT_EQ(dirty_ram_dispatch(&cpu, 0x80040000u, 0), 1);
    EXPECT_EQ(cpu.gpr[t3], 7u);
}

TEST_F(MixedDispatch, AFirstWordThatIsNoInstructionIsNotHandled) {
    place(kCode, {0xFFFFFFFFu});
    EXPECT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 0);
    place(kCode, {addiu(t3, zero, 1), jr(t9), nop()});
    EXPECT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 1);
}

TEST_F(MixedDispatch, AnUnsupportedWordLaterInTheRunEndsItWithItsRecord) {
    const uint64_t midblock = g_dirty_ram_unsupported_midblock;
    cpu.gpr[ra] = 0x80123450u;
    place(kCode, {addiu(t3, zero, 1), 0x44000000u});
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 1);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(cpu.gpr[t3], 1u);
    EXPECT_EQ(g_dirty_ram_unsupported_midblock, midblock + 1);
    EXPECT_STREQ(g_dirty_ram_last_unsupported_reason, "primary opcode");
    EXPECT_EQ(g_dirty_ram_last_unsupported_pc, kCode + 4);
    EXPECT_EQ(g_dirty_ram_last_unsupported_insn, 0x44000000u);
    EXPECT_EQ(g_dirty_ram_last_unsupported_insns, 1u);
    EXPECT_EQ(g_dirty_ram_last_unsupported_entry, kCode);
    EXPECT_EQ(g_dirty_ram_last_unsupported_entry_ra, 0x80123450u);
    EXPECT_EQ(g_dirty_ram_last_unsupported_entry_sp, cpu.gpr[sp]);
}

TEST_F(MixedDispatch, AHostCallStopsExactlyAtItsReturnAddress) {
    const uint32_t code = kCode + 0x3000;  // a target of this test alone (the PC table lives on)
    place(code, {addiu(t3, t3, 1), addiu(t3, t3, 1), addiu(t3, t3, 1), addiu(t3, t3, 1)});
    ASSERT_EQ(dirty_ram_dispatch(&cpu, code, code + 12), 1);
    EXPECT_EQ(cpu.pc, code + 12);
    EXPECT_EQ(cpu.gpr[t3], 3u);
    const DirtyRamPcRecord *rec = dirty_ram_pc_record(code & 0x1FFFFFFFu);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->dispatches, 1u);
    EXPECT_EQ(rec->insns, 3u);
    EXPECT_EQ(g_dirty_interp_chain_target, code + 12);
}

TEST_F(MixedDispatch, TheSentinelOutsideAnExceptionEndsOrResumes) {
    ASSERT_EQ(dirty_ram_dispatch(&cpu, PSX_EXC_SENTINEL_EPC, 0), 1);
    EXPECT_EQ(cpu.pc, 0u);
    const uint64_t fired = g_async_rfe_fire_count;
    g_async_rfe_resume_pc = kCode;
    ASSERT_EQ(dirty_ram_dispatch(&cpu, PSX_EXC_SENTINEL_EPC, 0), 1);
    EXPECT_EQ(cpu.pc, kCode);
    EXPECT_EQ(g_async_rfe_fire_count, fired + 1);
}

TEST_F(MixedDispatch, UnchangedGameTextRunsTranslatedAndModifiedTextInterpreted) {
    ASSERT_EQ(dirty_ram_dispatch(&cpu, IG_CALLEE, 0), 1);
    EXPECT_EQ(ib_obs.callee_runs, 1);
    EXPECT_EQ(cpu.pc, kCleanStop) << "the translated function returned to ra";

    place(IG_CALLEE, {addiu(t3, zero, 1), jr(t9), nop()});  // the text no longer matches its image
    ASSERT_EQ(dirty_ram_dispatch(&cpu, IG_CALLEE, 0), 1);
    EXPECT_EQ(ib_obs.callee_runs, 1) << "not run translated";
    EXPECT_EQ(cpu.gpr[t3], 1u);
}

// ------------------------------------------------------ the native call

TEST_F(MixedDispatch, AJalToATranslatedCalleeThatReturnsGoesOnAfterTheCall) {
    for (int mode : {IG_RETURN_TO_RA, IG_STOP_CLEAN}) {
        ig_callee_mode = mode;
        cpu.gpr[t3] = 0;
        cpu.gpr[v0] = 0;
        place(kCode, {jal(IG_CALLEE), nop(), addiu(t3, zero, 1), jr(t9), nop()});
        ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 1) << mode;
        EXPECT_EQ(cpu.gpr[v0], 0x600Du) << mode;
        EXPECT_EQ(cpu.gpr[t3], 1u) << mode;
        EXPECT_EQ(cpu.pc, kCleanStop) << mode;
        EXPECT_EQ(g_psx_call_bail, 0) << mode;
    }
    EXPECT_EQ(ib_obs.callee_runs, 2);
}

TEST_F(MixedDispatch, ACalleeThatComesBackWithAnotherStackRaisesACallBail) {
    ig_callee_mode = IG_STOP_WILD_SP;
    const uint32_t sp0 = cpu.gpr[sp];
    const uint64_t bails = g_psx_bail_first;
    place(kCode, {jal(IG_CALLEE), nop(), addiu(t3, zero, 1), jr(t9), nop()});
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 1);
    EXPECT_EQ(g_psx_call_bail, 1);
    EXPECT_EQ(g_psx_bail_first, bails + 1);
    EXPECT_EQ(cpu.pc, kCode + 8) << "the callee's r31";
    EXPECT_EQ(cpu.gpr[t3], 0u) << "the run stopped at the bail";
    EXPECT_EQ(cpu.gpr[sp], sp0 - 0x100u);
    EXPECT_EQ(g_bail_first_latched, 1);
    EXPECT_EQ(g_bail_first_site_ra, kCode + 8);
    EXPECT_EQ(g_bail_first_site_sp, sp0);
    EXPECT_EQ(g_bail_first_wild_pc, kCode + 8);
    EXPECT_EQ(g_bail_first_guest_sp, sp0 - 0x100u);
    g_psx_call_bail = 0;
}

TEST_F(MixedDispatch, AJalrToTranslatedBiosCodeRunsItThroughTheDispatcher) {
    cpu.gpr[t8] = IB_RETURN_TO_RA;
    place(kCode, {jalr(ra, t8), nop(), addiu(t3, zero, 1), jr(t9), nop()});
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 1);
    EXPECT_EQ(ib_obs.bios_call_runs, 1);
    EXPECT_EQ(cpu.gpr[v1], 0xCA11u);
    EXPECT_EQ(cpu.gpr[t3], 1u);
    EXPECT_EQ(cpu.pc, kCleanStop);
}

TEST_F(MixedDispatch, TheCallContract) {
    const uint32_t ret = kCode + 8, sp0 = 0x801FFF00u;
    cpu.gpr[sp] = sp0;
    cpu.gpr[ra] = ret;
    EXPECT_EQ(psx_call_contract(&cpu, ret, sp0), 0);
    EXPECT_EQ(g_psx_call_bail, 0);
    cpu.gpr[ra] = 0x80111110u;  // came back with another return address
    EXPECT_EQ(psx_call_contract(&cpu, ret, sp0), 1);
    EXPECT_EQ(g_psx_call_bail, 1);
    EXPECT_EQ(cpu.pc, 0x80111110u);
    // With the bail pending it is resolved where the call unwinds to.
    cpu.pc = ret;
    EXPECT_EQ(psx_call_contract(&cpu, ret, sp0), 0);
    EXPECT_EQ(g_psx_call_bail, 0);
    EXPECT_EQ(cpu.pc, 0u);
}

// ---------------------------------------------------------- entry poll

TEST_F(MixedDispatch, AnEntryWithADeliverableInterruptTakesItFirst) {
    set_irq_vector();
    cpu.cop0[PSX_COP0_SR] = 0x401u;
    i_mask = 1u;
    psx_irq_raise(PSX_IRQ_VBLANK, 0);
    place(kCode, {addiu(t3, zero, 1), jr(t9), nop()});
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 1);
    EXPECT_EQ(ib_obs.irq_runs, 1);
    EXPECT_EQ(ib_obs.irq_epc, kCode);
    EXPECT_EQ(cpu.gpr[t3], 1u) << "the run went on at the target";
    EXPECT_EQ(cpu.pc, kCleanStop);
}

// ------------------------------------------------------ debug-server poll

// The debug server is polled at a control transfer once 4,096 or more
// instructions ran since the last poll, whatever the loop's length. Here one
// instruction before a two-instruction loop (and its delay slot) puts every
// transfer at an odd count of the run's own instructions, so none lands on a
// multiple of 4,096; the loop must be polled all the same.
TEST_F(MixedDispatch, ALoopOfOddLengthPollsTheDebugServer) {
    constexpr uint32_t kIterations = 10000;
    place(kCode, {addiu(t0, zero, (int32_t)kIterations), addiu(t0, t0, -1), bne(t0, zero, -2), nop(), jr(t9), nop()});
    g_dirty_debug_poll_insns = g_dirty_ram_insns_run;
    const uint64_t polls = g_dirty_debug_polls, insns = g_dirty_ram_insns_run;
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 1);
    ASSERT_EQ(cpu.pc, kCleanStop);
    ASSERT_EQ(g_dirty_ram_insns_run - insns, 1u + 3u * kIterations + 2u);
    // Transfers come every third instruction, so each poll follows the one
    // before by 4,096 to 4,098 instructions.
    const uint64_t looped = 1u + 3u * kIterations, made = g_dirty_debug_polls - polls;
    EXPECT_GE(made, looped / 4098u);
    EXPECT_LE(made, looped / 4096u);
    EXPECT_LE(g_dirty_ram_insns_run - g_dirty_debug_poll_insns, 4095u + 2u)
        << "after the last poll: fewer than 4,096 up to the loop's last transfer, then jr and its slot";
}

// Untranslated clean game text (no entry in any segment of its pages): every
// instruction is a stop whose dispatch comes back into a new run. The loop
// carries those round trips out in place; going back to the dispatcher for
// each must end alike in registers, memory, cycles and every record kept.
struct RoadRecord {
    std::vector<uint32_t> gpr;
    uint32_t data0 = 0, data4 = 0;
    uint64_t cycles = 0, blocks = 0, insns = 0, block_log = 0, tail_seq = 0, handoffs = 0, window = 0,
             pumps = 0, rfe_fires = 0, pczero = 0, irq_entries = 0, irq_masked = 0, irq_none = 0;
    uint32_t entry_polls = 0;
    std::vector<uint64_t> pc_records;  // dispatches, instructions and non-chained entries per word
    std::vector<uint64_t> tail;        // the dispatch tail's last entries: cycle, target, ra, sp
    bool operator==(const RoadRecord &) const = default;
};

class UntranslatedText : public MixedDispatch {
protected:
    static inline int s_passes = 0;
    static int count_pass(CPUState *, uint32_t) {
        ++s_passes;
        return 0;
    }
    int r_passes = 0;  // of the last run
    static constexpr uint32_t kMain = 0x80181000u, kCallee = 0x80182000u;  // pages with no entry
    bool write_own_page = false;  // the call's delay slot stores into the loop's own page
    uint32_t callee_pad = 0;      // nops in the callee before its return

    RoadRecord run(bool in_place) {
        InterpWorld::SetUp();  // the world afresh: the same clock, devices and RAM for both roads
        const uint32_t floor = g_overlay_region_floor, text_lo = g_text_image_lo;
        g_overlay_region_floor = 0x200000;  // the text lies below the floor: clean while unwritten
        g_text_image_lo = 0x180000;
        cpu.gpr[t9] = kCleanStop;
        cpu.gpr[s0] = kData;
        cpu.gpr[s1] = kMain + 0x800;
        poke(kData, 7);
        place(kMain, {addiu(t0, zero, 6), addiu(t1, zero, 0),
                      jal(kCallee), write_own_page ? sw(t1, 0, s1) : nop(),  // the loop: a call, an add, a count down
                      addu(t1, t1, v0), addiu(t0, t0, -1), bne(t0, zero, -5), sw(t1, 0, s0),
                      jr(t9), nop()});
        place(kCallee, {lw(v0, 0, s0), addiu(v0, v0, 3)});
        for (uint32_t i = 0; i < callee_pad; ++i) poke(kCallee + 8 + 4 * i, nop());
        place(kCallee + 8 + 4 * callee_pad, {jr(ra), sw(v0, 4, s0)});
        g_dirty_interp_entry_poll = 0;
        g_psx_irq_quick.maintenance = 0;
        RoadRecord r;
        const uint64_t blocks = g_dirty_ram_blocks_run, insns = g_dirty_ram_insns_run,
                       block_log = g_dirty_ram_block_log_seq, tail_seq = g_disp_tail_seq,
                       handoffs = g_dirty_ram_native_handoffs, window = g_dirty_window_dispatches,
                       pumps = g_dirty_pump_count, rfe_fires = g_async_rfe_fire_count, pczero = g_pczero_count,
                       irq_entries = g_psx_irq_quick.path_entry, irq_masked = g_psx_irq_quick.path_fast_sr,
                       irq_none = g_psx_irq_quick.path_fast_none;
        std::vector<uint64_t> pc_before;
        auto pc_records = [](std::vector<uint64_t> *out) {
            for (uint32_t base : {kMain, kCallee})
                for (uint32_t a = base; a < base + 0x28; a += 4) {
                    const DirtyRamPcRecord *rec = dirty_ram_pc_record(a & 0x1FFFFFFFu);
                    out->insert(out->end(), {rec->dispatches, rec->insns, rec->nonchained});
                }
        };
        pc_records(&pc_before);

        g_dirty_follow_in_place = in_place ? 1 : 0;
        s_passes = 0;
        g_psx_bios_hle_hook = count_pass;  // declines, and so counts the dispatcher's passes
        psx_dispatch(&cpu, kMain);
        g_psx_bios_hle_hook = nullptr;
        g_dirty_follow_in_place = 1;
        r_passes = s_passes;
        g_overlay_region_floor = floor;
        g_text_image_lo = text_lo;

        r.gpr.assign(cpu.gpr, cpu.gpr + 32);
        r.data0 = peek(kData);
        r.data4 = peek(kData + 4);
        r.cycles = psx_get_cycle_count();
        r.blocks = g_dirty_ram_blocks_run - blocks;
        r.insns = g_dirty_ram_insns_run - insns;
        r.block_log = g_dirty_ram_block_log_seq - block_log;
        r.tail_seq = g_disp_tail_seq - tail_seq;
        r.handoffs = g_dirty_ram_native_handoffs - handoffs;
        r.window = g_dirty_window_dispatches - window;
        r.pumps = g_dirty_pump_count - pumps;
        r.rfe_fires = g_async_rfe_fire_count - rfe_fires;
        r.pczero = g_pczero_count - pczero;
        r.irq_entries = g_psx_irq_quick.path_entry - irq_entries;
        r.irq_masked = g_psx_irq_quick.path_fast_sr - irq_masked;
        r.irq_none = g_psx_irq_quick.path_fast_none - irq_none;
        r.entry_polls = g_dirty_interp_entry_poll;
        pc_records(&r.pc_records);
        for (size_t i = 0; i < pc_before.size(); ++i) r.pc_records[i] -= pc_before[i];
        for (uint64_t k = 1; k <= 64 && k <= r.tail_seq; ++k) {
            const FntraceDispatchTail &t = g_disp_tail[(g_disp_tail_seq - k) & (FNTRACE_DISP_TAIL - 1)];
            r.tail.insert(r.tail.end(), {t.cycle, t.target, t.ra, t.sp});
        }
        return r;
    }
};

// Code at and above the overlay floor is dirty even inside the text: where
// the floor cuts a page, straight-line flow from the clean part into it goes
// on in the same run, as any flow into dirty code does.
TEST_F(MixedDispatch, AFloorInsideAPageEndsTheCleanPartThere) {
    const uint32_t floor = g_overlay_region_floor, text_lo = g_text_image_lo;
    g_overlay_region_floor = 0x181800;
    g_text_image_lo = 0x180000;
    const uint32_t at = 0x801817F0u;
    place(at, {addiu(t3, zero, 1), addiu(t3, t3, 1), addiu(t3, t3, 1), addiu(t3, t3, 1),  // clean
               addiu(t3, t3, 1), addiu(t3, t3, 1), jr(t9), nop()});                       // above the floor
    const uint64_t blocks = g_dirty_ram_blocks_run;
    cpu.gpr[t3] = 0;
    cpu.pc = 0;
    psx_dispatch(&cpu, at);
    g_overlay_region_floor = floor;
    g_text_image_lo = text_lo;
    EXPECT_EQ(cpu.gpr[t3], 6u);
    EXPECT_EQ(g_dirty_ram_blocks_run - blocks, 4u) << "one run for each clean word, the last going on past the floor";
}

// The two roads' records field by field (a differing field is named), then whole.
void expect_roads_alike(const RoadRecord &in_place, const RoadRecord &dispatched) {
    EXPECT_EQ(in_place.gpr, dispatched.gpr);
    EXPECT_EQ(in_place.data0, dispatched.data0);
    EXPECT_EQ(in_place.data4, dispatched.data4);
    EXPECT_EQ(in_place.cycles, dispatched.cycles);
    EXPECT_EQ(in_place.blocks, dispatched.blocks);
    EXPECT_EQ(in_place.insns, dispatched.insns);
    EXPECT_EQ(in_place.block_log, dispatched.block_log);
    EXPECT_EQ(in_place.tail_seq, dispatched.tail_seq);
    EXPECT_EQ(in_place.pc_records, dispatched.pc_records);
    EXPECT_EQ(in_place.tail, dispatched.tail);
    EXPECT_TRUE(in_place == dispatched) << "a counter differs";
}

TEST_F(UntranslatedText, RoundTripsInPlaceEndAsThroughTheDispatcher) {
    const RoadRecord in_place = run(true);
    const int in_place_passes = r_passes;
    const RoadRecord dispatched = run(false);
    EXPECT_LT(in_place_passes * 4, r_passes) << "the round trips were carried out in place";
    EXPECT_EQ(in_place.data0, 413u);  // t1 (and the word) after six rounds of t1 += word + 3
    EXPECT_EQ(in_place.data4, 208u);
    EXPECT_GE(in_place.blocks, 6u * 7u) << "every step its own run (a delay slot goes with its transfer)";
    EXPECT_EQ(in_place.block_log, in_place.blocks);
    expect_roads_alike(in_place, dispatched);
}

// A store into the followed page between its transfers (the call's delay
// slot writes the loop's page, once per round): the page's answers move
// with it, in place as through the dispatcher.
TEST_F(UntranslatedText, AStoreIntoTheFollowedPageEndsAsThroughTheDispatcher) {
    write_own_page = true;
    const RoadRecord in_place = run(true);
    const RoadRecord dispatched = run(false);
    write_own_page = false;
    EXPECT_EQ(peek(kMain + 0x800), in_place.gpr[t1] - in_place.gpr[v0]) << "the last round's store, before its add";
    EXPECT_EQ(in_place.data0, 413u);
    expect_roads_alike(in_place, dispatched);
}

// An observer's quiet window (targets it answers unchanged while the clock
// is below a cycle) spares exactly the calls inside it: the observer sees
// every other dispatch, in place and through the dispatcher alike, from the
// window's last cycle on as if it had no window, and the run ends the same.
// A window naming another observer spares nothing.
class ObserverQuiet : public UntranslatedText {
protected:
    struct Seen {
        uint32_t target;
        uint64_t cycle;
        bool operator==(const Seen &) const = default;
    };
    static inline std::vector<Seen> s_seen;
    static uint32_t observe(CPUState *, uint32_t target) {
        s_seen.push_back({target, psx_get_cycle_count()});
        return target;
    }
    static uint32_t other(CPUState *, uint32_t target) { return target; }
    void TearDown() override {
        g_psx_dispatch_observer = nullptr;
        g_psx_dispatch_observer_quiet = {};
        UntranslatedText::TearDown();
    }
    RoadRecord watched(bool in_place, const PsxDispatchObserverQuiet &quiet) {
        s_seen.clear();
        g_psx_dispatch_observer = observe;
        g_psx_dispatch_observer_quiet = quiet;
        const RoadRecord r = run(in_place);
        g_psx_dispatch_observer = nullptr;
        g_psx_dispatch_observer_quiet = {};
        return r;
    }
};

TEST_F(ObserverQuiet, TheWindowSparesOnlyTheCallsInsideIt) {
    const RoadRecord all = watched(true, {});
    const std::vector<Seen> every = s_seen;
    ASSERT_GT(every.size(), 40u);
    const uint32_t lo = kMain & 0x1FFFFFFFu, hi = (kCallee & 0x1FFFFFFFu) + 0x1000u;
    const uint64_t until = every[every.size() / 2].cycle;
    std::vector<Seen> outside;
    for (const Seen &e : every)
        if (e.cycle >= until || (e.target & 0x1FFFFFFFu) - lo >= hi - lo) outside.push_back(e);
    ASSERT_LT(outside.size(), every.size());

    for (const bool in_place : {true, false}) {
        const RoadRecord quiet = watched(in_place, {observe, lo, hi, until});
        EXPECT_EQ(s_seen, outside) << (in_place ? "in place" : "through the dispatcher");
        EXPECT_TRUE(quiet == all) << "a counter differs";
    }
    watched(true, {other, lo, hi, UINT64_MAX});
    EXPECT_EQ(s_seen, every) << "the window of another observer";
}

// The PC table counts each dispatch on its own target's record, found the
// table's way: the observer (no window) sees every dispatch, and the
// records of the two pages, whose words lie 4 KiB apart and so share the
// dispatch's hot slots, hold exactly its counts, in place and through the
// dispatcher.
TEST_F(ObserverQuiet, TheTableCountsEachDispatchOnItsOwnRecord) {
    for (const bool in_place : {true, false}) {
        std::vector<uint64_t> before;
        for (uint32_t base : {kMain, kCallee})
            for (uint32_t a = base; a < base + 0x28; a += 4) before.push_back(dirty_ram_pc_record(a & 0x1FFFFFFFu)->dispatches);
        watched(in_place, {});
        size_t i = 0;
        uint64_t counted = 0;
        for (uint32_t base : {kMain, kCallee})
            for (uint32_t a = base; a < base + 0x28; a += 4, ++i) {
                uint64_t seen = 0;
                for (const Seen &e : s_seen) seen += e.target == a;
                counted += seen;
                EXPECT_EQ(dirty_ram_pc_record(a & 0x1FFFFFFFu)->dispatches - before[i], seen)
                    << std::hex << a << (in_place ? " in place" : " through the dispatcher");
            }
        EXPECT_GT(counted, 40u);
    }
}

// Stops in a followed page leave out the flag checks that the stop before
// found clear while nothing out of line has run since. Each case runs the
// loop with that and without it (and through the dispatcher): every
// register, cycle, counter, record and trace entry must end alike, and an
// observer looking in the middle of the stream (it sees the callee's page,
// outside its window) must find the counters alike at each of its calls.
// The writers turn a gate on from out of line in the middle of the stream:
// the stops right after them must see it.
class QuietGates : public UntranslatedText {
protected:
    struct Look {
        uint32_t target;
        uint64_t cycle, blocks, insns, tail_seq, block_log, fntrace_seq;
        bool operator==(const Look &) const = default;
    };
    enum class Writer { kNone, kArmTrace, kModHooks };
    static inline Writer s_writer = Writer::kNone;
    static inline std::vector<Look> s_looks;
    static inline Look s_base;  // the counters as the run begins
    static inline int s_third = 0;
    static Look now(uint32_t target) {
        return {target, psx_get_cycle_count(), g_dirty_ram_blocks_run, g_dirty_ram_insns_run,
                g_disp_tail_seq, g_dirty_ram_block_log_seq, g_fntrace_seq};
    }
    static uint32_t look(CPUState *, uint32_t target) {
        const Look n = now(target), &b = s_base;
        s_looks.push_back({target, n.cycle, n.blocks - b.blocks, n.insns - b.insns, n.tail_seq - b.tail_seq,
                           n.block_log - b.block_log, n.fntrace_seq - b.fntrace_seq});
        // In the third round (its lines cached: nothing out of line since
        // the call came back), the loop's stop after the one there.
        if (target == kMain + 0x14 && ++s_third == 3) {
            if (s_writer == Writer::kArmTrace) fntrace_arm(kMain + 0x18);  // the next stop, unseen
            if (s_writer == Writer::kModHooks) g_psx_mod_function_entry_hooks = 1;  // declined by the stand-in
        }
        return target;
    }
    void TearDown() override {
        g_psx_dispatch_observer = nullptr;
        g_psx_dispatch_observer_quiet = {};
        g_psx_mod_function_entry_hooks = 0;
        g_dirty_quiet_gates = 1;
        fntrace_arm_clear();
        UntranslatedText::TearDown();
    }
    struct Road {
        RoadRecord record;
        std::vector<Look> looks;
        std::vector<uint32_t> traced;  // the function-entry trace's targets and ra
    };
    Road road(Writer writer, bool quiet_gates, bool in_place) {
        callee_pad = 4;
        fntrace_arm_clear();
        g_psx_mod_function_entry_hooks = 0;
        s_writer = writer;
        s_looks.clear();
        s_third = 0;
        g_dirty_quiet_gates = quiet_gates ? 1 : 0;
        g_psx_dispatch_observer = look;
        // Unseen: the loop from its count down on, and the callee.
        const uint32_t lo = (kMain + 0x18) & 0x1FFFFFFFu, hi = (kCallee & 0x1FFFFFFFu) + 0x1000u;
        g_psx_dispatch_observer_quiet = {look, lo, hi, UINT64_MAX};
        const uint64_t seq = g_fntrace_seq;
        s_base = now(0);
        Road r;
        r.record = run(in_place);
        g_psx_dispatch_observer = nullptr;
        g_psx_dispatch_observer_quiet = {};
        g_dirty_quiet_gates = 1;
        r.looks = s_looks;
        for (uint64_t k = seq; k < g_fntrace_seq; ++k) {
            const FntraceEntry &e = g_fntrace_ring[k & (FNTRACE_RING - 1)];
            r.traced.insert(r.traced.end(), {e.target, e.ra});
        }
        return r;
    }
};

TEST_F(QuietGates, StopsLeavingOutClearChecksEndAlike) {
    const struct {
        Writer writer;
        const char *name;
        size_t traced;  // entries of kMain + 0x18 after the writer
    } cases[] = {
        {Writer::kNone, "no writer", 0},
        {Writer::kArmTrace, "the observer arms the trace", 4},  // rounds 3 to 6
        {Writer::kModHooks, "the observer turns mod hooks on", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);

        const Road quiet = road(c.writer, true, true);
        const Road every = road(c.writer, false, true);
        const Road dispatched = road(c.writer, true, false);
        EXPECT_EQ(quiet.record.data0, 413u);
        ASSERT_GT(quiet.looks.size(), 12u) << "the observer looks at every round's return";
        EXPECT_EQ(quiet.traced.size(), 2 * c.traced);
        for (size_t i = 0; i < quiet.traced.size(); i += 2) EXPECT_EQ(quiet.traced[i], kMain + 0x18);
        EXPECT_TRUE(quiet.looks == every.looks) << "a counter seen in the middle differs";
        EXPECT_EQ(quiet.traced, every.traced);
        EXPECT_EQ(quiet.record.cycles, every.record.cycles);
        EXPECT_TRUE(quiet.record == every.record) << "a counter differs";
        EXPECT_TRUE(quiet.looks == dispatched.looks) << "through the dispatcher";
        EXPECT_EQ(quiet.traced, dispatched.traced);
        EXPECT_TRUE(quiet.record == dispatched.record) << "through the dispatcher";
    }
}

// ------------------------------------------------------ recursion guard

constexpr const char *kRecursionMessage =
    "dispatch recursion guard tripped \xE2\x80\x94 runaway self-call (see dispatch_depth + dirty_block cycle for the "
    "recursing PC)";

class RecursionGuard : public MixedDispatch {
protected:
    std::string dir_;
    // The death tests re-run this test in a child process ("threadsafe":
    // the child reads PSX_RECURSION_LIMIT afresh); the directory reaches it
    // through the environment.
    void SetUp() override {
        MixedDispatch::SetUp();
        if (const char *inherited = std::getenv("PSX_INTERP_GUARD_DIR")) {
            dir_ = inherited;
            return;
        }
        char tmpl[] = "/tmp/psx_interp_guard_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("PSX_INTERP_GUARD_DIR", tmpl, 1);
    }
    void TearDown() override {
        std::remove((dir_ + "/psx_last_run_report.json").c_str());
        rmdir(dir_.c_str());
        unsetenv("PSX_INTERP_GUARD_DIR");
        MixedDispatch::TearDown();
    }
    JsonValue report(std::string *error) {
        std::ifstream in(dir_ + "/psx_last_run_report.json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        JsonValue report;
        if (!json_parse(text.str(), &report, error)) return JsonValue();
        return report;
    }
    std::string report_reason() {
        std::string error;
        JsonValue r = report(&error);
        if (!error.empty()) return "unparsable: " + error;
        return r["reason"].text;
    }
};

TEST_F(RecursionGuard, RunawayNestingEndsTheRunWithItsMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string dir = dir_;
    EXPECT_EXIT(
        {
            if (chdir(dir.c_str()) != 0) std::_Exit(99);
            unsetenv("PSX_RECURSION_LIMIT");
            g_psx_dispatch_depth = 256;  // at the default limit: still fine
            dirty_ram_dispatch(&cpu, 0x80008000u, 0);
            std::fprintf(stderr, "passed-256\n");
            g_psx_dispatch_depth = 257;
            dirty_ram_dispatch(&cpu, 0x80008000u, 0);
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(1), "passed-256");
    EXPECT_EQ(report_reason(), kRecursionMessage);
}

// The same report counts the interpreted blocks (every run begun) and
// shows the last one's entry.
TEST_F(RecursionGuard, TheReportCountsTheInterpretedBlocks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string dir = dir_;
    EXPECT_EXIT(
        {
            if (chdir(dir.c_str()) != 0) std::_Exit(99);
            place(kKernelCode, {addiu(t3, zero, 1), jr(t9), nop()});
            const uint64_t before = g_dirty_ram_block_log_seq;
            for (uint32_t i = 0; i < 3; ++i) {
                cpu.gpr[a0] = 0xA0u + i;
                cpu.gpr[t9] = kCleanStop;
                if (dirty_ram_dispatch(&cpu, kKernelCode, 0) != 1) std::_Exit(98);
            }
            std::fprintf(stderr, "logged %llu\n", (unsigned long long)(g_dirty_ram_block_log_seq - before));
            psx_fatal_halt("blocks");
        },
        ::testing::ExitedWithCode(1), "logged 3");
    std::string error;
    JsonValue r = report(&error);
    ASSERT_EQ(error, "");
    const JsonValue &tail = r["dirty_block_tail"];
    EXPECT_GE(tail["total"].number, 3);
    EXPECT_EQ(tail["count"].number, 1);
    ASSERT_EQ(tail["entries"].items.size(), 1u);
    EXPECT_EQ(tail["entries"][0]["seq"].number, tail["total"].number - 1);
    char target[16];
    std::snprintf(target, sizeof target, "0x%08X", kKernelCode);
    EXPECT_EQ(tail["entries"][0]["target"].text, target);
    EXPECT_EQ(tail["entries"][0]["a0"].text, "0x000000A2");
}

TEST_F(RecursionGuard, ALimitBelow32Is32) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string dir = dir_;
    EXPECT_EXIT(
        {
            if (chdir(dir.c_str()) != 0) std::_Exit(99);
            setenv("PSX_RECURSION_LIMIT", "10", 1);
            g_psx_dispatch_depth = 32;
            dirty_ram_dispatch(&cpu, 0x80008000u, 0);
            std::fprintf(stderr, "passed-32\n");
            g_psx_dispatch_depth = 33;
            dirty_ram_dispatch(&cpu, 0x80008000u, 0);
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(1), "passed-32");
    EXPECT_EQ(report_reason(), kRecursionMessage);
}

}  // namespace
