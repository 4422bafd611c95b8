// Fills, copies and transfers, which wrap at x = 1024 and y = 512, and the
// scaled copy of VRAM at internal scales 2 to 4.
#include <vector>

#include "raster_fixture.h"

namespace {

// Known values go into VRAM through px() or a sw_ call, one operation runs, and the pixels are
// compared with values worked out from its arguments, so the expectation does not depend on the
// code under test. Several tests count non-zero pixels over the whole of VRAM and therefore need
// it to be zero at the start. ScaledCopy builds on this class and reads the enlarged copy back
// through hires(). There the scale has to be set before the writes, because a new copy starts
// black.
class VramOps : public RasterTest {
protected:
    // A pattern that differs for every pixel and never has bit 15.
    static uint16_t pattern(int x, int y) { return uint16_t(((x * 7 + y * 131) & 0x7FFF) | 1); }
    static void fill_pattern() {
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 1024; ++x) px(x, y) = pattern(x, y);
    }
};

TEST_F(VramOps, FillWrapsAtBothEdgesAndIgnoresMaskAndDrawArea) {
    px(1010, 505) = 0x8000;  // protected, but fills ignore the check
    // Setting mask bits is on as well, so a fill that honoured it would store 0x9234 instead of
    // 0x1234.
    sw_set_mask_bits(1, 1);
    sw_set_draw_area(0, 0, 10, 10);
    sw_fill_rect(1008, 500, 32, 20, 0x1234);
    int inside = 0, outside = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 1024; ++x) {
            // Columns 1008 to 1039 become 1008 to 1023 and 0 to 15, and rows 500 to 519 become 500
            // to 511 and 0 to 7.
            const bool in_x = x >= 1008 || x < 16, in_y = y >= 500 || y < 8;
            if (in_x && in_y)
                inside += px(x, y) == 0x1234;
            else
                outside += px(x, y) != 0;
        }
    // Totals are checked after the loops, so a broken fill gives two messages rather than one per
    // pixel.
    EXPECT_EQ(inside, 32 * 20);
    EXPECT_EQ(outside, 0);
}

TEST_F(VramOps, FillStartsAtTheMaskedPosition) {
    sw_fill_rect(1030, 515, 4, 2, 0x0F0F);  // (1030 & 1023, 515 & 511) = (6, 3)
    // The corners passed to count_not are inclusive: 6 to 9 by 3 to 4 is the 4 by 2 rectangle,
    // hence the 8 changed pixels in all of VRAM.
    EXPECT_EQ(count_not(6, 3, 9, 4, 0x0F0F), 0);
    EXPECT_EQ(count_not(0, 0, 1023, 511, 0), 8);
    // A zero width or a negative height must draw nothing. Treating either as a large size after
    // masking would overwrite (0, 0).
    sw_fill_rect(0, 0, 0, 5, 0x7FFF);
    sw_fill_rect(0, 0, 5, -1, 0x7FFF);
    EXPECT_EQ(px(0, 0), 0);
}

TEST_F(VramOps, CopyReadsSourceColumnsAcrossTheRightEdge) {
    fill_pattern();
    // Source columns 1020 to 1027 are read as 1020 to 1023 and then 0 to 3.
    sw_copy_rect(1020, 10, 100, 50, 8, 2);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(px(100 + i, 50 + j), pattern((1020 + i) & 1023, 10 + j)) << i << "," << j;
}

TEST_F(VramOps, CopyWritesAcrossBothEdges) {
    fill_pattern();
    // The second destination row lands on row 0, which is also the first source row. That is
    // harmless because row 0 has been read by then.
    sw_copy_rect(0, 0, 1020, 511, 8, 2);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(px((1020 + i) & 1023, (511 + j) & 511), pattern(i, j)) << i << "," << j;
    EXPECT_EQ(px(4, 1), pattern(4, 1));  // just outside the wrapped rectangle
}

TEST_F(VramOps, CopyReadsSourceRowsAcrossTheBottomEdge) {
    fill_pattern();
    sw_copy_rect(30, 510, 200, 100, 3, 4);
    const int rows[4] = {510, 511, 0, 1};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 3; ++i) EXPECT_EQ(px(200 + i, 100 + j), pattern(30 + i, rows[j]));
}

// The order is visible in the result: a copy that buffered the whole source first would leave
// pattern(0, 1) = 131 at (0, 2), not pattern(0, 0) = 1.
TEST_F(VramOps, OverlappingCopySeesRowsItAlreadyWrote) {
    fill_pattern();
    // Rows are copied first to last: row 1 gets row 0, then row 2 gets the
    // new row 1, and so on, so every row ends up as the original row 0.
    sw_copy_rect(0, 0, 0, 1, 16, 3);
    for (int j = 1; j <= 3; ++j)
        for (int i = 0; i < 16; ++i) EXPECT_EQ(px(i, j), pattern(i, 0)) << i << "," << j;
    // Three rows starting at row 1 end at row 3, so row 4 must keep its own pattern.
    EXPECT_EQ(px(0, 4), pattern(0, 4));
}

TEST_F(VramOps, CopyHonoursMaskBits) {
    for (int i = 0; i < 8; ++i) px(i, 0) = uint16_t(0x0100 + i);
    px(3, 0) |= 0x8000;  // a source mask bit travels with the pixel
    px(102, 0) = 0x8222;  // protected destination
    // The first argument forces bit 15 on written pixels, the second protects destinations that
    // already have it. Only protection is on here, so 0x0100 arrives without bit 15.
    sw_set_mask_bits(0, 1);
    sw_copy_rect(0, 0, 100, 0, 8, 1);
    EXPECT_EQ(px(100, 0), 0x0100);
    EXPECT_EQ(px(102, 0), 0x8222);
    EXPECT_EQ(px(103, 0), 0x8103);
    sw_set_mask_bits(1, 0);
    sw_copy_rect(0, 0, 200, 0, 8, 1);
    // Pixel 3 had bit 15 already, so the same formula holds for it.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(px(200 + i, 0), (0x0100 + i) | 0x8000) << i;
}

TEST_F(VramOps, TransferRoundTripsAWrappingRectangle) {
    const int x = 1000, y = 500, w = 50, h = 20;
    std::vector<uint16_t> in(size_t(w * h)), out(size_t(w * h));
    // Bit 15 in each word makes it non-zero, which lets the later count find every uploaded pixel.
    for (int i = 0; i < w * h; ++i) in[size_t(i)] = uint16_t(0x8000 | (i * 37));
    sw_set_mask_bits(1, 1);  // uploads are written unchanged
    sw_vram_transfer_in(x, y, w, h, in.data());
    // The buffer is packed row by row with w words per row, and only the VRAM coordinates wrap,
    // not the buffer index.
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            ASSERT_EQ(px((x + i) & 1023, (y + j) & 511), in[size_t(j * w + i)]) << i << "," << j;
    EXPECT_EQ(count_not(0, 0, 1023, 511, 0), w * h);  // every uploaded word is non-zero
    sw_vram_transfer_out(x, y, w, h, out.data());
    EXPECT_EQ(out, in);
    // Outside the wrapped rectangle nothing changed.
    EXPECT_EQ(px(26, 12), 0);
    EXPECT_EQ(px(999, 500), 0);
}

TEST_F(VramOps, TransferRoundTripsPlainRectanglesAndWholeVram) {
    std::vector<uint16_t> in(12 * 5), out(12 * 5, 0);
    for (size_t i = 0; i < in.size(); ++i) in[i] = uint16_t(i + 1);
    sw_vram_transfer_in(300, 200, 12, 5, in.data());
    EXPECT_EQ(px(300, 200), 1);
    // The last pixel is word 4 * 12 + 11 = 59, which holds 60.
    EXPECT_EQ(px(311, 204), 60);
    sw_vram_transfer_out(300, 200, 12, 5, out.data());
    EXPECT_EQ(out, in);

    std::vector<uint16_t> all(1024 * 512), back(1024 * 512);
    for (size_t i = 0; i < all.size(); ++i) all[i] = uint16_t(i * 3);
    sw_vram_transfer_in(0, 0, 1024, 512, all.data());
    sw_vram_transfer_out(0, 0, 1024, 512, back.data());
    EXPECT_EQ(back, all);
    // The value is cut to 16 bits: 524287 * 3 = 1572861 leaves 0xFFFD.
    EXPECT_EQ(px(1023, 511), uint16_t((1024 * 512 - 1) * 3));
}

TEST_F(VramOps, TransferIgnoresEmptyRequests) {
    const uint16_t one = 0x7FFF;
    // A null buffer with a valid size, a zero width and a negative height must each return before
    // touching memory.
    sw_vram_transfer_in(0, 0, 1, 1, nullptr);
    sw_vram_transfer_in(0, 0, 0, 1, &one);
    sw_vram_transfer_in(0, 0, 1, -3, &one);
    uint16_t out = 0x5555;
    sw_vram_transfer_out(0, 0, 0, 1, &out);
    sw_vram_transfer_out(0, 0, 1, 1, nullptr);
    EXPECT_EQ(out, 0x5555);
    EXPECT_EQ(count_not(0, 0, 1023, 511, 0), 0);
}

TEST_F(VramOps, SinglePixelsWrap) {
    sw_vram_write(1024 + 5, 512 + 7, 0x1357);
    EXPECT_EQ(px(5, 7), 0x1357);
    // Negative coordinates wrap too: 5 - 1024 = -1019, and -1019 & 1023 = 5.
    EXPECT_EQ(sw_vram_read(5 - 1024, 7 + 512), 0x1357);
}

// ---- the scaled copy -------------------------------------------------------------

class ScaledCopy : public VramOps {
protected:
    std::vector<uint32_t> hires(int x, int y, int w, int h, int *count = nullptr) {
        const int s = sw_renderer_scale();
        std::vector<uint32_t> out(size_t(w * s) * size_t(h * s));
        // The pitch is in bytes, four per pixel. The vector starts as zeros, so a pixel the call
        // never wrote differs from opaque black, 0xFF000000.
        const int n = sw_render_display_hires(out.data(), w * s * 4, x, y, w, h);
        if (count) *count = n;
        return out;
    }
    static uint32_t argb(uint16_t p) {
        // Five bits widen to eight by repeating the top three, so 31 gives 255 and 11 gives 88 | 2
        // = 90. Bit 15 is dropped.
        auto w = [](uint32_t c) { return (c << 3) | (c >> 2); };
        return 0xFF000000u | w(p & 31) << 16 | w((p >> 5) & 31) << 8 | w((p >> 10) & 31);
    }
};

TEST_F(ScaledCopy, ScaleIsClampedAndTheNewCopyStartsBlack) {
    fill_pattern();
    sw_renderer_set_scale(3);
    EXPECT_EQ(sw_renderer_scale(), 3);
    EXPECT_EQ(g_hr_w, 3072);
    EXPECT_EQ(g_hr_h, 1536);
    int n = 0;
    const auto out = hires(0, 0, 4, 4, &n);
    EXPECT_EQ(n, 12 * 12);
    for (uint32_t p : out) EXPECT_EQ(p, 0xFF000000u);  // not filled from VRAM
    sw_renderer_set_scale(9);
    EXPECT_EQ(sw_renderer_scale(), 4);
    sw_renderer_set_scale(0);
    EXPECT_EQ(sw_renderer_scale(), 1);
    // Scale 1 keeps no separate copy.
    EXPECT_EQ(g_hr, nullptr);
    EXPECT_EQ(g_hr_w, 1024);
    // At scale 1 the hires readout is the plain one.
    const auto plain = hires(0, 0, 4, 4, &n);
    EXPECT_EQ(n, 16);
    // Index 5 in a readout four wide is column 1 of row 1.
    EXPECT_EQ(plain[5], argb(pattern(1, 1)));
}

TEST_F(ScaledCopy, WholeVramTransferRebuildsTheCopy) {
    sw_renderer_set_scale(2);
    std::vector<uint16_t> all(1024 * 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 1024; ++x) all[size_t(y * 1024 + x)] = pattern(x, y);
    sw_vram_transfer_in(0, 0, 1024, 512, all.data());
    const auto out = hires(1020, 509, 6, 5);  // wraps in both directions
    // Each VRAM pixel fills a 2 by 2 block, so halving i and j finds its source.
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 12; ++i)
            ASSERT_EQ(out[size_t(j * 12 + i)], argb(pattern((1020 + i / 2) & 1023, (509 + j / 2) & 511)))
                << i << "," << j;
}

TEST_F(ScaledCopy, EveryWriterKeepsTheCopyInStep) {
    sw_renderer_set_scale(2);
    // A wrapping upload, a fill, a pixel, a rectangle, a copy.
    std::vector<uint16_t> in(4 * 2);
    for (size_t i = 0; i < in.size(); ++i) in[i] = uint16_t(0x100 + i);
    sw_vram_transfer_in(1022, 100, 4, 2, in.data());
    sw_fill_rect(1016, 200, 16, 2, 0x0333);
    sw_vram_write(50, 50, 0x0444);
    sw_draw_flat_rect(60, 60, 3, 2, 0x0555);
    sw_copy_rect(1022, 100, 70, 70, 4, 2);
    // An ASSERT inside the lambda leaves only the lambda, so later checks still run.
    auto check = [&](int x, int y) {
        const auto out = hires(x, y, 1, 1);
        for (uint32_t p : out) ASSERT_EQ(p, argb(px(x, y))) << x << "," << y;
    };
    for (int i = 0; i < 4; ++i) check((1022 + i) & 1023, 100), check((1022 + i) & 1023, 101);
    check(1016, 200), check(1023, 201), check(0, 200), check(7, 201);
    // Copy and VRAM would also agree if both had stayed black, so a literal value proves that the
    // write happened.
    EXPECT_EQ(px(7, 201), 0x0333);
    check(50, 50);
    check(60, 60), check(62, 61);
    for (int i = 0; i < 4; ++i) check(70 + i, 70), check(70 + i, 71);
    EXPECT_EQ(px(73, 71), in[7]);
}

TEST_F(ScaledCopy, TrianglesUseRoundedSubPixelVerticesInTheScaledPass) {
    sw_renderer_set_scale(2);
    // Integer vertices (0,0) (10,0) (0,10); the precise ones are 0.75 to the
    // right, so at scale 2 the left edge starts at round(1.5) = 2, not 0.
    const int32_t q = 0x10000, off = 0xC000;  // 1.0 and 0.75
    sw_set_precise_triangle(1, off, 0, 10 * q + off, 0, off, 10 * q);
    sw_draw_flat_triangle(0, 0, 10, 0, 0, 10, 0x7FFF);
    // Drawing uses up the precise vertices, so they cannot leak into the next triangle.
    EXPECT_EQ(g_precise_valid, 0);
    EXPECT_EQ(px(0, 0), 0x7FFF);  // VRAM uses the integer vertices
    // One VRAM row at scale 2 is two output rows of 2048 pixels.
    std::vector<uint32_t> row(2048 * 2);
    sw_render_display_hires(row.data(), 2048 * 4, 0, 0, 1024, 1);
    EXPECT_EQ(row[0], 0xFF000000u);
    EXPECT_EQ(row[1], 0xFF000000u);
    EXPECT_EQ(row[2], 0xFFFFFFFFu);
    // Without sub-pixel data the next triangle uses the integer vertices.
    sw_draw_flat_triangle(0, 20, 10, 20, 0, 30, 0x7FFF);
    sw_render_display_hires(row.data(), 2048 * 4, 0, 20, 1024, 1);
    EXPECT_EQ(row[0], 0xFFFFFFFFu);
}

}  // namespace
