// The mod memory pools (allocation rules, GPU packet address resolution,
// snapshot section 17 and its layout cookie) and the guest TTY.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/guest_tty.h"
#include "core/memory.h"
#include "core/psx_ram_geometry.h"
#include "neighbour_fakes.h"

namespace {

// The pools live for the whole process and never shrink: the tests that
// start from empty pools need a process of their own (as CTest runs every
// test) and skip otherwise.
class Pools : public ::testing::Test {
protected:
    void SetUp() override { fakes_reset(); }
};

TEST_F(Pools, AllocationsFollowTheAlignmentRules) {
    // The expected addresses below are absolute, so they hold only when nothing was allocated
    // before.
    if (mod_memory_used) GTEST_SKIP() << "needs a fresh process";
    EXPECT_EQ(psx_mod_memory_alloc(16, 0), 0x9F000000u);
    // The first block ends at offset 0x10. Rounding up to 64 gives 0x40, and 4 more bytes bring
    // the used count to 0x44, so alignment padding counts as used.
    EXPECT_EQ(psx_mod_memory_alloc(4, 64), 0x9F000040u);
    EXPECT_EQ(mod_memory_used, 0x44u);
    EXPECT_EQ(psx_mod_memory_alloc(1, 3), 0u);      // not a power of two
    EXPECT_EQ(psx_mod_memory_alloc(1, 8192), 0u);   // above 4,096
    EXPECT_EQ(psx_mod_memory_alloc(0, 4), 0u);      // nothing asked
    // The pool holds 0x100000 bytes, so this request would fit only while nothing is used.
    EXPECT_EQ(psx_mod_memory_alloc(0x100000, 1), 0u);  // does not fit any more
    EXPECT_EQ(mod_memory_used, 0x44u);                 // a refusal changes nothing
    // 0x44 rounds up to 0x1000, and the single byte leaves 0x1001 used.
    EXPECT_EQ(psx_mod_memory_alloc(1, 4096), 0x9F001000u);
    // 0x1001 plus this size is exactly 0x100000, which is still accepted; the next single byte is
    // refused.
    EXPECT_EQ(psx_mod_memory_alloc(0x100000 - 0x1001, 1), 0x9F001001u);  // exactly to the end
    EXPECT_EQ(psx_mod_memory_alloc(1, 1), 0u);
}

// The free area is dirtied directly first, since untouched memory could be zero anyway. Alignment
// 1 makes the block start exactly at the old used count, so the two marked bytes are its first and
// last. Working from that count lets the test run on a pool already in use.
TEST_F(Pools, BlocksAreHandedOutZeroed) {
    uint32_t used = mod_gpu_dma_memory_used;
    mod_gpu_dma_memory[used] = 0xAA;
    mod_gpu_dma_memory[used + 7] = 0xBB;
    uint32_t block = psx_mod_gpu_dma_memory_alloc(8, 1);
    ASSERT_EQ(block, 0x80800000u + used);
    EXPECT_EQ(mod_gpu_dma_memory[used], 0u);
    EXPECT_EQ(mod_gpu_dma_memory[used + 7], 0u);
}

TEST_F(Pools, GpuPacketAddressesResolveIntoThePoolOrRam) {
    if (mod_gpu_dma_memory_used) GTEST_SKIP() << "needs a fresh process";
    ASSERT_EQ(psx_mod_gpu_dma_memory_alloc(0x100, 4), 0x80800000u);
    EXPECT_EQ(psx_mod_gpu_dma_resolve_address(0x00800000u), 0x00800000u);
    // Keeping 24 bits gives 0x8000FF, and clearing the low two bits gives 0x8000FC.
    EXPECT_EQ(psx_mod_gpu_dma_resolve_address(0x808000FFu), 0x008000FCu);  // word-aligned, 24 bits
    // Only 0x100 bytes are allocated, so offset 0x100 is the first one outside and wraps into RAM
    // instead.
    EXPECT_EQ(psx_mod_gpu_dma_resolve_address(0x00800100u), 0x00000100u);  // past the used part
    EXPECT_EQ(psx_mod_gpu_dma_resolve_address(0x00123456u), 0x00123454u);
    EXPECT_EQ(psx_mod_gpu_dma_resolve_address(0x00323456u), 0x00123454u);  // 2 MiB mirror
    // This only files the request; the new size takes effect with the apply call. After that
    // 0x323456 lies inside RAM and is no longer folded to 0x123454.
    psx_mod_set_main_ram_8mb(1);
    psx_ram_apply_size_request();
    EXPECT_EQ(psx_mod_gpu_dma_resolve_address(0x00323456u), 0x00323454u);
    EXPECT_EQ(psx_mod_gpu_dma_resolve_address(0x00800100u), 0x00000100u);  // the pool's range, not RAM
}

TEST_F(Pools, SnapshotSectionRoundTripsAndRefusesOtherLayouts) {
    if (mod_memory_used || mod_gpu_dma_memory_used) GTEST_SKIP() << "needs a fresh process";
    EXPECT_EQ(psx_mod_memory_snapshot_bytes(), 0u);
    EXPECT_EQ(psx_mod_memory_layout_cookie(), 0u);
    // With both pools empty the section has no bytes at all, and a buffer that merely begins with
    // version 1 is refused.
    uint8_t none[16] = {1, 0, 0, 0};
    EXPECT_EQ(psx_mod_memory_snapshot_validate(none, 16), 0);

    ASSERT_NE(psx_mod_memory_alloc(8, 0), 0u);
    ASSERT_NE(psx_mod_gpu_dma_memory_alloc(4, 0), 0u);
    std::memcpy(mod_memory, "ABCDEFGH", 8);
    std::memcpy(mod_gpu_dma_memory, "wxyz", 4);
    ASSERT_EQ(psx_mod_memory_snapshot_bytes(), 16u + 8 + 4);
    // The cookie depends on the two used sizes, not on the contents. Only the mod pool's size is
    // multiplied, so swapping the sizes gives a different cookie.
    EXPECT_EQ(psx_mod_memory_layout_cookie(), (4u ^ (8u * 16777619u) ^ 0x4D4F4402u));

    std::vector<uint8_t> section(psx_mod_memory_snapshot_bytes());
    psx_mod_memory_snapshot_write(section.data());
    // Four little-endian 32-bit words: version 1, capacity 0x00800000, 8 bytes of mod pool and 4
    // bytes of GPU pool. The contents follow in that same order.
    const uint8_t header[16] = {1, 0, 0, 0, 0, 0, 0x80, 0, 8, 0, 0, 0, 4, 0, 0, 0};
    EXPECT_EQ(std::memcmp(section.data(), header, 16), 0);
    EXPECT_EQ(std::memcmp(section.data() + 16, "ABCDEFGHwxyz", 12), 0);

    // Wiping both blocks proves that the bytes compared below came from the section.
    std::memset(mod_memory, 0, 8);
    std::memset(mod_gpu_dma_memory, 0, 4);
    EXPECT_EQ(psx_mod_memory_snapshot_validate(section.data(), (uint32_t)section.size()), 1);
    EXPECT_EQ(psx_mod_memory_snapshot_read(section.data(), (uint32_t)section.size()), 1);
    EXPECT_EQ(std::memcmp(mod_memory, "ABCDEFGH", 8), 0);
    EXPECT_EQ(std::memcmp(mod_gpu_dma_memory, "wxyz", 4), 0);

    struct Bad {
        const char *what;
        size_t offset;
        uint8_t value;
    } bad[] = {{"version", 0, 2}, {"capacity", 6, 0x40}, {"mod pool size", 8, 9}, {"gpu pool size", 12, 3}};
    for (const Bad &b : bad) {
        std::vector<uint8_t> copy = section;
        copy[b.offset] = b.value;
        // Marks the contents as well, so a read that copied before checking the header would leave
        // 'Z' in the pool.
        copy[16] = 'Z';
        EXPECT_EQ(psx_mod_memory_snapshot_validate(copy.data(), (uint32_t)copy.size()), 0) << b.what;
        EXPECT_EQ(psx_mod_memory_snapshot_read(copy.data(), (uint32_t)copy.size()), 0) << b.what;
        EXPECT_EQ(mod_memory[0], 'A') << b.what;  // nothing changed
    }
    // A section one byte short is refused, and so is a null pointer even with the right size.
    EXPECT_EQ(psx_mod_memory_snapshot_read(section.data(), (uint32_t)section.size() - 1), 0);
    EXPECT_EQ(psx_mod_memory_snapshot_read(nullptr, (uint32_t)section.size()), 0);
}

// ----------------------------------------------------------------- TTY

TEST(GuestTty, LinesArePrintedAtLineFeeds) {
    psx_guest_tty_reset();
    ::testing::internal::CaptureStderr();
    // The carriage return is left out of the printed line, and "world" stays unprinted because no
    // line feed follows it. The ring keeps all 12 characters as sent, both control characters
    // included.
    for (char c : std::string("hello\r\nworld")) psx_guest_tty_putchar(c);
    std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "tty: hello\n");
    char buffer[32] = {};
    uint64_t total = 0;
    EXPECT_EQ(psx_guest_tty_snapshot(buffer, sizeof buffer, &total), 12u);
    EXPECT_EQ(total, 12u);
    EXPECT_EQ(std::string(buffer, 12), "hello\r\nworld");
    // A null buffer copies nothing but still reports how many characters are available.
    EXPECT_EQ(psx_guest_tty_snapshot(nullptr, 100, &total), 12u);
    EXPECT_EQ(psx_guest_tty_snapshot(buffer, 5, nullptr), 5u);  // the last five
    EXPECT_EQ(std::string(buffer, 5), "world");
}

// The line buffer takes 256 characters without printing. The 257th pushes the full line out and
// then starts a line of its own, so no character is lost.
TEST(GuestTty, AFullLineIsPrintedBeforeTheNextCharacter) {
    psx_guest_tty_reset();
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 256; ++i) psx_guest_tty_putchar('a' + i % 26);
    std::string before = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(before, "");
    ::testing::internal::CaptureStderr();
    psx_guest_tty_putchar('!');
    psx_guest_tty_putchar('\n');
    std::string out = ::testing::internal::GetCapturedStderr();
    std::string line;
    for (int i = 0; i < 256; ++i) line += (char)('a' + i % 26);
    EXPECT_EQ(out, "tty: " + line + "\ntty: !\n");
}

TEST(GuestTty, TheRingKeepsTheLast64KiB) {
    psx_guest_tty_reset();
    ::testing::internal::CaptureStderr();
    // Even without line feeds this prints lines as the buffer fills, so the output is captured to
    // keep it out of the test log.
    for (int i = 0; i < 70000; ++i) psx_guest_tty_putchar('0' + i % 10);
    ::testing::internal::GetCapturedStderr();
    std::vector<char> buffer(70000);
    uint64_t total = 0;
    ASSERT_EQ(psx_guest_tty_snapshot(buffer.data(), (uint32_t)buffer.size(), &total), 65536u);
    EXPECT_EQ(total, 70000u);
    // The oldest 70000 - 65536 = 4464 characters are gone, so the first one kept is number 4464, a
    // '4'.
    EXPECT_EQ(buffer[0], (char)('0' + (70000 - 65536) % 10));
    EXPECT_EQ(buffer[65535], '9');
    // The reset clears the running total as well as the stored characters.
    psx_guest_tty_reset();
    EXPECT_EQ(psx_guest_tty_snapshot(nullptr, 100, &total), 0u);
    EXPECT_EQ(total, 0u);
}

}  // namespace
