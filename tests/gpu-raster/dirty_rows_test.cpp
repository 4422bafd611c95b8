// VRAM dirty rows: all rows count as dirty while tracking is off; with
// tracking on, every VRAM writer marks the rows it touches, wrapping at 512.
#include <cstdlib>
#include <vector>

#include "raster_fixture.h"

namespace {

class DirtyRows : public RasterTest {
protected:
    // The mask is eight 64-bit words, one bit per row. Row 88, for example, is bit 24 of word 1,
    // since 88 >> 6 = 1 and 88 & 63 = 24.
    static bool marked(unsigned y) { return (gpu_vram_dirty_mask()[(y >> 6) & 7] >> (y & 63)) & 1; }
    // Rows come out in ascending order whatever order they were marked in, so expected lists must
    // be sorted.
    static std::vector<unsigned> marked_rows() {
        std::vector<unsigned> rows;
        for (unsigned y = 0; y < 512; ++y)
            if (marked(y)) rows.push_back(y);
        return rows;
    }
    // Switching tracking on marks every row, so the clear has to come after it. A failed ASSERT
    // here leaves only this helper, not the calling test.
    void track_from_clean() {
        gpu_vram_dirty_set_tracking(1);
        gpu_vram_dirty_clear();
        ASSERT_EQ(gpu_vram_dirty_row_count(), 0u);
        ASSERT_EQ(gpu_vram_dirty_any(), 0);
    }
};

// With tracking off the count and the any query report everything as dirty, yet the mask itself
// stays empty. Writers, clear and mark_all change neither answer.
TEST_F(DirtyRows, WithTrackingOffEveryRowCounts) {
    EXPECT_EQ(gpu_vram_dirty_tracking(), 0);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512u);
    EXPECT_EQ(gpu_vram_dirty_any(), 1);
    sw_fill_rect(0, 0, 16, 1, 0x7FFF);
    gpu_vram_dirty_clear();  // only while tracking
    gpu_vram_dirty_mark_all();
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512u);
    EXPECT_TRUE(marked_rows().empty());
}

TEST_F(DirtyRows, SwitchingOnMarksEverything) {
    gpu_vram_dirty_set_tracking(1);
    EXPECT_EQ(gpu_vram_dirty_tracking(), 1);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512u);
    EXPECT_EQ(marked_rows().size(), 512u);
    gpu_vram_dirty_set_tracking(0);
    EXPECT_TRUE(marked_rows().empty());
}

// Four rows from 510 are 510, 511, 512 and 513, and the last two wrap to 0 and 1.
TEST_F(DirtyRows, AnUploadAcrossTheBottomMarksWrappedRows) {
    track_from_clean();
    std::vector<uint16_t> in(8 * 4, 1);
    sw_vram_transfer_in(100, 510, 8, 4, in.data());
    EXPECT_EQ(marked_rows(), (std::vector<unsigned>{0, 1, 510, 511}));
    EXPECT_EQ(gpu_vram_dirty_row_count(), 4u);
    EXPECT_EQ(gpu_vram_dirty_any(), 1);
}

// The triangle's bottom row 14 is excluded, as in its coverage, while the line marks both of its
// end rows. The copy marks its destination, 40 and 41; rows 0 and 1 are in the list because the
// fill wraps onto them.
TEST_F(DirtyRows, EveryWriterMarksItsRows) {
    track_from_clean();
    sw_draw_flat_triangle(0, 10, 20, 10, 0, 14, 0x7FFF);  // rows 10-13
    sw_fill_rect(0, 508, 16, 6, 0x1111);                   // 508-511, 0-1
    sw_copy_rect(0, 0, 0, 40, 4, 2);                       // 40-41
    sw_vram_write(3, 600, 0x2222);                         // 600 & 511 = 88
    sw_draw_line(0, 100, 3, 101, 0x7FFF);                  // 100-101
    sw_draw_flat_rect(0, 200, 4, 1, 0x7FFF);               // 200
    std::vector<uint16_t> in(4, 1);
    sw_vram_transfer_in(0, 300, 4, 1, in.data());  // 300
    EXPECT_EQ(marked_rows(), (std::vector<unsigned>{0, 1, 10, 11, 12, 13, 40, 41, 88, 100, 101,
                                                    200, 300, 508, 509, 510, 511}));
}

TEST_F(DirtyRows, WholeVramTransferMarksAll) {
    track_from_clean();
    std::vector<uint16_t> all(1024 * 512, 0);
    sw_vram_transfer_in(0, 0, 1024, 512, all.data());
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512u);
}

TEST_F(DirtyRows, RangesWrapAndLongRangesMarkAll) {
    track_from_clean();
    gpu_vram_dirty_mark_rows(508, 6);
    EXPECT_EQ(marked_rows(), (std::vector<unsigned>{0, 1, 508, 509, 510, 511}));
    // A range of no rows and a rectangle of no width touch nothing, so the count stays at 6.
    gpu_vram_dirty_mark_rows(5, 0);
    gpu_vram_dirty_mark_rect(0, 20, 0, 5);  // empty
    EXPECT_EQ(gpu_vram_dirty_row_count(), 6u);
    gpu_vram_dirty_mark_rect(0, 30, 3, 2);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 8u);
    gpu_vram_dirty_mark_rows(0, 512);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512u);
    gpu_vram_dirty_clear();
    // The row number is reduced modulo 512: 1023 & 511 = 511.
    gpu_vram_dirty_mark_row_impl(511 + 512);
    EXPECT_EQ(marked_rows(), (std::vector<unsigned>{511}));
}

// The switch is read once per process, so each value is tried in a child.
void expect_verify(const char *value, int want) {
    // The statement runs in a child process, so the changed environment and the cached value do
    // not reach the other cases. The child reports through its exit code: 10 for off, 11 for on,
    // and 99 if a second query followed the changed variable instead of the cached answer.
    EXPECT_EXIT(
        {
            if (value)
                setenv("PSX_NET_VRAM_DIRTY_VERIFY", value, 1);
            else
                unsetenv("PSX_NET_VRAM_DIRTY_VERIFY");
            const int first = gpu_vram_dirty_verify_enabled();
            setenv("PSX_NET_VRAM_DIRTY_VERIFY", first ? "0" : "1", 1);  // cached from now on
            std::exit(first == gpu_vram_dirty_verify_enabled() ? 10 + first : 99);
        },
        ::testing::ExitedWithCode(10 + want), "")
        << (value ? value : "(unset)");
}

// Only the first character decides, so "0yes" counts as off although it is not a plain zero.
TEST(DirtyVerifySwitch, OnWhenNonEmptyAndNotStartingWithZero) {
    expect_verify(nullptr, 0);
    expect_verify("", 0);
    expect_verify("0", 0);
    expect_verify("0yes", 0);
    expect_verify("yes", 1);
    expect_verify("1", 1);
}

}  // namespace
