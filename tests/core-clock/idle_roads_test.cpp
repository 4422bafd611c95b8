// The idle skipper behind the real interrupt controller: the same polling
// loops checked at their block end through the full check, the inline check
// and the translated block end's record (with and without its call-free
// road first), which must take the same decisions pass for pass (skips,
// cycles, the counter register, the check's counts, its last pc and cycle
// and the watched loop), and the skipper's cases on each road.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_cycles.h"
#include "core/psx_runtime.h"
#include "core/timers.h"
#include "host/startup_game_config.h"
#include "host/startup_globals.h"
#include "state/selfcheck.h"
#include "state/selfcheck_internal.h"
#include "tests/support/zero_bios.h"

namespace {

constexpr uint32_t kLoopPc = 0x80012340u;
constexpr uint32_t kRamWord = 0x80100000u;
constexpr uint32_t kIStat = 0x1F801070u;
constexpr int kCounter = 8;  // t0

// BLOCK_END_TRIED: the block end's call-free road first, as translated code
// with registers in locals takes it.
enum Road { FULL, INLINE, BLOCK_END, BLOCK_END_TRIED };
const char *const kRoadNames[] = {"full check", "inline check", "block end", "block end, call-free road first"};

// What one pass leaves behind.
struct Seen {
    uint64_t skips, skip_cycles, cycle, entries, none;
    uint32_t counter, maintenance, last_pc;
    uint64_t last_cycle;
    PsxIdleQuick watch;  // the watched loop
    bool operator==(const Seen &o) const {
        return skips == o.skips && skip_cycles == o.skip_cycles && cycle == o.cycle && entries == o.entries &&
               none == o.none && counter == o.counter && maintenance == o.maintenance && last_pc == o.last_pc &&
               last_cycle == o.last_cycle && watch.pc == o.watch.pc &&
               watch.have_snapshot == o.watch.have_snapshot && watch.cycle == o.watch.cycle &&
               watch.stores == o.watch.stores && watch.mmio == o.watch.mmio;
    }
};

// A loop's pass: what its body does before the block end's check.
struct Body {
    uint32_t quantum;
    bool count_down = false;  // the counter register goes down by 1
    bool store = false;       // a store to RAM
    bool io = false;          // a read of an I/O register
};

class IdleRoads : public ::testing::Test {
protected:
    CPUState cpu;
    PsxCycLocal lc = {0u, 0, 0u, 0};
    // Counts that run on across boots: a run's figures are taken from its start.
    uint64_t s_stores0 = 0, s_mmio0 = 0;

    void SetUp() override { boot(1); }
    void TearDown() override {
        psx_irq_set_cause_ptr(nullptr);
        memory_set_sr_ptr(nullptr);
        g_idle_skip_enabled = -1;
        unsetenv("PSX_IDLE_SKIP");
    }

    void boot(int idle_skip) {
        psx_irq_set_cause_ptr(nullptr);
        memory_set_sr_ptr(nullptr);
        const std::string bios = zero_bios_file();
        memory_init(bios.c_str());
        unlink(bios.c_str());
        psx_cycles_reset_for_boot();
        timers_init();
        interrupts_init();
        memory_reset_cpu(&cpu);
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
        i_mask = 0;
        g_idle_skip_enabled = idle_skip;
        g_idle_skip_count = 0;
        g_idle_skip_cycles = 0;
        g_idle_skip_last_pc = 0;
        // The check's counts from 0, so that every road meets the polls' turn
        // at the same pass.
        g_psx_irq_quick.maintenance = 0;
        g_psx_irq_quick.path_entry = 0;
        g_psx_irq_quick.path_fast_none = 0;
        g_psx_irq_quick.path_fast_sr = 0;
        g_psx_irq_quick.last_check_pc = 0;
        g_psx_irq_quick.last_check_cycle = UINT64_MAX;
        std::memset(&cpu.gpr, 0, sizeof cpu.gpr);
        cpu.gpr[kCounter] = 100000;
        cpu.gpr[9] = 0x1234;
        psx_cycles_resync_after_restore(&cpu);
        lc = {0u, 0, 0u, 0};
        s_stores0 = g_guest_store_count;
        s_mmio0 = g_mmio_access_count;
    }

    Seen seen() const {
        const PsxIrqQuick &q = g_psx_irq_quick;
        Seen out = {g_idle_skip_count, g_idle_skip_cycles, psx_get_cycle_count(), q.path_entry, q.path_fast_none,
                    cpu.gpr[kCounter], q.maintenance, q.last_check_pc, q.last_check_cycle,
                    g_psx_idle_quick};
        out.watch.stores -= s_stores0;
        out.watch.mmio -= s_mmio0;
        return out;
    }

    void pass(Road road, const Body &b, uint32_t pc = kLoopPc) {
        const bool block = road == BLOCK_END || road == BLOCK_END_TRIED;
        if (block) {
            g_psx_cyc_bb_defer = 1;  // inside a translated function: charges are batched, the record opens
            psx_cyc_block_open_l(&lc);
        }
        if (b.count_down) cpu.gpr[kCounter] -= 1;
        if (b.store) psx_write_word(kRamWord, cpu.gpr[kCounter]);
        if (b.io) {
            cpu.gpr[10] = psx_read_word(kIStat) & 0u;  // the value read leaves no trace in the registers
            if (block) psx_cyc_local_open(&lc);  // translated code opens the record after a call
        }
        cpu.gpr[11] = memory_peek_ram_word(kRamWord & 0x1FFFFFFFu) & 0u;  // the RAM poll
        switch (road) {
        case FULL:
            psx_cyc_charge(b.quantum);
            psx_check_interrupts_at(&cpu, pc);
            break;
        case INLINE:
            psx_cyc_charge(b.quantum);
            psx_check_interrupts_at_inline(&cpu, pc);
            break;
        case BLOCK_END:
            psx_cyc_local_charge(&lc, b.quantum);
            psx_block_end_l(&cpu, &lc, pc);
            g_psx_cyc_bb_defer = 0;
            break;
        case BLOCK_END_TRIED:
            psx_cyc_local_charge(&lc, b.quantum);
            if (!psx_block_end_try_l(&lc)) psx_block_end_l(&cpu, &lc, pc);
            g_psx_cyc_bb_defer = 0;
            break;
        }
    }

    // The loop's passes on one road from a fresh boot, pass by pass.
    std::vector<Seen> run(Road road, const Body &b, int passes, int idle_skip = 1) {
        boot(idle_skip);
        std::vector<Seen> out;
        for (int i = 0; i < passes; ++i) {
            pass(road, b);
            out.push_back(seen());
        }
        return out;
    }

    static void expect_same(const std::vector<Seen> &full, const std::vector<Seen> &other, const char *name,
                            Road road) {
        ASSERT_EQ(other.size(), full.size());
        for (size_t i = 0; i < full.size(); ++i)
            ASSERT_TRUE(other[i] == full[i])
                << name << ", " << kRoadNames[road] << ", pass " << i + 1 << ": skips " << other[i].skips << " vs "
                << full[i].skips << ", cycle " << other[i].cycle << " vs " << full[i].cycle << ", entries "
                << other[i].entries << " vs " << full[i].entries << ", counter " << other[i].counter << " vs "
                << full[i].counter << ", last cycle " << other[i].last_cycle << " vs " << full[i].last_cycle
                << ", watch pc " << other[i].watch.pc
                << " vs " << full[i].watch.pc << ", snapshot " << other[i].watch.have_snapshot << " vs "
                << full[i].watch.have_snapshot << ", watch cycle " << other[i].watch.cycle << " vs "
                << full[i].watch.cycle << ", stores " << other[i].watch.stores << " vs " << full[i].watch.stores
                << ", I/O " << other[i].watch.mmio << " vs " << full[i].watch.mmio << ", none " << other[i].none
                << " vs " << full[i].none << ", maintenance " << other[i].maintenance << " vs " << full[i].maintenance;
    }
};

// The Part-like cases: each loop on each road; the roads agree pass for pass.
TEST_F(IdleRoads, EveryRoadTakesTheSameDecisions) {
    const struct {
        const char *name;
        Body body;
        int passes;
    } loops[] = {
        {"RAM-polling countdown", {40, true}, 40},
        {"RAM poll, nothing changes", {64}, 40},
        {"a store every pass", {40, true, true}, 60},
        {"an I/O read every pass", {40, true, false, true}, 60},
        {"an I/O read and a store", {24, false, true, true}, 60},
    };
    for (const auto &l : loops) {
        const std::vector<Seen> full = run(FULL, l.body, l.passes);
        for (Road road : {INLINE, BLOCK_END, BLOCK_END_TRIED}) expect_same(full, run(road, l.body, l.passes), l.name, road);
    }
}

// A loop that touches I/O restarts the watch at every visit (taken inline
// where nothing turns the look off); when the I/O stops, or moves to another
// pc, or one of the look's flags holds it for a while, every road goes on
// to the same snapshot, pattern and skip.
TEST_F(IdleRoads, RestartsAndWhatEndsThemAgreeOnEveryRoad) {
    struct Flag {
        const char *name;
        void (*set)(int on);
    };
    const Flag flags[] = {
        {"no flag", [](int) {}},
        {"the look held", [](int on) { g_idle_note_suppress = on; }},
        {"a call bailing out", [](int on) { g_psx_call_bail = on; }},
        {"a self-check", [](int on) { selfcheck_phase_set(on ? SELFCHECK_ARMED : SELFCHECK_OFF); }},
        {"a safe resume pc", [](int on) { g_dirty_safe_resume_pc = on ? kLoopPc + 8u : 0u; }},
        {"lockstep", [](int on) { g_ls_mode = on; }},
    };
    for (const Flag &f : flags) {
        for (const bool io : {true, false}) {
            // I/O (or a store, which leaves the block end's record open) for
            // 30 passes, the flag held over passes 10-19 and 40-44 (set and
            // cleared by a call, which opens the record afresh), and the pc
            // moved at pass 25; a plain countdown from pass 30.
            const auto passes_at = [&](Road road) {
                std::vector<Seen> out;
                boot(1);
                bool held = false;
                for (int i = 0; i < 70; ++i) {
                    const bool hold = (i >= 10 && i < 20) || (i >= 40 && i < 45);
                    if (hold != held) {
                        f.set(hold);
                        held = hold;
                        if (road == BLOCK_END || road == BLOCK_END_TRIED) psx_cyc_local_open(&lc);
                    }
                    pass(road, {40, true, !io && i < 30, io && i < 30}, i == 25 ? kLoopPc + 4u : kLoopPc);
                    out.push_back(seen());
                }
                f.set(0);
                return out;
            };
            const std::string name = std::string(f.name) + (io ? ", I/O" : ", a store");
            const std::vector<Seen> full = passes_at(FULL);
            ASSERT_GE(full.back().skips, 1u) << name << ": the countdown after the I/O is skipped";
            for (Road road : {INLINE, BLOCK_END, BLOCK_END_TRIED}) expect_same(full, passes_at(road), name.c_str(), road);
        }
    }
}

TEST_F(IdleRoads, CountdownIsSkippedAfterFourIdenticalPassesAndTheCounterStaysAtLeastOne) {
    for (Road road : {FULL, INLINE, BLOCK_END, BLOCK_END_TRIED}) {
        const std::vector<Seen> s = run(road, {40, true}, 6);
        // Visit 1 starts the loop, visit 2 takes the snapshot, visits 3-6 see
        // the same pass four times; the sixth skips, up to the vertical blank.
        EXPECT_EQ(s[4].skips, 0u) << kRoadNames[road];
        ASSERT_EQ(s[5].skips, 1u) << kRoadNames[road];
        EXPECT_EQ(g_idle_skip_last_pc, kLoopPc) << kRoadNames[road];
        EXPECT_EQ(g_idle_skip_last_quantum, 40u) << kRoadNames[road];
        EXPECT_EQ(s[5].skip_cycles % 40u, 0u) << kRoadNames[road];
        EXPECT_EQ(s[5].counter, 100000u - 6u - uint32_t(s[5].skip_cycles / 40u)) << kRoadNames[road];

        // A counter of 20: the skip leaves it at 1, and no skip follows.
        boot(1);
        cpu.gpr[kCounter] = 20;
        for (int i = 0; i < 6; ++i) pass(road, {40, true});
        ASSERT_EQ(g_idle_skip_count, 1u) << kRoadNames[road];
        EXPECT_EQ(cpu.gpr[kCounter], 1u) << kRoadNames[road];
        EXPECT_EQ(g_idle_skip_cycles, 13u * 40u) << kRoadNames[road];
        for (int i = 0; i < 10; ++i) pass(road, {40, true});
        EXPECT_EQ(g_idle_skip_count, 1u) << kRoadNames[road];
    }
}

TEST_F(IdleRoads, LoopsThatStoreOrTouchIoAreNeverSkipped) {
    for (Road road : {FULL, INLINE, BLOCK_END, BLOCK_END_TRIED}) {
        EXPECT_EQ(run(road, {40, true, true}, 200).back().skips, 0u) << kRoadNames[road] << ": store";
        EXPECT_EQ(run(road, {40, true, false, true}, 200).back().skips, 0u) << kRoadNames[road] << ": I/O";
        EXPECT_EQ(run(road, {40, false, false, true}, 200).back().skips, 0u) << kRoadNames[road] << ": I/O";
    }
}

// main's decision: PSX_IDLE_SKIP=0 turns the skipper off where the game's
// configuration turns it on, and every road then leaves the countdown alone.
TEST_F(IdleRoads, EnvironmentZeroOverridesTheConfiguration) {
    const struct {
        const char *env;  // nullptr: unset
        int on;
    } cases[] = {{"0", 0}, {nullptr, 1}, {"1", 1}};
    for (const auto &c : cases) {
        if (c.env) setenv("PSX_IDLE_SKIP", c.env, 1);
        else unsetenv("PSX_IDLE_SKIP");
        TolvaneV4::GameConfig cfg;
        cfg.runtime.idle_skip = true;
        StartupValues values;
        testing::internal::CaptureStdout();
        startup_game_config_spread(values, cfg);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(g_idle_skip_enabled, c.on) << (c.env ? c.env : "unset");
        const int decided = g_idle_skip_enabled;
        for (Road road : {FULL, INLINE, BLOCK_END, BLOCK_END_TRIED}) {
            const std::vector<Seen> s = run(road, {40, true}, 6, decided);
            EXPECT_EQ(s.back().skips, uint64_t(c.on)) << (c.env ? c.env : "unset") << ", " << kRoadNames[road];
        }
    }
}

}  // namespace
