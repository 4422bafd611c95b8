// Interrupt 9: every kind of sound RAM access the SPU makes checks the
// interrupt address's 8-byte unit; the flag latches until SPUCNT bit 6 is
// cleared; three register writes check the transfer address at once.
#include "spu_test_util.h"

#include <functional>

using namespace spu_test;

namespace {

int irq_events() {
    int n = 0;
    for (const SpuEvent &e : events()) n += e.kind == SPU_EVENT_IRQ;
    return n;
}

// Sets the interrupt address (bytes) with bit 6 still clear, then enables
// the SPU and its interrupt (which checks the transfer address, 0 unless
// the case moved it).
void arm(uint32_t address, uint16_t cnt = kEnable | kIrqEnable) {
    put(kIrqAddr, address / 8);
    put(kCnt, cnt);
}

struct AccessCase {
    const char *name;
    std::function<void()> setup;  // arms the interrupt
    std::function<void()> miss;   // accesses up to the unit, not touching it
    std::function<void()> hit;    // the access that touches it
    uint32_t address;             // of the access that hits
};
void PrintTo(const AccessCase &c, std::ostream *os) { *os << c.name; }

const Nibbles kSome = {1, 2, 3, 4, 5, 6, 7, -1, -2, -3, -4, -5, -6, -7, 1, 2, 3, 4, 5, 6, 7, -1, -2, -3, -4, -5, -6, -7};

const AccessCase kAccesses[] = {
    {"voice_fetch",
     [] {
         put_block(0x1FF0, adpcm_block(0, 0, kLoopStart | kLoopEnd | kLoopRepeat, kSome));
         put_block(0x2000, adpcm_block(0, 0, kLoopStart | kLoopEnd | kLoopRepeat, kSome));
         setup_voice(0, 0x1FF0);
         setup_voice(1, 0x2000);
         arm(0x2008);  // the block's second unit
     },
     [] {
         key_on(0);  // the block just below
         render(100);
     },
     [] {
         key_on(1);
         render(1);
     },
     0x2000},
    {"transfer_halfword",
     [] {
         put(kXferAddr, 0x3000 / 8);
         arm(0x3010);
     },
     [] {
         for (int i = 0; i < 8; ++i) put(kXferData, 0x1111u * i);
     },
     [] { put(kXferData, 0xABCD); },
     0x3010},
    {"dma_word",
     [] {
         put(kXferAddr, 0x3000 / 8);
         arm(0x3010);
     },
     [] {
         for (uint32_t i = 0; i < 4; ++i) spu_dma_write(0x01010101u * i);
     },
     [] { spu_dma_write(0xDEADBEEFu); },
     0x3010},
    // Reverb with writes off: accesses at the position and 2 bytes below
    // it (every other register is 0), the position moving 2 bytes a pair.
    {"reverb_read",
     [] {
         put(kMbase, 0xF000);  // the work area 0x78000-0x7FFFF
         arm(0x78020, kEnable | kIrqEnable);
     },
     [] { render(33); },  // 16 pairs: positions 0x78000-0x7801E
     [] { render(1); },
     0x78020},
    // Captures: voice 1's area from 0x800, two bytes a frame.
    {"capture_write",
     [] {
         put(kMbase, 0xF000);
         arm(0x810);
     },
     [] { render(8); },
     [] { render(1); },
     0x810},
};

class IrqAccess : public SpuWorld, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(IrqAccess, FiresWhenTheAccessTouchesTheUnit) {
    const AccessCase &c = GetParam();
    c.setup();
    c.miss();
    EXPECT_FALSE(irq9());
    EXPECT_EQ(get(kStat) & 0x40u, 0u);
    c.hit();
    EXPECT_TRUE(irq9());
    EXPECT_EQ(get(kStat) & 0x40u, 0x40u);
    const std::vector<SpuEvent> e = events();
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.back().kind, SPU_EVENT_IRQ);
    EXPECT_EQ(e.back().voice, 0xFF);
    EXPECT_EQ(e.back().value, c.address);
    EXPECT_EQ(e.back().pitch, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, IrqAccess, ::testing::ValuesIn(kAccesses),
                         [](const ::testing::TestParamInfo<AccessCase> &i) { return std::string(i.param.name); });

TEST_F(SpuWorld, TransfersLandAsTheyAreWritten) {
    put(kXferAddr, 0x3000 / 8);
    put(kXferData, 0xABCD);
    spu_dma_write(0x44332211u);
    EXPECT_EQ(uint16_t(ram16(0x3000)), 0xABCD);
    EXPECT_EQ(uint16_t(ram16(0x3002)), 0x2211);
    EXPECT_EQ(uint16_t(ram16(0x3004)), 0x4433);
    put(kXferAddr, 0x3000 / 8);
    EXPECT_EQ(spu_dma_read(), 0x2211ABCDu);
    EXPECT_EQ(spu_dma_read(), 0x00004433u);

    // From 0x7FFF8: four halfwords up to the end of RAM, the fifth at 0.
    put(kXferAddr, 0xFFFF);
    for (uint32_t i = 0; i < 4; ++i) put(kXferData, 0x1000u + i);
    put(kXferData, 0x2000);
    EXPECT_EQ(uint16_t(ram16(0x7FFFE)), 0x1003);
    EXPECT_EQ(uint16_t(ram16(0x0000)), 0x2000);

    // A word that would cross the end is neither stored nor read; the
    // address still moves on by 4, to 2.
    put(kXferAddr, 0xFFFF);
    for (int i = 0; i < 3; ++i) put(kXferData, 0x5555);
    spu_dma_write(0x99999999u);
    EXPECT_EQ(uint16_t(ram16(0x7FFFE)), 0x1003);
    EXPECT_EQ(uint16_t(ram16(0x0000)), 0x2000);
    put(kXferData, 0x7777);
    EXPECT_EQ(uint16_t(ram16(0x0002)), 0x7777);
    put(kXferAddr, 0xFFFF);
    for (int i = 0; i < 3; ++i) put(kXferData, 0x5555);
    EXPECT_EQ(spu_dma_read(), 0u);
    EXPECT_EQ(spu_dma_read(), 0x00007777u) << "from 2";
}

// Once fired, the flag holds: further hits raise nothing until SPUCNT is
// written with bit 6 clear and then set again.
TEST_F(SpuWorld, IrqFiresOnceUntilBit6IsClearedAndSetAgain) {
    put_block(0x2000, adpcm_block(0, 0, kLoopStart | kLoopEnd | kLoopRepeat, kSome));
    setup_voice(0, 0x2000);
    arm(0x2000);
    key_on(0);
    render(1);
    EXPECT_TRUE(irq9());
    i_stat = 0;
    render(28 * 5);  // five more fetches of the block
    EXPECT_FALSE(irq9());
    EXPECT_EQ(get(kStat) & 0x40u, 0x40u);
    EXPECT_EQ(irq_events(), 1);

    put(kCnt, kEnable);
    EXPECT_EQ(get(kStat) & 0x40u, 0u) << "cleared by bit 6 clear";
    render(28 * 2);
    EXPECT_FALSE(irq9()) << "bit 6 off: no check";
    put(kCnt, kEnable | kIrqEnable);
    EXPECT_FALSE(irq9());
    render(28);
    EXPECT_TRUE(irq9());
    EXPECT_EQ(irq_events(), 2);
}

// Writing the interrupt address, the transfer address, or SPUCNT with bit 6
// set checks the transfer address's 2 bytes at once.
struct ImmediateCase {
    const char *name;
    std::function<void()> write;
};
void PrintTo(const ImmediateCase &c, std::ostream *os) { *os << c.name; }

const ImmediateCase kImmediate[] = {
    {"interrupt_address", [] { put(kIrqAddr, 0x5000 / 8); }},
    {"transfer_address",
     [] {
         put(kIrqAddr, 0x6000 / 8);
         EXPECT_FALSE(irq9());
         put(kXferAddr, 0x6000 / 8);
     }},
    {"spucnt_bit6",
     [] {
         put(kCnt, kEnable);
         put(kIrqAddr, 0x5000 / 8);
         EXPECT_FALSE(irq9()) << "bit 6 clear: no check";
         put(kCnt, kEnable | kIrqEnable);
     }},
};

class IrqImmediate : public SpuWorld, public ::testing::WithParamInterface<ImmediateCase> {};

TEST_P(IrqImmediate, ChecksTheTransferAddressAtOnce) {
    put(kXferAddr, 0x5000 / 8);  // bit 6 still clear
    put(kIrqAddr, 0x100 / 8);
    put(kCnt, kEnable | kIrqEnable);
    ASSERT_FALSE(irq9());
    GetParam().write();
    EXPECT_TRUE(irq9());
    EXPECT_EQ(irq_events(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, IrqImmediate, ::testing::ValuesIn(kImmediate),
                         [](const ::testing::TestParamInfo<ImmediateCase> &i) { return std::string(i.param.name); });

}  // namespace
