// The CD-ROM DMA hooks: the table of recorded blocks and the activation,
// and the preservation of executed code before a transfer overwrites it,
// with the preserve writer, its bounded queue and its shutdown retries.
#include "core/crc32.h"
#include "tests/overlay-capture/capture_world.h"

namespace {

// Two hooks are driven here: overlay_capture_on_dma() records the arriving block, and
// overlay_capture_before_dma() saves executed code that the transfer is about to replace. The
// second hands its snapshot to a background writer, so tests poll for files or wait for the writer
// before they check results.
class CaptureDma : public CaptureWorld {
protected:
    // This stops short of start_game(), so a test can see the hooks while capture is enabled but
    // not yet active.
    void enable() {
        ASSERT_EQ(overlay_capture_set_path(capture_path.c_str()), 1);
        overlay_capture_set_enabled(1);
    }
    static int active() {
        int a = 0;
        overlay_autocapture_get_gates(&a, nullptr, nullptr, nullptr, nullptr, nullptr);
        return a;
    }
    // This is the high-water mark, not the present length. A zero proves that nothing was queued
    // at any time, even if the writer has emptied the queue since.
    static uint32_t most_waiting() {
        uint32_t most = 0;
        overlay_capture_get_preserve_queue(nullptr, &most, nullptr);
        return most;
    }
};

TEST_F(CaptureDma, BlocksCountOnlyAfterTheGameStarted) {
    enable();
    const uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    overlay_capture_on_dma(0x20000u, 8, a);
    EXPECT_EQ(overlay_capture_count(), 0);
    EXPECT_EQ(active(), 0);
    start_game();
    overlay_capture_on_dma(0x20000u, 8, a);
    EXPECT_EQ(overlay_capture_count(), 1);
    EXPECT_EQ(active(), 1);
    EXPECT_EQ(overlay_capture_get_region_crc(0x20000u, 8), crc32_compute(a, 8));

    overlay_capture_on_dma(0x20000u, 8, a);  // the same bytes
    EXPECT_EQ(overlay_capture_count(), 1);
    overlay_capture_on_dma(0x20000u, 8, b);  // others replace the copy
    EXPECT_EQ(overlay_capture_count(), 1);
    EXPECT_EQ(overlay_capture_get_region_crc(0x20000u, 8), crc32_compute(b, 8));
    // A block starting in the window is clipped at its end.
    uint8_t window[4] = {9, 9, 9, 9};
    EXPECT_EQ(overlay_capture_get_region_crc(0x20000u, 4), crc32_compute(window, 4));

    // One address is already in the table, so the loop adds 4,095 more, from 0x100010 to 0x10FFF0.
    // The 16-byte step keeps the 8-byte blocks apart, and each one is a new entry.
    for (uint32_t i = 1; i < OVERLAY_CAPTURE_DMA_MAX; ++i) overlay_capture_on_dma(0x100000u + 16u * i, 8, a);
    EXPECT_EQ(overlay_capture_count(), 4096);
    overlay_capture_on_dma(0x1F0000u, 8, a);  // a 4,097th address
    EXPECT_EQ(overlay_capture_count(), 4096);
}

TEST_F(CaptureDma, NothingIsPreservedOrClearedWithoutExecutedCode) {
    activate();
    mark_executed(0x30000u);  // page 48, outside the transfer
    dirty_ram_note_dispatch_bits(0x80041000u);  // an entry without executed code in page 65
    // The transfer covers pages 64 and 65, and widening reaches 63 and 66, so page 48 stays
    // outside either way. The entry in page 65 does not trigger a snapshot by itself, and it must
    // survive.
    overlay_capture_before_dma(0x80040000u, 0x2000);
    EXPECT_EQ(most_waiting(), 0u);
    EXPECT_TRUE(entry(0x41000u));
    EXPECT_TRUE(executed(0x30000u));
    EXPECT_FALSE(std::filesystem::exists(capture_path));
}

TEST_F(CaptureDma, ExecutedCodeIsPreservedAndItsEvidenceCleared) {
    activate(true);
    fill_ram(0x40000, 0x44000, 21);
    // 0x42FFC lies past the transfer's end at 0x42010 but still in page 66, which shows that
    // evidence is cleared by whole pages.
    for (uint32_t a : {0x40000u, 0x41800u, 0x42FFCu, 0x43000u}) mark_executed(a);
    dirty_ram_note_dispatch_bits(0x80041800u);
    dirty_ram_note_dispatch_bits(0xA0041800u);
    // The transfer covers 0x41010-0x42010: pages 65 and 66. Page 64 and 67
    // are the widened neighbours, preserved but not cleared.
    overlay_capture_before_dma(0x80041010u, 0x1000);
    ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(capture_path); }));
    ASSERT_TRUE(wait_for([&] { return lines_of(read_text(addendum_path())).size() == 1; }));
    EXPECT_NE(read_text(addendum_path()).find("\"reason\":\"preserve-outgoing\""), std::string::npos);
    const std::string file = read_text(capture_path);
    // Pages 64 to 67 form one window: 4 * 4096 bytes plus a 4-byte guard word make 16388.
    EXPECT_NE(file.find("\"load_addr\": \"0x80040000\",\n    \"size\": 16388,"), std::string::npos)
        << file.substr(0, 200);
    EXPECT_NE(file.find("\"kseg1\": [\"0xA0041800\"]"), std::string::npos);

    for (uint32_t a : {0x41800u, 0x42FFCu}) EXPECT_FALSE(executed(a)) << std::hex << a;
    EXPECT_FALSE(entry(0x41800u));
    EXPECT_FALSE(segment(1, 0x41800u));
    EXPECT_FALSE(segment(2, 0x41800u));
    EXPECT_FALSE(page_bit(0x41000u));
    EXPECT_FALSE(page_bit(0x42000u));
    EXPECT_TRUE(executed(0x40000u));
    EXPECT_TRUE(executed(0x43000u));
    EXPECT_TRUE(page_bit(0x40000u));
}

TEST_F(CaptureDma, AQueueThatCannotBeWrittenHoldsAtMostFourAndEndsAtShutdown) {
    overlay_capture_set_preserve_pauses_for_tests(2, 5);
    const std::string blocker = scratch.file("not_a_folder");
    write_text(blocker, "x");
    capture_path = blocker + "/overlay_captures.json";  // every write fails
    activate();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 12; ++i) {
        // Each call clears the page's evidence, so the word must be marked again or the next round
        // would have nothing to preserve. Twelve rounds against four places force at least one
        // drop.
        mark_executed(0x50000u);
        overlay_capture_before_dma(0x50000u, 0x800);
        uint32_t waiting = 99;
        overlay_capture_get_preserve_queue(&waiting, nullptr, nullptr);
        EXPECT_LE(waiting, 4u);
    }
    uint64_t dropped = 0;
    overlay_capture_get_preserve_queue(nullptr, nullptr, &dropped);
    overlay_autocapture_shutdown();
    // The wait has to come before the captured text is read, because the writer's closing message
    // is part of what is checked.
    overlay_capture_wait_pending();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_LE(most_waiting(), 4u);
    EXPECT_GE(dropped, 1u);
    EXPECT_NE(err.find("tolvane: ERROR: could not preserve outgoing overlay evidence; discarding stale epoch\n"),
              std::string::npos);
    const std::string last = "tolvane: ERROR: outgoing overlay snapshot could not be retained after shutdown retries\n";
    // Without this guard a shorter text would make the unsigned subtraction wrap and substr throw.
    ASSERT_GE(err.size(), last.size());
    EXPECT_EQ(err.substr(err.size() - last.size()), last);
    uint32_t waiting = 99;
    overlay_capture_get_preserve_queue(&waiting, nullptr, nullptr);
    EXPECT_EQ(waiting, 0u);
}

}  // namespace
