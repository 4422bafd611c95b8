// The stream through the real DMA controller, in one process: Setloc,
// ReadN, then for each INT1 a channel-3 transfer from the drive into RAM,
// 32 consecutive sectors of a generated image, in normal mode (512-word
// blocks) and in whole-sector mode (block size 0: the drive's own word
// count), from a raw image and from one of 2,048-byte sectors. RAM must
// then hold exactly what each sector's slot holds by the hardware rules.
#include <cstring>

#include "dma_channel3.h"
#include "stream_world.h"

using namespace streamtest;

namespace {

using namespace dmacd;

constexpr uint32_t kFirst = 20, kCount = 32;

struct DmaCase {
    const char *name;
    bool raw_image;
    bool whole;
    uint32_t stride;  // bytes a sector occupies in RAM
};
void PrintTo(const DmaCase &c, std::ostream *os) { *os << c.name; }

class ThroughDma : public StreamWorld, public ::testing::WithParamInterface<DmaCase> {
protected:
    static void SetUpTestSuite() { bring_up_bus(); }
    void SetUp() override {
        StreamWorld::SetUp();
        bring_up_channel3();
    }

    // What sector `lba`'s slot holds in this case's form.
    Bytes slot_bytes(uint32_t lba) const {
        const DmaCase &c = GetParam();
        if (!c.whole) return user_data(lba);
        if (c.raw_image) {
            const Bytes raw = raw_sector(lba, data_subheader(lba));
            return Bytes(raw.begin() + 12, raw.end());
        }
        const uint32_t at = lba + 150;
        auto bcd = [](uint32_t v) { return uint8_t((v / 10) << 4 | v % 10); };
        Bytes b = {bcd(at / 4500), bcd(at / 75 % 60), bcd(at % 75), 0x02, 0, 0, 0, 0, 0, 0, 0, 0};
        const Bytes user = user_data(lba);
        b.insert(b.end(), user.begin(), user.end());
        return b;
    }
};

TEST_P(ThroughDma, ThirtyTwoSectorsReachRamAsTheImageHoldsThem) {
    const DmaCase &c = GetParam();
    if (!c.raw_image) mount(cooked);
    const uint64_t dropped = g_cdrom_stream_counters.ring_dropped;
    std::memset(memory_get_ram_ptr() + kRamBase, 0xEE, kCount * 2340 + 64);
    start_read(kFirst, uint8_t(kModeDouble | (c.whole ? 0x20 : 0)));
    for (uint32_t i = 0; i < kCount; ++i) {
        const uint64_t end = now() + 4 * kDouble;
        while (flag() != 1 && now() < end) service_step();
        ASSERT_EQ(flag(), 1) << "sector " << i;
        acknowledge();
        request(0x80);
        dma_write(kMadr3, 0x80000000u | (kRamBase + i * c.stride));
        dma_write(kBcr3, c.whole ? 0u : 512u);
        dma_write(kChcr3, kChcrStart);
        while ((dma_read(kChcr3) & kBusy) && now() < end) service_step();
        ASSERT_EQ(dma_read(kChcr3) & kBusy, 0u) << "sector " << i << ": the transfer did not end";
        EXPECT_EQ(dma_read(kMadr3), kRamBase + (i + 1) * c.stride) << "sector " << i;
    }
    const uint8_t *ram = memory_get_ram_ptr() + kRamBase;
    for (uint32_t i = 0; i < kCount; ++i) {
        const Bytes want = slot_bytes(kFirst + i);
        ASSERT_EQ(want.size(), c.stride);
        EXPECT_EQ(Bytes(ram + i * c.stride, ram + (i + 1) * c.stride), want) << "sector " << kFirst + i;
    }
    EXPECT_EQ(ram[kCount * c.stride], 0xEE) << "nothing past the last sector";
    EXPECT_EQ(g_cdrom_stream_counters.ring_dropped, dropped);
}

INSTANTIATE_TEST_SUITE_P(Forms, ThroughDma,
                         ::testing::Values(DmaCase{"raw_normal", true, false, 2048},
                                           DmaCase{"raw_whole_sector", true, true, 2340},
                                           DmaCase{"cooked_normal", false, false, 2048},
                                           DmaCase{"cooked_whole_sector", false, true, 2060}),
                         [](const ::testing::TestParamInfo<DmaCase> &i) { return std::string(i.param.name); });

} // namespace
