// The same command stream stored by the guest through the bus (word stores
// to GP0 and GP1) and handed to the GPU directly gives the same VRAM; the
// two status ports read back through the bus.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory.h"
#include "gpu_test_util.h"

using namespace gpu_test;

namespace {

struct Word {
    bool gp1;
    uint32_t value;
};

// Environment, fill, every polygon family, lines, a polyline, sprites, an
// upload, a copy and a textured rectangle over the uploaded texture.
std::vector<Word> command_stream() {
    std::vector<Word> s;
    auto g0 = [&](std::initializer_list<uint32_t> ws) {
        for (uint32_t w : ws) s.push_back({false, w});
    };
    s.push_back({true, 0x00000000u});
    s.push_back({true, 0x03000000u});
    g0({0xE1000000u, 0xE3000000u, 0xE4000000u | (255u << 10) | 319u, 0xE5000000u | (4u << 11) | 8u});
    g0({0x02102030u, xy(0, 0), xy(320, 240)});
    g0({0x200000FFu, xy(10, 10), xy(60, 12), xy(20, 50)});
    g0({0x2800FF00u, xy(70, 10), xy(110, 10), xy(70, 40), xy(110, 40)});
    g0({0x30FF0000u, xy(120, 10), 0x0000FF00u, xy(170, 20), 0x000000FFu, xy(130, 60)});
    g0({0x38FFFFFFu, xy(180, 10), 0x00FF0000u, xy(230, 10), 0x0000FF00u, xy(180, 50), 0x000000FFu,
        xy(230, 50)});
    g0({0x40FFFF00u, xy(0, 70), xy(100, 90)});
    g0({0x5000FFFFu, xy(0, 95), 0x00FF00FFu, xy(100, 120)});
    g0({0x4800FFFFu, xy(120, 70), xy(150, 90), xy(170, 70), 0x55555555u});
    g0({0x600000FFu, xy(200, 70), xy(30, 20)});
    g0({0x62FF00FFu, xy(210, 75), xy(30, 20)});  // semi-transparent
    g0({0x68FFFFFFu, xy(250, 70)});
    g0({0x7000FF00u, xy(260, 70)});
    g0({0x780000FFu, xy(270, 70)});
    // A 15-bit 4x4 texture at (320, 0): texel (u, v) = 1 + u + 4v in red.
    g0({0xA0000000u, xy(320, 0), xy(4, 4)});
    for (int i = 0; i < 16; i += 2) g0({uint32_t(1 + i) | uint32_t(2 + i) << 16});
    g0({0xE1000105u});  // page x 5 (320), 15-bit
    g0({0x65808080u, xy(20, 150), 0x00000000u, xy(4, 4)});  // raw textured 4x4
    g0({0x24808080u, xy(40, 150), 0x00000000u, xy(44, 150), 0x01050003u, xy(40, 154), 0x00000300u});
    g0({0x80000000u, xy(0, 0), xy(400, 300), xy(64, 32)});
    g0({0xE6000001u});
    g0({0x02000000u | 0x7F7F7F, xy(480, 16), xy(32, 4)});  // fills ignore the mask bit
    g0({0x60000000u | 0x7F7F7F, xy(480, 30), xy(8, 2)});   // draws take it
    return s;
}

class BusEquivalence : public GpuTest {
protected:
    static void SetUpTestSuite() {
        char path[] = "/tmp/gpu_bus_bios_XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        std::vector<uint8_t> zero(PSX_BIOS_ROM_BYTES, 0);
        ASSERT_EQ(write(fd, zero.data(), zero.size()), ssize_t(zero.size()));
        close(fd);
        memory_init(path);
        unlink(path);
    }
};

TEST_F(BusEquivalence, GuestStoresAndDirectCallsGiveEqualVram) {
    const std::vector<Word> stream = command_stream();
    for (const Word &w : stream) psx_write_word(w.gp1 ? 0x1F801814u : 0x1F801810u, w.value);
    std::vector<uint16_t> via_bus(gpu_get_vram(), gpu_get_vram() + 1024 * 512);
    const uint32_t stat_bus = psx_read_word(0x1F801814u);

    gpu_init();
    for (const Word &w : stream) {
        if (w.gp1) {
            gpu_write_gp1(w.value);
        } else {
            gpu_set_gp0_source(0x1F801810u);
            gpu_write_gp0(w.value);
        }
    }
    std::vector<uint16_t> direct(gpu_get_vram(), gpu_get_vram() + 1024 * 512);
    EXPECT_EQ(gpu_read_gpustat(), stat_bus);

    // The stream drew something in every region it names.
    EXPECT_EQ(direct[20 * 1024 + 30], rgb15(31, 0, 0));  // inside the flat triangle
    EXPECT_EQ(direct[304 * 1024 + 408], direct[4 * 1024 + 8]);  // the copy
    int differ = 0;
    for (size_t i = 0; i < direct.size(); ++i) differ += via_bus[i] != direct[i];
    EXPECT_EQ(differ, 0);
}

TEST_F(BusEquivalence, StatusPortsThroughTheBus) {
    EXPECT_EQ(psx_read_word(0xBF801814u), 0x14800000u);
    set_px(3, 4, 0x1357);
    set_px(4, 4, 0x2468);
    psx_write_word(0x1F801810u, 0xC0000000u);
    psx_write_word(0x1F801810u, xy(3, 4));
    psx_write_word(0x9F801810u, xy(2, 1));  // KSEG0 alias
    EXPECT_EQ(psx_read_word(0x1F801814u) & (1u << 27), 1u << 27);
    EXPECT_EQ(psx_read_word(0x1F801810u), 0x24681357u);
    EXPECT_EQ(psx_read_word(0x1F801810u), 0x24681357u);
    psx_write_word(0x1F801814u, 0x10000007u);
    EXPECT_EQ(psx_read_word(0x1F801810u), 2u);
}

}  // namespace
