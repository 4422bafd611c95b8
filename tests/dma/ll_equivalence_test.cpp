// An ordering table built by the OTC channel, with primitives linked into
// its slots and sent by a linked-list DMA, draws the same VRAM as the same
// primitives stored word by word to GP0 by the CPU. Everything goes
// through the bus as the guest does it: RAM stores, DMA register stores,
// and the clock advanced until the channel is no longer busy.
#include "dma_test_util.h"

#include <algorithm>

#include "core/psx_runtime.h"

using namespace dma_test;

namespace {

constexpr uint32_t kGp0 = 0x1F801810u;

inline uint32_t xy(int x, int y) { return (uint32_t(y) & 0xFFFF) << 16 | (uint32_t(x) & 0xFFFF); }

struct Packet {
    int slot;  // ordering-table slot (drawn from the highest slot down)
    std::vector<uint32_t> words;
};

// In drawing order. Two packets share slot 4 and one slot (3) stays empty;
// the semi-transparent rectangle and the triangle over the fill make the
// order visible in VRAM.
const std::vector<Packet> &packets() {
    static const std::vector<Packet> p = {
        {7, {0xE1000000u, 0xE3000000u, 0xE4000000u | (511u << 10) | 1023u, 0xE5000000u}},
        {6, {0x02102030u, xy(0, 0), xy(128, 128)}},
        {5, {0x200000FFu, xy(10, 10), xy(60, 12), xy(20, 50)}},
        {4, {0x38FFFFFFu, xy(70, 10), 0x00FF0000u, xy(120, 10), 0x0000FF00u, xy(70, 50), 0x000000FFu, xy(120, 50)}},
        {4, {0x600000FFu, xy(5, 70), xy(30, 20)}},
        {2, {0x62FF00FFu, xy(15, 75), xy(30, 20)}},
        {1, {0x4000FFFFu, xy(0, 100), xy(100, 120)}},
        {0, {0x7000FF00u, xy(50, 80)}},
    };
    return p;
}

constexpr uint32_t kSlots = 8;
constexpr uint32_t kOtBase = 0x10000u;    // slot k at kOtBase + 4k
constexpr uint32_t kPacketBase = 0x20000u;

class LinkedListEquivalence : public DmaWorld {
protected:
    std::vector<uint16_t> vram() const { return std::vector<uint16_t>(gpu_get_vram(), gpu_get_vram() + 1024 * 512); }

    // Advances the clock in small charges until the channel is idle (read
    // through the bus, which brings the devices up to date); the cycles
    // it took.
    uint64_t run_until_idle(int ch) {
        const uint64_t start = psx_cycle_count;
        for (int i = 0; i < 100000 && (psx_read_word(chcr_addr(ch)) & kChcrBusy); ++i) psx_advance_cycles(8);
        EXPECT_FALSE(psx_read_word(chcr_addr(ch)) & kChcrBusy);
        return psx_cycle_count - start;
    }
};

TEST_F(LinkedListEquivalence, OtcBuiltListDrawsLikeCpuStores) {
    for (const Packet &p : packets())
        for (uint32_t w : p.words) psx_write_word(kGp0, w);
    const std::vector<uint16_t> by_cpu = vram();
    int drawn = 0;
    for (uint16_t px : by_cpu) drawn += px != 0;
    ASSERT_GT(drawn, 128 * 128 / 2);

    gpu_init();
    ASSERT_EQ(std::count(gpu_get_vram(), gpu_get_vram() + 1024 * 512, uint16_t(0)), 1024 * 512);

    // The ordering table, cleared by DMA.
    psx_write_word(DMA_REG_DPCR, dpcr_enable(2) | dpcr_enable(6));
    psx_write_word(DMA_REG_DICR, kDicrMaster | dicr_enable(2) | dicr_enable(6));
    psx_write_word(madr_addr(6), 0x80000000u | (kOtBase + 4 * (kSlots - 1)));
    psx_write_word(bcr_addr(6), kSlots);
    psx_write_word(chcr_addr(6), 0x11000002u);
    run_until_idle(6);
    for (uint32_t k = 0; k < kSlots; ++k)
        ASSERT_EQ(psx_read_word(0x80000000u | (kOtBase + 4 * k)), k ? kOtBase + 4 * (k - 1) : 0x00FFFFFFu);
    psx_write_word(DMA_REG_DICR, kDicrMaster | dicr_enable(2) | dicr_flag(6));
    i_stat = 0;

    // Link the packets in: each goes to the head of its slot, so packets
    // sharing a slot are inserted last-drawn first.
    std::vector<uint32_t> where(packets().size());
    uint32_t next = kPacketBase;
    for (size_t i = 0; i < packets().size(); ++i) {
        where[i] = next;
        next += 4u * uint32_t(packets()[i].words.size() + 1) + 8;
    }
    for (size_t n = packets().size(); n-- > 0;) {
        const Packet &p = packets()[n];
        const uint32_t slot = 0x80000000u | (kOtBase + 4u * uint32_t(p.slot));
        const uint32_t node = 0x80000000u | where[n];
        psx_write_word(node, uint32_t(p.words.size()) << 24 | (psx_read_word(slot) & 0xFFFFFFu));
        for (size_t i = 0; i < p.words.size(); ++i) psx_write_word(node + 4 * uint32_t(i + 1), p.words[i]);
        psx_write_word(slot, where[n] & 0xFFFFFFu);
    }

    psx_write_word(madr_addr(2), 0x80000000u | (kOtBase + 4 * (kSlots - 1)));
    psx_write_word(bcr_addr(2), 0);
    psx_write_word(chcr_addr(2), 0x01000401u);
    EXPECT_TRUE(psx_read_word(chcr_addr(2)) & kChcrBusy);  // the walk takes guest time
    const uint64_t took = run_until_idle(2);

    EXPECT_EQ(vram(), by_cpu);
    EXPECT_TRUE(irq3_raised());
    EXPECT_EQ(psx_read_word(madr_addr(2)), 0x00FFFFFFu);

    // One cycle per header and per payload word.
    uint32_t words = 0;
    for (const Packet &p : packets()) words += uint32_t(p.words.size());
    const uint32_t headers = kSlots + uint32_t(packets().size());
    DmaGpuOtStats stats;
    dma_debug_get_gpu_ot_stats(&stats);
    EXPECT_EQ(stats.last_nodes, headers);
    EXPECT_EQ(stats.last_words, headers + words);
    EXPECT_EQ(stats.last_cycles, uint64_t(headers + words));
    EXPECT_GE(took, uint64_t(headers + words));
    EXPECT_GE(stats.chcr_reads_during_walk, 1u);
}

// The same primitives sent as one block in slice mode draw the same too.
TEST_F(LinkedListEquivalence, SliceModeBlockDrawsLikeCpuStores) {
    std::vector<uint32_t> stream;
    for (const Packet &p : packets()) stream.insert(stream.end(), p.words.begin(), p.words.end());
    for (uint32_t w : stream) psx_write_word(kGp0, w);
    const std::vector<uint16_t> by_cpu = vram();

    gpu_init();
    for (size_t i = 0; i < stream.size(); ++i) psx_write_word(0x80030000u + 4 * uint32_t(i), stream[i]);
    ASSERT_EQ(stream.size() % 2, 0u);
    psx_write_word(DMA_REG_DPCR, dpcr_enable(2));
    psx_write_word(madr_addr(2), 0x80030000u);
    psx_write_word(bcr_addr(2), bcr(2, uint32_t(stream.size() / 2)));
    psx_write_word(chcr_addr(2), 0x01000201u);
    run_until_idle(2);
    EXPECT_EQ(vram(), by_cpu);
    EXPECT_EQ(psx_read_word(madr_addr(2)), 0x30000u + 4 * uint32_t(stream.size()));
}

}  // namespace
