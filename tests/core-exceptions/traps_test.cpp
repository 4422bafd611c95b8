// The traps that end the run, each with its exact text, "psx_crash.txt",
// the run report and exit status 1; the jump stubs an unknown target is
// followed through; the call-bail ledger.
#include "exc_world.h"

#include <vector>

#include "tests/core-exceptions/fatal_check.h"

namespace {

using Traps = FatalCheck;

TEST_F(Traps, Break) {
    expect_fatal([this] { psx_break(&cpu, 0x12345u, 0x80010000u); }, "BREAK @ PC=0x80010000, code=0x12345");
}

TEST_F(Traps, Overflow) {
    expect_fatal(
        [this] {
            cpu.pc = 0x80010004u;  // translated code names the instruction in pc first
            psx_arith_overflow(&cpu);
        },
        "OVERFLOW @ PC=0x80010004");
}

TEST_F(Traps, MisalignedAccess) {
    // Eleven words fill 0x800DFEE0 to 0x800DFF08; the mask word follows at 0x800DFF0C. Each entry
    // carries its index in the low byte, so a shifted table would show in the text.
    for (uint32_t i = 0; i < 11; ++i) poke(0x800DFEE0u + 4 * i, 0xCB000000u + i);
    poke(0x800DFF0Cu, 0x0000ABCDu);
    cpu.gpr[31] = 0x80010100u;
    cpu.gpr[2] = 0x22u;
    cpu.gpr[4] = 0x44u;
    cpu.gpr[25] = 0x2525u;
    cpu.gpr[16] = 0x16u;
    cpu.gpr[17] = 0x17u;
    cpu.gpr[18] = 0x18u;
    expect_fatal([this] { psx_unaligned_access(&cpu, 0x80012341u, 0x80010008u); },
                 "ADEL: addr=0x80012341 PC=0x80010008 ra=0x80010100 v0=0x00000022 a0=0x00000044 t9=0x00002525 "
                 "(hit #1)\n  Callback table at 0x800DFEE0: [0]=0xCB000000 [1]=0xCB000001 [2]=0xCB000002 "
                 "[3]=0xCB000003 [4]=0xCB000004 [5]=0xCB000005 [6]=0xCB000006 [7]=0xCB000007 [8]=0xCB000008 "
                 "[9]=0xCB000009 [10]=0xCB00000A\n  Mask=0x0000ABCD s0=0x00000016 s1=0x00000017 s2=0x00000018");
}

TEST_F(Traps, MisalignedDispatchTarget) {
    poke(0x80003000u, 0x80012346u);  // the target as a word in RAM, for the scan
    // Register r holds 0x100 * r, so a register line of the report gives away its source: $ra is
    // 31, thus 0x1F00, and $t9 is 25, thus 0x1900. Register 0 is left out because it is fixed at
    // zero.
    for (uint32_t r = 1; r < 32; ++r) cpu.gpr[r] = 0x100u * r;
    cpu.cop0[PSX_COP0_EPC] = 0x80010EEEu;
    cpu.cop0[PSX_COP0_SR] = 0x40000404u;
    cpu.cop0[PSX_COP0_CAUSE] = 0x00000020u;
    const std::string report =
        "DISPATCH FATAL: misaligned target 0x80012346\n"
        "  aligned form: 0x80012344\n"
        "  physical:     0x00012346\n"
        "  cpu->pc:      0x00000000\n"
        "  $ra:          0x00001F00\n"
        "  $t9:          0x00001900\n"
        "  $v0:          0x00000200\n"
        "  $a0:          0x00000400\n"
        "  $a1:          0x00000500\n"
        "  $a2:          0x00000600\n"
        "  $a3:          0x00000700\n"
        "  COP0_EPC:     0x80010EEE\n"
        "  COP0_SR:      0x40000404\n"
        "  COP0_Cause:   0x00000020\n"
        "\n  dispatch_tail (last 0 of 0):\n"
        "\n  RAM scan for 0x80012346:\n"
        "    RAM[0x80003000] = 0x80012346\n"
        "\n  RAM scan for 0x80012344:\n"
        "    (not found in live PSX RAM)\n";
    // The low two bits of the target are 2, so it is refused as misaligned. The report scans RAM
    // for the target and for its aligned form 0x80012344; the planted word matches the first
    // alone.
    expect_fatal([this] { psx_dispatch(&cpu, 0x80012346u); }, report, "DISPATCH FATAL: misaligned target 0x80012346");
}

TEST_F(Traps, UnknownDispatchFailsFast) {
    cpu.gpr[31] = 0x80010100u;
    cpu.gpr[4] = 0xA0A0u;
    cpu.gpr[5] = 0xA1A1u;
    expect_fatal([this] { psx_dispatch(&cpu, 0x80012340u); },
                 "FAIL-FAST unknown dispatch: addr=0x80012340 phys=0x00012340 ra=0x80010100 a0=0x0000A0A0 "
                 "a1=0x0000A1A1 \xE2\x80\x94 see psx_last_run_report.json\n(recompiler discovery gap: if addr is "
                 "BIOS ROM, seed it \xE2\x80\x94 recompiler/seeds/ \xE2\x80\x94 and regen; "
                 "PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 to survive-and-log instead)\n");
}

TEST_F(Traps, UnknownDispatchSurvivesWithFailFastOff) {
    // The block runs in a child process, so the changed environment does not reach other tests.
    // Exit status 0 says that the dispatch returned with pc cleared and reason 4; if either
    // differs, the status is 3.
    EXPECT_EXIT(
        {
            setenv("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0", 1);
            cpu.pc = 0x1234u;
            psx_unknown_dispatch(&cpu, 0x80012340u, 0x12340u);
            std::_Exit(cpu.pc == 0 && g_pc0_reason == 4 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

// --------------------------------------------------------- jump stubs

using Stubs = ExcWorld;

constexpr uint32_t kStub = 0x80012340u;

void place(std::initializer_list<uint32_t> words) {
    uint32_t a = kStub;
    for (uint32_t w : words) {
        poke(a, w);
        a += 4;
    }
}

TEST_F(Stubs, JumpContinuesInTheSameRegionWithoutItsDelaySlot) {
    // A J instruction holds the low 28 bits of its target; the upper four come from the address of
    // the jump, here 8. The addiu in the delay slot would set register 9 to 0x77, so 0 shows it
    // was left out.
    place({j(0x80034560u), addiu(9, 0, 0x77)});
    psx_unknown_dispatch(&cpu, kStub, kStub & 0x1FFFFFFFu);
    EXPECT_EQ(cpu.pc, 0x80034560u);
    EXPECT_EQ(cpu.gpr[9], 0u);
}

TEST_F(Stubs, JumpRegister) {
    place({jr(9)});
    cpu.gpr[9] = 0x80045670u;
    psx_unknown_dispatch(&cpu, kStub, kStub & 0x1FFFFFFFu);
    EXPECT_EQ(cpu.pc, 0x80045670u);
}

TEST_F(Stubs, LuiAddiuJrSignExtendsTheLowHalf) {
    place({lui(8, 0x8005), addiu(8, 8, 0xFFFC), jr(8), 0});
    psx_unknown_dispatch(&cpu, kStub, kStub & 0x1FFFFFFFu);
    // 0xFFFC is -4 to addiu, so the target is 0x80050000 - 4 = 0x8004FFFC, below the lui value.
    EXPECT_EQ(cpu.pc, 0x80050000u - 4);
}

TEST_F(Stubs, LuiOriJr) {
    place({lui(8, 0x8005), ori(8, 8, 0x8004), jr(8), 0});
    psx_unknown_dispatch(&cpu, kStub, kStub & 0x1FFFFFFFu);
    // ori extends with zeros: 0x80050000 | 0x8004 gives 0x80058004, where sign extension as in
    // addiu would give 0x80048004.
    EXPECT_EQ(cpu.pc, 0x80058004u);
}

TEST_F(Stubs, AddiuJrRunsTheAddiuInItsDelaySlot) {
    place({addiu(10, 0, 0xB0), jr(10), addiu(9, 0, 0x3D)});
    psx_unknown_dispatch(&cpu, kStub, kStub & 0x1FFFFFFFu);
    EXPECT_EQ(cpu.pc, 0xB0u);
    // A BIOS call through 0xB0 carries its function number in t1 (register 9), set in the delay
    // slot, so leaving the slot out would lose the number.
    EXPECT_EQ(cpu.gpr[9], 0x3Du);
}

TEST_F(Stubs, JumpTableReadsTheEntryOfTheIndexRegister) {
    // lui t0, 0x8006 / addiu t0, t0, 0x100 / sll t1, a0, 2 / addu t0, t0, t1
    // / lw t0, 8(t0) / nop / jr t0: the entry at 0x80060108 + 4 * a0.
    place({lui(8, 0x8006), addiu(8, 8, 0x100), sll(9, 4, 2), addu(8, 8, 9), lw(8, 8, 8), 0, jr(8)});
    for (uint32_t i = 0; i < 4; ++i) poke(0x80060108u + 4 * i, 0x80070000u + 0x10 * i);
    // Index 2 reads the entry at 0x80060100 + 8 + 2 * 4 = 0x80060110, which holds 0x80070000 + 2 *
    // 0x10.
    cpu.gpr[4] = 2;
    psx_unknown_dispatch(&cpu, kStub, kStub & 0x1FFFFFFFu);
    EXPECT_EQ(cpu.pc, 0x80070020u);
}

TEST_F(Stubs, ZeroAndTheQuietKeyStop) {
    // pc starts nonzero so that the 0 read back proves that the dispatch cleared it.
    cpu.pc = 0x1234u;
    psx_unknown_dispatch(&cpu, 0, 0);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(g_pc0_reason, 4);
    cpu.pc = 0x1234u;
    psx_unknown_dispatch(&cpu, 0x80000E10u, 0xE10u);
    EXPECT_EQ(cpu.pc, 0u);
}

TEST_F(Stubs, SentinelOutsideAHandlerContinuesAtThePendingAsyncResume) {
    g_async_rfe_resume_pc = 0x80012000u;
    const uint64_t fired = g_async_rfe_fire_count, reached = g_sentinel_reach_traps;
    psx_unknown_dispatch(&cpu, PSX_EXC_SENTINEL_EPC, 0x48u);
    EXPECT_EQ(cpu.pc, 0x80012000u);
    EXPECT_EQ(g_async_rfe_fire_count, fired + 1);
    EXPECT_EQ(g_sentinel_reach_traps, reached + 1);
    EXPECT_EQ(g_sentinel_reach_async, 0x80012000u);
}

// ------------------------------------------------------- call bails

using Bails = ExcWorld;

TEST_F(Bails, LedgerCountsByKeyAndLatchesTheFirst) {
    psx_bail_record(0x80010000u, 0x801FFF00u, 0x80020000u, 0x801FFE00u);
    // The second record differs from the first in its stacks alone. The key is the return address
    // with the wild pc, so both land on one entry; the third has another return address and opens
    // a second.
    psx_bail_record(0x80010000u, 0x801FFF10u, 0x80020000u, 0x801FFE10u);
    psx_bail_record(0x80010008u, 0x801FFF20u, 0x80020000u, 0x801FFE20u);
    uint32_t ra = 0, wild = 0, sp = 0, gsp = 0, unique = 0;
    uint64_t count = 0;
    psx_bail_ledger_top(&ra, &wild, &sp, &gsp, &count, &unique);
    EXPECT_EQ(ra, 0x80010000u);
    EXPECT_EQ(wild, 0x80020000u);
    EXPECT_EQ(sp, 0x801FFF00u) << "a record keeps the stack of its first bail";
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(unique, 2u);
    EXPECT_EQ(g_bail_first_site_ra, 0x80010000u);
    EXPECT_EQ(g_bail_first_guest_sp, 0x801FFE00u);
    psx_bail_ledger_reset();
    // Outputs that are not wanted may be null. On an empty ledger the others are written as 0 and
    // not left as they were.
    psx_bail_ledger_top(&ra, nullptr, nullptr, nullptr, &count, &unique);
    EXPECT_EQ(ra, 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(unique, 0u);
}

TEST_F(Bails, AFullProbeWindowCountsOnTheHomeSlot) {
    // Seventeen distinct keys with one home slot (found by trying wild pcs):
    // the first sixteen fill the probe window.
    const uint32_t ra = 0x80010000u;
    // This repeats the ledger's hash over its 1,024 slots, so a change to the hash there has to be
    // made here too.
    const uint32_t home = ((ra * 0x9E3779B1u) ^ (0x80020000u * 0x9E37u)) & 0x3FFu;
    std::vector<uint32_t> wild;
    // The multiplier is odd, so among multiples of 4 the low ten bits repeat every 0x400: the keys
    // found are 0x80020000, 0x80020400 and so on to 0x80024000.
    for (uint32_t w = 0x80020000u; wild.size() < 17; w += 4)
        if ((((ra * 0x9E3779B1u) ^ (w * 0x9E37u)) & 0x3FFu) == home) wild.push_back(w);
    for (uint32_t w : wild) psx_bail_record(ra, 0, w, 0);
    uint32_t unique = 0, top_wild = 0;
    uint64_t count = 0;
    psx_bail_ledger_top(nullptr, &top_wild, nullptr, nullptr, &count, &unique);
    EXPECT_EQ(unique, 16u) << "16 slots probed, the 17th key has none";
    EXPECT_EQ(count, 2u) << "the home slot's record counted the 17th";
    EXPECT_EQ(top_wild, wild[0]);
}

}  // namespace
