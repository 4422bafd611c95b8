// The present ring: its window of 4,096 entries, the widescreen fields of
// an entry, the fallback mark, and a reader thread that copies entries
// while the emulation thread writes them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/psx_neighbours.h"
#include "gpu/gpu_widescreen.h"
#include "host/present_ring.h"

namespace {

// Commits entries to the present ring and reads them back by sequence number, first on one thread
// and then with a reader racing the writer. The ring is shared by the tests and is not emptied
// between them, so each works from present_ring_total() or from the numbers that commits return.
// The total is the number the next commit will get, which makes total - 1 the newest entry and
// total - 4096 the oldest readable one.
TEST(PresentRing, TheLast4096EntriesCanBeRead) {
    for (int i = 0; i < 5000; ++i) present_ring_commit(PRESENT_KIND_FIT43, uint16_t(i), 240, 320);
    const uint64_t total = present_ring_total();
    PresentRingEntry e{};
    EXPECT_EQ(present_ring_get(total, &e), 0) << "not written yet";
    EXPECT_EQ(present_ring_get(total + 1000, &e), 0);
    EXPECT_EQ(present_ring_get(total - 4097, &e), 0) << "overwritten";
    EXPECT_EQ(present_ring_get(0, &e), 0);
    ASSERT_EQ(present_ring_get(total - 4096, &e), 1);
    // Of the 5,000 widths 0 to 4,999 the first 904 are overwritten, so the oldest entry left has
    // width 904.
    EXPECT_EQ(e.display_w, uint16_t(5000 - 4096));
    ASSERT_EQ(present_ring_get(total - 1, &e), 1);
    EXPECT_EQ(e.display_w, 4999);
    EXPECT_EQ(e.kind, PRESENT_KIND_FIT43);
    EXPECT_EQ(present_ring_get(total - 1, nullptr), 0);
}

TEST(PresentRing, AnEntryCarriesTheWidescreenModulesFrame) {
    s_frame_count = 5000;
    ws_scene_reset();  // the last tag 1,000 frames ago
    present_ring_commit(PRESENT_KIND_OFF, 320, 240, 0);
    PresentRingEntry e{};
    ASSERT_EQ(present_ring_get(present_ring_total() - 1, &e), 1);
    EXPECT_EQ(e.frame, 5000u);
    EXPECT_EQ(e.frames_since_tag, 1000);
    EXPECT_EQ(e.nw_extra, 0);
    EXPECT_EQ(e.fallback, 0);
    EXPECT_EQ(e.out_w, 0);

    s_frame_count = 10;
    ws_scene_reset();  // frame 10 - 1000 wraps: the difference does not fit
    s_frame_count = 11;
    present_ring_commit(PRESENT_KIND_OFF, 320, 240, 0);
    ASSERT_EQ(present_ring_get(present_ring_total() - 1, &e), 1);
    EXPECT_EQ(e.frame, 11u);
    // The largest 32-bit signed value is expected here in place of a wrapped difference.
    EXPECT_EQ(e.frames_since_tag, 2147483647);
    s_frame_count = 0;
}

TEST(PresentRing, AFallbackMarksItsOwnEntryOnly) {
    const uint64_t a = present_ring_commit(PRESENT_KIND_WIDE, 320, 240, 426);
    const uint64_t b = present_ring_commit(PRESENT_KIND_WIDE, 320, 240, 426);
    present_ring_mark_fallback(a, 320);
    PresentRingEntry e{};
    ASSERT_EQ(present_ring_get(a, &e), 1);
    EXPECT_EQ(e.kind, PRESENT_KIND_OTHER);
    EXPECT_EQ(e.fallback, 1);
    EXPECT_EQ(e.out_w, 320);
    ASSERT_EQ(present_ring_get(b, &e), 1);
    EXPECT_EQ(e.kind, PRESENT_KIND_WIDE);
    EXPECT_EQ(e.fallback, 0);
    // An entry no longer in the ring is left alone (its slot holds a newer one).
    for (int i = 0; i < 4096; ++i) present_ring_commit(PRESENT_KIND_WIDE, 320, 240, 426);
    // The 4,096 commits above took numbers b + 1 to b + 4096, and the last of them reuses b's
    // slot. The mark must therefore compare sequence numbers, not just pick a slot.
    present_ring_mark_fallback(b, 320);
    ASSERT_EQ(present_ring_get(b + 4096, &e), 1);
    EXPECT_EQ(e.fallback, 0);
    present_ring_mark_fallback(present_ring_total(), 320);  // not written: nothing
}

// The fields of entry n, derived from n; every fifth entry is then marked
// as a fallback.
uint16_t width_of(uint64_t n) { return uint16_t(n * 2654435761u >> 7); }
uint16_t out_h_of(uint64_t n) { return uint16_t(n >> 3); }
uint16_t out_w_of(uint64_t n) { return uint16_t(~n); }
uint8_t kind_of(uint64_t n) { return uint8_t(n % 3); }

// Accepts an entry either before or after its mark, since the reader may copy it between the two
// calls. Entry 5 is whole with kind 2 and out_w 65530, or with fallback set, kind
// PRESENT_KIND_OTHER and out_w equal to its width, 10944. A mix of the two counts as torn.
bool whole(const PresentRingEntry &e, uint64_t n) {
    if (e.display_w != width_of(n) || e.out_h != out_h_of(n)) return false;
    if (e.fallback) return n % 5 == 0 && e.kind == PRESENT_KIND_OTHER && e.out_w == width_of(n);
    return e.kind == kind_of(n) && e.out_w == out_w_of(n);
}

TEST(PresentRing, AReaderThreadNeverSeesATornEntry) {
    // Entries of earlier tests lie below base. The reader subtracts it to get the n from which the
    // writer derived the fields.
    const uint64_t base = present_ring_total();
    constexpr uint64_t kEntries = 200000;
    std::atomic<bool> done{false};
    std::atomic<uint64_t> copies{0}, torn{0}, misses{0};
    std::thread reader([&] {
        uint64_t k = 0;
        while (!done.load(std::memory_order_acquire)) {
            const uint64_t total = present_ring_total();
            // Until the first entry of this test is in, span would be 0 and the modulo below would
            // divide by zero.
            if (total == base) continue;
            // The newest entry, the oldest still kept, and one between.
            const uint64_t span = std::min<uint64_t>(total - base, 4096);
            for (uint64_t n : {total - 1, total - span, total - 1 - (k++ % span)}) {
                PresentRingEntry e{};
                // A miss is no failure: the writer may overwrite the oldest entries between
                // reading the total and making the copy.
                if (!present_ring_get(n, &e)) {
                    misses.fetch_add(1, std::memory_order_relaxed);
                    continue;
                }
                copies.fetch_add(1, std::memory_order_relaxed);
                if (!whole(e, n - base)) torn.fetch_add(1, std::memory_order_relaxed);
            }
        }
    });
    for (uint64_t n = 0; n < kEntries; ++n) {
        const uint64_t seq = present_ring_commit(kind_of(n), width_of(n), out_h_of(n), out_w_of(n));
        ASSERT_EQ(seq, base + n);
        // Marking after the commit changes an entry that readers can already see, which adds a
        // second kind of write for them to race with.
        if (n % 5 == 0) present_ring_mark_fallback(seq, width_of(n));
    }
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(torn.load(), 0u);
    // Without at least one copy, the torn count of 0 would prove nothing.
    EXPECT_GT(copies.load(), 0u);
    std::printf("%llu copies, %llu overtaken by the writer\n", (unsigned long long)copies.load(),
                (unsigned long long)misses.load());
}

}  // namespace
