// The VRAM policy (clipping, the pass's own area, saved areas, a full or
// disabled journal) and the journal (saved rectangles, newest-first
// rollback, the entry limit, buffers kept and freed).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/render_pass_plan.h"

namespace {

constexpr int kW = 64, kH = 32; // a small VRAM, stride kW

struct Rect {
    int x, y, w, h;
};

// One row of the table: the rectangle to be written, whether the journal is on, and the expected
// decision together with the rectangle after clipping.
struct PolicyCase {
    const char *name;
    Rect write;
    int journal_on;
    int result;
    Rect clipped;
};

class Policy : public ::testing::TestWithParam<PolicyCase> {};

// Pass rectangle (10, 10) 20 x 10; one saved entry at (40, 0) 10 x 10.
TEST_P(Policy, Decides) {
    const PolicyCase &c = GetParam();
    RenderPassJournal j{};
    j.count = 1;
    j.x[0] = 40, j.y[0] = 0, j.w[0] = 10, j.h[0] = 10;
    // The policy clips through pointers, so it works on a copy and the table row stays unchanged.
    Rect r = c.write;
    EXPECT_EQ(render_pass_vram_policy(&j, 10, 10, 20, 10, kW, kH, c.journal_on, &r.x, &r.y, &r.w, &r.h), c.result);
    EXPECT_EQ(r.x, c.clipped.x);
    EXPECT_EQ(r.y, c.clipped.y);
    EXPECT_EQ(r.w, c.clipped.w);
    EXPECT_EQ(r.h, c.clipped.h);
}

// Worked cases: a write from x = -10 with width 30 loses ten columns and becomes 20 wide at 0. One
// wholly outside gets width 0 but keeps its x of -20. Columns 25 to 34 leave the pass's area,
// which ends at 29, so that write must be journaled. The write at (42, 2) lies within the saved
// entry and needs no second copy.
INSTANTIATE_TEST_SUITE_P(
    Table, Policy,
    ::testing::Values(PolicyCase{"clipped_left", {-10, 0, 30, 4}, 1, RENDER_PASS_WRITE_JOURNAL, {0, 0, 20, 4}},
                      PolicyCase{"clipped_bottom_right", {60, 30, 10, 10}, 1, RENDER_PASS_WRITE_JOURNAL, {60, 30, 4, 2}},
                      PolicyCase{"empty_after_clip", {-20, 0, 10, 4}, 1, RENDER_PASS_WRITE_FREE, {-20, 0, 0, 0}},
                      PolicyCase{"no_width", {5, 5, 0, 4}, 1, RENDER_PASS_WRITE_FREE, {5, 5, 0, 4}},
                      PolicyCase{"inside_pass", {12, 12, 8, 8}, 1, RENDER_PASS_WRITE_FREE, {12, 12, 8, 8}},
                      PolicyCase{"inside_pass_journal_off", {10, 10, 20, 10}, 0, RENDER_PASS_WRITE_FREE,
                                 {10, 10, 20, 10}},
                      PolicyCase{"crossing_pass_edge", {25, 12, 10, 2}, 1, RENDER_PASS_WRITE_JOURNAL, {25, 12, 10, 2}},
                      PolicyCase{"journal_off", {0, 0, 4, 4}, 0, RENDER_PASS_WRITE_LEAK, {0, 0, 4, 4}},
                      PolicyCase{"saved_already", {42, 2, 5, 5}, 1, RENDER_PASS_WRITE_FREE, {42, 2, 5, 5}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Policy, FullJournalLeaks) {
    RenderPassJournal j{};
    j.count = RENDER_PASS_JOURNAL_ENTRIES;
    // The entries are single pixels down column 0, and the pass's area is put in the far corner,
    // so neither covers the write at (5, 5).
    for (int i = 0; i < RENDER_PASS_JOURNAL_ENTRIES; ++i) j.x[i] = 0, j.y[i] = i, j.w[i] = 1, j.h[i] = 1;
    int x = 0, y = 0, w = 1, h = 1;
    EXPECT_EQ(render_pass_vram_policy(&j, 60, 30, 4, 2, kW, kH, 1, &x, &y, &w, &h), RENDER_PASS_WRITE_FREE)
        << "inside an entry";
    x = 5, y = 5, w = 2, h = 2;
    // With no entry left to save the pixels in, the write is reported as a leak.
    EXPECT_EQ(render_pass_vram_policy(&j, 60, 30, 4, 2, kW, kH, 1, &x, &y, &w, &h), RENDER_PASS_WRITE_LEAK);
}

std::vector<uint16_t> vram_pattern() {
    std::vector<uint16_t> v(kW * kH);
    // The largest value is 2047 x 7 + 3 = 14332, so nothing wraps and each pixel is unique; one
    // restored to the wrong place would show.
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t(i * 7 + 3);
    return v;
}

// Does not clip, so the rectangle must lie inside the VRAM.
void fill(std::vector<uint16_t> &v, Rect r, uint16_t value) {
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) v[size_t(y) * kW + x] = value;
}

// The pass draws over A, then over B which overlaps A: the overlap was
// saved twice, and its older copy (before the pass) must win.
TEST(Journal, OverlappingEntriesRestoreTheOlderPixels) {
    const std::vector<uint16_t> before = vram_pattern();
    std::vector<uint16_t> vram = before;
    RenderPassJournal j{};
    // The two share columns 8 to 13 and rows 6 to 9, 24 pixels.
    const Rect a{4, 4, 10, 6}, b{8, 6, 10, 6};
    // Each area is saved before it is drawn over; the return value is the index of the entry.
    ASSERT_EQ(render_pass_journal_add(&j, vram.data(), kW, a.x, a.y, a.w, a.h), 0);
    fill(vram, a, 0x1111);
    ASSERT_EQ(render_pass_journal_add(&j, vram.data(), kW, b.x, b.y, b.w, b.h), 1);
    fill(vram, b, 0x2222);
    // Undoing B first puts 0x1111 back into the overlap, then undoing A restores the original
    // pixels. The other order would leave 0x1111 there.
    render_pass_journal_rollback(&j, vram.data(), kW);
    EXPECT_EQ(j.count, 0);
    EXPECT_TRUE(vram == before) << "every pixel as before the pass";
    render_pass_journal_free(&j);
}

TEST(Journal, SeventeenthEntryRefusedAndBuffersKept) {
    std::vector<uint16_t> vram = vram_pattern();
    RenderPassJournal j{};
    for (int i = 0; i < RENDER_PASS_JOURNAL_ENTRIES; ++i)
        ASSERT_EQ(render_pass_journal_add(&j, vram.data(), kW, i, 0, 2, 2), i);
    EXPECT_EQ(render_pass_journal_add(&j, vram.data(), kW, 0, 8, 2, 2), -1);
    EXPECT_EQ(j.count, RENDER_PASS_JOURNAL_ENTRIES);

    // A rollback empties the journal but keeps its buffers for the next pass.
    render_pass_journal_rollback(&j, vram.data(), kW);
    uint16_t *kept = j.pixels[0];
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(j.capacity[0], 4u);
    // 1 x 3 needs three pixels and fits the capacity of four, which is counted in pixels.
    ASSERT_EQ(render_pass_journal_add(&j, vram.data(), kW, 0, 0, 1, 3), 0);
    EXPECT_EQ(j.pixels[0], kept) << "a smaller rectangle reuses the buffer";
    EXPECT_EQ(j.capacity[0], 4u);
    // Saved rows are packed without the VRAM's stride: in a rectangle one pixel wide, index 2 is
    // the pixel of row 2.
    EXPECT_EQ(j.pixels[0][2], vram[2 * kW]);

    render_pass_journal_free(&j);
    EXPECT_EQ(j.count, 0);
    // Every slot is checked, since a stale pointer or capacity would make a later add reuse freed
    // memory.
    for (int i = 0; i < RENDER_PASS_JOURNAL_ENTRIES; ++i) {
        EXPECT_EQ(j.pixels[i], nullptr);
        EXPECT_EQ(j.capacity[i], 0u);
    }
}

TEST(Journal, EmptyRectanglesRefused) {
    std::vector<uint16_t> vram = vram_pattern();
    RenderPassJournal j{};
    // A zero width, a negative height and a missing journal all give -1, and no entry is taken.
    EXPECT_EQ(render_pass_journal_add(&j, vram.data(), kW, 0, 0, 0, 4), -1);
    EXPECT_EQ(render_pass_journal_add(&j, vram.data(), kW, 0, 0, 4, -1), -1);
    EXPECT_EQ(render_pass_journal_add(nullptr, vram.data(), kW, 0, 0, 4, 4), -1);
    EXPECT_EQ(j.count, 0);
}

} // namespace
