// CPU frames: the 1x and 2x scan-out of VRAM, the netplay split screen,
// the native-wide fallback, 24-bit staging with its right edge and its
// cut-over, the 60 FPS smoothing (fingerprint, repeat pattern, change
// measure) and the two-frame blend. Expected pixels come from the
// hardware's colour rules, worked out here.
#include "present_world.h"

#include "core/psx_runtime.h"
#include "devices/mdec.h"

using namespace present_test;

namespace {

// The raw screen-colour model: each 5-bit channel shifted to the top of
// its byte.
uint32_t argb_raw(uint16_t v) {
    return 0xFF000000u | uint32_t(v & 31) << 3 << 16 | uint32_t((v >> 5) & 31) << 3 << 8 | uint32_t((v >> 10) & 31) << 3;
}
// The scaled copy's conversion: the top bits repeated into the bottom ones.
uint32_t argb_widened(uint16_t v) {
    auto w = [](uint32_t c) { return (c << 3) | (c >> 2); };
    return 0xFF000000u | w(v & 31) << 16 | w((v >> 5) & 31) << 8 | w((v >> 10) & 31);
}
// Per channel floor(a / 2) + floor(b / 2), opaque.
uint32_t average(uint32_t a, uint32_t b) {
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= (((a >> shift) & 0xFF) / 2 + ((b >> shift) & 0xFF) / 2) << shift;
    return out;
}

class CpuFrames : public PresentWorld {
protected:
    void SetUp() override {
        PresentWorld::SetUp();
        ASSERT_EQ(ensure_sdl_pixel_buf_capacity(4 * 640 * 576), 1);
    }
    void TearDown() override {
        unsetenv("PSX_FRAME_BLEND");
        frame_blend_reset();
    }
    CpuFrameRequest request() {
        CpuFrameRequest rq;
        rq.info = display_info();
        rq.out_w = int(rq.info.width);
        rq.out_h = int(rq.info.depth24 && rq.info.frame_height ? rq.info.frame_height : rq.info.height);
        rq.fit43 = true;
        return rq;
    }
    CpuFrame build(const CpuFrameRequest &rq) {
        CpuFrame f;
        EXPECT_TRUE(cpu_frame_build(rq, &f));
        return f;
    }
    CpuFrame build() { return build(request()); }
    // A 320 x 240 pattern of 15-bit values, uploaded through GP0(A0h).
    std::vector<uint16_t> upload_pattern(int seed) {
        std::vector<uint16_t> v(320 * 240);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) v[y * 320 + x] = uint16_t((x * 7 + y * 13 + seed * 101) & 0x7FFF);
        gpu_test::upload(0, 0, 320, 240, v);
        return v;
    }
};

TEST_F(CpuFrames, The1xFrameIsEveryDisplayPixelThroughTheRawModel) {
    show_display();
    const std::vector<uint16_t> v = upload_pattern(0);
    const CpuFrame f = build();
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 240);
    EXPECT_TRUE(f.pillarbox);
    int wrong = 0;
    for (int i = 0; i < 320 * 240; ++i) wrong += f.pixels[i] != argb_raw(v[i]);
    EXPECT_EQ(wrong, 0);
}

// The frame's rows are read a row at a time; through every screen-colour
// model each pixel is what the display's pixel reader gives.
TEST_F(CpuFrames, EveryScreenColourModelGivesTheDisplayPixelReadersValues) {
    show_display();
    upload_pattern(4);
    for (unsigned model : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(model);
        gpu_set_screen_kind(model);
        const CpuFrame f = build();
        const GpuDisplayInfo info = display_info();
        int wrong = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) wrong += f.pixels[y * 320 + x] != gpu_display_pixel_argb(&info, x, y);
        EXPECT_EQ(wrong, 0);
    }
    gpu_set_screen_kind(0);
}

TEST_F(CpuFrames, AtScaleTwoEveryGuestPixelCoversATwoByTwoBlock) {
    start_gpu(2);
    g_video_scale = 2;
    show_display();
    fill(0, 0, 320, 240, 0xF80000);   // blue 31
    fill(32, 16, 64, 32, 0x0084FF);   // red 31, green 16
    const uint16_t blue = 31 << 10, orange = 31 | 16 << 5;
    const CpuFrame f = build();
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 480);
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const int gx = x / 2, gy = y / 2;
            const bool inside = gx >= 32 && gx < 96 && gy >= 16 && gy < 48;
            wrong += f.pixels[y * 640 + x] != argb_widened(inside ? orange : blue);
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(CpuFrames, ANetplayLockKeepsFramesAt1x) {
    start_gpu(2);
    g_video_scale = 2;
    s_netplay_sim_native_scale = 1;
    show_display();
    const std::vector<uint16_t> v = upload_pattern(3);
    const CpuFrame f = build();
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 240);
    EXPECT_EQ(f.pixels[1000], argb_raw(v[1000]));
}

// A scale past what the buffer was sized for (CPU frames go to 4x) is
// shown at 1x rather than written past the buffer's end.
TEST_F(CpuFrames, AScaleTheBufferCannotHoldIsShownAt1x) {
    start_gpu(4);
    g_video_scale = 8;
    show_display();
    const std::vector<uint16_t> v = upload_pattern(5);
    const CpuFrame f = build();
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 240);
    EXPECT_EQ(f.pixels[321], argb_raw(v[321]));
}

TEST_F(CpuFrames, TheSplitScreenKeepsTheLocalHalf) {
    show_display();
    const std::vector<uint16_t> v = upload_pattern(1);
    for (int slot : {0, 1}) {
        SCOPED_TRACE(slot);
        CpuFrameRequest rq = request();
        rq.local_slot = slot;
        const CpuFrame f = build(rq);
        ASSERT_EQ(f.width, 160);
        ASSERT_EQ(f.height, 240);
        EXPECT_FALSE(f.pillarbox) << "a half is never pillarboxed";
        int wrong = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 160; ++x) wrong += f.pixels[y * 160 + x] != argb_raw(v[y * 320 + x + 160 * slot]);
        EXPECT_EQ(wrong, 0);
    }
}

// The buffer cannot hold the 426-column frame: it falls back to the 4:3
// width, is pillarboxed since native-wide was configured, and its ring
// entry says so.
TEST_F(CpuFrames, ANativeWideFrameThatDoesNotFitFallsBack) {
    show_display();
    const std::vector<uint16_t> v = upload_pattern(2);
    std::free(sdl_pixel_buf);
    sdl_pixel_buf = nullptr;
    sdl_pixel_buf_capacity = 0;
    ASSERT_EQ(ensure_sdl_pixel_buf_capacity(320 * 240), 1);
    const uint64_t seq = present_ring_commit(PRESENT_KIND_WIDE, 320, 240, 426);
    CpuFrameRequest rq = request();
    rq.fit43 = false;
    rq.wide = true;
    rq.nw_configured = true;
    rq.out_w = 426;
    rq.ring_seq = seq;
    const CpuFrame f = build(rq);
    EXPECT_EQ(f.width, 320);
    EXPECT_FALSE(f.rendered_wide);
    EXPECT_TRUE(f.pillarbox);
    EXPECT_EQ(f.pixels[5], argb_raw(v[5]));
    PresentRingEntry e{};
    ASSERT_EQ(present_ring_get(seq, &e), 1);
    EXPECT_EQ(e.kind, PRESENT_KIND_OTHER);
    EXPECT_EQ(e.fallback, 1);
    EXPECT_EQ(e.out_w, 320);
}

// ---- 24-bit staging ---------------------------------------------------------------------

class Depth24 : public CpuFrames {
protected:
    void SetUp() override {
        CpuFrames::SetUp();
        show_display(240, true);
        // White 24-bit pixels (all bytes 0xFF), written straight into VRAM
        // so that no upload span is recorded.
        uint16_t *vram = gpu_get_vram();
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 480; ++x) vram[y * 1024 + x] = 0xFFFF;
        gpu_depth24_upload_span_reset();
    }
    // An upload w halfwords wide at x = 0 on a row outside the picture:
    // the guest has uploaded 2w / 3 pixels of each row.
    void upload_span(int w) {
        gp0({0xA0000000u, xy(0, 400), xy(w, 1)});
        for (int i = 0; i < (w + 1) / 2; ++i) gp0(0);
    }
    std::vector<uint32_t> stage(uint32_t w) {
        std::vector<uint32_t> p(size_t(w) * 240, 0x12345678u);
        const GpuDisplayInfo info = display_info();
        depth24_stage_scanout(&info, p.data(), w);
        return p;
    }
    // The first black column of row y (w when none).
    static uint32_t black_from(const std::vector<uint32_t> &p, uint32_t w, int y) {
        uint32_t x = 0;
        while (x < w && p[size_t(y) * w + x] == 0xFFFFFFFFu) ++x;
        for (uint32_t k = x; k < w; ++k)
            if (p[size_t(y) * w + k] != 0xFF000000u) return 9999;  // not one black run
        return x;
    }
};

TEST_F(Depth24, TheRightEdgeIsBlankedFromTheUploadLimitOrTheMargin) {
    struct Case {
        int upload;  // halfwords wide, 0 none
        int margin;
        uint32_t black_from;
    } const cases[] = {
        {0, 8, 312},    // nothing known uploaded: the margin
        {300, 8, 200},  // 600 bytes: 200 pixels
        {474, 8, 312},  // 316 pixels, inside the margin
        {480, 8, 312},  // the whole row
        {300, 0, 320},  // no margin: nothing blanked
        {0, 320, 320},  // a margin as wide as the row: nothing
        {0, 4, 316},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.upload << " " << c.margin);
        gpu_depth24_upload_span_reset();
        if (c.upload) upload_span(c.upload);
        g_video_depth24_trailing_margin = c.margin;
        const std::vector<uint32_t> p = stage(320);
        for (int y : {0, 100, 239}) EXPECT_EQ(black_from(p, 320, y), c.black_from) << "row " << y;
    }
}

TEST_F(Depth24, ARowNarrowerThanEightIsNeverBlanked) {
    s_d24_cutover_blank = 2;
    const std::vector<uint32_t> p = stage(7);
    for (uint32_t v : p) ASSERT_EQ(v, 0xFFFFFFFFu);
    EXPECT_EQ(s_d24_cutover_blank, 2) << "the cut-over waits for a row it may blank";
}

TEST_F(Depth24, RowsOutsideThePictureAreBlack) {
    // An interlaced 24-bit display 224 lines high in a 480-line frame:
    // the picture starts at frame row 2 x (24 - 16).
    gp1(0x08000001u | 0x10u | 0x24u);  // 320 dots, 24-bit, 480 lines
    gp1(0x07000000u | 24u | 248u << 10);
    const GpuDisplayInfo info = display_info();
    ASSERT_EQ(info.frame_height, 480u);
    ASSERT_EQ(info.frame_top, 16u);
    ASSERT_EQ(info.height, 448u);
    std::vector<uint32_t> p(320u * 480u, 0x12345678u);
    g_video_depth24_trailing_margin = 0;
    depth24_stage_scanout(&info, p.data(), 320);
    EXPECT_EQ(p[0], 0xFF000000u);
    EXPECT_EQ(p[15 * 320 + 5], 0xFF000000u);
    EXPECT_EQ(p[16 * 320 + 5], gpu_display_pixel_argb(&info, 5, 0));
    EXPECT_EQ(p[(16 + 447) * 320 + 5], gpu_display_pixel_argb(&info, 5, 447));
    EXPECT_EQ(p[(16 + 448) * 320 + 5], 0xFF000000u);
}

// An MDEC colour decode ending now (one DC-only macroblock).
void decode_now() {
    mdec_write(MDEC_REG_DATA, 1u << 29 | 2u << 27 | 6u);  // 24-bit, 6 words
    for (int i = 0; i < 6; ++i) mdec_write(MDEC_REG_DATA, 0xFE000000u);
    uint32_t out[256];
    while (mdec_dma_read_ready()) mdec_dma_read_words(out, 256);
}

// One host frame of a 24-bit display: the detector, then the staging.
// True when the picture was shown (not blanked).
bool video_frame(Depth24 *t, bool decode) {
    psx_cycle_count += 564480;  // one NTSC frame
    if (decode) decode_now();
    const GpuDisplayInfo info = display_info();
    depth24_cutover_note(&info);
    std::vector<uint32_t> p(320u * 240u);
    depth24_stage_scanout(&info, p.data(), 320);
    (void)t;
    return p[100 * 320 + 10] == 0xFFFFFFFFu;
}

TEST_F(Depth24, AVideoAfterAQuietGapShowsItsFirstTwoFramesBlack) {
    mdec_init();
    psx_cycle_count = 1'000'000'000;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(video_frame(this, false)) << "no video yet";
    EXPECT_FALSE(video_frame(this, true));
    EXPECT_FALSE(video_frame(this, true));
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(video_frame(this, true)) << i;
    // A pause shorter than the quiet gap: the video goes on without a cut.
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(video_frame(this, false));
    EXPECT_TRUE(video_frame(this, true));
    EXPECT_TRUE(video_frame(this, true));
    // Twenty frames (a third of a second) quiet: the next video cuts over.
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(video_frame(this, false));
    EXPECT_FALSE(video_frame(this, true));
    EXPECT_FALSE(video_frame(this, true));
    EXPECT_TRUE(video_frame(this, true));
}

TEST_F(Depth24, A15BitDisplayResetsTheDetector) {
    s_d24_cutover_blank = 2;
    s_d24_saw_gap = 0;
    s_d24_prev_mdec = 1;
    show_display(240, false);
    const GpuDisplayInfo info = display_info();
    depth24_cutover_note(&info);
    EXPECT_EQ(s_d24_cutover_blank, 0);
    EXPECT_EQ(s_d24_saw_gap, 1);
    EXPECT_EQ(s_d24_prev_mdec, 0);
}

TEST_F(Depth24, TheFrameBuildStagesAt1xAndPillarboxes) {
    start_gpu(2);
    g_video_scale = 2;
    show_display(240, true);
    const CpuFrame f = build();
    EXPECT_EQ(f.width, 320);
    EXPECT_EQ(f.height, 240);
    EXPECT_TRUE(f.pillarbox);
}

// ---- 60 FPS smoothing ---------------------------------------------------------------------

constexpr uint64_t kBasis = 0x14650FB0739D0383ull, kPrime = 0x100000001B3ull;

uint64_t fingerprint_every(const std::vector<uint32_t> &p, size_t stride) {
    uint64_t f = kBasis;
    for (size_t i = 0; i < p.size(); i += stride) f = (f ^ p[i]) * kPrime;
    return (uint64_t(p.size()) ^ f) * kPrime;
}

TEST(Smooth60Fingerprint, EveryPixelUpTo8191ThenAbout4096Samples) {
    struct Case {
        size_t n, stride;
    } const cases[] = {{1, 1}, {8191, 1}, {8192, 2}, {12287, 2}, {12288, 3}, {640 * 480, 75}};
    for (const Case &c : cases) {
        std::vector<uint32_t> p(c.n);
        for (size_t i = 0; i < c.n; ++i) p[i] = uint32_t(i * 2654435761u);
        EXPECT_EQ(smooth_60_fingerprint(p.data(), c.n), fingerprint_every(p, c.stride)) << c.n;
        if (c.n > 1) {
            // A pixel between two samples does not count.
            const uint64_t before = smooth_60_fingerprint(p.data(), c.n);
            p[1] ^= 1;
            EXPECT_EQ(smooth_60_fingerprint(p.data(), c.n) != before, c.stride == 1) << c.n;
        }
    }
}

class Smooth60 : public ::testing::Test {
protected:
    void SetUp() override {
        smooth_60_reset();
        g_smooth_60fps = 1;
    }
    void TearDown() override {
        g_smooth_60fps = 0;
        smooth_60_reset();
    }
    // One frame through the smoothing; what is shown.
    static std::vector<uint32_t> show(std::vector<uint32_t> frame, uint32_t w, uint32_t h) {
        smooth_60_present(frame.data(), w, h, 1);
        return frame;
    }
};

std::vector<uint32_t> frame_of(uint32_t seed, size_t n = 16) {
    std::vector<uint32_t> p(n);
    for (size_t i = 0; i < n; ++i) p[i] = 0xFF000000u | ((seed + uint32_t(i) * 3) * 0x010203u & 0xFFFFFFu);
    return p;
}

std::vector<uint32_t> averaged(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
    std::vector<uint32_t> out(a.size());
    for (size_t i = 0; i < a.size(); ++i) out[i] = average(a[i], b[i]);
    return out;
}

TEST_F(Smooth60, FramesShownTwiceAreBlendedAtEachChange) {
    const auto p = frame_of(10), q = frame_of(14), r = frame_of(18);
    testing::internal::CaptureStdout();
    EXPECT_EQ(show(p, 4, 4), p);
    EXPECT_EQ(show(p, 4, 4), p);
    EXPECT_EQ(show(q, 4, 4), averaged(p, q));
    EXPECT_EQ(show(q, 4, 4), q);
    EXPECT_EQ(show(r, 4, 4), averaged(q, r));
    EXPECT_EQ(show(r, 4, 4), r);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tolvane: 60 FPS smoothing active (guest timing preserved)\n");
    // Then the game runs at the full rate: after the blend of its first
    // change every frame is shown as it is.
    const auto s = frame_of(22), t = frame_of(26), u = frame_of(30);
    EXPECT_EQ(show(s, 4, 4), averaged(r, s));
    EXPECT_EQ(show(t, 4, 4), t);
    EXPECT_EQ(show(u, 4, 4), u);

    // A reset (a state load, the display off) forgets the announcement
    // with the rest: the next blend says it again.
    smooth_60_reset();
    testing::internal::CaptureStdout();
    show(p, 4, 4);
    show(p, 4, 4);
    EXPECT_EQ(show(q, 4, 4), averaged(p, q));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tolvane: 60 FPS smoothing active (guest timing preserved)\n");
}

// A pixel whose three colour bytes differ from black by `sum` in all.
uint32_t pixel_with_sum(int sum) {
    const int r = std::min(sum, 255), g = std::min(sum - r, 255), b = sum - r - g;
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

TEST_F(Smooth60, AChangeIsACutWhenMoreThanThreeQuartersChangedStronglyAndTheMeanIsLarge) {
    struct Case {
        int strong;  // of 16 samples at 765
        int rest;    // the others' summed difference
        bool blended;
    } const cases[] = {
        {12, 320, true},   // exactly three quarters changed strongly
        {12, 321, false},  // 321 counts as strong: all 16; mean 654
        {13, 0, false},    // more than three quarters; mean 621
        {0, 360, true},    // all strong, but a mean of 360
        {0, 361, false},
        {16, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.strong << " " << c.rest);
        smooth_60_reset();
        const std::vector<uint32_t> black(16, 0xFF000000u);
        std::vector<uint32_t> next(16);
        for (int i = 0; i < 16; ++i) next[size_t(i)] = i < c.strong ? 0xFFFFFFFFu : pixel_with_sum(c.rest);
        show(black, 4, 4);
        show(black, 4, 4);  // repeated
        EXPECT_EQ(show(next, 4, 4), c.blended ? averaged(black, next) : next);
    }
}

TEST_F(Smooth60, ANewSizeRestartsAndAnIneligibleFrameResets) {
    const auto p = frame_of(1), q = frame_of(9);
    show(p, 4, 4);
    show(p, 4, 4);
    EXPECT_EQ(show(q, 8, 2), q) << "another size: stored, not blended";
    EXPECT_EQ(g_smooth_60_state.width, 8u);
    EXPECT_EQ(g_smooth_60_state.repeat, 0);

    std::vector<uint32_t> copy = q;
    smooth_60_present(copy.data(), 8, 2, 0);
    EXPECT_EQ(copy, q);
    EXPECT_EQ(g_smooth_60_state.valid, 0);
    EXPECT_TRUE(g_smooth_60_state.pixels.empty());

    show(p, 4, 4);
    smooth_60_present(nullptr, 0, 0, 0);
    EXPECT_EQ(g_smooth_60_state.valid, 0) << "no frame (display off)";

    g_smooth_60fps = 0;
    show(p, 4, 4);
    show(p, 4, 4);
    EXPECT_EQ(show(q, 4, 4), q) << "smoothing off";
    EXPECT_EQ(g_smooth_60_state.valid, 0);
}

TEST_F(CpuFrames, SmoothingIsOnlyForCpuPresentedWidePictures) {
    g_smooth_60fps = 1;
    show_display();
    upload_pattern(0);
    build();  // fit43
    EXPECT_EQ(g_smooth_60_state.valid, 0);
    CpuFrameRequest rq = request();
    rq.fit43 = false;
    build(rq);
    EXPECT_EQ(g_smooth_60_state.valid, 1);
    EXPECT_EQ(g_smooth_60_state.width, 320u);
    g_vk_active = true;
    build(rq);
    EXPECT_EQ(g_smooth_60_state.valid, 0) << "Vulkan blends on its own";
    g_smooth_60fps = 0;
}

// ---- the two-frame blend ----------------------------------------------------------------------

TEST_F(CpuFrames, TheTwoFrameBlendAveragesFramesOfTheSameSize) {
    setenv("PSX_FRAME_BLEND", "1", 1);
    frame_blend_reset();
    show_display();
    const std::vector<uint16_t> a = upload_pattern(0);
    CpuFrame f = build();
    EXPECT_EQ(f.pixels[77], argb_raw(a[77])) << "the first frame is shown as it is";
    const std::vector<uint16_t> b = upload_pattern(1);
    f = build();
    EXPECT_EQ(f.pixels[77], average(argb_raw(b[77]), argb_raw(a[77])));
    const std::vector<uint16_t> c = upload_pattern(2);
    f = build();
    EXPECT_EQ(f.pixels[77], average(argb_raw(c[77]), argb_raw(b[77]))) << "with the previous frame as built";

    show_display(224);
    f = build();
    EXPECT_EQ(f.pixels[77], argb_raw(c[77])) << "a new size starts again";

    g_smooth_60fps = 1;  // the smoothing replaces the blend
    upload_pattern(3);
    f = build();
    EXPECT_EQ(f.pixels[77], argb_raw(upload_pattern(3)[77]));
    g_smooth_60fps = 0;
}

TEST(FrameBlend, OnlyAValueStartingWith1SwitchesItOnAndLargeFramesAreLeftAlone) {
    struct Case {
        const char *value;
        bool on;
    } const cases[] = {{"1", true}, {"10", true}, {"0", false}, {"2", false}, {"", false}, {nullptr, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("PSX_FRAME_BLEND", c.value, 1);
        else
            unsetenv("PSX_FRAME_BLEND");
        frame_blend_reset();
        std::vector<uint32_t> a(4, 0xFF000000u), b(4, 0xFFFEFEFEu);
        frame_blend_apply(a.data(), 4);
        frame_blend_apply(b.data(), 4);
        EXPECT_EQ(b[0], c.on ? 0xFF7F7F7Fu : 0xFFFEFEFEu);
    }
    setenv("PSX_FRAME_BLEND", "1", 1);
    frame_blend_reset();
    const size_t big = 327681;
    std::vector<uint32_t> a(big, 0xFF000000u), b(big, 0xFFFEFEFEu);
    frame_blend_apply(a.data(), big);
    frame_blend_apply(b.data(), big);
    EXPECT_EQ(b[0], 0xFFFEFEFEu);
    std::vector<uint32_t> c(327680, 0xFF000000u), d(327680, 0xFFFEFEFEu);
    frame_blend_apply(c.data(), c.size());
    frame_blend_apply(d.data(), d.size());
    EXPECT_EQ(d[327679], 0xFF7F7F7Fu) << "327,680 pixels are still blended";
    unsetenv("PSX_FRAME_BLEND");
    frame_blend_reset();
}

}  // namespace
