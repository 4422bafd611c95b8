// Captures, shards and replays: the ranges a finished capture coalesces
// (and its shard file, read back by the test's own reader), the replay of
// its bytes, registers, return and cycles, the interrupt checks between the
// replay's cycle steps, verification against changed bytes, and the returns
// and entries that record nothing.
#include "ds_world.h"

#include "core/crc32.h"
#include "core/dirty_ram_interp.h"
#include "core/psx_video_timing.h"

namespace {

class Capture : public DsWorld {
protected:
    // The call of the worked example: what it reads and writes, 5,000
    // cycles, and the registers it returns (a0-a3 changed too).
    void run_example_call() {
        fill_pattern();
        set_args(1, 2, 3, 4);
        arm(ds_test_key);
        psx_read_word(0x80010FFCu);             // the last word of a page ...
        psx_read_half(0x80011000u);             // ... and the next page's first bytes
        psx_read_word(0x80005000u);             // a lower page, touched later
        psx_write_word(0x80020000u, 0x11223344u);
        EXPECT_EQ(psx_read_word(0x80020000u), 0x11223344u);  // its own store: no read
        psx_write_byte(0x80020004u, 0x55u);
        psx_read_byte(0x1F800010u);             // scratchpad
        psx_write_half(0x1F800020u, 0xBEEFu);
        psx_read_word(0xA0010FFCu);             // the same bytes through KSEG1
        psx_read_half(0x80011002u);
        psx_write_word(0x80020000u, 0x99AABBCCu);  // the value at the return counts
        psx_read_word(0xBFC00000u);             // the ROM: not recorded
        psx_advance_cycles(5000);
        fill_registers(0x1000);
        set_args(0xA4, 0xA5, 0xA6, 0xA7);
        psx_datashard_ret(&cpu);
    }

    static std::vector<uint8_t> example_read_bytes() {
        std::vector<uint8_t> b;
        for (uint32_t o = 0x5000; o < 0x5004; ++o) b.push_back(pattern(o));
        for (uint32_t o = 0x10FFC; o < 0x11004; ++o) b.push_back(pattern(o));
        b.push_back(pattern(0x800010));
        return b;
    }

    static uint32_t example_exit_reg(int index) {
        const uint32_t reg = index < 15 ? (uint32_t)index + 1 : index == 15 ? 24 : index == 16 ? 25 : 0;
        if (reg >= 4 && reg <= 7) return 0xA0u + reg;
        if (reg) return 0x1000u + reg;
        return index == 17 ? 0x1100u : 0x1200u;  // HI, LO
    }

    // A shard of the given cycles, no bytes, under key.
    void make_timed_shard(uint32_t key, uint32_t cycles) {
        arm(key);
        psx_advance_cycles(cycles);
        psx_datashard_ret(&cpu);
    }
};

TEST_F(Capture, AFinishedCallBecomesAShardWithItsCoalescedRanges) {
    const StatDelta delta;
    run_example_call();
    EXPECT_EQ(g_ds_recording, 0);
    EXPECT_EQ(delta("captures_armed"), 1u);
    EXPECT_EQ(delta("captures_ok"), 1u);
    EXPECT_EQ(delta("shards"), 1u);

    const std::vector<uint8_t> reads = example_read_bytes();
    const uint32_t crc = crc32_compute(reads.data(), reads.size());
    char name[32];
    std::snprintf(name, sizeof name, "%08X_%08X.dss", ds_test_key, crc);
    const auto files = shard_files();
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(files.count(name), 1u) << files.begin()->first;
    const DssFile &f = files.at(name);
    EXPECT_EQ(f.key, ds_test_key);
    EXPECT_EQ(f.cycles, 5000u);
    EXPECT_EQ(std::vector<uint32_t>(f.args, f.args + 4), (std::vector<uint32_t>{1, 2, 3, 4})) << "a0-a3 at entry";
    EXPECT_EQ(f.reads, (std::vector<DssRange>{{0x5000, 4}, {0x10FFC, 8}, {0x800010, 1}}));
    EXPECT_EQ(f.read_bytes, reads);
    EXPECT_EQ(f.writes, (std::vector<DssRange>{{0x20000, 5}, {0x800020, 2}}));
    EXPECT_EQ(f.write_bytes, (std::vector<uint8_t>{0xCC, 0xBB, 0xAA, 0x99, 0x55, 0xEF, 0xBE}));
    for (int i = 0; i < 19; ++i) EXPECT_EQ(f.regs[i], example_exit_reg(i)) << "exit register " << i;
}

TEST_F(Capture, EqualArgumentsAndBytesReplayTheCall) {
    run_example_call();
    // Undo the call's stores and give the registers other values.
    psx_host_write_word(0x80020000u, 0);
    psx_host_write_word(0x80020004u, 0);
    memory_get_scratchpad_ptr()[0x20] = memory_get_scratchpad_ptr()[0x21] = 0;
    fill_registers(0x7000);
    set_args(1, 2, 3, 4);
    cpu.pc = 0x1234u;
    EXPECT_FALSE(dirty_ram_is_dirty(0x80020000u));
    const StatDelta delta;
    const uint64_t t0 = psx_get_cycle_count();

    ASSERT_EQ(psx_datashard_enter(&cpu, ds_test_key), 1);

    EXPECT_EQ(g_ds_recording, 0);
    EXPECT_EQ(ram_bytes(0x20000, 8), (std::vector<uint8_t>{0xCC, 0xBB, 0xAA, 0x99, 0x55, 0, 0, 0}));
    EXPECT_EQ(scratch_bytes(0x20, 2), (std::vector<uint8_t>{0xEF, 0xBE}));
    EXPECT_TRUE(dirty_ram_is_dirty(0x80020000u)) << "replayed RAM counts as loaded code";
    for (uint32_t r = 1; r < 32; ++r) {
        uint32_t expect = 0x7000u + r;  // callee-saved and kernel registers untouched
        if (r <= 15) expect = example_exit_reg((int)r - 1);
        if (r == 24) expect = example_exit_reg(15);
        if (r == 25) expect = example_exit_reg(16);
        if (r == 29) expect = kSp;
        if (r == 31) expect = kRa;
        EXPECT_EQ(cpu.gpr[r], expect) << "r" << r;
    }
    EXPECT_EQ(cpu.hi, 0x1100u);
    EXPECT_EQ(cpu.lo, 0x1200u);
    EXPECT_EQ(cpu.pc, kRa) << "the caller goes on at the return address";
    EXPECT_EQ(psx_get_cycle_count() - t0, 5000u);
    EXPECT_EQ(delta("enters"), 1u);
    EXPECT_EQ(delta("replays"), 1u);
    EXPECT_EQ(delta("bytes_replayed"), 7u);
    EXPECT_EQ(delta("cyc_credited"), 5000u);
    EXPECT_EQ(delta("verify_fail"), 0u);
    EXPECT_EQ(delta("captures_armed"), 0u);
    EXPECT_EQ(stat_text(ds_stats(), "last_key"), key_text(ds_test_key));
}

TEST_F(Capture, AChangedReadByteFailsVerificationAndCapturesAfresh) {
    run_example_call();
    set_args(1, 2, 3, 4);
    psx_host_write_byte(0x80011001u, pattern(0x11001u) ^ 0xFFu);
    {
        const StatDelta delta;
        ASSERT_EQ(psx_datashard_enter(&cpu, ds_test_key), 0);
        EXPECT_EQ(delta("verify_fail"), 1u);
        EXPECT_EQ(delta("replays"), 0u);
        EXPECT_EQ(delta("captures_armed"), 1u);
        ASSERT_EQ(g_ds_recording, 1);
        psx_read_word(0x80011000u);
        psx_advance_cycles(100);
        psx_datashard_ret(&cpu);
        EXPECT_EQ(delta("shards"), 1u);
        EXPECT_EQ(shard_files().size(), 2u);
    }
    {
        // The newest shard of the chain matches first.
        const StatDelta delta;
        set_args(1, 2, 3, 4);
        const uint64_t t0 = psx_get_cycle_count();
        ASSERT_EQ(psx_datashard_enter(&cpu, ds_test_key), 1);
        EXPECT_EQ(psx_get_cycle_count() - t0, 100u);
        EXPECT_EQ(delta("verify_fail"), 0u);
    }
    {
        // The old byte back: the newest fails, the older one replays.
        const StatDelta delta;
        psx_host_write_byte(0x80011001u, pattern(0x11001u));
        set_args(1, 2, 3, 4);
        const uint64_t t0 = psx_get_cycle_count();
        ASSERT_EQ(psx_datashard_enter(&cpu, ds_test_key), 1);
        EXPECT_EQ(psx_get_cycle_count() - t0, 5000u);
        EXPECT_EQ(delta("verify_fail"), 1u);
    }
}

TEST_F(Capture, OtherArgumentsOrAnotherKeyAreNoMatch) {
    run_example_call();
    const uint32_t args[][4] = {{9, 2, 3, 4}, {1, 9, 3, 4}, {1, 2, 9, 4}, {1, 2, 3, 9}};
    for (const auto &a : args) {
        const StatDelta delta;
        set_args(a[0], a[1], a[2], a[3]);
        EXPECT_EQ(psx_datashard_enter(&cpu, ds_test_key), 0);
        EXPECT_EQ(delta("verify_fail"), 0u) << "not even verified";
        EXPECT_EQ(delta("captures_armed"), 1u);
        psx_datashard_ret(&cpu);
    }
    // A key 256 bytes on shares the chain, not the shard.
    const StatDelta delta;
    set_args(1, 2, 3, 4);
    EXPECT_EQ(psx_datashard_enter(&cpu, ds_test_key + 0x100u), 0);
    EXPECT_EQ(delta("verify_fail"), 0u);
    psx_datashard_ret(&cpu);
}

struct OtherReturn {
    const char *name;
    uint32_t sp, ra;
    bool other_cpu;
};

class Returns : public Capture, public ::testing::WithParamInterface<OtherReturn> {};

TEST_P(Returns, ThatDoNotMatchTheEntryRecordNothing) {
    const OtherReturn r = GetParam();
    const StatDelta delta;
    arm(ds_test_key);
    psx_write_word(0x80030000u, 5);
    CPUState other = cpu;
    CPUState *at = r.other_cpu ? &other : &cpu;
    at->gpr[29] = r.sp;
    at->gpr[31] = r.ra;
    psx_datashard_ret(at);
    EXPECT_EQ(g_ds_recording, 1) << "the capture goes on";
    EXPECT_EQ(delta("captures_ok"), 0u);
    EXPECT_TRUE(shard_files().empty());

    cpu.gpr[29] = kSp;
    cpu.gpr[31] = kRa;
    psx_datashard_ret(&cpu);
    EXPECT_EQ(delta("captures_ok"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Returns,
                         ::testing::Values(OtherReturn{"OtherSp", kSp - 16, kRa, false},
                                           OtherReturn{"OtherRa", kSp, kRa + 8, false},
                                           OtherReturn{"OtherCpu", kSp, kRa, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Capture, DisabledShardsNeitherCaptureNorReplay) {
    make_timed_shard(ds_test_key, 300);
    ds_set_enabled(0);
    const StatDelta delta;
    EXPECT_EQ(psx_datashard_enter(&cpu, ds_test_key), 0);
    EXPECT_EQ(psx_datashard_enter(&cpu, ds_test_key + 4), 0);
    EXPECT_EQ(g_ds_recording, 0);
    EXPECT_EQ(delta("enters"), 0u);
    EXPECT_EQ(delta("replays"), 0u);
    EXPECT_EQ(stat_number(ds_stats(), "enabled"), 0u);
}

// The recorded cycles go onto the clock in steps of at most 2,048, each
// followed by an interrupt check at the return address.
class ReplaySteps : public Capture, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(ReplaySteps, ChargeAtMost2048CyclesBetweenChecks) {
    const uint32_t cycles = GetParam();
    make_timed_shard(ds_test_key, cycles);
    uint64_t checks0 = 0, checks1 = 0;
    psx_interrupt_check_path_diag(&checks0, nullptr, nullptr, nullptr, nullptr, nullptr);
    const uint64_t t0 = psx_get_cycle_count();
    ASSERT_EQ(psx_datashard_enter(&cpu, ds_test_key), 1);
    psx_interrupt_check_path_diag(&checks1, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(psx_get_cycle_count() - t0, cycles);
    EXPECT_EQ(checks1 - checks0, (cycles + 2047) / 2048);
}

INSTANTIATE_TEST_SUITE_P(Cycles, ReplaySteps, ::testing::Values(1u, 2047u, 2048u, 2049u, 10000u));

// A vertical blank that falls due inside a replay: taken at the check after
// the step in which it falls, with EPC at the return address.
struct DueCase {
    uint32_t cycles;  // of the shard
    uint32_t due;     // cycles from the replay's start to the blank
    int runs;
    uint32_t taken;   // cycles from the start to the delivery
};

class ReplayInterrupts : public Capture, public ::testing::WithParamInterface<DueCase> {};

TEST_P(ReplayInterrupts, AreDeliveredAtTheStepWhereTheyFall) {
    const DueCase c = GetParam();
    make_timed_shard(ds_test_key, c.cycles);
    // The handler's vector, interrupts on, only the blank unmasked.
    psx_host_write_word(0x80000080u, 0x3C1ABFC0u);  // lui k0, 0xBFC0
    psx_host_write_word(0x80000084u, 0x275A1000u);  // addiu k0, k0, 0x1000
    i_stat = 0;
    i_mask = 1u << PSX_IRQ_VBLANK;
    cpu.cop0[PSX_COP0_SR] = 0x401u;
    psx_irq_refresh_cause_ip2();
    interrupts_set_cycles_since_vblank(g_psx_vblank_cycles - c.due - 1);
    psx_cycles_resync_after_restore(&cpu);
    psx_advance_cycles(1);
    ASSERT_EQ(interrupts_cycles_to_vblank(), c.due);

    const uint64_t t0 = psx_get_cycle_count();
    ASSERT_EQ(psx_datashard_enter(&cpu, ds_test_key), 1);
    ASSERT_EQ(ds_handler_obs.runs, c.runs);
    if (c.runs) {
        EXPECT_EQ(ds_handler_obs.clock - t0, c.taken);
        EXPECT_EQ(ds_handler_obs.epc, kRa);
    }
    EXPECT_EQ(psx_get_cycle_count() - t0, c.cycles) << "the handler charged nothing";
    EXPECT_EQ(cpu.pc, kRa);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x401u) << "the handler's RFE popped the stack";
}

INSTANTIATE_TEST_SUITE_P(Dues, ReplayInterrupts,
                         ::testing::Values(DueCase{10000, 100, 1, 2048}, DueCase{10000, 2048, 1, 2048},
                                           DueCase{10000, 2049, 1, 4096}, DueCase{10000, 6000, 1, 6144},
                                           DueCase{10000, 9999, 1, 10000}, DueCase{3000, 5000, 0, 0}),
                         [](const auto &info) {
                             return "Of" + std::to_string(info.param.cycles) + "Due" + std::to_string(info.param.due);
                         });

}  // namespace
