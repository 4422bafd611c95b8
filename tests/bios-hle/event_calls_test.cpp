// The six event calls served in the host, on event blocks in guest RAM:
// results, block changes and cycle costs; DeliverEvent's ready marking and
// its handler call as a nested guest call; the cases left to the
// translated BIOS; the hook as the dispatcher installs it.
#include <vector>

#include "hle_world.h"

namespace hle {
namespace {

// An event block to place in the table before the call.
struct BlockAt {
    uint32_t index;
    Ecb ecb;
};

// The status a block must have after the call; blocks that a case does not list are not checked.
struct StatusAt {
    uint32_t index;
    uint32_t status;
};

// One call on a prepared table. The four arguments follow the function number, then come the
// expected v0 and cost. An event's number is 0xF1000000 plus its block index: with blocks 0 and 1
// in use, OpenEvent takes block 2, answers 0xF1000002 and costs 6 * 2 + 46 = 58 cycles. With four
// blocks and none free it answers 0xFFFFFFFF for 6 * 4 + 40 = 64.
struct EventCase {
    const char *name;
    uint32_t blocks;  // the table's size, in blocks
    std::vector<BlockAt> before;
    uint32_t function, a0, a1, a2, a3;
    uint32_t v0;
    uint64_t cycles;
    std::vector<StatusAt> after;
};

void PrintTo(const EventCase &c, std::ostream *os) { *os << c.name; }

// The class and type that the cases open and deliver; near misses are made by adding 1 to one of
// them.
constexpr uint32_t kClass = 0xF4000001u, kType = 0x0004u;
// An occupied block of another class. It is disabled, not free, so OpenEvent has to pass over it.
// The fields are class, status, type, mode and handler, in the order they have in guest RAM.
constexpr Ecb kInUse = {0xF0000009u, kDisabled, 1, kModeReady, 0};

// Costs: DeliverEvent 12 G + 36 (G blocks); OpenEvent 6 i + 46 for block i,
// 6 G + 40 when none is free; CloseEvent 36; the others 40.
const EventCase kEventCases[] = {
    {"OpenTakesTheFirstFreeBlock", 32, {{0, kInUse}, {1, kInUse}}, 0x08, kClass, kType, kModeReady, 0,
     0xF1000002u, 6 * 2 + 46, {{2, kDisabled}}},
    {"OpenOnAnEmptyTable", 32, {}, 0x08, kClass, kType, kModeReady, 0, 0xF1000000u, 46, {{0, kDisabled}}},
    {"OpenWithNoFreeBlock", 4, {{0, kInUse}, {1, kInUse}, {2, kInUse}, {3, kInUse}}, 0x08, kClass, kType,
     kModeReady, 0, 0xFFFFFFFFu, 6 * 4 + 40, {{0, kDisabled}, {3, kDisabled}}},
    {"OpenOnTheLargestTable", 4096, {}, 0x08, kClass, kType, kModeReady, 0, 0xF1000000u, 46, {{0, kDisabled}}},
    {"CloseFreesTheBlock", 32, {{5, {kClass, kEnabled, kType, kModeReady, 0}}}, 0x09, 0xF1000005u, 0, 0, 0, 1, 36,
     {{5, kFree}}},
    {"CloseTakesTheIndexFromTheLow16Bits", 32, {{1, kInUse}}, 0x09, 0x12340001u, 0, 0, 0, 1, 36, {{1, kFree}}},
    {"TestOfAReadyEventReenablesIt", 32, {{3, {kClass, kReady, kType, kModeReady, 0}}}, 0x0B, 0xF1000003u, 0, 0,
     0, 1, 40, {{3, kEnabled}}},
    {"TestOfADisabledEventLeavesItDisabled", 32, {{3, {kClass, kDisabled, kType, kModeReady, 0}}}, 0x0B,
     0xF1000003u, 0, 0, 0, 0, 40, {{3, kDisabled}}},
    {"TestOfAnEnabledEventThatIsNotReady", 32, {{3, {kClass, kEnabled, kType, kModeReady, 0}}}, 0x0B, 0xF1000003u,
     0, 0, 0, 0, 40, {{3, kEnabled}}},
    {"EnableADisabledEvent", 32, {{2, kInUse}}, 0x0C, 0xF1000002u, 0, 0, 0, 1, 40, {{2, kEnabled}}},
    {"EnableLeavesAFreeBlockFree", 32, {}, 0x0C, 0xF1000002u, 0, 0, 0, 1, 40, {{2, kFree}}},
    {"DisableAnEnabledEvent", 32, {{2, {kClass, kEnabled, kType, kModeReady, 0}}}, 0x0D, 0xF1000002u, 0, 0, 0, 1,
     40, {{2, kDisabled}}},
    {"DisableTurnsAReadyEventDisabled", 32, {{2, {kClass, kReady, kType, kModeReady, 0}}}, 0x0D, 0xF1000002u, 0, 0,
     0, 1, 40, {{2, kDisabled}}},
    {"DisableLeavesAFreeBlockFree", 32, {}, 0x0D, 0xF1000002u, 0, 0, 0, 1, 40, {{2, kFree}}},
    {"DeliverMarksEnabledReadyBlocksReady", 4,
     {{0, {kClass, kEnabled, kType, kModeReady, 0}},
      {1, {kClass, kDisabled, kType, kModeReady, 0}},      // disabled: not delivered
      {2, {kClass, kEnabled, kType + 1, kModeReady, 0}},   // another type
      {3, {kClass + 1, kEnabled, kType, kModeReady, 0}}},  // another class
     0x07, kClass, kType, 0, 0, 0, 12 * 4 + 36,
     {{0, kReady}, {1, kDisabled}, {2, kEnabled}, {3, kEnabled}}},
    {"DeliverLeavesAHandlerBlockWithoutHandlerAlone", 8, {{6, {kClass, kEnabled, kType, kModeCall, 0}}}, 0x07,
     kClass, kType, 0, 0, 0, 12 * 8 + 36, {{6, kEnabled}}},
};

class EventCalls : public HleWorld, public ::testing::WithParamInterface<EventCase> {};

TEST_P(EventCalls, ServeTheBlocksWithTheirResultAndCost) {
    const EventCase &c = GetParam();
    // The table has to be there before blocks are put into it, and the configuration follows once
    // guest memory is ready.
    event_table(c.blocks);
    for (const BlockAt &b : c.before) put_ecb(b.index, b.ecb);
    psx_bios_hle_configure(1, 0);
    const uint64_t seq = psx_hle_ring_seq();

    // Calls the hook directly, not through the dispatcher, and reports its answer together with
    // the cycles it charged.
    const Served s = hook_b0(c.function, c.a0, c.a1, c.a2, c.a3);
    EXPECT_EQ(s.served, 1);
    EXPECT_EQ(cpu.gpr[kV0], c.v0);
    EXPECT_EQ(s.cycles, c.cycles);
    for (const StatusAt &a : c.after) EXPECT_EQ(status_of(a.index), a.status) << "block " << a.index;
    // The counters follow the call tables: index 0 for A0, 1 for B0, 2 for C0.
    EXPECT_EQ(hb_obs.table_runs[1], 0) << "the translated BIOS did not run";

    // A served call is recorded like one that is left alone, but with its own outcome and with v0
    // as the result.
    ASSERT_EQ(psx_hle_ring_seq(), seq + 1);
    const PsxHleRingRecord *r = psx_hle_ring_entry(seq);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->target, 0xB0u);
    EXPECT_EQ(r->function, c.function);
    EXPECT_EQ(r->outcome, PSX_HLE_SERVED);
    EXPECT_EQ(r->result, c.v0);
    EXPECT_EQ(r->a0, c.a0);
    EXPECT_EQ(r->ra, kCallerRa);
}

INSTANTIATE_TEST_SUITE_P(Calls, EventCalls, ::testing::ValuesIn(kEventCases),
                         [](const ::testing::TestParamInfo<EventCase> &i) { return std::string(i.param.name); });

TEST_F(HleWorld, OpenWritesTheBlocksFields) {
    event_table(32);
    psx_bios_hle_configure(1, 0);
    // A handler and the calling mode are given so that all four arguments are nonzero and each can
    // be found again at its offset, 4 bytes apart. The status at offset 4 is not an argument: a
    // new event starts disabled and needs EnableEvent before it can be delivered.
    ASSERT_EQ(hook_b0(0x08, kClass, kType, kModeCall, HB_HANDLER).served, 1);
    EXPECT_EQ(peek(ecb(0) + 0), kClass);
    EXPECT_EQ(peek(ecb(0) + 4), kDisabled);
    EXPECT_EQ(peek(ecb(0) + 8), kType);
    EXPECT_EQ(peek(ecb(0) + 12), kModeCall);
    EXPECT_EQ(peek(ecb(0) + 16), HB_HANDLER);
}

// Follows one block through the sequence: a test answers 0 while it is enabled, delivery makes it
// ready, the next test answers 1 and sets it back to enabled, so a further test answers 0 again.
TEST_F(HleWorld, ADeliveredEventTestsReadyOnceAndIsEnabledAgain) {
    event_table(16);
    put_ecb(4, {kClass, kEnabled, kType, kModeReady, 0});
    psx_bios_hle_configure(1, 0);
    EXPECT_EQ(hook_b0(0x0B, 0xF1000004u).served, 1);
    EXPECT_EQ(cpu.gpr[kV0], 0u) << "not delivered yet";

    EXPECT_EQ(hook_b0(0x07, kClass, kType).served, 1);
    EXPECT_EQ(status_of(4), kReady);
    hook_b0(0x0B, 0xF1000004u);
    EXPECT_EQ(cpu.gpr[kV0], 1u);
    EXPECT_EQ(status_of(4), kEnabled);
    hook_b0(0x0B, 0xF1000004u);
    EXPECT_EQ(cpu.gpr[kV0], 0u) << "ready only once per delivery";
}

TEST_F(HleWorld, DeliverCallsAHandlerAsAGuestCallReturningToTheEventReturn) {
    // The cost depends on the number of blocks and not on how many match: 12 * 10 + 36 = 156
    // cycles, with the handlers' own cycles on top.
    constexpr uint32_t kBlocks = 10;
    event_table(kBlocks);
    put_ecb(2, {kClass, kEnabled, kType, kModeCall, HB_HANDLER});
    put_ecb(7, {kClass, kEnabled, kType, kModeCall, HB_HANDLER});
    put_ecb(8, {kClass, kDisabled, kType, kModeCall, HB_HANDLER});  // disabled: not called
    psx_bios_hle_configure(1, 0);
    // A value different from the 3 that the handler must see, so that both the change for the
    // nested call and the return to the old phase can be checked.
    g_exec_phase = 1;  // the call comes from interpreted code

    const Served s = hook_b0(0x07, kClass, kType);
    ASSERT_EQ(s.served, 1);
    EXPECT_EQ(hb_obs.handler_runs, 2);
    EXPECT_EQ(peek(HB_HANDLER_COUNT), 2u) << "the handler's own count in guest RAM";
    EXPECT_EQ(hb_obs.handler_ra, HB_EVENT_RETURN);
    EXPECT_EQ(hb_obs.handler_phase, 3) << "translated code entered from the high-level layer";
    // The handler runs on the caller's stack pointer, which must also be unchanged after the call.
    EXPECT_EQ(hb_obs.handler_sp, kStack);
    EXPECT_EQ(cpu.gpr[kRa], kCallerRa) << "ra restored";
    EXPECT_EQ(g_exec_phase, 1) << "phase restored";
    EXPECT_EQ(cpu.gpr[kV0], 0u) << "DeliverEvent answers 0 whatever the handler left";
    EXPECT_EQ(cpu.gpr[kSp], kStack);
    // In the calling mode the handler is the whole effect: the block does not become ready and can
    // be delivered again.
    EXPECT_EQ(status_of(2), kEnabled);
    EXPECT_GT(hb_obs.handler_cycles, 0u);
    // The handlers' cycles are subtracted first, because the clock also moved while they ran.
    EXPECT_EQ(s.cycles - hb_obs.handler_cycles, 12u * kBlocks + 36u) << "the call's own cost, one advance";
    // The nested calls must leave the depth balanced, or later dispatches would count as nested.
    EXPECT_EQ(g_psx_dispatch_depth, 0);
}

TEST_F(HleWorld, AB0CallThroughTheDispatcherIsServedAndReturnsToRa) {
    event_table(8);
    put_ecb(1, {kClass, kEnabled, kType, kModeCall, HB_HANDLER});
    psx_bios_hle_configure(1, 0);
    ASSERT_EQ(g_psx_bios_hle_hook, &bios_hle_dispatch);

    // Block 1 is in use, so the new event takes block 0 and its number is 0xF1000000.
    b0_args(0x08, kClass, kType, kModeReady, 0);
    psx_dispatch_call(&cpu, 0xB0u, kCallerRa);
    EXPECT_EQ(cpu.gpr[kV0], 0xF1000000u);
    EXPECT_EQ(hb_obs.table_runs[1], 0);

    // Only block 1 calls its handler: the event just opened in block 0 has the same class and type
    // but is still disabled.
    b0_args(0x07, kClass, kType);
    psx_dispatch_call(&cpu, 0xB0u, kCallerRa);
    EXPECT_EQ(hb_obs.handler_runs, 1) << "the handler nested inside the dispatcher's own loop";
    EXPECT_EQ(cpu.gpr[kV0], 0u);
    EXPECT_EQ(cpu.gpr[kRa], kCallerRa);
    EXPECT_EQ(hb_obs.table_runs[1], 0);
    EXPECT_EQ(g_psx_dispatch_depth, 0);
}

// What goes to the translated BIOS: recorded with outcome 0, nothing
// charged, no block touched.
struct LeftCase {
    const char *name;
    uint32_t base;   // the word at 0x120
    uint32_t bytes;  // the word at 0x124
    // 0 turns the call emulation off while the hook stays installed for the boot skip.
    int call_hle;
    uint32_t function;
};

void PrintTo(const LeftCase &c, std::ostream *os) { *os << c.name; }

// The first three cases break one condition on the table each: no address, a size one byte short
// of a block, and 4097 blocks where 4096 is the most that is served. The others have a usable
// table and fail on the setting or on the function number.
const LeftCase kLeftCases[] = {
    {"NoTable", 0, 32 * kEcbBytes, 1, 0x08},
    {"EmptyTable", kEcbs, kEcbBytes - 1, 1, 0x08},
    {"TableOfMoreThan4096Blocks", kEcbs, 4097 * kEcbBytes, 1, 0x08},
    {"CallEmulationOff", kEcbs, 32 * kEcbBytes, 0, 0x08},
    {"WaitEvent", kEcbs, 32 * kEcbBytes, 1, 0x0A},
    {"OtherB0Number", kEcbs, 32 * kEcbBytes, 1, 0x3D},
    {"RootCounterCall", kEcbs, 32 * kEcbBytes, 1, 0x02},
};

class LeftToTheBios : public HleWorld, public ::testing::WithParamInterface<LeftCase> {};

TEST_P(LeftToTheBios, IsRecordedAndRunByTheTranslatedBios) {
    const LeftCase &c = GetParam();
    // Sets up an ordinary table first; the two words are then overwritten with the case's values,
    // so this order must stay.
    event_table(8);
    poke(kVarEcbBase, c.base);
    poke(kVarEcbBytes, c.bytes);
    // With the call emulation off the boot skip keeps the hook installed.
    psx_bios_hle_configure(c.call_hle, 1);
    ASSERT_NE(g_psx_bios_hle_hook, nullptr);
    const uint64_t seq = psx_hle_ring_seq();

    // OpenEvent on a free table would have taken block 0 if it had been served, so the free status
    // below shows that nothing was changed.
    const Served s = hook_b0(c.function, kClass, kType, kModeReady, 0);
    EXPECT_EQ(s.served, 0);
    EXPECT_EQ(s.cycles, 0u);
    // Blocks are read at their usual place, which still holds the table even where the case's
    // pointer word is 0.
    EXPECT_EQ(status_of(0), kFree);
    ASSERT_EQ(psx_hle_ring_seq(), seq + 1);
    const PsxHleRingRecord *r = psx_hle_ring_entry(seq);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->target, 0xB0u);
    EXPECT_EQ(r->function, c.function);
    EXPECT_EQ(r->outcome, PSX_HLE_LEFT_TO_BIOS);
    EXPECT_EQ(r->result, 0u);

    // The same call again, now through the dispatcher: with the hook declining, the translated B0
    // routine runs once and its result arrives in v0.
    b0_args(c.function, kClass, kType, kModeReady, 0);
    psx_dispatch_call(&cpu, 0xB0u, kCallerRa);
    EXPECT_EQ(hb_obs.table_runs[1], 1);
    EXPECT_EQ(cpu.gpr[kV0], HB_BIOS_RESULT);
}

INSTANTIATE_TEST_SUITE_P(Calls, LeftToTheBios, ::testing::ValuesIn(kLeftCases),
                         [](const ::testing::TestParamInfo<LeftCase> &i) { return std::string(i.param.name); });

TEST_F(HleWorld, A0AndC0CallsAreRecordedAndLeftToTheBios) {
    psx_bios_hle_configure(1, 0);
    for (uint32_t table : {0xA0u, 0xC0u}) {
        // Read anew for each table, since the first pass has already added a record.
        const uint64_t seq = psx_hle_ring_seq();
        cpu.gpr[kT1] = 0x3C;
        cpu.gpr[kA0] = 'x';
        psx_dispatch_call(&cpu, table, kCallerRa);
        EXPECT_EQ(cpu.gpr[kV0], HB_BIOS_RESULT);
        ASSERT_EQ(psx_hle_ring_seq(), seq + 1);
        const PsxHleRingRecord *r = psx_hle_ring_entry(seq);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->target, table);
        // The function number comes from t1, set above, while the target tells the tables apart.
        EXPECT_EQ(r->function, 0x3Cu);
        EXPECT_EQ(r->a0, uint32_t('x'));
        EXPECT_EQ(r->outcome, PSX_HLE_LEFT_TO_BIOS);
    }
    EXPECT_EQ(hb_obs.table_runs[0], 1);
    EXPECT_EQ(hb_obs.table_runs[2], 1);
}

TEST_F(HleWorld, OtherTargetsAreNeitherServedNorRecorded) {
    psx_bios_hle_configure(1, 1);
    const uint64_t seq = psx_hle_ring_seq();
    // Both settings are on, so the 0 comes from the target itself. 0xA4 lies just past a call
    // table's entry: only the exact address counts.
    for (uint32_t t : {0x1FC02000u, 0x180840u, 0xA4u, 0x0u}) EXPECT_EQ(bios_hle_dispatch(&cpu, t), 0) << t;
    EXPECT_EQ(psx_hle_ring_seq(), seq);
}

}  // namespace
}  // namespace hle
