// The boot-shell skip (once, only before the game starts), the
// configuration and its anchors, and the kernel-call ring: runs of
// identical calls, new records, the window of sequence numbers, the
// current-thread word.
#include "hle_world.h"

namespace hle {
namespace {

// Clearing the top three bits turns the entry into its physical address, the form in which
// bios_hle_dispatch() receives it and the ring records it.
constexpr uint32_t kShellPhys = HB_SHELL_ENTRY & 0x1FFFFFFFu;

TEST_F(HleWorld, TheShellReturnsAtOnceOnceThenRuns) {
    // The first argument turns on the emulation of kernel calls, the second the boot skip. They
    // are independent, as the two checks below show.
    psx_bios_hle_configure(0, 1);
    EXPECT_EQ(psx_bios_hle_boot_skip_enabled(), 1);
    EXPECT_EQ(psx_bios_hle_enabled(), 0);
    // psx_hle_ring_seq() is the number the next new record will get, so the value read before a
    // call is also the index of the record that call adds.
    const uint64_t seq = psx_hle_ring_seq();

    // A nonzero value beforehand, so that the 0 found after the skip must have been written by it.
    cpu.gpr[kV0] = 0x1234u;
    psx_dispatch_call(&cpu, HB_SHELL_ENTRY, kCallerRa);
    EXPECT_EQ(cpu.gpr[kV0], 0u);
    EXPECT_EQ(hb_obs.shell_runs, 0);
    ASSERT_EQ(psx_hle_ring_seq(), seq + 1);
    const PsxHleRingRecord *r = psx_hle_ring_entry(seq);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->target, kShellPhys);
    EXPECT_EQ(r->function, 0u);
    EXPECT_EQ(r->outcome, PSX_HLE_SHELL_SKIPPED);
    EXPECT_EQ(r->result, 0u);

    psx_dispatch_call(&cpu, HB_SHELL_ENTRY, kCallerRa);
    EXPECT_EQ(hb_obs.shell_runs, 1) << "not skipped a second time";
    EXPECT_EQ(cpu.gpr[kV0], HB_SHELL_RESULT);
    EXPECT_EQ(psx_hle_ring_seq(), seq + 1) << "only the skip is recorded";

    psx_bios_hle_configure(0, 1);  // a new configuration may skip again
    // A return of 1 means the call was handled and the translated code must not run.
    EXPECT_EQ(bios_hle_dispatch(&cpu, kShellPhys), 1);
}

TEST_F(HleWorld, TheShellIsNotSkippedOnceTheGameHasStarted) {
    psx_bios_hle_configure(0, 1);
    // The skip is still unused when the game is marked as started, so the 0 returned below comes
    // from the start of the game and not from a skip already spent.
    fntrace_set_game_range(HG_QUERY_FUNC);
    EXPECT_EQ(psx_bios_hle_boot_turbo_active(), 1) << "unthrottled until the game starts";
    fntrace_mark_game_started(&cpu);
    EXPECT_EQ(psx_bios_hle_boot_turbo_active(), 0);
    EXPECT_EQ(bios_hle_dispatch(&cpu, kShellPhys), 0);
    psx_dispatch_call(&cpu, HB_SHELL_ENTRY, kCallerRa);
    EXPECT_EQ(hb_obs.shell_runs, 1);
}

TEST_F(HleWorld, WithoutTheBootSkipTheShellRuns) {
    psx_bios_hle_configure(1, 0);
    EXPECT_EQ(psx_bios_hle_boot_turbo_active(), 0);
    EXPECT_EQ(bios_hle_dispatch(&cpu, kShellPhys), 0);
}

TEST_F(HleWorld, ConfigurationNeedsTheImagesAnchors) {
    psx_bios_hle_configure(1, 1);
    EXPECT_EQ(psx_bios_hle_enabled(), 1);
    EXPECT_EQ(psx_bios_hle_boot_skip_enabled(), 1);
    EXPECT_STREQ(psx_bios_hle_backend_name(), "HLE (LLE fallback)");
    EXPECT_EQ(g_psx_bios_hle_hook, &bios_hle_dispatch);

    psx_bios_hle_configure(0, 0);
    // With both parts off there is nothing to ask, so no hook is left installed.
    EXPECT_EQ(g_psx_bios_hle_hook, nullptr);
    EXPECT_STREQ(psx_bios_hle_backend_name(), "LLE (recompiled BIOS)");

    // The activation has to come before the configuration, because activating a backend resets
    // both settings.
    ASSERT_EQ(psx_bios_activate(&HN_backend), 1);  // no anchors
    psx_bios_hle_configure(1, 1);
    EXPECT_EQ(psx_bios_hle_enabled(), 0);
    EXPECT_EQ(psx_bios_hle_boot_skip_enabled(), 0);
    EXPECT_EQ(g_psx_bios_hle_hook, nullptr);
    // Target 0 is tried because an absent entry stored as 0 would match it.
    EXPECT_EQ(bios_hle_dispatch(&cpu, 0u), 0) << "an image without a shell entry skips nothing";
}

// Settings do not carry over to a newly activated backend; psx_bios_hle_configure() has to be
// called again afterwards.
TEST_F(HleWorld, ActivatingABackendTurnsEverythingOff) {
    psx_bios_hle_configure(1, 1);
    ASSERT_EQ(psx_bios_activate(&HB_backend), 1);
    EXPECT_EQ(psx_bios_hle_enabled(), 0);
    EXPECT_EQ(psx_bios_hle_boot_skip_enabled(), 0);
    EXPECT_EQ(psx_bios_hle_boot_turbo_active(), 0);
    EXPECT_EQ(g_psx_bios_hle_hook, nullptr);
    EXPECT_STREQ(psx_bios_hle_backend_name(), "LLE (recompiled BIOS)");
}

// ------------------------------------------------------------- the ring

TEST_F(HleWorld, TenIdenticalCallsLeaveOneRecordWithTheirCount) {
    psx_bios_hle_configure(1, 0);
    const uint64_t seq = psx_hle_ring_seq();
    uint64_t first = 0, last = 0;
    for (int i = 0; i < 10; ++i) {
        // The clock moves 100 cycles before each call and the recorded calls cost nothing, so the
        // first and the last of ten are 9 * 100 = 900 apart.
        psx_advance_cycles(100);
        cpu.gpr[kT1] = 0x3C;
        cpu.gpr[kA0] = 'a';
        if (i == 0) first = psx_get_cycle_count();
        last = psx_get_cycle_count();
        EXPECT_EQ(bios_hle_dispatch(&cpu, 0xA0u), 0);
    }
    ASSERT_EQ(psx_hle_ring_seq(), seq + 1);
    const PsxHleRingRecord *r = psx_hle_ring_entry(seq);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->seq, seq);
    // The count includes the call that made the record.
    EXPECT_EQ(r->repeat, 10u);
    EXPECT_EQ(r->first_cycle, first);
    EXPECT_EQ(r->last_cycle, last);
    EXPECT_EQ(last - first, 900u);

    cpu.gpr[kA0] = 'b';  // a changed a0 is another call
    bios_hle_dispatch(&cpu, 0xA0u);
    ASSERT_EQ(psx_hle_ring_seq(), seq + 2);
    EXPECT_EQ(psx_hle_ring_entry(seq + 1)->repeat, 1u);
    EXPECT_EQ(psx_hle_ring_entry(seq + 1)->a0, uint32_t('b'));
}

// Records 0x100 to 0x107 take seq to seq + 7. The repeated 0x100 finds its record as the eighth
// newest and only raises its count, without moving it. After 0x108 and 0x109 the newest is seq +
// 9, so 0x101 at seq + 1 is ninth and gets a new record at seq + 10.
TEST_F(HleWorld, ARepeatFoldsIntoAMatchAmongTheEightNewestRecords) {
    psx_bios_hle_configure(1, 0);
    const uint64_t seq = psx_hle_ring_seq();
    auto call = [&](uint32_t a0) {
        cpu.gpr[kT1] = 0x3C;
        cpu.gpr[kA0] = a0;
        bios_hle_dispatch(&cpu, 0xC0u);
    };
    for (uint32_t a0 = 0; a0 < 8; ++a0) call(0x100 + a0);  // eight records
    call(0x100);                                             // eighth newest: folds in
    ASSERT_EQ(psx_hle_ring_seq(), seq + 8);
    EXPECT_EQ(psx_hle_ring_entry(seq)->repeat, 2u);
    call(0x108);
    call(0x109);
    call(0x101);  // now the ninth newest: a record of its own
    ASSERT_EQ(psx_hle_ring_seq(), seq + 11);
    EXPECT_EQ(psx_hle_ring_entry(seq + 10)->a0, 0x101u);
    EXPECT_EQ(psx_hle_ring_entry(seq + 1)->repeat, 1u);
}

// Each step changes one field and keeps the earlier changes, so every call differs from the one
// before it in that field alone: five calls, five records.
TEST_F(HleWorld, CallsThatDifferInAnyRecordedFieldAreRecordsOfTheirOwn) {
    psx_bios_hle_configure(1, 0);
    const uint64_t seq = psx_hle_ring_seq();
    bios_hle_dispatch(&cpu, 0xA0u);
    cpu.gpr[kT1] = 7;  // function
    bios_hle_dispatch(&cpu, 0xA0u);
    bios_hle_dispatch(&cpu, 0xC0u);  // target
    cpu.gpr[kA3] = 1;
    bios_hle_dispatch(&cpu, 0xC0u);
    cpu.gpr[kRa] = 0x80010000u;
    bios_hle_dispatch(&cpu, 0xC0u);
    EXPECT_EQ(psx_hle_ring_seq(), seq + 5);
}

TEST_F(HleWorld, RingEntriesExistOnlyForTheLast16384Sequences) {
    psx_bios_hle_configure(1, 0);
    const uint64_t start = psx_hle_ring_seq();
    EXPECT_EQ(psx_hle_ring_entry(start), nullptr) << "not written yet";
    EXPECT_EQ(psx_hle_ring_entry(start + 1000), nullptr);
    // One call more than the ring holds, with a0 as a counter so that none folds into another. The
    // record with a0 = 0 is overwritten, the oldest left has a0 = 1 and the newest 16384.
    for (uint32_t i = 0; i <= PSX_HLE_RING_SIZE; ++i) {  // 16,385 distinct calls
        cpu.gpr[kA0] = i;
        bios_hle_dispatch(&cpu, 0xA0u);
    }
    const uint64_t end = psx_hle_ring_seq();
    ASSERT_EQ(end, start + PSX_HLE_RING_SIZE + 1);
    EXPECT_EQ(psx_hle_ring_entry(start), nullptr) << "16,385 behind";
    const PsxHleRingRecord *oldest = psx_hle_ring_entry(end - PSX_HLE_RING_SIZE);
    ASSERT_NE(oldest, nullptr);
    EXPECT_EQ(oldest->seq, end - PSX_HLE_RING_SIZE);
    EXPECT_EQ(oldest->a0, 1u);
    EXPECT_EQ(psx_hle_ring_entry(end - 1)->a0, PSX_HLE_RING_SIZE);
    EXPECT_EQ(psx_hle_ring_entry(end), nullptr);
}

// The current thread: the first word of the block the word at 0x108 points
// to, when that lies in RAM; else 0.
struct ThreadCase {
    const char *name;
    uint32_t pcb;       // the word at 0x108
    uint32_t expected;  // the record's thread word
};

// GoogleTest finds this by argument type and prints the case's name in failures instead of its raw
// bytes.
void PrintTo(const ThreadCase &c, std::ostream *os) { *os << c.name; }

// A recognisable value for the block's first word; the test compares it and does not follow it.
constexpr uint32_t kTcb = 0x80008010u;

// The first three addresses after NoBlock are the same RAM at 0x8000 seen through different
// segments. 0x80200000 is the first address past the 2 MiB of RAM.
const ThreadCase kThreadCases[] = {
    {"NoBlock", 0, 0},
    {"BlockInKseg0", 0x80008000u, kTcb},
    {"BlockInKseg1", 0xA0008000u, kTcb},
    {"BlockInKuseg", 0x00008000u, kTcb},
    {"BlockPastTheEndOfRam", 0x80200000u, 0},
    {"BlockInTheScratchpad", 0x1F800000u, 0},
    {"BlockInTheRom", 0xBFC00000u, 0},
};

class CurrentThread : public HleWorld, public ::testing::WithParamInterface<ThreadCase> {};

TEST_P(CurrentThread, IsReadThroughThePcbWord) {
    const ThreadCase &c = GetParam();
    poke(kVarPcb, c.pcb);
    // Written in every case, also where 0 is expected, so a pointer wrongly folded into this block
    // would show up as kTcb.
    poke(0x80008000u, kTcb);
    psx_bios_hle_configure(1, 0);
    const uint64_t seq = psx_hle_ring_seq();
    cpu.gpr[kA0] = c.pcb;  // a record of its own in every case
    bios_hle_dispatch(&cpu, 0xA0u);
    ASSERT_EQ(psx_hle_ring_seq(), seq + 1);
    EXPECT_EQ(psx_hle_ring_entry(seq)->thread, c.expected);
    EXPECT_EQ(psx_hle_ring_entry(seq)->in_exception, 0u);
}

// The names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Ring, CurrentThread, ::testing::ValuesIn(kThreadCases),
                         [](const ::testing::TestParamInfo<ThreadCase> &i) { return std::string(i.param.name); });

}  // namespace
}  // namespace hle
