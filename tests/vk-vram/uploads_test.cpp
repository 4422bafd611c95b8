// The Vulkan backend's CPU side: the upload queue's merges, wrapped pieces
// and full queue, the readback paid once and retried after the staging
// seam failed, failed uploads queued again, copies across the edges of VRAM
// against the software copy, the 24-bit display rules, and the whole-VRAM
// moves at init and after a state load.
#include "vk_vram_world.h"

namespace {

using namespace vk_vram_test;

using Box = std::array<int, 4>;

// Lists the pending rectangles in queue order, with both corners inclusive, so a comparison with a
// wanted list checks the merging, the splitting and the order at once.
std::vector<Box> queued() {
    std::vector<Box> q;
    for (int i = 0; i < s_up_nrects; i++) {
        const UploadRect &r = s_up_rects[i];
        q.push_back({r.x0, r.y0, r.x1, r.y1});
    }
    return q;
}

class Uploads : public VramWorld {};

TEST_F(Uploads, WritesTransfersAndFillsQueueMergedAndWrappedRectangles) {
    start(1);
    ASSERT_EQ(s_up_nrects, 0) << "init uploaded the whole VRAM";
    // 960 words, exactly the 48 x 20 transfer further down.
    const std::vector<uint16_t> block(size_t(48) * 20, 0x1234);
    struct Case {
        const char *what;
        std::function<void()> write;
        std::vector<Box> want;
    };
    // Corners are inclusive. The transfer shows the split: x runs 1000..1047, which gives columns
    // 1000..1023 and 0..23, and y runs 500..519, which gives rows 500..511 and 0..7. The four
    // pieces are queued right then left, upper rows first. The two diagonal words stay apart
    // because their common box would take in two words that neither write touched.
    const Case cases[] = {
        {"1,000 writes along a row",
         [] {
             // Each word lies directly beside the rectangle gathered so far and extends it by one
             // column. Without that merge the row would overrun the 64 entries of the queue.
             for (int x = 0; x < 1000; x++) vkb_vram_write(x, 7, 0x7FFF);
         },
         {{0, 7, 999, 7}}},
        {"one column", [] { vkb_vram_write(10, 10, 1), vkb_vram_write(10, 11, 1); }, {{10, 10, 10, 11}}},
        {"diagonal",
         [] { vkb_vram_write(10, 10, 1), vkb_vram_write(11, 11, 1); },
         {{10, 10, 10, 10}, {11, 11, 11, 11}}},
        {"contained and containing",
         [] {
             // The fill covers 8..12 both ways, so it swallows the queued word at (10, 10), and
             // the later word at (9, 9) already lies inside it. One entry remains, whichever of
             // the two came first.
             vkb_vram_write(10, 10, 1);
             vkb_fill_rect(8, 8, 5, 5, 2);
             vkb_vram_write(9, 9, 3);
         },
         {{8, 8, 12, 12}}},
        {"transfer across both edges", [&] { vkb_vram_transfer_in(1000, 500, 48, 20, block.data()); },
         {{1000, 500, 1023, 511}, {0, 500, 23, 511}, {1000, 0, 1023, 7}, {0, 0, 23, 7}}},
        {"fill across the right edge",
         [] { vkb_fill_rect(1008, 0, 32, 16, 0x1F); },
         {{1008, 0, 1023, 15}, {0, 0, 15, 15}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Drops what the previous case queued, without uploading it, so each case is judged from
        // an empty queue.
        s_up_nrects = 0;
        c.write();
        EXPECT_EQ(queued(), c.want);
    }
    flush_cpu_upload();
    vk_gpu_sync_internal();
}

TEST_F(Uploads, TheSixtyFifthRectangleUploadsWhenReadyAndCollapsesBefore) {
    // Before init: the queue only collects, and a full one becomes its box.
    for (int i = 0; i < 65; i++) up_add(3 * i, 3 * i, 3 * i, 3 * i);
    // The points are three apart on the diagonal, so no two of them merge. The last one is at 3 x
    // 64 = 192, which gives the box its far corner.
    EXPECT_EQ(queued(), (std::vector<Box>{{0, 0, 192, 192}}));
    s_up_nrects = 0;

    start(1);
    // Counters start at zero here so the checks below see only the work of this queue, not the
    // uploads done by init.
    s_perf_cur = {};
    for (int i = 0; i < 64; i++) up_add(3 * i, 3 * i, 3 * i, 3 * i);
    EXPECT_EQ(s_up_nrects, 64);
    EXPECT_EQ(s_perf_cur.upload, 0u);
    // The 65th rectangle finds no free entry. The 64 waiting ones go out in one upload with a blit
    // for each, and the new one is then queued alone.
    up_add(500, 400, 501, 401);
    EXPECT_EQ(s_perf_cur.upload, 1u);
    EXPECT_EQ(s_perf_cur.blit, 64u);
    EXPECT_EQ(queued(), (std::vector<Box>{{500, 400, 501, 401}}));
    flush_cpu_upload();

    // A full queue whose upload finds no staging becomes its box.
    for (int i = 0; i < 64; i++) up_add(3 * i, 3 * i, 3 * i, 3 * i);
    s_fail_staging = 1;
    up_add(500, 400, 501, 401);
    // The old points reach from 0 to 3 x 63 = 189, and joining the new rectangle stretches the box
    // to (501, 401). The box covers more than was written but loses none of the pending words.
    EXPECT_EQ(queued(), (std::vector<Box>{{0, 0, 501, 401}}));
    flush_cpu_upload();
    vk_gpu_sync_internal();
}

TEST(UploadOffsets, EachRectangleStartsAtAnEvenPixel) {
    // After the leading 1 come inclusive corners, so the areas are 3 x 1 = 3, 2 x 2 = 4 and 1 x 3
    // = 3 pixels. The first is padded to 4, the second starts there and ends at 8, and the third
    // ends at 11, which the returned total rounds up to 12.
    const UploadRect rects[3] = {{1, 0, 0, 2, 0}, {1, 10, 10, 11, 11}, {1, 5, 5, 5, 7}};
    uint32_t offsets[3];
    EXPECT_EQ(upload_offsets(rects, 3, offsets), 12u);
    EXPECT_EQ((std::vector<uint32_t>(offsets, offsets + 3)), (std::vector<uint32_t>{0, 4, 8}));
}

TEST_F(Uploads, TheBlitSetsLastSixtyFourCopiesBetweenSyncs) {
    start(1);
    // A sync first, so the count of used blit sets starts from zero whatever start() took.
    vk_gpu_sync_internal();
    s_perf_cur = {};
    for (int i = 0; i < 64; i++) vkb_copy_rect(0, 0, 100, 100, 8, 8);
    EXPECT_EQ(s_perf_cur.sync, 0u);
    EXPECT_EQ(s_ds_blit_idx, 64);
    // All 64 sets may still be in use by recorded copies, so this copy has to sync before it can
    // take one. The index then stands at 1 because the copy uses the first set again.
    vkb_copy_rect(0, 0, 100, 100, 8, 8);
    EXPECT_EQ(s_perf_cur.sync, 1u);
    EXPECT_EQ(s_ds_blit_idx, 1);
    EXPECT_EQ(s_perf_cur.copy, 65u);
    vk_gpu_sync_internal();
}

TEST_F(Uploads, TwoReadsAfterADrawReadBackOnce) {
    start(1);
    vkb_draw_flat_rect(0, 0, 16, 16, 0x03E0);
    s_perf_cur = {};
    // The draw left the CPU copy out of date, so this read pays for the sync and the pack and
    // clears s_gpu_dirty. The second read finds the flag clear and answers from the CPU copy.
    EXPECT_EQ(vkb_vram_read(5, 5), 0x03E0);
    EXPECT_EQ(vkb_vram_read(6, 5), 0x03E0);
    EXPECT_EQ(s_perf_cur.pack, 1u);
    EXPECT_EQ(s_perf_cur.sync, 1u);
    EXPECT_EQ(s_gpu_dirty, 0);
}

TEST_F(Uploads, WithoutStagingTheReadAnswersTheCpuWordAndTheUploadWaitsForTheNextFlush) {
    start(1);
    vkb_draw_flat_rect(0, 0, 16, 16, 0x03E0);
    // The readback's staging fails: the old CPU word, and the next read
    // tries again.
    s_fail_staging = 1;
    EXPECT_EQ(vkb_vram_read(5, 5), 0);
    // The flag has to survive the failure. Were it cleared, the next read would take the old CPU
    // word for a current one and the drawing would never be read back.
    EXPECT_EQ(s_gpu_dirty, 1);
    EXPECT_EQ(vkb_vram_read(5, 5), 0x03E0);

    // The upload's staging fails: the rectangle is queued again, the read
    // answers the CPU word, and the next flush carries it to the GPU.
    vkb_draw_flat_rect(0, 0, 16, 16, 0x001F);
    const std::vector<uint16_t> words(16, 0x7C00);
    // Now both sides hold news: the drawing is only on the GPU, these words only in the CPU copy.
    // The upload has to go first, since a readback before it would bring the GPU's old words over
    // the new 0x7C00.
    vkb_vram_transfer_in(100, 100, 4, 4, words.data());
    s_fail_staging = 1;
    EXPECT_EQ(vkb_vram_read(101, 101), 0x7C00);
    EXPECT_EQ(queued(), (std::vector<Box>{{100, 100, 103, 103}}));
    // With its upload failed, the read does not go on to the readback, so the drawing is still
    // owed to the CPU copy.
    EXPECT_EQ(s_gpu_dirty, 1);
    // The seam fails one request only, so this read uploads the rectangle and then reads back. The
    // transferred word survives that, and the drawn word at (5, 5) arrives with it.
    EXPECT_EQ(vkb_vram_read(101, 101), 0x7C00);
    EXPECT_EQ(vkb_vram_read(5, 5), 0x001F);
    EXPECT_EQ(s_up_nrects, 0);
    const std::vector<uint16_t> raw = raw_mirror();
    ASSERT_EQ(raw.size(), size_t(kW) * kH);
    // Read from the GPU's own raw image, which shows that the upload really happened and the CPU
    // copy was not merely left alone.
    EXPECT_EQ(raw[101 * 1024 + 101], 0x7C00);
}

class Copies : public VramWorld, public testing::WithParamInterface<int> {};

TEST_P(Copies, CopiesAcrossTheEdgesEqualTheSoftwareCopyWordForWord) {
    start(GetParam());
    std::vector<uint16_t> soft;
    const std::vector<uint16_t> got = play_both(random_words(7), [](const GpuRenderBackend &b) {
        // The target columns are 1000..1023 and then 0..75, which overlap the source columns
        // 0..99. The result therefore depends on the order in which words are read and written,
        // and the GPU has to give the software's answer.
        b.copy_rect(0, 0, 1000, 0, 100, 10);
        // Here only the source wraps: rows 500..511, then 0..7.
        b.copy_rect(0, 500, 0, 100, 10, 20);
        // Source and target both wrap in both directions and also overlap: columns 1020..1023 and
        // 0..25 go to 1010..1023 and 0..15, rows 508..511 and 0..5 to 505..511 and 0..2.
        b.copy_rect(1020, 508, 1010, 505, 30, 10);
    }, &soft);
    EXPECT_TRUE(got == soft) << vc::compare(soft.data(), got.data()).describe();
}

TEST_P(Copies, AMaskCheckingCopyKeepsMaskedWordsOnTheGpu) {
    start(GetParam());
    std::vector<uint16_t> start_vram(size_t(kW) * kH, 0);
    for (int x = 0; x < 64; x++) start_vram[size_t(x)] = uint16_t(0x0400 + x);
    // Odd columns of the target row carry the mask bit (0x8011), even ones do not (0x0011). The
    // source row has it nowhere, so any mask bit on a copied word comes from the copy itself.
    for (int x = 0; x < 64; x++) start_vram[size_t(kW) * 10 + size_t(x)] = uint16_t((x & 1) << 15 | 0x0011);
    std::vector<uint16_t> soft;
    const std::vector<uint16_t> got = play_both(start_vram, [](const GpuRenderBackend &b) {
        b.set_mask_bits(1, 1);
        b.copy_rect(0, 0, 0, 10, 64, 1);
        b.set_mask_bits(0, 0);
    }, &soft);
    // With setting and checking both on, column 3 keeps 0x8011 because it was masked, while column
    // 2 takes 0x0402 and gains the mask bit, 0x8402.
    for (int x = 0; x < 64; x++)
        EXPECT_EQ(got[size_t(kW) * 10 + size_t(x)], x & 1 ? 0x8011 : uint16_t(0x8400 + x)) << x;
}

INSTANTIATE_TEST_SUITE_P(Scales, Copies, testing::Values(1, 2, 4),
                         [](const testing::TestParamInfo<int> &i) { return "x" + std::to_string(i.param); });

class Depth24 : public VramWorld {};

TEST_F(Depth24, FramesOfTheDisplayedPictureStayOutOfTheGpuImages) {
    start(1);
    display(true);
    struct Case {
        const char *what;
        int x, y, w, h;
        bool queued;
    };
    // A 24-bit pixel takes one and a half words, so the 320 x 240 picture is 480 words wide. Only
    // a transfer that fits the picture like a frame is kept back; one beside it, one far larger
    // and one much smaller are queued as usual.
    const Case cases[] = {
        {"a frame", 0, 0, 480, 240, false},
        {"below the picture", 0, 256, 480, 240, true},
        {"all of VRAM", 0, 0, 1024, 512, true},
        {"small", 0, 0, 64, 64, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint16_t> words(size_t(c.w) * size_t(c.h), 0x1234);
        // Empties the queue, so a rectangle found afterwards can only come from this transfer.
        flush_cpu_upload();
        vkb_vram_transfer_in(c.x, c.y, c.w, c.h, words.data());
        EXPECT_EQ(s_up_nrects > 0, c.queued);
        // The flag is 1 for the queued transfers too, so it does not tell whether a given transfer
        // was kept back.
        EXPECT_EQ(s_depth24_skip_up, 1);
    }
    EXPECT_EQ(depth24_is_frame(0, 0, 480, 240, 0, 0, 320, 240), 1);
    EXPECT_EQ(depth24_is_frame(0, 256, 480, 240, 0, 0, 320, 240), 0);
    flush_cpu_upload();
    vk_gpu_sync_internal();
}

// A texture written just before a movie starts is drawn as the software
// draws it, and the frames the guest sends stay in the CPU copy through
// the readback.
TEST_F(Depth24, ATextureWrittenBeforeTheSwitchIsDrawnAfterIt) {
    start(1);
    std::vector<uint16_t> start_vram(size_t(kW) * kH, 0);
    std::vector<uint16_t> texture(32 * 16), frame = random_words(3);
    // Equal values of 1 to 29 in all three colour fields. No word is 0, which PlayStation textures
    // treat as transparent, so every texel is drawn.
    for (size_t i = 0; i < texture.size(); i++) texture[i] = uint16_t(0x0421 * (i % 29 + 1));
    frame.resize(480 * 240);
    std::vector<uint16_t> soft;
    const std::vector<uint16_t> got = play_both(start_vram, [&](const GpuRenderBackend &b) {
        // The scene is played twice and the first run ends in 24-bit mode. Without this line the
        // renderer would receive the texture with the switch already made.
        display(false);
        b.vram_transfer_in(512, 0, 32, 16, texture.data());
        display(true);
        b.vram_transfer_in(0, 0, 480, 240, frame.data());
        b.set_color_modulation(128, 128, 128, 1);
        // Page 8 starts at column 8 x 64 = 512, where the texture was written, and colour mode 2
        // reads its words directly, without a CLUT.
        b.draw_textured_rect(600, 300, 32, 16, 0, 0, 0, 0, uint16_t(8 | 2 << 7));
    }, &soft);
    EXPECT_EQ(s_up_nrects, 0);
    EXPECT_TRUE(s_d24_skip_box.active);
    EXPECT_EQ(vc::compare(soft.data(), got.data(), {}, 0x8000).equal, kW * kH)
        << vc::compare(soft.data(), got.data(), {}, 0x8000).describe();
}

TEST_F(Depth24, TheDisplayConversionShowsTheFrameWhileTheGpuDrawsElsewhere) {
    start(1);
    std::vector<uint16_t> frame = random_words(5);
    frame.resize(480 * 240);
    display(true);
    auto scene = [&](const GpuRenderBackend &b) {
        b.vram_transfer_in(0, 0, 480, 240, frame.data());
        b.draw_flat_triangle(600, 300, 700, 300, 600, 400, 0x7C1F);
    };
    std::vector<uint16_t> soft(size_t(kW) * kH, 0);
    sw_renderer_init(soft.data());
    reset_state(SW_BACKEND);
    scene(SW_BACKEND);
    std::vector<uint32_t> want(320 * 240), got(320 * 240);
    const int want_n = sw_render_display(want.data(), 320 * 4, 0, 0, 320, 240);
    sw_renderer_init(nullptr);

    vkb_init(vram.data());
    reset_state(table());
    scene(table());
    // The triangle makes the GPU copy the newer one, so the conversion has to read back first, and
    // that readback must not overwrite the frame, which the GPU never received.
    ASSERT_EQ(s_gpu_dirty, 1);
    EXPECT_EQ(vkb_render_display(got.data(), 320 * 4, 0, 0, 320, 240), want_n);
    EXPECT_EQ(s_gpu_dirty, 0);
    EXPECT_TRUE(got == want);
    // The point (620, 350) is 20 right of and 50 below the triangle's right-angled corner, and 20
    // + 50 is less than its legs of 100, so it lies inside.
    EXPECT_EQ(vram[size_t(kW) * 350 + 620], 0x7C1F) << "the drawing was read back";

    // Leaving 24-bit mode sends the kept band to the GPU images.
    display(false);
    // Changing the display state alone moves nothing; this write is the first backend call to meet
    // the new mode. It lies outside the frame, so the comparison below is not disturbed.
    vkb_vram_write(1000, 500, 1);
    EXPECT_FALSE(s_d24_skip_box.active);
    flush_cpu_upload();
    const std::vector<uint16_t> raw = raw_mirror();
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 480, raw.begin()));
}

class WholeVram : public VramWorld, public testing::WithParamInterface<int> {};

TEST_P(WholeVram, InitAndTheRestageMakeTheGpuCopyEqualToTheCpuVram) {
    const int s = GetParam();
    vram = random_words(11);
    const std::vector<uint16_t> first = vram;
    vkb_set_scale(s);
    // The words are in place and attached before init runs, because init itself uploads the whole
    // VRAM. The scale is set beforehand too.
    vkb_init(vram.data());
    ASSERT_EQ(init(s), 1);
    EXPECT_TRUE(raw_mirror() == first);
    // The scaled image agrees: a readback packed from it gives the words.
    s_gpu_dirty = 1;
    // Nothing was drawn, so the flag was raised by hand to force a readback.
    vk_renderer_sync_cpu();
    EXPECT_TRUE(vram == first) << vc::compare(first.data(), vram.data()).describe();

    const std::vector<uint16_t> second = random_words(12);
    // The words go straight into the CPU vector, as a state load would put them, and no transfer
    // queues them. The GPU images stay old until the restage.
    vram = second;
    vkb_init(vram.data());
    display(true);
    s_depth24_skip_up = 0;
    vk_renderer_restage_vram_after_savestate();
    // The restage takes the 24-bit mode from the display state again, yet still sends all of VRAM,
    // the displayed picture included.
    EXPECT_EQ(s_depth24_skip_up, 1);
    EXPECT_TRUE(raw_mirror() == second);
    s_gpu_dirty = 1;
    vk_renderer_sync_cpu();
    EXPECT_TRUE(vram == second) << vc::compare(second.data(), vram.data()).describe();
}

INSTANTIATE_TEST_SUITE_P(Scales, WholeVram, testing::Values(1, 2, 4),
                         [](const testing::TestParamInfo<int> &i) { return "x" + std::to_string(i.param); });

}  // namespace
