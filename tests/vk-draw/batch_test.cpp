// The geometry batch read through the timing record's geometry count and
// the recorded draws: equal keys share a draw, a new mask-set flag splits
// it, a mode change while semi-transparency is off does not; the drawing
// area flushes only when it changes; the room rule at the buffer's end; the
// pack box of a triangle outside the drawing area. Then the state slots,
// the sub-pixel positions' lifetime, and drawing before the renderer is
// ready.
#include <cstring>

#include "tests/vk-draw/vk_draw_world.h"

namespace {

using namespace vk_draw_test;

// Six packed floats, 24 bytes, which is also the stride vertex_at steps by. The fields must keep
// the order and size the renderer writes into its buffer, or each test here that reads a vertex
// gets the wrong floats.
struct Vertex {
    float x, y, r, g, b, a;
};

// The index counts from the start of the mapped buffer, not from the current batch, so callers add
// s_vbase for the batch's first vertex.
Vertex vertex_at(uint32_t i) {
    Vertex v{};
    std::memcpy(&v, s_vmap + size_t(i) * sizeof v, sizeof v);
    return v;
}

class Batches : public DrawWorld {
protected:
    // An ASSERT that fails in a called function returns from that function only, hence the check
    // after each step. record() comes last, so the call lists start empty and hold only what the
    // test itself causes.
    void SetUp() override {
        DrawWorld::SetUp();
        if (HasFatalFailure()) return;
        start(1);
        if (HasFatalFailure()) return;
        b = vk_table();
        reset_state(b);
        record();
    }
    // A right triangle with legs of 8 pixels and its corner at (x, y); three vertices in the
    // batch. The default colour is full red, the low five bits.
    void tri(int x = 10, int y = 10, uint16_t c = 0x1F) { b.draw_flat_triangle(x, y, x + 8, y, x, y + 8, c); }
    GpuRenderBackend b{};
};

TEST_F(Batches, EqualKeysAreOneDrawAndANewMaskSetFlagSplitsThem) {
    const struct {
        const char *what;
        int set_between, semi_between, mode_between;
        std::vector<uint32_t> draws;
        // The stencil reference set for each draw. Mask setting raises it to 1 for the second
        // draw, while the split by semi-transparency keeps it at 0.
        std::vector<uint32_t> references;
    } cases[] = {
        {"same state", 0, 0, 0, {6}, {0}},
        {"mask set between", 1, 0, 0, {3, 3}, {0, 1}},
        {"mode change with semi-transparency off", 0, 0, 2, {6}, {0}},
        {"semi-transparency on between", 0, 1, 0, {3, 3}, {0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case leaves its own flags behind, so both states go back to zero before the first
        // triangle is gathered.
        b.set_mask_bits(0, 0);
        b.set_semi_transparency(0, 0);
        g_calls = {};
        // The counter runs on through the cases, so only its growth is compared.
        const uint32_t geo = s_perf_cur.geo;
        tri(10, 10);
        // These calls fall between the two triangles. If the key stays equal, the second adds to
        // the same batch and one draw of 6 vertices results; otherwise the first 3 are drawn
        // alone.
        b.set_mask_bits(c.set_between, 0);
        b.set_semi_transparency(c.semi_between, c.mode_between);
        tri(30, 10);
        flush_geometry();
        EXPECT_EQ(s_perf_cur.geo - geo, uint32_t(c.draws.size()));
        EXPECT_EQ(g_calls.draws, c.draws);
        EXPECT_EQ(g_calls.references, c.references);
    }
    vk_gpu_sync_internal();
}

TEST_F(Batches, TheDrawingAreaFlushesOnlyWhenItChanges) {
    tri();
    const uint32_t geo = s_perf_cur.geo;
    // The same area as the current one: the three gathered vertices have to stay in the batch,
    // undrawn.
    b.set_draw_area(0, 0, kW - 1, kH - 1);
    EXPECT_EQ(s_perf_cur.geo, geo);
    EXPECT_EQ(s_vcount, 3u);
    b.set_draw_area(0, 0, 99, 99);
    EXPECT_EQ(s_perf_cur.geo, geo + 1);
    EXPECT_EQ(s_vcount, 0u);
    ASSERT_EQ(g_calls.scissors.size(), 1u);
    EXPECT_EQ(g_calls.scissors[0].extent.width, 1024u) << "drawn under the area it was gathered with";
    int a[4] = {};
    b.get_draw_area(&a[0], &a[1], &a[2], &a[3]);
    EXPECT_EQ(a[2], 99);
    EXPECT_EQ(a[3], 99);
    // Null skips a value the caller does not want. a[0] held the left edge, 0, so reading 99 shows
    // that the bottom edge was written there.
    b.get_draw_area(nullptr, nullptr, nullptr, &a[0]);
    EXPECT_EQ(a[0], 99);
    vk_gpu_sync_internal();
}

TEST_F(Batches, AtTheBufferEndATriangleFlushesSyncsAndStartsAtZero) {
    vk_gpu_sync_internal();
    // Five vertices are left at 65531. The first triangle takes 65531 to 65533, which leaves two
    // free places, too few for the next one.
    s_vbase = kGeoVertices - 5;
    tri(10, 10);
    ASSERT_EQ(s_vbase + s_vcount, 65534u);
    // Read after the first triangle, so the differences below belong to the second alone.
    const uint32_t geo = s_perf_cur.geo, sync = s_perf_cur.sync;
    tri(40, 20, 0x3E0);
    EXPECT_EQ(s_perf_cur.geo, geo + 1);
    EXPECT_EQ(s_perf_cur.sync, sync + 1);
    // Starting again at zero overwrites vertices that earlier draws may still read, which is why
    // the sync has to come before the wrap.
    EXPECT_EQ(s_vbase, 0u);
    EXPECT_EQ(s_vcount, 3u);
    EXPECT_EQ(vertex_at(0).x, 40.0f);
    EXPECT_EQ(vertex_at(0).y, 20.0f);
    EXPECT_EQ(vertex_at(0).g, 1.0f);
    ASSERT_EQ(g_calls.firsts.size(), 1u);
    EXPECT_EQ(g_calls.firsts[0], 65531u);
    // Both triangles reach VRAM.
    flush_geometry();
    // The CPU copy is stale until this call; the words below are indexed as y * kW + x, at each
    // triangle's first corner.
    vk_renderer_sync_cpu();
    EXPECT_EQ(vram[10 * kW + 10], 0x001F);
    EXPECT_EQ(vram[20 * kW + 40], 0x03E0);
}

TEST_F(Batches, ATriangleOutsideTheDrawingAreaMarksNothingToPackButTheGpuNewer) {
    b.set_draw_area(500, 300, 600, 400);
    vk_gpu_sync_internal();
    // Clears what setup may have left, so both values below come from this one triangle.
    s_gpu_dirty = 0;
    s_pack_dirty = {};
    tri(10, 10);
    flush_geometry();
    EXPECT_EQ(s_pack_dirty.active, 0);
    // The draw still counts as GPU work even though its box is empty after clipping.
    EXPECT_EQ(s_gpu_dirty, 1);
    EXPECT_EQ(s_geo_bbox.active, 0);
    // One inside: its box, clipped to the area.
    b.draw_flat_rect(590, 390, 30, 30, 0x1F);
    flush_geometry();
    EXPECT_EQ(s_pack_dirty.active, 1);
    EXPECT_EQ(s_pack_dirty.x0, 590);
    EXPECT_EQ(s_pack_dirty.y0, 390);
    // The rectangle would reach x = 619 and y = 419; the area cuts both to its own last column and
    // row, 600 and 400. The box's ends are inclusive.
    EXPECT_EQ(s_pack_dirty.x1, 600);
    EXPECT_EQ(s_pack_dirty.y1, 400);
    vk_gpu_sync_internal();
}

TEST_F(Batches, VerticesCarryTheirColourOverThirtyOneAndTheBatchMaskFlag) {
    b.set_mask_bits(1, 0);
    // The third colour has blue 31, green 15 and red 1. The three corners lie on one line, which
    // does not matter, since the vertices are read from the buffer and not from drawn pixels.
    b.draw_gouraud_triangle(1, 2, 0x001F, 3, 4, 0x03E0, 5, 6, 31 << 10 | 15 << 5 | 1);
    const Vertex v0 = vertex_at(s_vbase), v2 = vertex_at(s_vbase + 2);
    EXPECT_EQ(v0.r, 1.0f);
    EXPECT_EQ(v0.g, 0.0f);
    EXPECT_EQ(v0.a, 1.0f);
    EXPECT_EQ(v2.x, 5.0f);
    EXPECT_EQ(v2.r, 1.0f / 31.0f);
    EXPECT_EQ(v2.g, 15.0f / 31.0f);
    EXPECT_EQ(v2.b, 1.0f);
    // The box runs from the smallest corner, x = 1, to the largest, y = 6.
    EXPECT_EQ(s_geo_bbox.x0, 1);
    EXPECT_EQ(s_geo_bbox.y1, 6);
    flush_geometry();
    vk_gpu_sync_internal();
}

TEST_F(Batches, SubPixelPositionsServeTheNextTriangleOnlyAndLinesIgnoreThem) {
    // Positions are 16.16 fixed point: 0x18000 / 65536 = 1.5, 0x28000 is 2.5, 0x40000 is 4 and
    // 0x60000 is 6.
    b.set_precise_triangle(1, 0x18000, 0x28000, 0x40000, 0x28000, 0x18000, 0x60000);
    b.draw_line(100, 100, 110, 100, 0x7FFF);
    EXPECT_EQ(s_pc_valid, 1) << "a line leaves them";
    EXPECT_EQ(vertex_at(s_vbase).x, 100.0f);
    // The triangle's first vertex comes right after the line's, however many the line took.
    const uint32_t at = s_vbase + s_vcount;
    tri(200, 200);
    EXPECT_EQ(vertex_at(at).x, 1.5f);
    EXPECT_EQ(vertex_at(at).y, 2.5f);
    EXPECT_EQ(vertex_at(at + 1).x, 4.0f);
    EXPECT_EQ(vertex_at(at + 2).y, 6.0f);
    EXPECT_EQ(s_pc_valid, 0);
    tri(200, 200);
    // The second triangle follows three vertices later and is back at its integer corner, because
    // the first one used up the positions.
    EXPECT_EQ(vertex_at(at + 3).x, 200.0f);
    // Not valid: the old values stay, unused.
    b.set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(s_pc_valid, 0);
    EXPECT_EQ(s_pc_x[0], 1.5f);
    flush_geometry();
    vk_gpu_sync_internal();
}

// ---- without a device ---------------------------------------------------------------

class StateSlots : public DrawWorld {};

TEST_F(StateSlots, TheSlotsStoreTheirValues) {
    vkb_set_scale(3);
    // Values outside the accepted range are ignored, not clamped: the scale stays at 3.
    for (int bad : {0, 5, -1}) {
        vkb_set_scale(bad);
        EXPECT_EQ(vkb_scale(), 3) << bad;
    }
    // Four five-bit fields, from the low end: mask x, mask y, offset x, offset y. All 20 bits set
    // gives 31 in each.
    vkb_set_texture_window(0xFFFFF);
    EXPECT_EQ(s_tw_mask_x, 31);
    EXPECT_EQ(s_tw_mask_y, 31);
    EXPECT_EQ(s_tw_off_x, 31);
    EXPECT_EQ(s_tw_off_y, 31);
    vkb_set_texture_window(3 | 4 << 5 | 5 << 10 | 6 << 15);
    EXPECT_EQ(s_tw_mask_x, 3);
    EXPECT_EQ(s_tw_mask_y, 4);
    EXPECT_EQ(s_tw_off_x, 5);
    EXPECT_EQ(s_tw_off_y, 6);
    vkb_set_texture_filter(7);
    EXPECT_EQ(vkb_texture_filter(), 1);
    // Flags are stored as 0 or 1, and mode 6 (binary 110) keeps its low two bits, 2.
    vkb_set_semi_transparency(9, 6);
    EXPECT_EQ(s_semi_en, 1);
    EXPECT_EQ(s_semi_mode, 2);
    vkb_set_mask_bits(4, 0);
    EXPECT_EQ(s_mask_set, 1);
    EXPECT_EQ(s_mask_check, 0);
    vkb_set_color_modulation(1, 2, 3, 8);
    // One number checks three slots: 1 + 2 * 10 + 3 * 100 = 321.
    EXPECT_EQ(s_mod_r + s_mod_g * 10 + s_mod_b * 100, 321);
    EXPECT_EQ(s_mod_raw, 1);
    const struct {
        int valid;
        float w[3];
        int want;
    } weights[] = {{1, {1, 2, 3}, 1}, {1, {1, 0, 3}, 0}, {0, {1, 2, 3}, 0}, {1, {-1, 2, 3}, 0}};
    // The weights count as valid only when the flag is set and none of the three is zero or
    // negative.
    for (const auto &c : weights) {
        vkb_set_perspective_triangle(c.valid, c.w[0], c.w[1], c.w[2]);
        EXPECT_EQ(s_pq_valid, c.want) << c.w[0] << " " << c.w[1];
        EXPECT_EQ(s_pq[2], c.w[2]);
    }
    vkb_set_mask_bits(0, 0);
    vkb_set_semi_transparency(0, 0);
    // reset_drawing_state leaves the scale alone, so the test puts it back for those that follow.
    s_scale = 1;
}

TEST_F(StateSlots, ATriangleBeforeTheRendererIsReadyAddsNothingAndClearsBothFlags) {
    ASSERT_EQ(s_ready, 0);
    for (int shaded : {0, 1}) {
        vkb_set_precise_triangle(1, 0, 0, 0x10000, 0, 0, 0x10000);
        vkb_set_perspective_triangle(1, 1.0f, 1.0f, 1.0f);
        // Both flags must really be set first, or finding them cleared below would prove nothing.
        ASSERT_EQ(s_pc_valid + s_pq_valid, 2);
        if (shaded)
            vkb_draw_gouraud_triangle(0, 0, 1, 8, 0, 2, 0, 8, 3);
        else
            vkb_draw_flat_triangle(0, 0, 8, 0, 0, 8, 0x1F);
        EXPECT_EQ(s_vcount, 0u);
        EXPECT_EQ(s_pc_valid, 0);
        EXPECT_EQ(s_pq_valid, 0);
        EXPECT_EQ(s_geo_bbox.active, 0);
    }
    vkb_draw_line(0, 0, 5, 5, 0x1F);
    vkb_draw_flat_rect(0, 0, 5, 5, 0x1F);
    EXPECT_EQ(s_vcount, 0u);
    // With no vertices gathered, a flush must neither count a draw nor mark the GPU copy as newer.
    flush_geometry();
    EXPECT_EQ(s_gpu_dirty, 0);
    EXPECT_EQ(s_perf_cur.geo, 0u);
}

}  // namespace
