// The two copies of VRAM: the upload queue (merges, the full queue, the
// wrapped pieces of a transfer) with the pipeline down and up, uploaded
// words in the raw texture and the scaled target with the stencil, the
// readback of only the drawn box, the debug read-outs, the restage after a
// state load, the 24-bit display policy and the present-dirty tile map.
#include <cstdlib>
#include <cstring>
#include <random>

#include "draw_world.h"
#include "gpu/gpu_state.h"
#include "renderers/gl_neighbours.h"

namespace {

using namespace gl_draw_test;

// Corners are inclusive, as in the upload queue: (0, 0)-(9, 9) is ten columns by ten rows.
struct Rect {
    int x0, y0, x1, y1;
    bool operator==(const Rect &o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

// GoogleTest picks this operator up to print rectangles in failure messages instead of raw bytes.
std::ostream &operator<<(std::ostream &o, const Rect &r) {
    return o << "(" << r.x0 << ", " << r.y0 << ")-(" << r.x1 << ", " << r.y1 << ")";
}

// Copies the live entries in queue order, so comparisons with the result also check the order.
std::vector<Rect> queue() {
    std::vector<Rect> q;
    for (int i = 0; i < s_up_nrects; ++i) q.push_back({s_up_rects[i].x0, s_up_rects[i].y0, s_up_rects[i].x1, s_up_rects[i].y1});
    return q;
}

// The adds go through up_add in turn, and want is the whole queue afterwards. The table runs with
// the pipeline down and up, because merging must not depend on it.
struct QueueCase {
    const char *name;
    std::vector<Rect> adds;
    std::vector<Rect> want;
};

// Two rectangles merge when their union is itself a rectangle. Columns 0-9 and 10-19 touch and
// merge, while 0-9 and 11-19 leave column 10 out and stay two. The diagonal overlap stays apart
// because its bounding box, (0, 0)-(14, 14), would take in words neither rectangle covers. An end
// below its start, as in 7 to 6, means empty.
const std::vector<QueueCase> kQueueCases = {
    {"touching columns merge", {{0, 0, 9, 9}, {10, 0, 19, 9}}, {{0, 0, 19, 9}}},
    {"inside adds nothing", {{0, 0, 9, 9}, {10, 0, 19, 9}, {5, 5, 6, 6}}, {{0, 0, 19, 9}}},
    {"the whole VRAM replaces", {{0, 0, 9, 9}, {10, 0, 19, 9}, {5, 5, 6, 6}, {0, 0, 1023, 511}}, {{0, 0, 1023, 511}}},
    {"one column apart stay two", {{0, 0, 9, 9}, {11, 0, 19, 9}}, {{0, 0, 9, 9}, {11, 0, 19, 9}}},
    {"touching rows merge", {{0, 0, 9, 9}, {0, 10, 9, 19}, {0, 15, 9, 30}}, {{0, 0, 9, 30}}},
    {"other overlaps stay apart", {{0, 0, 9, 9}, {5, 5, 14, 14}}, {{0, 0, 9, 9}, {5, 5, 14, 14}}},
    {"clamped to VRAM, empty ignored", {{-5, -5, 3, 3}, {1020, 510, 2000, 900}, {7, 7, 6, 6}}, {{0, 0, 3, 3}, {1020, 510, 1023, 511}}},
};

// The pieces of a 100 x 20 transfer at (1000, 500). 24 columns fit before the right edge and 76
// wrap to 0-75; 12 rows fit before the bottom and 8 wrap to 0-7. The order is the order they are
// queued in.
const std::vector<Rect> kWrapped = {{1000, 500, 1023, 511}, {0, 500, 75, 511}, {1000, 0, 1023, 7}, {0, 0, 75, 7}};

// Sixteen rectangles no two of which merge.
void sixteen_apart() {
    // The columns run 0-9, 20-29 and so on up to 300-309, with ten free columns between
    // neighbours.
    for (int i = 0; i < 16; ++i) up_add(i * 20, 0, i * 20 + 9, 9);
}

// With the pipeline down: no context, the renderer on its CPU copy alone.
class QueueDown : public testing::Test {
protected:
    // The pipeline flag and the queue are globals that earlier tests may have left set, so both
    // are cleared. The vector gets its full size before its address is handed to the renderer.
    void SetUp() override {
        s_raster_ok = 0;
        s_up_nrects = 0;
        vram.assign(size_t(kW) * kH, 0);
        glb_init(vram.data());
    }
    // The storage given to glb_init dies with the fixture, so the renderer is set up again with no
    // buffer while that storage still exists.
    void TearDown() override {
        s_up_nrects = 0;
        sw_renderer_init(nullptr);
    }
    // Must not be resized after SetUp, because the renderer was given its address.
    std::vector<uint16_t> vram;
};

TEST_F(QueueDown, TheQueueTable) {
    for (const QueueCase &c : kQueueCases) {
        SCOPED_TRACE(c.name);
        s_up_nrects = 0;
        for (const Rect &r : c.adds) up_add(r.x0, r.y0, r.x1, r.y1);
        EXPECT_EQ(queue(), c.want);
    }
}

// With no context there is nothing to flush to, so room is made by widening. The sixteen span
// columns 0-309 of rows 0-9, and the new one reaches down to row 109.
TEST_F(QueueDown, ASeventeenthCollapsesAllIntoTheirBoundingBox) {
    sixteen_apart();
    ASSERT_EQ(s_up_nrects, 16);
    up_add(0, 100, 9, 109);
    EXPECT_EQ(queue(), (std::vector<Rect>{{0, 0, 309, 109}}));
}

TEST_F(QueueDown, ATransferPastTheCornerQueuesFourPieces) {
    std::vector<uint16_t> src(100 * 20, 0x1234);
    glb_vram_transfer_in(1000, 500, 100, 20, src.data());
    EXPECT_EQ(queue(), kWrapped);
    // Column 70 of row 5 lies in the piece that wrapped both ways, so the CPU copy wraps as the
    // queue does.
    EXPECT_EQ(vram[5 * 1024 + 70], 0x1234) << "the CPU copy takes the transfer";
}

// Starts the pipeline at scale 2 and insists on an empty queue, because the tests below count
// uploads and would otherwise include leftovers.
class QueueUp : public DrawWorld {
protected:
    void SetUp() override {
        DrawWorld::SetUp();
        if (HasFatalFailure()) return;
        start(2);
        if (HasFatalFailure()) return;
        ASSERT_EQ(s_up_nrects, 0);
    }
};

TEST_F(QueueUp, TheQueueTable) {
    for (const QueueCase &c : kQueueCases) {
        SCOPED_TRACE(c.name);
        s_up_nrects = 0;
        for (const Rect &r : c.adds) up_add(r.x0, r.y0, r.x1, r.y1);
        EXPECT_EQ(queue(), c.want);
    }
    // The table's rectangles stand for no real transfer, so the last case's are dropped.
    s_up_nrects = 0;
}

// Where the queue without a pipeline collapses, this one uploads its sixteen entries and then
// holds the new rectangle alone.
TEST_F(QueueUp, ASeventeenthFlushesTheQueueFirst) {
    sixteen_apart();
    const uint64_t from = s_coh_seq;
    up_add(0, 100, 9, 109);
    EXPECT_EQ(queue(), (std::vector<Rect>{{0, 100, 9, 109}}));
    EXPECT_EQ(events_since(from, kCohUpload), 16);
}

TEST_F(QueueUp, ATransferPastTheCornerQueuesFourPieces) {
    std::vector<uint16_t> src(100 * 20, 0x1234);
    const uint64_t from = s_coh_seq;
    glb_vram_transfer_in(1000, 500, 100, 20, src.data());
    EXPECT_EQ(queue(), kWrapped);
    GlCoherenceEntry e{};
    EXPECT_EQ(events_since(from, kCohTransfer, &e), 1);
    // The event keeps the unwrapped ends, 1000 + 100 - 1 = 1099 and 500 + 20 - 1 = 519, although
    // the queue holds four clamped pieces.
    EXPECT_EQ(Rect({e.x0, e.y0, e.x1, e.y1}), (Rect{1000, 500, 1099, 519})) << "as the caller gave it";
    gl_renderer_flush_cpu_uploads();
    EXPECT_EQ(events_since(from, kCohUpload), 4);
    uint16_t corner[4] = {};
    // The last two columns and rows of the corner piece, (74, 6) to (75, 7), where a size one
    // short would show.
    ASSERT_EQ(gl_renderer_fbo_peek(74, 6, 2, 2, corner), 1);
    for (uint16_t w : corner) EXPECT_EQ(w, 0x1234);
}

// The raw words exactly; on the scaled target every SxS block with the
// word's colour (low three bits zero), alpha and stencil its bit 15.
TEST_F(QueueUp, UploadedWordsReachTheRawTextureAndTheTargetWithTheStencil) {
    constexpr int X = 100, Y = 50, W = 64, H = 32;
    std::mt19937 rng(8);
    // The seed is fixed, so a failure repeats with the same words.
    std::vector<uint16_t> src(W * H);
    for (uint16_t &w : src) w = uint16_t(rng());
    glb_vram_transfer_in(X, Y, W, H, src.data());
    gl_renderer_flush_cpu_uploads();

    std::vector<uint16_t> raw(W * H);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_raw_fbo);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    p_glReadPixels(X, Y, W, H, GL_RED_INTEGER, GL_UNSIGNED_SHORT, raw.data());
    EXPECT_EQ(raw, src);

    const int s = s_hr_scale;
    std::vector<uint8_t> rgba(size_t(W * s) * size_t(H * s) * 4), stencil(size_t(W * s) * size_t(H * s));
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
    p_glReadPixels(X * s, Y * s, W * s, H * s, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    p_glReadPixels(X * s, Y * s, W * s, H * s, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    int wrong = 0;
    for (int ty = 0; ty < H * s; ++ty)
        for (int tx = 0; tx < W * s; ++tx) {
            // Integer division maps a target pixel to its word: at scale 2, pixels 0 and 1 both
            // read column 0.
            const uint16_t w = src[size_t(ty / s) * W + size_t(tx / s)];
            const size_t i = size_t(ty) * size_t(W * s) + size_t(tx);
            // Word 0x8421, for example, has 1 in each colour field and bit 15 set, so it expects
            // 8, 8, 8, alpha 255 and stencil 1.
            const uint8_t want[5] = {uint8_t((w & 31) << 3), uint8_t(((w >> 5) & 31) << 3),
                                     uint8_t(((w >> 10) & 31) << 3), uint8_t(w & 0x8000 ? 255 : 0),
                                     uint8_t(w >> 15)};
            const uint8_t got[5] = {rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3],
                                    uint8_t(stencil[i] & 1)};
            // Four mismatches are reported in detail; the rest are just counted, so a broken
            // upload does not flood the log.
            if (!std::equal(want, want + 5, got) && wrong++ < 4)
                ADD_FAILURE() << "target pixel " << tx << "," << ty << " of word 0x" << std::hex << w;
        }
    EXPECT_EQ(wrong, 0);
}

class UploadCounters : public DrawWorld {};

// The switch is read once, at the first flush.
TEST_F(UploadCounters, AreKeptWhileDiagnosticsAreOn) {
    // Set before start, since opening the renderer may already flush. It is removed again before
    // the early return, so a failed start does not leave it behind.
    setenv("PSX_RUNTIME_PERF_DIAG", "1", 1);
    start(1);
    unsetenv("PSX_RUNTIME_PERF_DIAG");
    if (HasFatalFailure()) return;
    // If an earlier test flushed with the variable unset, the answer is already fixed as off and
    // the counters cannot be tested.
    if (!upload_diag_on()) GTEST_SKIP() << "the switch was read as off earlier in this process";
    const GlUploadCounters before = s_rt_up_diag;
    up_add(0, 0, 9, 9);
    // Ten columns away from the first, so the two do not merge: one flush, two rectangles and 10 *
    // 10 + 10 * 5 = 150 pixels.
    up_add(20, 0, 29, 4);
    flush_cpu_upload();
    EXPECT_EQ(s_rt_up_diag.calls - before.calls, 1u);
    EXPECT_EQ(s_rt_up_diag.rects - before.rects, 2u);
    EXPECT_EQ(s_rt_up_diag.pixels - before.pixels, 150u);
    EXPECT_GT(s_rt_up_diag.draw_ticks, before.draw_ticks);
}

class Readback : public DrawWorld {};

// A draw changes the GPU copy and notes its box. The first CPU read fetches that box, and the next
// one finds the copy current. The box is the triangle's vertex bounds, (20, 30)-(60, 70), not the
// whole VRAM.
TEST_F(Readback, GpuAuthorityReadsBackOnlyTheDrawnBox) {
    start(1);
    if (HasFatalFailure()) return;
    glb_draw_flat_triangle(20, 30, 60, 30, 20, 70, 0x7C00);
    EXPECT_EQ(vram[size_t(35) * kW + 25], kBackground) << "not drawn on the CPU copy";
    // Taken after the draw, so the draw's own events are not counted.
    const uint64_t from = s_coh_seq;
    EXPECT_EQ(glb_vram_read(25, 35), 0x7C00);
    GlCoherenceEntry e{};
    EXPECT_EQ(events_since(from, kCohReadback, &e), 1);
    EXPECT_EQ(Rect({e.x0, e.y0, e.x1, e.y1}), (Rect{20, 30, 60, 70}));
    EXPECT_EQ(glb_vram_read(26, 36), 0x7C00);
    EXPECT_EQ(events_since(from, kCohReadback), 1) << "the CPU copy is current";
}

TEST_F(Readback, DualRasterReadsNothingBack) {
    start(1, 1);
    if (HasFatalFailure()) return;
    glb_draw_flat_triangle(20, 30, 60, 30, 20, 70, 0x7C00);
    const uint64_t from = s_coh_seq;
    EXPECT_EQ(glb_vram_read(25, 35), 0x7C00) << "the software drew the CPU copy";
    EXPECT_EQ(events_since(from, kCohReadback), 0);
    EXPECT_EQ(s_gpu_dirty, 0);
}

// The drawing area clips the triangle away, so no box is recorded, yet the GPU copy is still
// marked newer. With no valid box to narrow it, the readback takes all of VRAM.
TEST_F(Readback, APrimitiveOutsideTheDrawingAreaStillMarksTheGpuCopyNewer) {
    start(1);
    if (HasFatalFailure()) return;
    glb_set_draw_area(0, 0, 99, 99);
    glb_draw_flat_triangle(200, 200, 250, 200, 200, 250, 0x7C00);
    EXPECT_EQ(s_gpu_dirty, 1);
    EXPECT_EQ(s_cpu_dirty.valid, 0);
    const uint64_t from = s_coh_seq;
    glb_vram_read(0, 0);
    GlCoherenceEntry e{};
    EXPECT_EQ(events_since(from, kCohReadback, &e), 1);
    EXPECT_EQ(Rect({e.x0, e.y0, e.x1, e.y1}), (Rect{0, 0, 1023, 511}));
    EXPECT_EQ(vram[size_t(210) * kW + 210], kBackground) << "clipped away on the GPU too";
}

// Nothing reads VRAM between the draw and the shutdown, so the pixel can reach the CPU copy only
// through the shutdown itself.
TEST_F(Readback, ShutdownMakesTheCpuCopyCurrent) {
    start(2);
    if (HasFatalFailure()) return;
    glb_draw_flat_rect(5, 5, 10, 10, 0x001F);
    gl_renderer_shutdown();
    EXPECT_EQ(vram[size_t(7) * kW + 7], 0x001F);
}

TEST_F(Readback, ThePeekRefusesRectanglesOutsideVram) {
    start(1);
    if (HasFatalFailure()) return;
    // Just past an edge or empty: 1000 + 25 = 1025 columns, 500 + 13 = 513 rows, a negative
    // origin, and a zero or negative size.
    const int bad[][4] = {{1000, 0, 25, 1}, {0, 500, 1, 13}, {-1, 0, 2, 2}, {0, -1, 2, 2}, {0, 0, 0, 1}, {0, 0, 1, -1}};
    for (const auto &r : bad) {
        uint16_t out[64];
        // The filler shows that a refused peek leaves the caller's buffer untouched.
        std::fill(out, out + 64, 0xABCD);
        EXPECT_EQ(gl_renderer_fbo_peek(r[0], r[1], r[2], r[3], out), 0) << r[0] << "," << r[1];
        for (uint16_t w : out) EXPECT_EQ(w, 0xABCD);
    }
    uint16_t out[2];
    EXPECT_EQ(gl_renderer_fbo_peek(1022, 511, 2, 1, out), 1);
    EXPECT_EQ(out[0], kBackground);
}

// The rectangle is still waiting in the flat batch, so the peek has to draw the batch before it
// reads.
TEST_F(Readback, ThePeekSeesWhatTheBatchesHold) {
    start(1);
    if (HasFatalFailure()) return;
    glb_draw_flat_rect(5, 5, 10, 10, 0x001F);
    ASSERT_GT(s_fb_n, 0);
    uint16_t w = 0;
    EXPECT_EQ(gl_renderer_fbo_peek(7, 7, 1, 1, &w), 1);
    EXPECT_EQ(w, 0x001F);
}

TEST_F(Readback, RestagingAfterTheCpuCopyIsReplacedLeavesNoDifference) {
    start(2);
    if (HasFatalFailure()) return;
    int count = -1, box[4] = {0, 0, 0, 0};
    EXPECT_EQ(gl_renderer_vram_diff(&count, box, nullptr, nullptr), 1);
    EXPECT_EQ(count, 0);
    // No difference leaves the box inverted, its minimum past VRAM and its maximum at -1, so
    // callers must look at the count before using it.
    EXPECT_EQ(std::vector<int>(box, box + 4), (std::vector<int>{1024, 512, -1, -1}));

    glb_draw_flat_rect(5, 5, 100, 100, 0x001F);
    // Brings the drawn rectangle into the CPU copy first, so no GPU-side change is outstanding
    // when the words are replaced.
    gl_renderer_sync_cpu();
    std::mt19937 rng(3);
    for (uint16_t &w : vram) w = uint16_t(rng());
    EXPECT_GE(gl_renderer_vram_diff(&count, box, nullptr, nullptr), 2);
    // Of the 524,288 random words a handful may match by chance, so the limit sits a little below
    // the total.
    EXPECT_GT(count, 500000);
    gl_renderer_restage_vram_after_savestate();
    GlVramDiffSample at[8];
    uint32_t words[8];
    EXPECT_EQ(gl_renderer_vram_diff(&count, box, at, words), 1);
    EXPECT_EQ(count, 0);
}

TEST_F(Readback, TheComparisonSamplesEvery977thDifference) {
    start(1);
    if (HasFatalFailure()) return;
    // 3,000 differing words on the CPU side only, row-major from (0, 10).
    for (int i = 0; i < 3000; ++i) vram[size_t(10) * kW + size_t(i)] = 0x7FFF;
    int count = 0, box[4];
    GlVramDiffSample at[8];
    uint32_t words[8];
    // The result is one plus the samples taken. Differences 0, 977, 1954 and 2931 are sampled; the
    // next, 3908, lies past the 3,000.
    EXPECT_EQ(gl_renderer_vram_diff(&count, box, at, words), 1 + 4);
    EXPECT_EQ(count, 3000);
    // 3,000 words fill rows 10 and 11 and 952 columns of row 12, hence the full width over three
    // rows.
    EXPECT_EQ(std::vector<int>(box, box + 4), (std::vector<int>{0, 10, 1023, 12}));
    for (int k = 0; k < 4; ++k) {
        // Turns a position back into its index among the differences: sample 2 is at (930, 11),
        // which is 1024 + 930 = 1954.
        EXPECT_EQ(at[k].x + at[k].y * 1024 - 10 * 1024, 977 * k);
        // The CPU's word is in the high half and the GPU's in the low half.
        EXPECT_EQ(words[k], uint32_t(0x7FFF) << 16 | kBackground);
    }
}

// A 320x240 24-bit display at (0, 0): its band is 480 words by 240 rows.
class Depth24 : public DrawWorld {
protected:
    void SetUp() override {
        DrawWorld::SetUp();
        saved = g_gpu;
    }
    // The GPU state and both skip globals go back before the base teardown, so that it does not
    // run under the 24-bit policy.
    void TearDown() override {
        g_gpu = saved;
        s_depth24_skip_up = 0;
        s_d24_skip_fb.valid = 0;
        DrawWorld::TearDown();
    }
    // Changes the guest's registers and nothing else. The renderer notices a change of depth at
    // its next VRAM write or transfer.
    void display(bool depth24) {
        g_gpu.display_area_x = g_gpu.display_area_y = 0;
        g_gpu.hres1 = 1;
        g_gpu.hres2 = 0;
        g_gpu.h_display_x1 = g_gpu.h_display_x2 = 0;
        g_gpu.v_display_y1 = g_gpu.v_display_y2 = 0;
        g_gpu.vres = 0;
        g_gpu.video_mode = 0;
        g_gpu.display_depth = depth24 ? 1 : 0;
    }
    void transfer(int x, int y, int w, int h, uint16_t word = 0x1234) {
        std::vector<uint16_t> src(size_t(w) * size_t(h), word);
        glb_vram_transfer_in(x, y, w, h, src.data());
    }
    // Holds a meaningful box just while s_d24_skip_fb.valid is set.
    Rect skip_box() const { return {s_d24_skip_fb.x0, s_d24_skip_fb.y0, s_d24_skip_fb.x1, s_d24_skip_fb.y1}; }
    GpuState saved{};
};

// A transfer covering the displayed band is held back from the queue and remembered as skipped. A
// small one inside the band and one of the same size elsewhere are queued as usual.
TEST_F(Depth24, FramesOfThePictureAreNotQueued) {
    start(1);
    if (HasFatalFailure()) return;
    display(true);
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    ASSERT_EQ(info.width, 320u);
    ASSERT_EQ(info.height, 240u);

    transfer(0, 0, 480, 240);
    EXPECT_EQ(s_depth24_skip_up, 1);
    EXPECT_EQ(s_up_nrects, 0) << "not queued";
    ASSERT_EQ(s_d24_skip_fb.valid, 1);
    EXPECT_EQ(skip_box(), (Rect{0, 0, 479, 239}));

    transfer(0, 0, 16, 16);
    EXPECT_EQ(queue(), (std::vector<Rect>{{0, 0, 15, 15}}));
    transfer(512, 256, 480, 240);
    EXPECT_EQ(queue().back(), (Rect{512, 256, 991, 495}));
    EXPECT_EQ(skip_box(), (Rect{0, 0, 479, 239}));
    s_up_nrects = 0;
    // A stale box away from the band, so the check below can tell replacing it from growing it.
    s_d24_skip_fb = GlDirtyBox{600, 300, 700, 400, 1};
    transfer(0, 0, 1024, 512);
    EXPECT_EQ(queue(), (std::vector<Rect>{{0, 0, 1023, 511}}));
    EXPECT_EQ(skip_box(), (Rect{0, 0, 479, 239})) << "the band alone";
}

// The GPU copy keeps old pixels under a skipped frame. On leaving 24-bit mode the skipped band is
// cleared to zero there, and presents are forced so the change is shown.
TEST_F(Depth24, LeavingClearsTheSkippedAreaAndForcesPresents) {
    start(2);
    if (HasFatalFailure()) return;
    glb_draw_flat_rect(0, 0, 100, 100, 0x7C1F);
    display(true);
    transfer(0, 0, 480, 240);
    gl_renderer_flush_cpu_uploads();
    uint16_t before[4];
    ASSERT_EQ(gl_renderer_fbo_peek(10, 10, 2, 2, before), 1);
    EXPECT_EQ(before[0], 0x7C1F) << "the frame never reached the GPU copy";

    display(false);
    // The map and the counter are emptied first, so what they hold afterwards comes from leaving
    // the mode.
    std::memset(s_present_dirty, 0, sizeof s_present_dirty);
    s_force_present_remaining = 0;
    // A write in the far corner, outside the band, is enough to make the renderer see the new
    // depth.
    glb_vram_write(1023, 511, 1);
    EXPECT_EQ(s_depth24_skip_up, 0);
    EXPECT_EQ(s_d24_skip_fb.valid, 0);
    EXPECT_EQ(s_force_present_remaining, 8);
    for (uint64_t row : s_present_dirty) EXPECT_EQ(row, ~uint64_t(0));
    uint16_t after[4];
    ASSERT_EQ(gl_renderer_fbo_peek(10, 10, 2, 2, after), 1);
    for (uint16_t w : after) EXPECT_EQ(w, 0);
    // The band's last two columns and rows, 478-479 and 238-239; (480, 240) below is the first
    // word beyond them.
    ASSERT_EQ(gl_renderer_fbo_peek(478, 238, 2, 2, after), 1);
    for (uint16_t w : after) EXPECT_EQ(w, 0);
    ASSERT_EQ(gl_renderer_fbo_peek(480, 240, 1, 1, after), 1);
    EXPECT_EQ(after[0], kBackground) << "outside the band";
}

// Textures the guest wrote just before the switch still reach the GPU copy.
TEST_F(Depth24, ATextureQueuedBeforeTheSwitchIsDrawnAfterIt) {
    // Dual raster makes the software draw the CPU copy too, which gives the loop below a second
    // reference.
    start(1, 1);
    if (HasFatalFailure()) return;
    std::mt19937 rng(24);
    std::vector<uint16_t> tex(16 * 16);
    // Values run from 1 to 0x7FFF. Zero is left out because a zero texel is transparent and would
    // not be drawn.
    for (uint16_t &w : tex) w = uint16_t(1 + rng() % 0x7FFF);
    glb_vram_transfer_in(512, 256, 16, 16, tex.data());
    display(true);
    transfer(0, 0, 480, 240);
    display(false);
    glb_vram_write(1023, 511, 1);
    glb_set_color_modulation(128, 128, 128, 1);
    // The page value selects x 8 * 64 = 512, y 256 and 15-bit texels, which is where the texture
    // was transferred.
    glb_draw_textured_rect(600, 300, 16, 16, 0, 0, 0, 0, 8 | 1 << 4 | 2 << 7);
    uint16_t drawn[16 * 16];
    ASSERT_EQ(gl_renderer_fbo_peek(600, 300, 16, 16, drawn), 1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(drawn[y * 16 + x], vram[size_t(300 + y) * kW + size_t(600 + x)]) << x << "," << y;
            EXPECT_EQ(drawn[y * 16 + x], tex[size_t(y) * 16 + size_t(x)]) << x << "," << y;
        }
}

class PresentDirty : public DrawWorld {};

TEST_F(PresentDirty, ADrawCoveringOnePixelMarksOneTile) {
    start(1);
    if (HasFatalFailure()) return;
    std::memset(s_present_dirty, 0, sizeof s_present_dirty);
    const uint64_t marks = s_probe_dirty_marks;
    glb_draw_flat_rect(17, 33, 1, 1, 0x7FFF);
    // Tiles are 16 x 16 words, one bit to a column and one entry to a row: 17 / 16 = 1 gives bit
    // value 2, and 33 / 16 = 2 gives row 2.
    for (int r = 0; r < 32; ++r) EXPECT_EQ(s_present_dirty[r], r == 2 ? uint64_t(2) : 0u) << "row " << r;
    EXPECT_GT(s_probe_dirty_marks, marks);
}

// Events are recorded directly, without drawing. The box 100-120 covers tiles 6 and 7 both ways,
// so marking kinds set bits 0xC0 in rows 6 and 7, and other kinds must leave the map and the
// counter alone.
TEST_F(PresentDirty, OnlyUploadsFillsCopyDestinationsAndPrimitivesMark) {
    for (int kind = 1; kind <= 11; ++kind) {
        SCOPED_TRACE(kind);
        std::memset(s_present_dirty, 0, sizeof s_present_dirty);
        const uint64_t marks = s_probe_dirty_marks;
        coh_record(kind, 100, 100, 120, 120);
        const bool marking = kind == 1 || kind == 2 || kind == 4 || kind == 5;
        for (int r = 0; r < 32; ++r)
            EXPECT_EQ(s_present_dirty[r], marking && (r == 6 || r == 7) ? uint64_t(0xC0) : 0u) << "row " << r;
        EXPECT_EQ(s_probe_dirty_marks - marks, marking ? 1u : 0u);
        // The sequence number points at the next entry, so the latest is one back. The mask wraps
        // the index and relies on the ring's size being a power of two.
        const GlCoherenceEntry &e = s_coh_ring[(s_coh_seq - 1) & (kCoherenceRing - 1)];
        EXPECT_EQ(e.kind, kind);
        EXPECT_EQ(e.frame, uint32_t(s_frame_count));
    }
}

}  // namespace
