// The block end of translated code (psx_block_end_l: the local charges, the
// batch's commit and the interrupt check with its gate) against the three
// steps it stands for (psx_cyc_local_sync, psx_cyc_batch_flush and the
// out-of-line psx_check_interrupts_at), each case run on a fresh machine:
// the same clock, batch, service point, interrupt lines, counters and
// resume record afterwards, whatever the gate, render pass, idle skipper,
// handler state, pending lines, poll turn or service point. Blocks with a
// multiply and its result read in them as well: the multiply unit's helpers
// for translated code's record (psx_muldiv_set_l, psx_muldiv_stall_l)
// against the plain ones with the record synced before and opened after.
#include <cstdint>

#include "core/psx_runtime.h"
#include "core/timers.h"
#include "interp_world.h"

namespace {

struct BlockEndCase {
    const char *name;
    uint32_t charged;     // cycles charged in the block before its end
    int batched;          // inside translated code (depth 1) or not (depth 0)
    uint32_t gate;        // g_psx_irq_gate
    int render_pass;
    int idle_skip;
    uint32_t in_exception;
    uint32_t sr, cause;   // SR and Cause
    uint32_t lines;       // I_STAT = I_MASK = lines
    uint32_t maintenance; // passes counted before
    uint32_t service_in;  // cycles from now to the next service point (0: as it is)
};

// SR bit 10 and bit 0 both set would deliver a pending line; no case does.
const BlockEndCase kCases[] = {
    {"nothing pending", 3, 1, 0, 0, 0, 0, 0x401u, 0, 0, 5, 0},
    {"a line pending, SR masks it", 7, 1, 0, 0, 0, 0, 0x400u, 0, 0x1u, 5, 0},
    {"a soft interrupt, SR off", 2, 1, 0, 0, 0, 0, 0x300u, 0x100u, 0, 5, 0},
    {"netplay gate bit", 4, 1, PSX_IRQ_GATE_NETPLAY, 0, 0, 0, 0x401u, 0, 0, 5, 0},
    {"render pass", 4, 1, 0, 1, 0, 0, 0x401u, 0, 0, 5, 0},
    {"idle skipper on", 4, 1, 0, 0, 1, 0, 0x401u, 0, 0, 5, 0},
    {"idle skipper unread", 4, 1, 0, 0, -1, 0, 0x401u, 0, 0, 5, 0},
    {"a handler runs", 4, 1, 0, 0, 0, 1, 0x400u, 0, 0x1u, 5, 0},
    {"the polls' turn", 4, 1, 0, 0, 0, 0, 0x401u, 0, 0, 0x3FFEu, 0},
    {"the commit reaches the service point", 9, 1, 0, 0, 0, 0, 0x401u, 0, 0, 5, 6},
    {"the commit lands on the service point", 6, 1, 0, 0, 0, 0, 0x401u, 0, 0, 5, 6},
    {"nothing charged", 0, 1, 0, 0, 0, 0, 0x401u, 0, 0, 5, 0},
    {"outside translated code", 5, 0, 0, 0, 0, 0, 0x401u, 0, 0, 5, 3},
};

struct Outcome {
    uint64_t clock, now, next_service, irq_entry, fast_sr, fast_none, total, eval, last_check_cycle, idle_skips,
        muldiv_ready;
    uint32_t batch, limit, i_stat, maintenance, last_check_pc, sr, cause, epc;
};

class BlockEnd : public InterpWorld {
protected:
    static constexpr uint32_t kResume = 0x80100040u;

    void prepare(const BlockEndCase &c) {
        cpu.cop0[PSX_COP0_SR] = c.sr;
        cpu.cop0[PSX_COP0_CAUSE] = c.cause;
        i_mask = c.lines;
        i_stat = c.lines;
        if (c.service_in) psx_next_service_cycle = psx_cycle_count + c.service_in;
        g_psx_irq_quick.maintenance = c.maintenance;
        g_psx_irq_quick.in_exception = c.in_exception;
        g_idle_skip_enabled = c.idle_skip;
        g_psx_render_pass_active = c.render_pass;
        g_psx_irq_gate = c.gate;
        g_psx_cyc_bb_defer = c.batched;
    }

    Outcome outcome() {
        Outcome o{};
        o.clock = psx_cycle_count;
        o.now = psx_get_cycle_count();
        o.next_service = psx_next_service_cycle;
        psx_interrupt_check_path_diag(&o.irq_entry, &o.fast_sr, &o.fast_none, &o.total, &o.eval, nullptr);
        o.last_check_cycle = g_psx_irq_quick.last_check_cycle;
        o.idle_skips = g_idle_skip_count;
        o.batch = g_psx_cyc_batch;
        o.limit = g_psx_cyc_batch_limit;
        o.i_stat = i_stat;
        o.maintenance = g_psx_irq_quick.maintenance;
        o.last_check_pc = g_psx_irq_quick.last_check_pc;
        o.sr = cpu.cop0[PSX_COP0_SR];
        o.cause = cpu.cop0[PSX_COP0_CAUSE];
        o.epc = cpu.cop0[PSX_COP0_EPC];
        o.muldiv_ready = cpu.muldiv_ready_cycle;
        return o;
    }

    // Block ends from a fresh machine, one after another in one function
    // (each after a block charging the case's cycles): the helper (fused)
    // or its steps. From the second on, the helper counts the pass the first
    // took where nothing it depends on can have changed. With a latency,
    // each block multiplies after its charges, reads the result two cycles
    // later (waiting out the rest of the latency) and charges one more.
    Outcome run(const BlockEndCase &c, bool fused, int ends = 1, void (*arm)() = nullptr, uint32_t latency = 0) {
        SetUp();
        prepare(c);
        if (arm) arm();
        PsxCycLocal lc = {0u, 0, 0u, 0};
        psx_cyc_local_open(&lc);
        EXPECT_EQ(lc.fast > 0, c.batched != 0) << c.name;
        const Outcome before = outcome();
        for (int e = 0; e < ends; ++e) {
            psx_cyc_block_open_l(&lc);
            psx_cyc_local_charge(&lc, c.charged);
            if (latency) multiply_then_read(&lc, fused, latency);
            if (fused) {
                psx_block_end_l(&cpu, &lc, kResume);
            } else {
                psx_cyc_local_sync(&lc);
                psx_cyc_batch_flush();
                psx_check_interrupts_at(&cpu, kResume);
            }
        }
        EXPECT_EQ(lc.cyc, 0u) << c.name;
        Outcome o = outcome();
        // The counters live on across machines: what this end added.
        o.irq_entry -= before.irq_entry;
        o.fast_sr -= before.fast_sr;
        o.fast_none -= before.fast_none;
        o.total -= before.total;
        o.eval -= before.eval;
        o.idle_skips -= before.idle_skips;
        g_psx_irq_quick.in_exception = 0;
        g_psx_render_pass_active = 0;
        g_psx_irq_gate = 0;
        g_psx_cyc_bb_defer = 0;
        return o;
    }

    void multiply_then_read(PsxCycLocal *lc, bool fused, uint32_t latency) {
        if (fused) {
            psx_muldiv_set_l(&cpu, lc, latency);
        } else {
            psx_cyc_local_sync(lc);
            psx_muldiv_set(&cpu, latency);
            psx_cyc_local_open(lc);
        }
        psx_cyc_local_charge(lc, 2);
        if (fused) {
            psx_muldiv_stall_l(&cpu, lc);
        } else {
            psx_cyc_local_sync(lc);
            psx_muldiv_stall(&cpu);
            psx_cyc_local_open(lc);
        }
        psx_cyc_local_charge(lc, 1);
    }
};

void expect_same(const BlockEndCase &c, const Outcome &fused, const Outcome &steps) {
    EXPECT_EQ(fused.clock, steps.clock) << c.name;
    EXPECT_EQ(fused.now, steps.now) << c.name;
    EXPECT_EQ(fused.next_service, steps.next_service) << c.name;
    EXPECT_EQ(fused.batch, steps.batch) << c.name;
    EXPECT_EQ(fused.limit, steps.limit) << c.name;
    EXPECT_EQ(fused.i_stat, steps.i_stat) << c.name;
    EXPECT_EQ(fused.irq_entry, steps.irq_entry) << c.name;
    EXPECT_EQ(fused.fast_sr, steps.fast_sr) << c.name;
    EXPECT_EQ(fused.fast_none, steps.fast_none) << c.name;
    EXPECT_EQ(fused.total, steps.total) << c.name;
    EXPECT_EQ(fused.eval, steps.eval) << c.name;
    EXPECT_EQ(fused.maintenance, steps.maintenance) << c.name;
    EXPECT_EQ(fused.last_check_pc, steps.last_check_pc) << c.name;
    EXPECT_EQ(fused.last_check_cycle, steps.last_check_cycle) << c.name;
    EXPECT_EQ(fused.idle_skips, steps.idle_skips) << c.name;
    EXPECT_EQ(fused.sr, steps.sr) << c.name;
    EXPECT_EQ(fused.cause, steps.cause) << c.name;
    EXPECT_EQ(fused.epc, steps.epc) << c.name;
    EXPECT_EQ(fused.muldiv_ready, steps.muldiv_ready) << c.name;
}

TEST_F(BlockEnd, EndsAsItsStepsInEveryState) {
    for (const BlockEndCase &c : kCases) {
        const Outcome steps = run(c, false);
        const Outcome fused = run(c, true);
        expect_same(c, fused, steps);
    }
}

TEST_F(BlockEnd, RepeatedEndsCountAsTheirStepsInEveryState) {
    // Four ends: the polls' turn case reaches its turn at the second.
    for (const BlockEndCase &c : kCases) {
        const Outcome steps = run(c, false, 4);
        const Outcome fused = run(c, true, 4);
        expect_same(c, fused, steps);
    }
}

// Root counter 0 counts the system clock and raises its line (4) at its
// target; I_MASK lets the line through, SR masks it.
void arm_counter_at(uint32_t target) {
    i_mask = 1u << 4;
    i_stat = 0;
    timers_write(0x1F801108u, target);
    timers_write(0x1F801104u, 0x0058u);       // reset and interrupt at the target, repeatedly
    psx_next_service_cycle = psx_cycle_count + 5;
}
void arm_counter_at_40() { arm_counter_at(40); }
void arm_counter_at_60() { arm_counter_at(60); }

TEST_F(BlockEnd, ALineRaisedInTheServiceEndsTheRepeatedPass) {
    // The first ends count "nothing pending"; a later end's commit services
    // the devices, the counter raises its line there, and that end's check
    // and every later one find it pending under SR's mask.
    const BlockEndCase c = {"counter", 9, 1, 0, 0, 0, 0, 0x400u, 0, 0, 5, 0};
    const Outcome steps = run(c, false, 12, arm_counter_at_40);
    const Outcome fused = run(c, true, 12, arm_counter_at_40);
    EXPECT_NE(steps.i_stat & (1u << 4), 0u);
    EXPECT_GT(steps.fast_sr, 0u);
    EXPECT_GT(steps.fast_none, 0u);
    expect_same(c, fused, steps);
}

// Latencies: done before the read (1), due on the cycle after it (3: no
// wait), and waits of 7 and 35 cycles (a DIV's 37), which cross the service
// point of the cases that place one.
const uint32_t kLatencies[] = {1u, 3u, 9u, 37u};

TEST_F(BlockEnd, MultipliesInTheBlockEndAsTheirStepsInEveryState) {
    for (const uint32_t latency : kLatencies) {
        for (const BlockEndCase &c : kCases) {
            SCOPED_TRACE(latency);
            const Outcome steps = run(c, false, 4, nullptr, latency);
            const Outcome fused = run(c, true, 4, nullptr, latency);
            expect_same(c, fused, steps);
        }
    }
}

TEST_F(BlockEnd, ALineRaisedInTheMultipliersWaitEndsTheRepeatedPass) {
    // Blocks of 40 cycles, a DIV's wait from the 4th to the 39th of each: the
    // first block's end finds nothing pending, the counter's target (60)
    // falls in the second block's wait, whose service raises the line, and
    // that block's end and every later one find it pending under SR's mask.
    const BlockEndCase c = {"counter in the wait", 2, 1, 0, 0, 0, 0, 0x400u, 0, 0, 5, 0};
    const Outcome steps = run(c, false, 6, arm_counter_at_60, 37u);
    const Outcome fused = run(c, true, 6, arm_counter_at_60, 37u);
    EXPECT_NE(steps.i_stat & (1u << 4), 0u);
    EXPECT_GT(steps.fast_sr, 0u);
    expect_same(c, fused, steps);
}

}  // namespace
