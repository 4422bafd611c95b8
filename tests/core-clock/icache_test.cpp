// The instruction-cache model: line fills, KSEG1 fetches, the switch that
// turns it off, isolated-cache stores, shadow copies and the snapshot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/psx_cycles.h"
#include "core/psx_icache.h"
#include "fake_devices.h"

namespace {

// Drives the instruction-cache model one fetch at a time and checks both the cycles charged and
// the tags left behind. The fixture starts each test with reset tags, the model switched on and a
// clock whose next service is out of reach, and its fetch helper turns a clock difference into a
// cost. Tests then inspect the global tag array directly, where a valid entry equals the full
// address of its word. Record and replay tests must begin a record before a replay, and end or
// abort the replay to get the live tags back.
class ICache : public ::testing::Test {
protected:
    void SetUp() override {
        fake_reset();
        // Comes after fake_reset, which resets the clock state; at this distance no device service
        // runs in the middle of a measured fetch.
        psx_next_service_cycle = UINT64_MAX;
        psx_icache_reset();
        // Set after the reset so that the tests run with the model on whatever PSX_ICACHE says.
        g_psx_icache_active = 1;
        std::memset(&cpu_, 0, sizeof cpu_);
        // Has to follow the memset, since a zero here would name r0 as a pending load.
        cpu_.pending_load_reg = PSX_NO_REG;
    }
    uint32_t fetch(uint32_t pc) {
        // psx_get_cycle_count includes cycles still in the batch, which psx_cycle_count alone
        // would miss.
        uint64_t before = psx_get_cycle_count();
        psx_icache_fetch(&cpu_, pc);
        return (uint32_t)(psx_get_cycle_count() - before);
    }
    CPUState cpu_;
};

TEST_F(ICache, LineFillCostsByTheWordMissed) {
    // 3 cycles plus one per word from the missed one to the end of the line.
    EXPECT_EQ(fetch(0x80001000), 7u);
    // Offset 0x14 is word 1 of its line, so words 1 to 3 are filled: 3 + 3 = 6. The four addresses
    // fall on four different lines, so each fetch is a cold miss.
    EXPECT_EQ(fetch(0x80002014), 6u);
    EXPECT_EQ(fetch(0x80003028), 5u);
    EXPECT_EQ(fetch(0x8000403C), 4u);
}

TEST_F(ICache, AFilledLineHitsFromTheMissedWordOn) {
    EXPECT_EQ(fetch(0x80001000), 7u);
    for (uint32_t pc = 0x80001000; pc < 0x80001010; pc += 4) EXPECT_EQ(fetch(pc), 0u) << std::hex << pc;
    EXPECT_EQ(fetch(0x80001010), 7u);  // the next line
}

TEST_F(ICache, JumpingIntoWordTwoLeavesWordsZeroAndOneInvalid) {
    EXPECT_EQ(fetch(0x80001008), 5u);
    EXPECT_EQ(fetch(0x80001008), 0u);
    EXPECT_EQ(fetch(0x8000100C), 0u);
    // The index is the word address modulo 1,024 entries, which gives 0 here. Bit 1 marks an entry
    // invalid, and a word-aligned pc can never equal such a value.
    uint32_t base = (0x80001000u >> 2) & 0x3FF;
    EXPECT_EQ(g_psx_icache_tv[base + 0], 0x80001000u | 2u);  // invalid
    EXPECT_EQ(g_psx_icache_tv[base + 1], 0x80001004u | 2u);
    EXPECT_EQ(g_psx_icache_tv[base + 2], 0x80001008u);
    EXPECT_EQ(g_psx_icache_tv[base + 3], 0x8000100Cu);
    EXPECT_EQ(fetch(0x80001000), 7u);  // word 0 misses and refills the whole line
}

TEST_F(ICache, AliasesCompeteForOneLine) {
    EXPECT_EQ(fetch(0x80001000), 7u);
    // The two addresses are 0x1000 apart, exactly the cache size, so both map to entry 0.
    EXPECT_EQ(fetch(0x80002000), 7u);  // same index, other address: replaces the line
    EXPECT_EQ(fetch(0x80001000), 7u);
    EXPECT_EQ(fetch(0x00001000), 7u);  // KUSEG is another tag too
}

TEST_F(ICache, Kseg1FetchesAlwaysPayFourAndCacheNothing) {
    std::vector<uint32_t> before(g_psx_icache_tv, g_psx_icache_tv + PSX_ICACHE_WORDS);
    // Repeating one address shows that the first fetch left nothing behind to hit.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(fetch(0xBFC00000), 4u);
    EXPECT_EQ(fetch(0xBFC00104), 4u);
    EXPECT_EQ(fetch(0xA0001000), 4u);
    EXPECT_EQ(std::memcmp(before.data(), g_psx_icache_tv, sizeof g_psx_icache_tv), 0);
}

TEST_F(ICache, AMissEndsTheLoadOverlap) {
    cpu_.absorb_reg = 7;
    cpu_.load_countdown[7] = 4;
    fetch(0x80001000);
    EXPECT_EQ(cpu_.load_countdown[7], 0);
    EXPECT_EQ(cpu_.absorb_reg, 0);
    // Rearmed by hand because the miss cleared both fields; the fill above also loaded word 1, so
    // the next fetch hits.
    cpu_.absorb_reg = 7;
    cpu_.load_countdown[7] = 4;
    fetch(0x80001004);  // a hit leaves it
    EXPECT_EQ(cpu_.load_countdown[7], 4);
}

TEST_F(ICache, AFillClosesTheOpenBatchIntoItsCharge) {
    psx_next_service_cycle = 1000;
    psx_cyc_charge(5);
    ASSERT_EQ(g_psx_cyc_batch, 5u);
    fetch(0x80001000);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    // The committed clock leaves out the batch, so 12 means the 5 waiting cycles and the 7 of the
    // fill both reached it.
    EXPECT_EQ(psx_cycle_count, 12u);
}

TEST_F(ICache, ModelOffCostsNothing) {
    g_psx_icache_active = 0;
    EXPECT_EQ(fetch(0x80001000), 0u);
    EXPECT_EQ(fetch(0xBFC00000), 0u);
    // 1 is the value a reset leaves in an entry, so the fetches filled nothing.
    EXPECT_EQ(g_psx_icache_tv[(0x80001000u >> 2) & 0x3FF], 1u);
}

TEST(ICacheSwitch, EnvironmentSwitchTurnsItOff) {
    // PSX_ICACHE is read once per process, so ask a fresh one (re-executed,
    // before anything in it read the switch).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code, and its changes to the environment and the globals
    // never reach the other tests.
    EXPECT_EXIT(
        {
            setenv("PSX_ICACHE", "0", 1);
            g_psx_icache_active = -1;
            fake_reset();
            psx_next_service_cycle = UINT64_MAX;
            CPUState cpu{};
            cpu.pending_load_reg = PSX_NO_REG;
            psx_icache_fetch(&cpu, 0x80001000);
            psx_icache_fetch(&cpu, 0xBFC00000);
            std::exit(psx_get_cycle_count() == 0 && g_psx_icache_active == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // No fetch happens here: psx_icache_reset alone has to leave the switch on.
    EXPECT_EXIT(
        {
            setenv("PSX_ICACHE", "1", 1);
            psx_icache_reset();
            std::exit(g_psx_icache_active == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ICache, LockstepReplayFetchesOnlyDuringAShadowReplay) {
    g_ls_replay_active = 1;
    EXPECT_EQ(fetch(0x80001000), 0u);
    EXPECT_EQ(g_psx_icache_tv[(0x80001000u >> 2) & 0x3FF], 1u);
    ASSERT_EQ(psx_icache_shadow_record_begin(), 1);
    ASSERT_EQ(psx_icache_shadow_replay_begin(), 1);
    // Must start before the fetch, because during a lockstep replay charges are dropped unless
    // cycle replay is active. The replayed clock then runs from 100 to 107.
    ASSERT_EQ(psx_cycle_replay_begin(100), 1);  // the replay's charges go to the replayed clock
    EXPECT_EQ(fetch(0x80001000), 7u);
    EXPECT_EQ(psx_cycle_replay_end(), 107u);
    psx_icache_shadow_replay_end();
    g_ls_replay_active = 0;
}

TEST_F(ICache, ShadowReplayRunsAgainstTheRecordStartAndRestoresTheLiveTags) {
    fetch(0x80001000);  // line A cached before the record
    ASSERT_EQ(psx_icache_shadow_record_begin(), 1);
    EXPECT_EQ(psx_icache_shadow_record_begin(), 0);
    fetch(0x80002010);  // the recorded run caches line B
    // Lines A and B have different indexes, 0 and 4, so the live tags hold both.
    std::vector<uint32_t> live(g_psx_icache_tv, g_psx_icache_tv + PSX_ICACHE_WORDS);
    ASSERT_EQ(psx_icache_shadow_replay_begin(), 1);
    EXPECT_EQ(fetch(0x80001000), 0u);  // the record-start copy has A ...
    EXPECT_EQ(fetch(0x80002010), 7u);  // ... but not B
    psx_icache_shadow_replay_end();
    EXPECT_EQ(std::memcmp(live.data(), g_psx_icache_tv, sizeof g_psx_icache_tv), 0);
    EXPECT_EQ(psx_icache_shadow_replay_begin(), 0);  // needs a new record

    ASSERT_EQ(psx_icache_shadow_record_begin(), 1);
    ASSERT_EQ(psx_icache_shadow_replay_begin(), 1);
    // This address shares line A's index and evicts it from the replay's tags, so the comparison
    // below fails unless the abort puts the live tags back.
    fetch(0x80003000);
    psx_icache_shadow_abort();
    EXPECT_EQ(std::memcmp(live.data(), g_psx_icache_tv, sizeof g_psx_icache_tv), 0);
    EXPECT_EQ(g_psx_icache_shadow_state, 0);
}

TEST_F(ICache, IsolatedStoresWriteTags) {
    const uint32_t ctrl_invalidate = (1u << 11) | 1u;  // tag writes, valid bits cleared
    const uint32_t ctrl_tag_test = (1u << 11) | 4u;
    fetch(0x80001000);
    psx_icache_isc_store(ctrl_invalidate, 0x00001004, 0);
    // The 0x3FC mask rounds down to the first word of the line: a store to 0x1004 rewrites all
    // four entries, as 0x1002, 0x1006, 0x100A and 0x100E.
    uint32_t base = (0x1004u >> 2) & 0x3FC;
    for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ(g_psx_icache_tv[base + j], 0x1000u + 4 * j + 2);
    EXPECT_EQ(fetch(0x80001000), 7u);

    psx_icache_isc_store(ctrl_tag_test, 0x00002000, 0x5);  // words 0 and 2 valid
    base = (0x2000u >> 2) & 0x3FC;
    EXPECT_EQ(g_psx_icache_tv[base + 0], 0x2000u);
    EXPECT_EQ(g_psx_icache_tv[base + 1], 0x2004u | 2u);
    EXPECT_EQ(g_psx_icache_tv[base + 2], 0x2008u);
    EXPECT_EQ(g_psx_icache_tv[base + 3], 0x200Cu | 2u);
    // 0x1 shifted by 8 is 0x100, whose low four bits are all clear, so word 0 loses its valid
    // state.
    psx_icache_isc_store(ctrl_tag_test, 0x00002001, 0x1);  // the value's byte lane: shifted by 8
    EXPECT_EQ(g_psx_icache_tv[base + 0], 0x2000u | 2u);

    std::vector<uint32_t> before(g_psx_icache_tv, g_psx_icache_tv + PSX_ICACHE_WORDS);
    psx_icache_isc_store(1u, 0x00003000, 0);          // bit 11 clear: nothing
    psx_icache_isc_store(1u << 11, 0x00003000, 0);    // none of bits 0-2: nothing
    EXPECT_EQ(std::memcmp(before.data(), g_psx_icache_tv, sizeof g_psx_icache_tv), 0);
}

TEST_F(ICache, SnapshotRoundTripsAndRefusesOtherLengths) {
    fetch(0x80001008);
    // Same index as the fetch before it, so this refills the whole line from word 0, and entry 2
    // ends up as 0x8000F008.
    fetch(0x8000F000);
    std::vector<uint32_t> tags(g_psx_icache_tv, g_psx_icache_tv + PSX_ICACHE_WORDS);
    std::vector<uint8_t> section(psx_icache_snapshot_bytes());
    ASSERT_EQ(section.size(), 4096u);
    ASSERT_EQ(psx_icache_snapshot_write(section.data(), (uint32_t)section.size()), 1);
    // Entry 2 starts at byte 8, so this is byte 11, the top byte of the stored address.
    EXPECT_EQ(section[4 * ((0x80001008u >> 2) & 0x3FF) + 3], 0x80);  // little-endian words

    // Clears the tags first, so the final match can only come from the section.
    psx_icache_reset();
    EXPECT_EQ(psx_icache_snapshot_read(section.data(), 4095), 0);
    EXPECT_EQ(psx_icache_snapshot_read(section.data(), 4097), 0);
    EXPECT_EQ(g_psx_icache_tv[0], 1u);  // unchanged by the refusals
    ASSERT_EQ(psx_icache_snapshot_read(section.data(), 4096), 1);
    EXPECT_EQ(std::memcmp(tags.data(), g_psx_icache_tv, sizeof g_psx_icache_tv), 0);
}

}  // namespace
