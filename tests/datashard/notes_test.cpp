// What the bus tells a capture: bytes read and written through the guest
// callbacks, where each address lands in the byte space, and the accesses
// that poison a capture (each with its count, and no shard made).
#include "ds_world.h"

namespace {

using Notes = DsWorld;

TEST_F(Notes, AByteWrittenBeforeItIsReadIsNoRead) {
    fill_pattern();
    arm(ds_test_key);
    psx_write_word(0x80030000u, 0xA1B2C3D4u);
    EXPECT_EQ(psx_read_word(0x80030000u), 0xA1B2C3D4u);
    EXPECT_EQ(psx_read_byte(0x80030002u), 0xB2u);
    EXPECT_EQ(psx_read_half(0x80030002u), 0xA1B2u);
    // Half of this word was written, half was not: only the unwritten
    // half is a read, with the value it held.
    psx_write_half(0x80030004u, 0x5566u);
    psx_read_word(0x80030004u);
    psx_datashard_ret(&cpu);

    const DssFile f = only_shard_file();
    EXPECT_EQ(f.reads, (std::vector<DssRange>{{0x30006u, 2}}));
    EXPECT_EQ(f.read_bytes, (std::vector<uint8_t>{pattern(0x30006u), pattern(0x30007u)}));
    EXPECT_EQ(f.writes, (std::vector<DssRange>{{0x30000u, 6}}));
    EXPECT_EQ(f.write_bytes, (std::vector<uint8_t>{0xD4, 0xC3, 0xB2, 0xA1, 0x66, 0x55}));
}

TEST_F(Notes, AReadKeepsTheValueOfItsFirstRead) {
    fill_pattern();
    arm(ds_test_key);
    psx_read_byte(0x80030010u);
    psx_host_write_word(0x80030010u, 0xEEEEEEEEu);  // changed behind the call's back
    psx_read_byte(0x80030010u);
    psx_datashard_ret(&cpu);
    const DssFile f = only_shard_file();
    EXPECT_EQ(f.reads, (std::vector<DssRange>{{0x30010u, 1}}));
    EXPECT_EQ(f.read_bytes, (std::vector<uint8_t>{pattern(0x30010u)}));
}

// Each access alone in a capture: the byte-space offset it reads, or none.
struct Place {
    const char *name;
    uint32_t address;
    int width;
    bool noted;
    uint32_t offset;
};

class NotePlaces : public DsWorld, public ::testing::WithParamInterface<Place> {};

TEST_P(NotePlaces, LandWhereTheBusPutsThem) {
    const Place p = GetParam();
    fill_pattern();
    const StatDelta delta;
    arm(ds_test_key);
    if (p.width == 4) psx_read_word(p.address);
    if (p.width == 2) psx_read_half(p.address);
    if (p.width == 1) psx_read_byte(p.address);
    psx_datashard_ret(&cpu);
    EXPECT_EQ(delta("captures_ok"), 1u) << "nothing here poisons";
    const DssFile f = only_shard_file();
    if (!p.noted) {
        EXPECT_TRUE(f.reads.empty());
        return;
    }
    EXPECT_EQ(f.reads, (std::vector<DssRange>{{p.offset, (uint32_t)p.width}}));
    std::vector<uint8_t> expect;
    for (int i = 0; i < p.width; ++i) expect.push_back(pattern(p.offset + (uint32_t)i));
    EXPECT_EQ(f.read_bytes, expect);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, NotePlaces,
    ::testing::Values(Place{"Kseg0Ram", 0x80012344u, 4, true, 0x12344u},
                      Place{"KusegRam", 0x00012344u, 2, true, 0x12344u},
                      Place{"Kseg1Ram", 0xA0012345u, 1, true, 0x12345u},
                      Place{"MirrorAbove2MiB", 0x80612344u, 4, true, 0x12344u},
                      Place{"Scratchpad", 0x1F800010u, 4, true, 0x800010u},
                      Place{"ScratchpadKseg0", 0x9F8003FEu, 2, true, 0x8003FEu},
                      Place{"ScratchpadLastByte", 0x1F8003FFu, 1, true, 0x8003FFu},
                      Place{"BiosRom", 0xBFC00100u, 4, false, 0},
                      Place{"BiosRomKuseg", 0x1FC7FFFCu, 4, false, 0},
                      Place{"CacheControl", 0xFFFE0130u, 4, false, 0},
                      Place{"Kseg2NotRam", 0xC0001000u, 4, false, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// The accesses a replay could not reproduce.
struct PoisonCase {
    const char *name;
    const char *counter;
    void (*act)(CPUState *cpu);
};

CPUState s_other_cpu;

const PoisonCase kPoisons[] = {
    {"IoRead", "poison_mmio", [](CPUState *) { psx_read_word(kIoStat); }},
    {"IoHalfWrite", "poison_mmio", [](CPUState *) { psx_write_half(0x1F801D80u, 0); }},  // SPU main volume
    {"IoByteRead", "poison_mmio", [](CPUState *) { psx_read_byte(0x1F801800u); }},       // CD-ROM status
    {"UnmappedArea", "poison_mmio", [](CPUState *) { psx_read_word(0x1F000000u); }},     // the mod pool
    {"MmioNote", "poison_mmio", [](CPUState *) { ds_note_mmio(); }},
    {"DmaStore", "poison_dma",
     [](CPUState *) {
         ++g_dma_exec_depth;  // as inside the DMA controller's transfer
         psx_write_word(0x80050000u, 0x12345678u);
         --g_dma_exec_depth;
     }},
    {"DmaNote", "poison_dma", [](CPUState *) { ds_note_dma_write(); }},
    {"ThreadSwitch", "poison_thread", [](CPUState *) { ds_note_thread_switch(); }},
    {"ReenteredKey", "poison_stale", [](CPUState *cpu) { EXPECT_EQ(psx_datashard_enter(cpu, ds_test_key), 0); }},
    {"EntryFromAnotherCpu", "poison_stale",
     [](CPUState *) { EXPECT_EQ(psx_datashard_enter(&s_other_cpu, 0x80077000u), 0); }},
};

class Poisoning : public DsWorld, public ::testing::WithParamInterface<PoisonCase> {};

TEST_P(Poisoning, CountsItsKindAndMakesNoShard) {
    const PoisonCase c = GetParam();
    const StatDelta delta;
    arm(ds_test_key);
    psx_write_word(0x80030000u, 1);  // something to record
    c.act(&cpu);
    c.act(&cpu);  // once poisoned, the capture counts no more
    psx_read_word(kIoStat);
    psx_datashard_ret(&cpu);

    EXPECT_EQ(g_ds_recording, 0);
    EXPECT_EQ(delta("captures_poisoned"), 1u);
    for (const char *kind : {"poison_mmio", "poison_dma", "poison_thread", "poison_budget", "poison_stale"})
        EXPECT_EQ(delta(kind), std::strcmp(kind, c.counter) == 0 ? 1u : 0u) << kind;
    EXPECT_EQ(stat_text(ds_stats(), "last_poison_key"), key_text(ds_test_key));
    EXPECT_EQ(delta("captures_ok"), 0u);
    EXPECT_EQ(delta("shards"), 0u);
    EXPECT_TRUE(shard_files().empty());

    // The next call of the key captures afresh.
    arm(ds_test_key);
    psx_datashard_ret(&cpu);
    EXPECT_EQ(delta("captures_ok"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Poisoning, ::testing::ValuesIn(kPoisons),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Notes, ACallInsideTheCaptureBelongsToIt) {
    const StatDelta delta;
    arm(ds_test_key);
    psx_write_word(0x80030000u, 7);
    EXPECT_EQ(psx_datashard_enter(&cpu, 0x80042000u), 0) << "another function, same CPU";
    psx_write_word(0x80030004u, 8);
    psx_datashard_ret(&cpu);
    EXPECT_EQ(delta("enters"), 2u);
    EXPECT_EQ(delta("captures_armed"), 1u);
    EXPECT_EQ(delta("captures_poisoned"), 0u);
    EXPECT_EQ(only_shard_file().writes, (std::vector<DssRange>{{0x30000u, 8}}));
}

TEST_F(Notes, ReadsOfTheDmaControllerAreNotTheCallsAndNothingIsNotedWithoutACapture) {
    arm(ds_test_key);
    ++g_dma_exec_depth;
    psx_read_word(0x80030000u);
    --g_dma_exec_depth;
    psx_datashard_ret(&cpu);
    EXPECT_TRUE(only_shard_file().reads.empty());

    const StatDelta delta;
    psx_read_word(kIoStat);
    ds_note_dma_write();
    ds_note_thread_switch();
    EXPECT_EQ(delta("captures_poisoned"), 0u);
}

// RAM of 8 MiB holds more distinct bytes than a capture may touch.
class Budget : public DsWorld {
protected:
    void SetUp() override { boot(PSX_RAM_8MB); }
};

TEST_F(Budget, The4194305thDistinctBytePoisons) {
    ds_init(nullptr, nullptr);  // no 4 MiB file
    const StatDelta delta;
    arm(ds_test_key);
    for (uint32_t a = 0; a < 0x400000u; a += 4) psx_read_word(0x80000000u + a);
    psx_read_word(0x80000000u);  // again: no new byte
    psx_write_word(0x80000010u, 0);
    EXPECT_EQ(delta("captures_poisoned"), 0u) << "4,194,304 bytes are within the budget";
    psx_write_byte(0x80400000u, 1);
    EXPECT_EQ(delta("captures_poisoned"), 1u);
    EXPECT_EQ(delta("poison_budget"), 1u);
    psx_datashard_ret(&cpu);
    EXPECT_EQ(delta("shards"), 0u);
}

TEST_F(Budget, ExactlyTheBudgetMakesAShard) {
    const StatDelta delta;
    arm(ds_test_key);
    for (uint32_t a = 0x400000u; a < 0x800000u; a += 4) psx_read_word(0x80000000u + a);
    psx_datashard_ret(&cpu);
    EXPECT_EQ(delta("shards"), 1u);
    const DssFile f = only_shard_file();
    EXPECT_EQ(f.reads, (std::vector<DssRange>{{0x400000u, 0x400000u}})) << "one range over 1,024 pages";
}

TEST_F(Budget, EveryPageOfTheByteSpaceIsTracked) {
    fill_pattern();
    arm(ds_test_key);
    // Pages from the top down, the scratchpad's first: the ranges still come
    // out ascending.
    psx_read_byte(0x1F800000u);
    for (uint32_t page = 0x800; page-- > 0;) psx_read_byte(0x80000000u + page * 0x1000u);
    psx_datashard_ret(&cpu);
    const DssFile f = only_shard_file();
    ASSERT_EQ(f.reads.size(), 2049u);
    for (uint32_t page = 0; page < 0x800; ++page) {
        EXPECT_EQ(f.reads[page], (DssRange{page * 0x1000u, 1})) << page;
        EXPECT_EQ(f.read_bytes[page], pattern(page * 0x1000u));
    }
    EXPECT_EQ(f.reads[2048], (DssRange{0x800000u, 1}));

    // The recorder starts clean after a capture that used every page.
    arm(ds_test_key + 4);
    psx_read_byte(0x80001000u);
    psx_datashard_ret(&cpu);
    std::vector<DssRange> later;
    for (const auto &[name, file] : shard_files())
        if (file.key == ds_test_key + 4) later = file.reads;
    EXPECT_EQ(later, (std::vector<DssRange>{{0x1000u, 1}}));
}

TEST_F(Budget, RamAndScratchpadRangesStaySeparate) {
    fill_pattern();
    arm(ds_test_key);
    psx_read_word(0x807FFFFCu);  // the last bytes of 8 MiB of RAM
    psx_read_word(0x1F800000u);  // the scratchpad's first: next in the byte space
    psx_datashard_ret(&cpu);
    EXPECT_EQ(only_shard_file().reads, (std::vector<DssRange>{{0x7FFFFCu, 4}, {0x800000u, 4}}));
}

}  // namespace
