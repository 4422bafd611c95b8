// The batches, read through their counters: equal keys share a flush, the
// other kind of primitive splits a batch, a full batch flushes first
// (reason 6), semi-transparent textured primitives go alone while bank
// batching is off, and the drawing area and offset slots flush both.
#include <algorithm>

#include "draw_world.h"

namespace {

using namespace gl_draw_test;

constexpr uint16_t kPage15 = 8 | 1 << 4 | 2 << 7;

class Batches : public DrawWorld {
protected:
    void SetUp() override {
        DrawWorld::SetUp();
        if (HasFatalFailure()) return;
        start(1);
        if (HasFatalFailure()) return;
        b = gl_table();
        reset_state(b);
        std::vector<uint16_t> texels(16 * 16, 0x1234);
        b.vram_transfer_in(512, 256, 16, 16, texels.data());
        gl_renderer_flush_cpu_uploads();
    }
    void tex_triangle(int x = 10, int y = 10) {
        b.draw_textured_triangle(x, y, 0, 0, x + 8, y, 8, 0, x, y + 8, 0, 8, 0, 0, kPage15);
    }
    GpuRenderBackend b{};
};

TEST_F(Batches, EqualKeysShareOneFlushAndAFlatTriangleSplitsThem) {
    uint64_t before = s_batch_total;
    tex_triangle(10, 10);
    tex_triangle(30, 10);
    EXPECT_EQ(s_tb_n, 6);
    gl_renderer_flush_cpu_uploads();
    EXPECT_EQ(s_batch_total - before, 1u);

    before = s_batch_total;
    tex_triangle(10, 10);
    b.draw_flat_triangle(50, 50, 60, 50, 50, 60, 0x1F);
    EXPECT_EQ(s_tb_n, 0) << "the flat triangle drew the textured batch first";
    EXPECT_EQ(s_fb_n, 3);
    tex_triangle(30, 10);
    EXPECT_EQ(s_fb_n, 0) << "and the textured one the flat batch";
    gl_renderer_flush_cpu_uploads();
    EXPECT_EQ(s_batch_total - before, 2u);
}

TEST_F(Batches, TheTwoThousandSevenHundredAndThirtyFirstTriangleFlushesFirst) {
    const uint64_t full = s_batch_reason[kReasonFull], before = s_batch_total;
    for (int i = 0; i < 2730; ++i) tex_triangle(i % 300, (i / 300) * 10);
    EXPECT_EQ(s_tb_n, 8190);
    EXPECT_EQ(s_batch_total, before);
    tex_triangle();
    EXPECT_EQ(s_tb_n, 3);
    EXPECT_EQ(s_batch_reason[kReasonFull] - full, 1u);
    EXPECT_EQ(s_batch_total - before, 1u);
    gl_renderer_flush_cpu_uploads();

    for (int i = 0; i < 2730; ++i) b.draw_flat_triangle(i % 300, 100, i % 300 + 5, 100, i % 300, 105, 0x3E0);
    EXPECT_EQ(s_fb_n, 8190);
    b.draw_flat_triangle(0, 200, 5, 200, 0, 205, 0x3E0);
    EXPECT_EQ(s_fb_n, 3);
    // Lines are six-vertex quads: 1,365 to a batch.
    gl_renderer_flush_cpu_uploads();
    for (int i = 0; i < 1365; ++i) b.draw_line(0, i % 500, 100, i % 500, 0x7C00);
    EXPECT_EQ(s_fb_n, 8190);
    b.draw_line(0, 0, 1, 1, 0x7C00);
    EXPECT_EQ(s_fb_n, 6);
}

TEST_F(Batches, EachSemiTransparentTexturedPrimitiveIsItsOwnFlush) {
    b.set_semi_transparency(1, 1);
    const uint64_t before = s_batch_total;
    for (int i = 0; i < 3; ++i) {
        tex_triangle(10 + 20 * i, 10);
        EXPECT_EQ(s_tb_n, 0);
    }
    EXPECT_EQ(s_batch_total - before, 3u);
    // A key that changed counts the first reason that applies.
    b.set_semi_transparency(0, 0);
    uint64_t seen[7];
    std::copy(s_batch_reason, s_batch_reason + 7, seen);
    tex_triangle();
    b.set_texture_window(1);
    tex_triangle();
    b.set_texture_filter(1);
    tex_triangle();
    b.set_semi_transparency(1, 0);
    tex_triangle();
    EXPECT_EQ(s_tb_n, 0);
    const uint64_t want[7] = {1, 0, 0, 1, 0, 1, 0};
    for (int r = 0; r < 7; ++r) EXPECT_EQ(s_batch_reason[r] - seen[r], want[r]) << "reason " << r;
}

TEST_F(Batches, TheDrawingAreaAndOffsetSlotsFlushBoth) {
    for (int slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot ? "offset" : "area");
        auto call = [&] {
            if (slot)
                b.set_draw_offset(0, 0);
            else
                b.set_draw_area(0, 0, 1023, 511);
        };
        b.draw_flat_triangle(50, 50, 60, 50, 50, 60, 0x1F);
        ASSERT_EQ(s_fb_n, 3);
        call();
        EXPECT_EQ(s_fb_n, 0);
        tex_triangle();
        ASSERT_EQ(s_tb_n, 3);
        call();
        EXPECT_EQ(s_tb_n, 0);
    }
}

}  // namespace

namespace {

using namespace gl_draw_test;

// The sampling limits and vertex coordinates as they enter the batch.
class Limits : public Batches {
protected:
    std::vector<float> us() const {
        std::vector<float> u;
        for (int i = 0; i < s_tb_n; ++i) u.push_back(s_tb[i].u);
        return u;
    }
    std::vector<float> limits(int i = 0) const {
        return {s_tb[i].u_min, s_tb[i].v_min, s_tb[i].u_max, s_tb[i].v_max};
    }
};

TEST_F(Limits, AMirroredSpriteReadsTexelsFifteenDownToZero) {
    b.draw_textured_rect_scaled(10, 10, 16, 16, 15, 0, -1, 16, 0, 0, kPage15);
    EXPECT_EQ(us(), (std::vector<float>{16, 0, 16, 0, 16, 0}));
    EXPECT_EQ(limits(), (std::vector<float>{0, 0, 15, 15}));
    gl_renderer_flush_cpu_uploads();
    b.draw_textured_rect_scaled(10, 10, 16, 16, 0, 0, 16, 16, 0, 0, kPage15);
    EXPECT_EQ(us(), (std::vector<float>{0, 16, 0, 16, 0, 16}));
    EXPECT_EQ(limits(), (std::vector<float>{0, 0, 15, 15}));
}

TEST_F(Limits, TrianglesTakeTheirRangeAndShiftFallingCoordinates) {
    // u across 256: the whole page.
    b.draw_textured_triangle(0, 0, 250, 0, 20, 0, 270, 0, 0, 20, 250, 20, 0, 0, kPage15);
    EXPECT_EQ(limits(), (std::vector<float>{0, 0, 255, 19}));
    gl_renderer_flush_cpu_uploads();
    // u falling along x: one texel in from the low end and one more on
    // every vertex; v along both axes keeps its range.
    b.draw_textured_triangle(0, 0, 20, 0, 20, 0, 0, 10, 0, 20, 20, 20, 0, 0, kPage15);
    EXPECT_EQ(us(), (std::vector<float>{21, 1, 21}));
    EXPECT_EQ(limits(), (std::vector<float>{1, 0, 20, 20}));
    gl_renderer_flush_cpu_uploads();
    // A degenerate triangle: the plain ranges.
    b.draw_textured_triangle(0, 0, 5, 7, 10, 10, 9, 3, 20, 20, 1, 4, 0, 0, kPage15);
    EXPECT_EQ(us(), (std::vector<float>{5, 9, 1}));
    EXPECT_EQ(limits(), (std::vector<float>{1, 3, 9, 7}));
}

}  // namespace
