// Dirty-RAM code tracking: the kernel-area dirty bits, the text image's
// modified and diverged pages, range checks, bless, the window rules, the
// overlay watch, the interpreter caches, bitmap restores; kernel bless with
// the test backend's bodies and patch ranges; and the store guards of the
// retail BIOS image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/dirty_ram_interp.h"
#include "core/fntrace.h"
#include "core/kernel_patch_ranges.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_neighbours.h"
#include "neighbour_fakes.h"
#include "test_support.h"
#include "test_units.h"

namespace {

bool page_bit(uint32_t (*get)(uint32_t), uint32_t page) { return (get(page >> 5) >> (page & 31)) & 1u; }
bool dirty_page(uint32_t page) { return page_bit(dirty_ram_get_bitmap_word, page); }
bool modified_page(uint32_t page) { return page_bit(dirty_ram_get_text_modified_word, page); }
bool diverged_page(uint32_t page) { return page_bit(dirty_ram_get_text_diverged_word, page); }

class Tracking : public ::testing::Test {
protected:
    void SetUp() override {
        fakes_reset();
        g_text_image_lo = 0x10000;
        g_overlay_region_floor = 0x98000;
        g_dirty_force_interp = 0;
        g_dirty_shellwin_interp = 0;
    }
    void TearDown() override {
        unsetenv("PSX_FORCE_INTERP");
        unsetenv("PSX_SHELLWIN_INTERP");
        unsetenv("PSX_KERNEL_BLESS");
        unsetenv("PSX_KERNEL_PATCH_RANGES");
    }
    // A reference text image over [0x10000, 0x13000), copied into RAM (the
    // registration outlives the test, so the bytes live as long).
    void register_image() {
        for (size_t i = 0; i < image.size(); ++i) image[i] = (uint8_t)(i * 13 + 1);
        std::memcpy(memory_get_ram_ptr() + 0x10000, image.data(), image.size());
        dirty_ram_register_text_image(0x80010000u, image.data(), (uint32_t)image.size());
    }
    static std::vector<uint8_t> image;
};

std::vector<uint8_t> Tracking::image(0x3000);

// A registration cannot be undone: tests about the state before one need a
// process of their own (as CTest runs every test).
#define SKIP_UNLESS_NO_TEXT_IMAGE()                                                         \
    do {                                                                                    \
        if (dirty_ram_text_image_registered()) GTEST_SKIP() << "needs a fresh process";     \
    } while (0)

// --------------------------------------------------------- the text image

TEST_F(Tracking, StoringTheReferenceValueLeavesCodeCleanAnotherMarksIt) {
    register_image();
    uint32_t ref;
    std::memcpy(&ref, image.data() + 0x10, 4);
    psx_write_word(0x80010010u, ref);
    psx_write_byte(0x80011005u, image[0x1005]);
    EXPECT_FALSE(modified_page(0x10));
    EXPECT_FALSE(modified_page(0x11));
    psx_write_word(0x80010010u, ref ^ 0x100u);
    EXPECT_TRUE(modified_page(0x10));
    EXPECT_FALSE(modified_page(0x11));
    EXPECT_FALSE(dirty_page(0x10));  // CPU stores mark only the kernel area dirty
}

TEST_F(Tracking, ADivergedPageBlocksUntilBlessed) {
    register_image();
    EXPECT_EQ(dirty_ram_text_native_ok(0x10100u), 1);  // clean page: no compare
    psx_write_byte(0x80010104u, image[0x104] ^ 0xFFu);
    EXPECT_EQ(dirty_ram_text_native_ok(0x10000u), 1);  // the 256 bytes from 0x10000 still match
    EXPECT_EQ(dirty_ram_text_native_ok(0x10100u), 0);  // they differ from 0x10100
    EXPECT_TRUE(diverged_page(0x10));
    EXPECT_EQ(dirty_ram_text_diverged_pages(), 1u);
    EXPECT_EQ(dirty_ram_text_native_ok(0x10000u), 0);  // sticky for the whole page
    EXPECT_EQ(dirty_ram_text_native_blocked(), 2u);

    // The new bytes become the reference.
    uint8_t now = memory_get_ram_ptr()[0x10104];
    dirty_ram_text_bless(0x80010104u, &now, 1);
    EXPECT_EQ(image[0x104], now);
    EXPECT_FALSE(diverged_page(0x10));
    EXPECT_EQ(dirty_ram_text_native_ok(0x10100u), 1);
}

TEST_F(Tracking, BlessClipsToTheImage) {
    register_image();
    std::vector<uint8_t> bytes(0x20, 0xEE);
    dirty_ram_text_bless(0x80012FF0u, bytes.data(), (uint32_t)bytes.size());  // half outside
    EXPECT_EQ(image[0x2FF0], 0xEEu);
    EXPECT_EQ(image[0x2FFF], 0xEEu);
    EXPECT_EQ(image.size(), 0x3000u);
    dirty_ram_text_bless(0x8000FFF0u, bytes.data(), 0x20);  // starts before the image
    EXPECT_EQ(image[0], 0xEEu);
    EXPECT_EQ(image[0xF], 0xEEu);
    EXPECT_EQ(image[0x10], (uint8_t)(0x10 * 13 + 1));
}

TEST_F(Tracking, CodeRangesPassUnchangedAndFailOnAnyDifference) {
    SKIP_UNLESS_NO_TEXT_IMAGE();
    EXPECT_EQ(dirty_ram_text_native_ok_ranges(nullptr, 1), 0);
    PsxGameCodeRange one[] = {{0x80010000u, 0x100u}};
    EXPECT_EQ(dirty_ram_text_native_ok_ranges(one, 1), 0);  // no image yet
    register_image();
    EXPECT_EQ(dirty_ram_text_native_ok_ranges(one, 1), 1);
    EXPECT_EQ(dirty_ram_text_native_ok_ranges(one, 0), 0);

    struct Case {
        const char *what;
        std::vector<PsxGameCodeRange> ranges;
        int expected;
    };
    const Case cases[] = {
        {"second range empty", {{0x80010000u, 0x10u}, {0x80010100u, 0u}}, 0},
        {"starts before the image", {{0x8000FFFCu, 0x10u}}, 0},
        {"runs past the image", {{0x80012FF0u, 0x20u}}, 0},
        {"ends at the image's end", {{0x80012FF0u, 0x10u}}, 1},
        {"across pages", {{0x80010F00u, 0x1200u}}, 1},
        {"any segment", {{0x00010000u, 0x10u}, {0xA0010010u, 0x10u}}, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(dirty_ram_text_native_ok_ranges(c.ranges.data(), (uint32_t)c.ranges.size()), c.expected) << c.what;
    }

    // Rewritten with equal bytes: compared exactly and passed.
    psx_write_byte(0x80011200u, image[0x1200] ^ 1u);
    psx_write_byte(0x80011200u, image[0x1200]);
    PsxGameCodeRange two[] = {{0x80011000u, 0x400u}};
    EXPECT_EQ(dirty_ram_text_native_ok_ranges(two, 1), 1);
    // A real difference fails and is recorded.
    const uint8_t changed = (uint8_t)(image[0x1234] ^ 0xFFu);
    psx_write_byte(0x80011234u, changed);
    uint64_t blocked = dirty_ram_text_native_blocked();
    EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(two, 1, 0x80011000u), 0);
    EXPECT_EQ(dirty_ram_text_native_blocked(), blocked + 1);
    uint64_t count = 0;
    DirtyRamTextMismatch last{};
    dirty_ram_text_exact_mismatch_stats(&count, &last);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(last.range_start, 0x80011000u);
    EXPECT_EQ(last.range_length, 0x400u);
    EXPECT_EQ(last.address, 0x11234u);
    EXPECT_EQ(last.live, changed);
    EXPECT_EQ(last.reference, image[0x1234]);
}

TEST_F(Tracking, RegistrationIsClampedToRamOrIgnored) {
    SKIP_UNLESS_NO_TEXT_IMAGE();
    uint8_t buffer[16] = {};
    dirty_ram_register_text_image(0x10000, nullptr, 16);
    dirty_ram_register_text_image(0x10000, buffer, 0);
    dirty_ram_register_text_image(0x200000, buffer, 16);  // at the RAM size
    EXPECT_EQ(dirty_ram_text_image_registered(), 0);
    static uint8_t big[0x2000];
    dirty_ram_register_text_image(0x1FF000, big, sizeof big);
    EXPECT_EQ(dirty_ram_text_image_registered(), 1);
    EXPECT_EQ(text_ref_hi, 0x200000u);
    psx_write_byte(0x801FFFFFu, 1u);  // inside, no overrun of the reference
    EXPECT_TRUE(modified_page(0x1FF));
}

TEST_F(Tracking, ResyncAfterRestoreMarksThePagesThatDiffer) {
    register_image();
    std::memset(memory_get_ram_ptr() + 0x11800, 0, 4);  // as a restored RAM section would
    dirty_ram_text_guard_resync_after_restore();
    EXPECT_FALSE(modified_page(0x10));
    EXPECT_TRUE(modified_page(0x11));
    EXPECT_FALSE(modified_page(0x12));
}

// ---------------------------------------------------------- dirty bitmap

TEST_F(Tracking, CpuStoresDirtyOnlyTheKernelArea) {
    uint32_t gen = g_dirty_ram_code_gen;
    psx_write_word(0x80000800u, 1u);
    psx_write_word(0x80000804u, 1u);
    psx_write_half(0xA000F000u, 1u);
    psx_write_word(0x80020000u, 1u);
    EXPECT_TRUE(dirty_page(0));
    EXPECT_TRUE(dirty_page(0xF));
    EXPECT_FALSE(dirty_page(0x20));
    EXPECT_EQ(g_dirty_ram_code_gen, gen + 2);  // once per page that became dirty
}

TEST_F(Tracking, DirtinessFollowsTheWindowRules) {
    struct Case {
        uint32_t address;
        int expected;
    };
    const Case plain[] = {
        {0x80098000u, 1},   // the overlay floor
        {0x80050000u, 0},   // the page bit (clear)
        {0x80008000u, 0},   // kernel area, page bit clear
        {0x1F800000u, 0},   // not RAM
        {0x80250000u, 0},   // the mirror of 0x50000
    };
    for (const Case &c : plain) EXPECT_EQ(dirty_ram_is_dirty(c.address), c.expected) << std::hex << c.address;
    dirty_ram_mark_executable_range(0x50000, 4);
    EXPECT_EQ(dirty_ram_is_dirty(0x80050FFCu), 1);
    EXPECT_EQ(dirty_ram_is_dirty(0x80250000u), 1);
    g_text_image_lo = 0x20000;
    EXPECT_EQ(dirty_ram_is_dirty(0x80018000u), 1);  // above the kernel area, below the text
    EXPECT_EQ(dirty_ram_is_dirty(0x80008000u), 0);

    g_dirty_force_interp = -1;
    setenv("PSX_FORCE_INTERP", "1", 1);
    EXPECT_EQ(dirty_ram_is_dirty(0x80010000u), 1);
    EXPECT_EQ(dirty_ram_is_dirty(0x80008000u), 0);  // the kernel area keeps its bit
    EXPECT_EQ(dirty_ram_text_native_ok(0x30000u), 0);
    g_dirty_force_interp = 0;

    g_dirty_shellwin_interp = -1;
    setenv("PSX_SHELLWIN_INTERP", "yes", 1);
    EXPECT_EQ(dirty_ram_is_dirty(0x80030000u), 1);
    EXPECT_EQ(dirty_ram_is_dirty(0x8005AFFCu), 1);
    EXPECT_EQ(dirty_ram_is_dirty(0x8005B000u), 0);
}

TEST_F(Tracking, MarkedRangesAreClampedToRam) {
    uint32_t gen = g_dirty_ram_code_gen;
    dirty_ram_mark_executable_range(0x1FF000, 0xFFFFFFFFu);  // overflows
    EXPECT_TRUE(dirty_page(0x1FF));
    EXPECT_FALSE(dirty_page(0));
    EXPECT_EQ(g_dirty_ram_code_gen, gen + 1);
    dirty_ram_mark_executable_range(0x200000, 16);  // at the RAM size: ignored
    dirty_ram_mark_executable_range(0x1000, 0);     // empty: ignored
    EXPECT_EQ(g_dirty_ram_code_gen, gen + 1);
    EXPECT_FALSE(dirty_page(1));
    dirty_ram_mark_executable_range(0x80001FFFu, 2);  // two pages, any segment
    EXPECT_TRUE(dirty_page(1));
    EXPECT_TRUE(dirty_page(2));
}

TEST_F(Tracking, TheBaselineClearCoversTheExecutableOnly) {
    dirty_ram_mark_executable_range(0, 0x100000);
    g_text_image_lo = 0x18000;
    dirty_ram_clear_image_baseline();
    EXPECT_TRUE(dirty_page(0x17));
    EXPECT_FALSE(dirty_page(0x18));
    EXPECT_FALSE(dirty_page(0x97));
    EXPECT_TRUE(dirty_page(0x98));
    EXPECT_TRUE(dirty_page(0));
    g_overlay_region_floor = 0x10000;  // no executable window: nothing cleared
    dirty_ram_mark_executable_range(0, 0x100000);
    dirty_ram_clear_image_baseline();
    EXPECT_TRUE(dirty_page(0x20));
}

TEST_F(Tracking, BitmapsOfAnotherSizeRestorePaddedOrTruncated) {
    EXPECT_EQ(dirty_ram_get_bitmap_word_count(), 16u);
    std::vector<uint32_t> words(64, 0xFFFFFFFFu);
    uint32_t gen = g_dirty_ram_code_gen;
    dirty_ram_set_bitmap_words(words.data(), 64);  // an 8 MiB bitmap into 2 MiB
    EXPECT_EQ(dirty_ram_get_bitmap_word(15), 0xFFFFFFFFu);
    EXPECT_EQ(dirty_ram_get_bitmap_word(16), 0u);
    EXPECT_EQ(dirty_ram_get_bitmap(), 0xFFFFFFFFu);
    EXPECT_EQ(g_dirty_ram_code_gen, gen + 1);

    psx_mod_set_main_ram_8mb(1);
    psx_ram_apply_size_request();
    EXPECT_EQ(dirty_ram_get_bitmap_word_count(), 64u);
    std::vector<uint32_t> small(16, 0x0F0F0F0Fu);
    dirty_ram_set_bitmap_words(small.data(), 16);  // a 2 MiB bitmap into 8 MiB
    EXPECT_EQ(dirty_ram_get_bitmap_word(15), 0x0F0F0F0Fu);
    for (uint32_t i = 16; i < 64; ++i) EXPECT_EQ(dirty_ram_get_bitmap_word(i), 0u) << i;
    EXPECT_EQ(dirty_ram_get_bitmap_word(64), 0u);
    EXPECT_EQ(dirty_ram_get_bitmap_word(1000), 0u);
}

TEST_F(Tracking, StoresIntoExecutedPagesClearTheInterpreterCaches) {
    const uint32_t page = 0x20, words_per_page = 32;
    g_dirty_ram_exec_page_bitmap[page >> 5] |= 1u << (page & 31);
    g_dirty_ram_exec_pc_bitmap[page * words_per_page + 3] = 0xFFu;
    g_dirty_ram_dispatch_pc_bitmap[page * words_per_page + 31] = 0xFFu;
    g_dirty_ram_dispatch_seg_bitmap[2][page * words_per_page] = 0xFFu;
    g_dirty_ram_exec_pc_bitmap[(page + 1) * words_per_page] = 0x1u;  // the next page
    psx_write_byte(0x80020010u, 1u);
    EXPECT_EQ(g_dirty_ram_exec_pc_bitmap[page * words_per_page + 3], 0u);
    EXPECT_EQ(g_dirty_ram_dispatch_pc_bitmap[page * words_per_page + 31], 0u);
    EXPECT_EQ(g_dirty_ram_dispatch_seg_bitmap[2][page * words_per_page], 0u);
    EXPECT_EQ(g_dirty_ram_exec_pc_bitmap[(page + 1) * words_per_page], 1u);
    EXPECT_EQ(g_dirty_ram_exec_page_bitmap[page >> 5] & (1u << (page & 31)), 0u);
}

TEST_F(Tracking, OverlayWatchCountsStoresIntoWatchedPages) {
    overlay_watch_set_range(0x80040000u, 0x2000);
    uint32_t sum = overlay_watch_pagegen_sum(0x40000, 0x2000);
    psx_write_word(0x80041000u, 1u);
    psx_write_word(0x80041004u, 1u);
    psx_write_word(0x80042000u, 1u);  // not watched
    EXPECT_EQ(overlay_watch_pagegen_sum(0x40000, 0x2000), sum + 2);
    EXPECT_EQ(overlay_watch_pagegen_sum(0x42000, 0x1000), 0u);
    EXPECT_EQ(overlay_watch_pagegen_sum(0x40000, 0), 0u);
    EXPECT_EQ(overlay_watch_pagegen_sum(0x200000, 4), 0u);
    overlay_watch_clear_range(0x40000, 0x2000);
    psx_write_word(0x80041000u, 2u);
    EXPECT_EQ(overlay_watch_pagegen_sum(0x40000, 0x2000), sum + 2);
    overlay_watch_invalidate_after_ram_restore();  // every page moves on by one
    EXPECT_EQ(overlay_watch_pagegen_sum(0x40000, 0x2000), sum + 4);
}

// ------------------------------------------------------------ kernel bless

class KernelBless : public Tracking {
protected:
    void SetUp() override {
        Tracking::SetUp();
        load_pattern_bios();
        // The BIOS copies its kernel from ROM 0x10000 to RAM 0x500.
        std::memcpy(memory_get_ram_ptr() + 0x500, memory_get_bios_rom_ptr() + TB_KBLESS_ROM_OFF, 0x100);
        ASSERT_EQ(psx_bios_activate(&TB_retail_backend), 1);
        psx_kernel_bless_stats(base);
    }
    // States (0-2, 6) as they stand; the counters (3-5, 7) since SetUp.
    uint64_t stat(int i) {
        uint64_t s[8];
        psx_kernel_bless_stats(s);
        bool counter = i == 3 || i == 4 || i == 5 || i == 7;
        return counter ? s[i] - base[i] : s[i];
    }
    uint64_t base[8] = {};
};

TEST_F(KernelBless, AMatchingBodyIsVerifiedOnceThenHit) {
    EXPECT_EQ(kbless_enabled, -1);
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x500), 1);
    EXPECT_EQ(kbless_enabled, 1);
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x500), 1);
    EXPECT_EQ(stat(0), 3u);  // bodies
    EXPECT_EQ(stat(1), 1u);  // blessed
    EXPECT_EQ(stat(3), 2u);  // native hits
    EXPECT_EQ(stat(4), 1u);  // verifies
    EXPECT_EQ(stat(6), 1u);  // patch ranges
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x510), 0);  // no body keyed there
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x600), 0);  // outside the window
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x4FC), 0);
}

TEST_F(KernelBless, AChangedBodyIsMismatchedForGood) {
    memory_get_ram_ptr()[0x545] ^= 0xFFu;
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x540), 0);
    EXPECT_EQ(stat(2), 1u);
    memory_get_ram_ptr()[0x545] ^= 0xFFu;  // restored behind the tracking's back
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x540), 0);
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x500), 1);  // the other bodies are unaffected
}

TEST_F(KernelBless, PatchRangesAreSkippedUnlessSwitchedOff) {
    psx_write_byte(0x80000531u, 0x00u);  // inside the patch range [0x530, 0x534)
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x500), 1);
    EXPECT_GE(stat(7), 1u);

    psx_kernel_bless_reset_for_boot();
    setenv("PSX_KERNEL_PATCH_RANGES", "0", 1);
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x500), 0);
    EXPECT_EQ(stat(6), 0u);
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x520), 0);  // the same body, checked on its own
}

TEST_F(KernelBless, AStoreResetsOnlyTheBodiesHoldingIt) {
    ASSERT_EQ(psx_kernel_bless_dispatchable(0x500), 1);
    ASSERT_EQ(psx_kernel_bless_dispatchable(0x520), 1);
    ASSERT_EQ(psx_kernel_bless_dispatchable(0x540), 1);
    EXPECT_EQ(stat(1), 3u);
    psx_write_word(0x80000550u, psx_read_word(0x80000550u));  // the same bytes: still a store
    EXPECT_EQ(stat(1), 2u);
    EXPECT_EQ(stat(5), 1u);
    uint64_t verifies = stat(4);
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x500), 1);  // still blessed, no compare
    EXPECT_EQ(stat(4), verifies);
    psx_write_byte(0x8000050Cu, 0x00u);  // inside the body shared by 0x500 and 0x520
    EXPECT_EQ(stat(1), 0u);
    EXPECT_EQ(stat(5), 3u);
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x500), 0);  // re-verified: now differs
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x540), 1);
}

TEST_F(KernelBless, MarkingARangeOverTheWindowResetsEveryBody) {
    ASSERT_EQ(psx_kernel_bless_dispatchable(0x500), 1);
    ASSERT_EQ(psx_kernel_bless_dispatchable(0x540), 1);
    dirty_ram_mark_executable_range(0x8000, 0x100);  // not the window
    EXPECT_EQ(stat(1), 2u);
    dirty_ram_mark_executable_range(0x5FF, 4);  // touches the window's last byte
    EXPECT_EQ(stat(1), 0u);
    EXPECT_EQ(stat(5), 2u);
    ASSERT_EQ(psx_kernel_bless_dispatchable(0x540), 1);
    psx_kernel_bless_note_range(0, memory_get_ram_bytes());  // a RAM restore
    EXPECT_EQ(stat(1), 0u);
    ASSERT_EQ(psx_kernel_bless_dispatchable(0x540), 1);
    psx_kernel_bless_resync_after_restore();
    EXPECT_EQ(stat(1), 0u);
}

TEST_F(KernelBless, SwitchedOffNothingIsDispatchable) {
    setenv("PSX_KERNEL_BLESS", "0", 1);
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x500), 0);
    EXPECT_EQ(kbless_enabled, 0);
}

using KernelBlessDeathTest = KernelBless;

TEST_F(KernelBlessDeathTest, AWindowBeyondTheRomEndsTheRun) {
    static const PsxBiosImage image = {0x500u, 0x8500u, 0x7C000u, 0, 0, 0x80000u, 0, 0, "", "TOO-BIG", 0};
    static const PsxBiosBackend backend = {&image, nullptr, nullptr, tb_kernel_bodies, 3, nullptr, 0};
    ASSERT_EQ(psx_bios_activate(&backend), 1);
    psx_kernel_bless_reset_for_boot();
    EXPECT_EXIT(psx_kernel_bless_dispatchable(0x500), ::testing::ExitedWithCode(1),
                "FATAL: psx_bios_image kbless window \\[0x7C000,\\+0x8000\\) exceeds the 524288-byte ROM");
}

TEST(KernelPatchCompare, SkipsRangesAndComparesTheRest) {
    uint8_t rom[0x100], ram[0x100];
    for (int i = 0; i < 0x100; ++i) rom[i] = (uint8_t)i;
    std::memcpy(ram, rom, sizeof ram);
    const PsxKernelPatchRange ranges[] = {{0x10, 0x14}, {0x20, 0x30}};
    auto cmp = [&](uint32_t lo, uint32_t hi, uint64_t *skips) {
        return psx_kernel_patch_cmp(ranges, 2, ram, rom, 0, 0, lo, hi, skips);
    };
    uint64_t skips = 0;
    EXPECT_EQ(cmp(0, 0x40, &skips), 0);
    EXPECT_EQ(skips, 2u);
    ram[0x12] ^= 1;  // inside the patch ranges
    ram[0x2F] ^= 1;
    EXPECT_EQ(cmp(0, 0x40, nullptr), 0);
    ram[0x14] ^= 1;  // just past the first range
    EXPECT_EQ(cmp(0, 0x40, nullptr), 1);
    EXPECT_EQ(cmp(0x15, 0x40, nullptr), 0);  // starts after the difference
    EXPECT_EQ(cmp(0x22, 0x2A, nullptr), 0);  // entirely inside a range
    ram[0x30] ^= 1;
    EXPECT_EQ(cmp(0x15, 0x30, nullptr), 0);  // ends where the range ends
    EXPECT_EQ(cmp(0x15, 0x31, nullptr), 1);
    skips = 0;
    EXPECT_EQ(cmp(0x40, 0x80, &skips), 0);  // no range in the stretch
    EXPECT_EQ(skips, 0u);
    // RAM address x is compared with ROM offset rom_off + (x - window_lo).
    std::memcpy(ram + 0x80, rom + 0x10, 0x40);
    EXPECT_EQ(psx_kernel_patch_cmp(nullptr, 0, ram, rom, 0x80, 0x10, 0x80, 0xC0, nullptr), 0);
    EXPECT_EQ(psx_kernel_patch_cmp(nullptr, 0, ram, rom, 0x80, 0x11, 0x80, 0xC0, nullptr), 1);
    EXPECT_EQ(psx_kernel_patch_ends_at(ranges, 2, 0x30), 1);
    EXPECT_EQ(psx_kernel_patch_ends_at(ranges, 2, 0x20), 0);
    EXPECT_EQ(psx_kernel_patch_ends_at(nullptr, 2, 0x30), 0);
}

TEST_F(KernelBless, PatchRangeEndsAreThoseOfTheActiveBackend) {
    EXPECT_EQ(psx_kernel_patch_range_ends_at(0x534), 1);
    EXPECT_EQ(psx_kernel_patch_range_ends_at(0x530), 0);
}

// ------------------------------------------------------------ store guards

class StoreGuards : public Tracking {
protected:
    void SetUp() override {
        Tracking::SetUp();
        load_pattern_bios();
        ASSERT_EQ(psx_bios_activate(&TB_retail_backend), 1);
        fntrace_set_game_range(0x80180834u);
        fntrace_mark_game_started(&cpu);
        put_ram_word(0xF00, bios_pattern_word(0x10A00));  // the vector copy routine is the ROM's
    }
    // Stores the word with the given store pc; true when it landed.
    bool lands(uint32_t address, uint32_t value, uint32_t pc) {
        g_debug_last_store_pc = pc;
        psx_write_word(address, value);
        return ram_word_at(address & 0x1FFFFCu) == value;
    }
    CPUState cpu{};
};

TEST_F(StoreGuards, LowVectorsAreKeptFromTheCopyRoutine) {
    EXPECT_FALSE(lands(0x80000008u, 0x12345678u, 0x00000F00u));
    EXPECT_FALSE(lands(0x00000000u, 0x12345678u, 0x00000F00u));
    EXPECT_TRUE(lands(0x80000010u, 0x12345678u, 0x00000F00u));  // past the vectors
    EXPECT_TRUE(lands(0x80000004u, 0x11111111u, 0x00000F04u));  // another pc
    g_debug_last_store_pc = 0x00000F00u;
    psx_write_half(0x80000008u, 0x2222u);                       // only word stores
    EXPECT_EQ(ram_word_at(8) & 0xFFFFu, 0x2222u);
    put_ram_word(0xF00, 0);                                     // not the ROM's routine
    EXPECT_TRUE(lands(0x8000000Cu, 0x33333333u, 0x00000F00u));
}

TEST_F(StoreGuards, WordZeroIsKeptFromKnownStrayStores) {
    for (uint32_t pc : {0x80012434u, 0x800125ACu, 0xBFC04E90u, 0xBFC04EF0u, 0xBFC05164u, 0xBFC0D634u})
        EXPECT_FALSE(lands(0x80000000u, 0xDEADBEEFu, pc)) << std::hex << pc;
    EXPECT_TRUE(lands(0x80000004u, 0xDEADBEEFu, 0x80012434u));  // other words are free
    // Shell sites count only while the shell's code there is the ROM's.
    for (uint32_t pc : {0x80056EB4u, 0x800585E4u, 0x80058788u, 0x80059C50u}) {
        SCOPED_TRACE(pc);
        uint32_t site = pc & 0x1FFFFFu;
        put_ram_word(site, bios_pattern_word(site - 0x18000u));
        EXPECT_FALSE(lands(0x80000000u, 0xCAFEBABEu, pc));
        put_ram_word(site, 0);
        EXPECT_TRUE(lands(0x80000000u, 0xCAFEBABEu, pc));
        put_ram_word(0, 0);
    }
}

TEST_F(StoreGuards, NothingIsGuardedBeforeTheGameStartsOrOnAnotherBios) {
    fntrace_set_game_range(0x80180834u);  // not started again
    EXPECT_TRUE(lands(0x80000000u, 1u, 0x80012434u));
    EXPECT_TRUE(lands(0x80000008u, 2u, 0x00000F00u));
    fntrace_mark_game_started(&cpu);
    psx_bios_activate(&TB_open_backend);
    EXPECT_TRUE(lands(0x80000008u, 3u, 0x00000F00u));
    EXPECT_TRUE(lands(0x80000000u, 4u, 0x80056EB4u));
    EXPECT_FALSE(lands(0x80000000u, 5u, 0x80012434u));  // the plain list needs no BIOS check
}

TEST_F(StoreGuards, AnArmedCardEventBlockKeepsItsMode) {
    setenv("PSX_KESP_CARD_EVCB_PROTECT", "1", 1);
    put_ram_word(0x1CE4, bios_pattern_word(0x117E4));
    const uint32_t a = 0x9000;  // class, status, event kind, mode at a - 4 .. a + 8
    auto arm = [&](uint32_t kind) {
        put_ram_word(a - 4, 0xF0000011u);
        put_ram_word(a, 0x4000u);
        put_ram_word(a + 4, kind);
        put_ram_word(a + 8, 0x2000u);
    };
    for (uint32_t kind : {4u, 0x100u, 0x200u, 0x2000u, 0x8000u}) {
        arm(kind);
        EXPECT_FALSE(lands(0x80000000u + a, 0x2000u, 0x00001CE4u)) << kind;
    }
    arm(0x400u);
    EXPECT_TRUE(lands(0x80000000u + a, 0x2000u, 0x00001CE4u));
    arm(4u);
    EXPECT_TRUE(lands(0x80000000u + a, 0x1000u, 0x00001CE4u));  // another value
    arm(4u);
    put_ram_word(a + 8, 0x1000u);
    EXPECT_TRUE(lands(0x80000000u + a, 0x2000u, 0x00001CE4u));  // mode word differs
    unsetenv("PSX_KESP_CARD_EVCB_PROTECT");
}

TEST_F(StoreGuards, StoresToTheWatchedWordAreRecorded) {
    put_ram_word(0x79D44, 0x11u);
    uint64_t seq = g_d44_seq;
    s_frame_count = 77;
    EXPECT_TRUE(lands(0x80079D44u, 0x22u, 0x80012000u));
    ASSERT_EQ(g_d44_seq, seq + 1);
    const PsxD44Record &r = g_d44_ring[seq & 31];
    EXPECT_EQ(r.seq, seq);
    EXPECT_EQ(r.value, 0x22u);
    EXPECT_EQ(r.previous, 0x11u);
    EXPECT_EQ(r.store_pc, 0x80012000u);
    EXPECT_EQ(r.dma_channel, 0xFFFFFFFFu);
    EXPECT_EQ(r.frame, 77u);
    s_frame_count = 0;
}

}  // namespace
