// Store routing during a pass, on a target of small buffers with guard
// bytes and a recording MMIO function: the classes of dropped stores, the
// register forms a pass may still use, RAM through its mirrors and the
// scratchpad, stores straddling the end of either, and the isolated cache.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/render_pass.h"

namespace {

// Runs render_pass_store_to against a small RAM and scratchpad and reads the outcome from three
// places: the returned class, the bytes in the buffers and the calls that reached record. A return
// of -1 means the store was not counted as dropped; 0 to 5 names the class it was dropped under.
// Two parameterised suites walk the device addresses, and the plain fixture tests follow single
// bytes. The recorded calls live in a global that outlasts each test, so SetUp empties it before
// building the target.
constexpr uint32_t kRamSize = 0x200000u; // 2 MiB
constexpr uint32_t kGuard = 16;          // bytes after each buffer that no store may touch
// Also the initial content of both buffers, so an untouched byte reads 0xA5 anywhere. The stores
// below must not write this value, or a stray write would go unnoticed.
constexpr uint8_t kGuardByte = 0xA5;

struct Forward {
    uint32_t address, value, width;
    bool operator==(const Forward &) const = default;
};
// A plain function pointer carries no fixture, so record leaves its calls here, in call order.
std::vector<Forward> g_forwarded;
void record(uint32_t address, uint32_t value, uint32_t width) { g_forwarded.push_back({address, value, width}); }

class StoreRouting : public ::testing::Test {
protected:
    std::vector<uint8_t> ram = std::vector<uint8_t>(kRamSize + kGuard, kGuardByte);
    std::vector<uint8_t> scratch = std::vector<uint8_t>(1024 + kGuard, kGuardByte);
    RenderPassStoreTarget target{};

    void SetUp() override {
        g_forwarded.clear();
        // The target is told the sizes without the guard bytes, so a write into a guard is a write
        // past what it was given.
        target = RenderPassStoreTarget{ram.data(), kRamSize, scratch.data(), 1024, 0, record};
    }
    bool guards_intact() const {
        for (uint32_t i = 0; i < kGuard; ++i)
            if (ram[kRamSize + i] != kGuardByte || scratch[1024 + i] != kGuardByte) return false;
        return true;
    }
};

struct DropCase {
    const char *name;
    uint32_t address, value, size;
    // Expected class, as the table uses it: 0 SPU, 1 CD-ROM, 2 root counters, 3 DMA, 4 GPU, 5
    // everything else.
    int cls;
};

class Dropped : public StoreRouting, public ::testing::WithParamInterface<DropCase> {};

TEST_P(Dropped, CountedUnderItsClassAndNotPerformed) {
    const DropCase &c = GetParam();
    EXPECT_EQ(render_pass_store_to(&target, c.address, c.value, c.size), c.cls);
    // The classifier is given the physical address, while the store function gets the address as
    // the CPU issues it. The mask removes the segment bits, so 0xBF801DAA becomes 0x1F801DAA, and
    // both functions must agree on the class.
    EXPECT_EQ(render_pass_mmio_class(c.address & 0x1FFFFFFFu, c.value, c.size), c.cls);
    EXPECT_TRUE(g_forwarded.empty());
}

// The rows sit close to what a pass may still do. GP1 words are dropped for commands 0x00 and 0x03
// but forwarded for 0x04 and 0x10 in the next table, and a GPU store narrower than a word is
// dropped whatever its value. DMA channels 0, 3 and 4 are dropped where 2 and 6 pass. The case
// names become test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, Dropped,
    ::testing::Values(DropCase{"spu_voice", 0x1F801C00u, 0x3FFF, 2, 0},
                      DropCase{"spu_control", 0xBF801DAAu, 0xC000, 2, 0},
                      DropCase{"spu_last_byte", 0x1F801FFFu, 0x12, 1, 0},
                      DropCase{"cdrom_index", 0x1F801800u, 0x01, 1, 1},
                      DropCase{"cdrom_command", 0xBF801801u, 0x19, 1, 1},
                      DropCase{"root_counter_0", 0x1F801100u, 0x1234, 2, 2},
                      DropCase{"root_counter_2_target", 0x1F801128u, 0x100, 2, 2},
                      DropCase{"dma0_mdec_in", 0x1F801080u, 0x80100000u, 4, 3},
                      DropCase{"dma3_cdrom", 0x1F8010B8u, 0x11000000u, 4, 3},
                      DropCase{"dma4_spu", 0x1F8010C0u, 0x80100000u, 4, 3},
                      DropCase{"after_dicr", 0x1F8010F8u, 0, 4, 3},
                      DropCase{"gp1_reset", 0x1F801814u, 0x00000000u, 4, 4},
                      DropCase{"gp1_display_enable", 0x1F801814u, 0x03000000u, 4, 4},
                      DropCase{"gp0_halfword", 0x1F801810u, 0xE100, 2, 4},
                      DropCase{"gp1_byte", 0x1F801817u, 0x10, 1, 4},
                      DropCase{"kseg2_cache_control", 0xFFFE0130u, 0x804, 4, 5},
                      DropCase{"mdec", 0x1F801820u, 0, 4, 5},
                      DropCase{"serial_port", 0x1F801040u, 0x01, 1, 5},
                      DropCase{"memory_control", 0x1F801000u, 0x1F000000u, 4, 5},
                      DropCase{"expansion_1", 0x1F000000u, 0, 4, 5},
                      DropCase{"beyond_ram_window", 0x00800000u, 0, 4, 5},
                      DropCase{"bios_rom", 0xBFC00000u, 0, 4, 5}),
    [](const auto &info) { return std::string(info.param.name); });

struct ForwardCase {
    const char *name;
    uint32_t address, value, size;
};

class Forwarded : public StoreRouting, public ::testing::WithParamInterface<ForwardCase> {};

TEST_P(Forwarded, ReachTheDeviceAtItsPhysicalAddress) {
    const ForwardCase &c = GetParam();
    EXPECT_EQ(render_pass_store_to(&target, c.address, c.value, c.size), -1);
    // Comparing the whole list proves exactly one call, with value and width unchanged. A KSEG1
    // store to 0xBF801810 has to arrive as 0x1F801810.
    EXPECT_EQ(g_forwarded, (std::vector<Forward>{{c.address & 0x1FFFFFFFu, c.value, c.size}}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Forwarded,
    ::testing::Values(ForwardCase{"gp0_word", 0x1F801810u, 0xE1000208u, 4},
                      ForwardCase{"gp0_word_kseg1", 0xBF801810u, 0x02000000u, 4},
                      ForwardCase{"gp1_dma_direction", 0x1F801814u, 0x04000002u, 4},
                      ForwardCase{"gp1_gpu_info", 0x1F801814u, 0x10000007u, 4},
                      ForwardCase{"i_stat", 0x1F801070u, 0xFFFFFFFEu, 4},
                      ForwardCase{"i_mask_half", 0x1F801074u, 0x0001, 2},
                      ForwardCase{"i_mask_last_byte", 0x1F801077u, 0, 1},
                      ForwardCase{"dma2_madr", 0x1F8010A0u, 0x80100000u, 4},
                      ForwardCase{"dma2_chcr", 0x1F8010A8u, 0x01000401u, 4},
                      ForwardCase{"dma6_chcr", 0x1F8010E8u, 0x11000002u, 4},
                      ForwardCase{"dpcr", 0x1F8010F0u, 0x07654321u, 4},
                      ForwardCase{"dicr", 0x1F8010F4u, 0x00840000u, 4}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StoreRouting, RamThroughItsMirrors) {
    EXPECT_EQ(render_pass_store_to(&target, 0x80000010u, 0x44332211u, 4), -1);
    EXPECT_EQ(render_pass_store_to(&target, 0xA0000016u, 0xBEEF, 2), -1);
    // Masking leaves 0x200018, which is past the 2 MiB buffer; taken modulo the RAM size it lands
    // at 0x18.
    EXPECT_EQ(render_pass_store_to(&target, 0x00200018u, 0x77, 1), -1) << "the second 2 MiB mirror";
    EXPECT_EQ(ram[0x10], 0x11);
    EXPECT_EQ(ram[0x13], 0x44);
    EXPECT_EQ(ram[0x16], 0xEF);
    EXPECT_EQ(ram[0x17], 0xBE);
    EXPECT_EQ(ram[0x18], 0x77);
    // Offset 0x14 lies between the word ending at 0x13 and the halfword starting at 0x16.
    EXPECT_EQ(ram[0x14], kGuardByte) << "nothing else written";
    EXPECT_TRUE(g_forwarded.empty());
}

TEST_F(StoreRouting, ScratchpadBytes) {
    EXPECT_EQ(render_pass_store_to(&target, 0x1F800100u, 0xDDCCBBAAu, 4), -1);
    EXPECT_EQ(render_pass_store_to(&target, 0x9F800200u, 0x5A, 1), -1);
    EXPECT_EQ(scratch[0x100], 0xAA);
    EXPECT_EQ(scratch[0x103], 0xDD);
    EXPECT_EQ(scratch[0x200], 0x5A);
    // 0x400 is the first offset after the 1024 bytes, so no byte of the word is inside and the
    // store is dropped as class 5.
    EXPECT_EQ(render_pass_store_to(&target, 0x1F800400u, 0x12345678u, 4), 5) << "past the scratchpad";
    EXPECT_TRUE(guards_intact());
}

// A word straddling the end of RAM or of the scratchpad writes the bytes
// inside it and nothing beyond.
TEST_F(StoreRouting, StoresStraddlingTheEndWriteOnlyTheBytesInside) {
    // Offset 0x1FFFFE leaves room for two bytes. Little-endian order puts 0xDD and 0xCC there, and
    // 0xBB and 0xAA are discarded.
    EXPECT_EQ(render_pass_store_to(&target, 0x801FFFFEu, 0xAABBCCDDu, 4), -1);
    EXPECT_EQ(ram[kRamSize - 2], 0xDD);
    EXPECT_EQ(ram[kRamSize - 1], 0xCC);
    // Three bytes fit from 0x3FD, so only the top byte, 0x11, is lost.
    EXPECT_EQ(render_pass_store_to(&target, 0x1F8003FDu, 0x11223344u, 4), -1);
    EXPECT_EQ(scratch[0x3FD], 0x44);
    EXPECT_EQ(scratch[0x3FE], 0x33);
    EXPECT_EQ(scratch[0x3FF], 0x22);
    EXPECT_EQ(render_pass_store_to(&target, 0x801FFFFFu, 0xFFFF, 2), -1);
    EXPECT_EQ(ram[kRamSize - 1], 0xFF);
    EXPECT_TRUE(guards_intact());
    // RAM is mirrored, so the address after its last byte is itself a valid alias of offset 0; the
    // tail of a straddling store must not follow it there.
    EXPECT_EQ(ram[0], kGuardByte) << "no wrap to the start of RAM";
    EXPECT_EQ(ram[1], kGuardByte);
}

TEST_F(StoreRouting, IsolatedCacheTakesTheStore) {
    target.isolated = 1;
    // With the cache isolated, -1 no longer means that memory changed: the RAM store and the GP0
    // word are both swallowed without being counted.
    EXPECT_EQ(render_pass_store_to(&target, 0x80000010u, 0x12345678u, 4), -1);
    EXPECT_EQ(render_pass_store_to(&target, 0x1F801810u, 0xE1000000u, 4), -1);
    // The KSEG2 test has to come before the isolation test, or this store would return -1 instead
    // of its class.
    EXPECT_EQ(render_pass_store_to(&target, 0xFFFE0130u, 0, 4), 5) << "KSEG2 first";
    EXPECT_EQ(ram[0x10], kGuardByte);
    EXPECT_TRUE(g_forwarded.empty());
}

} // namespace
