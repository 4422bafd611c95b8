// GP0 words collected into commands, uploads, polylines, VRAM reads,
// GPUSTAT and the GP1 commands, on the software backend.
#include "gpu_test_util.h"

#include <vector>

using namespace gpu_test;

namespace {

// ---- command lengths ---------------------------------------------------------

// The console's command lengths, written out by family.
int expected_words(unsigned op) {
    if (op == 0x02) return 3;
    if (op < 0x20) return 1;
    if (op < 0x40) {
        const bool textured = op & 4, quad = op & 8, shaded = op & 0x10;
        const int verts = quad ? 4 : 3;
        return 1 + verts * (1 + textured) + (shaded ? verts - 1 : 0);
    }
    if (op < 0x60) {
        if (op & 8) return -1;  // polyline
        return (op & 0x10) ? 4 : 3;
    }
    if (op < 0x80) {
        const unsigned size = (op >> 3) & 3;  // 0 free, 1 dot, 2 8x8, 3 16x16
        return 2 + (op & 4 ? 1 : 0) + (size == 0 ? 1 : 0);
    }
    if (op < 0xA0) return 4;
    if (op < 0xE0) return 3;
    if (op < 0xF0) return 1;
    if (op < 0xFF) return 0;
    return 1;
}

TEST(CommandWords, EveryCommandByte) {
    for (unsigned op = 0; op < 256; ++op)
        EXPECT_EQ(gp0_command_word_count(uint8_t(op)), expected_words(op)) << std::hex << op;
    // A few by hand.
    EXPECT_EQ(gp0_command_word_count(0x3C), 12);
    EXPECT_EQ(gp0_command_word_count(0x2C), 9);
    EXPECT_EQ(gp0_command_word_count(0x34), 9);
    EXPECT_EQ(gp0_command_word_count(0x64), 4);
    EXPECT_EQ(gp0_command_word_count(0x7C), 3);
}

class CommandStream : public GpuTest {};

TEST_F(CommandStream, FillExecutesOnItsThirdWord) {
    const uint16_t c = rgb15(31, 0, 0);
    gp0(0x020000FFu);  // red fill
    gp0(xy(0, 0));
    EXPECT_EQ(px(0, 0), 0);
    gp0(xy(16, 1));
    EXPECT_EQ(px(0, 0), c);
    EXPECT_EQ(px(15, 0), c);
    EXPECT_EQ(px(16, 0), 0);
    EXPECT_EQ(count_eq_all(c), 16);
}

TEST_F(CommandStream, Gp1ResetCommandAbandonsTheCommand) {
    gp0({0x020000FFu, xy(0, 0)});
    gp1(0x01000000u);
    // The next word is a command again: a fill of green at (32, 0).
    gp0({0x0200F800u, xy(32, 0), xy(16, 1)});
    EXPECT_EQ(px(0, 0), 0);
    EXPECT_EQ(px(32, 0), rgb15(0, 31, 0));
    EXPECT_EQ(count_eq_all(rgb15(0, 31, 0)), 16);
    EXPECT_EQ(count_eq_all(rgb15(31, 0, 0)), 0);
}

TEST_F(CommandStream, Gp1ResetAbandonsAnUploadAndLaterDataIsCommands) {
    gp0({0xA0000000u, xy(0, 0), xy(4, 4), 0x00010001u});
    gp1(0x01000000u);
    gp0({0x020000FFu, xy(64, 0), xy(16, 1)});  // would be upload data
    EXPECT_EQ(px(64, 0), rgb15(31, 0, 0));
    EXPECT_EQ(px(0, 0), 1);  // written before the abandon
}

TEST_F(CommandStream, UploadOfThreeByOneTakesTwoWords) {
    gp0({0xA0000000u, xy(10, 20), xy(3, 1)});
    gp0(0x22221111u);
    gp0(0x44443333u);  // 0x4444 falls off the rectangle
    EXPECT_EQ(px(10, 20), 0x1111);
    EXPECT_EQ(px(11, 20), 0x2222);
    EXPECT_EQ(px(12, 20), 0x3333);
    EXPECT_EQ(px(13, 20), 0);
    EXPECT_EQ(px(10, 21), 0);
    // Back in command state: a fill.
    gp0({0x020000FFu, xy(0, 100), xy(16, 1)});
    EXPECT_EQ(px(0, 100), rgb15(31, 0, 0));
}

TEST_F(CommandStream, UploadWrapsAtTheVramEdges) {
    upload(1022, 511, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(px(1022, 511), 1);
    EXPECT_EQ(px(1023, 511), 2);
    EXPECT_EQ(px(0, 511), 3);
    EXPECT_EQ(px(1, 511), 4);
    EXPECT_EQ(px(1022, 0), 5);
    EXPECT_EQ(px(1, 0), 8);
}

TEST_F(CommandStream, UploadSizeZeroIsTheWholeVram) {
    gp0({0xA0000000u, xy(0, 0), xy(0, 0)});
    // 1024 x 512 pixels = 262,144 words; each pixel gets (x ^ y) & 0x7FFF.
    for (uint32_t i = 0; i < 262143; ++i) {
        const uint32_t p = 2 * i, x = p & 1023, y = p >> 10;
        gp0(((x ^ y) & 0x7FFF) | (((x + 1) ^ y) & 0x7FFF) << 16);
    }
    // Still data: a fill command word lands as the last two pixels.
    gp0(0x0200001Fu);
    EXPECT_EQ(px(1022, 511), 0x001F);
    EXPECT_EQ(px(1023, 511), 0x0200);
    EXPECT_EQ(px(5, 3), 5 ^ 3);
    EXPECT_EQ(px(1000, 400), (1000 ^ 400) & 0x7FFF);
    // Now a command again.
    gp0({xy(0, 0), xy(16, 1)});  // not taken as a fill's arguments
    EXPECT_EQ(px(0, 0), 0);
    EXPECT_EQ(px(1, 0), 1);
}

TEST_F(CommandStream, UploadHonoursTheMaskBits) {
    set_px(1, 0, 0x8123);
    gp0(0xE6000002u);  // check mask
    upload(0, 0, 2, 1, {0x0011, 0x0022});
    EXPECT_EQ(px(0, 0), 0x0011);
    EXPECT_EQ(px(1, 0), 0x8123);  // protected
    gp0(0xE6000001u);  // set mask, no check
    upload(0, 1, 2, 1, {0x0011, 0x0022});
    EXPECT_EQ(px(0, 1), 0x8011);
    EXPECT_EQ(px(1, 1), 0x8022);
}

TEST_F(CommandStream, UploadReachesTheBackendAtCommit) {
    // The staging copy goes through vram_transfer_in: with a scaled copy the
    // uploaded picture appears in the hires readout too.
    gr_set_scale(2);
    gpu_init();
    upload(0, 0, 2, 1, {0x7FFF, 0x001F});
    uint32_t argb[4 * 2];
    gr_render_display_hires(argb, 4 * 4, 0, 0, 2, 1);
    EXPECT_EQ(argb[0], 0xFFFFFFFFu);
    EXPECT_EQ(argb[1], 0xFFFFFFFFu);
    EXPECT_EQ(argb[2], 0xFFFF0000u);
    EXPECT_EQ(argb[4 + 3], 0xFFFF0000u);
    gr_set_scale(1);
}

// ---- polylines ------------------------------------------------------------------

TEST_F(CommandStream, MonoPolylineTerminatorOnlyFromTheThirdWord) {
    open_draw_area();
    const uint32_t white = 0xFFFFFF;
    gp0(0x48000000u | white);
    // The first vertex word looks like a terminator: it is the vertex
    // (-683, -683) (0x555 as an 11-bit signed number).
    gp0(0x55555555u);
    gp0(xy(10, 10));   // (-683,-683)-(10,10): 693 rows, skipped
    gp0(xy(20, 10));   // drawn: (10,10)-(20,10)
    gp0(0x55555555u);  // from the third vertex word on: the terminator
    gp0({0x020000FFu, xy(0, 100), xy(16, 1)});  // a command again
    EXPECT_EQ(count_not(10, 10, 20, 10, 0x7FFF), 0);
    EXPECT_EQ(px(9, 10), 0);
    EXPECT_EQ(px(9, 9), 0);  // the skipped segment left nothing
    EXPECT_EQ(px(0, 100), rgb15(31, 0, 0));
}

TEST_F(CommandStream, MonoPolylineSecondWordTerminatorIsAVertex) {
    open_draw_area();
    gp0(0x48FFFFFFu);
    gp0(xy(5, 5));
    gp0(0x50005000u);  // the terminator pattern as the second vertex: (0, 0)
    gp0(0x50005000u);  // from the third vertex word on it ends the polyline
    EXPECT_EQ(px(5, 5), 0x7FFF);
    EXPECT_EQ(px(0, 0), 0x7FFF);
    EXPECT_EQ(px(3, 3), 0x7FFF);
}

TEST_F(CommandStream, PolylineLongSegmentSkippedNextStartsAtItsEnd) {
    open_draw_area();
    gp0(0x480000FFu);  // red
    gp0(xy(1000, 5));
    gp0(xy(-30, 5));  // 1030 columns: skipped
    gp0(xy(10, 5));   // drawn from (-30, 5), the skipped segment's end
    gp0(0x55555555u);
    EXPECT_EQ(count_not(0, 5, 10, 5, rgb15(31, 0, 0)), 0);
    EXPECT_EQ(count_not(11, 5, 1023, 5, 0), 0);
}

TEST_F(CommandStream, ShadedPolylineColoursAndTerminator) {
    open_draw_area();
    // Shaded polyline: c0 (command), v0, c1, v1, c2, v2, terminator.
    gp0(0x58000000u | rgb24_of5(0, 0, 0));
    gp0(xy(0, 50));
    gp0(rgb24_of5(31, 0, 0));
    gp0(xy(31, 50));  // red 0 -> 31 over 31 steps: red = x
    gp0(0x55555555u);  // at phase 3: terminator
    gp0({0x0200F800u, xy(0, 60), xy(16, 1)});
    for (int x = 0; x <= 31; ++x) EXPECT_EQ(px(x, 50), rgb15(x, 0, 0)) << x;
    EXPECT_EQ(px(0, 60), rgb15(0, 31, 0));
}

TEST_F(CommandStream, ShadedPolylineTerminatorNotTakenAsFirstColour) {
    open_draw_area();
    gp0(0x58000000u | 0xF8);  // red
    gp0(xy(0, 70));
    gp0(0x50005000u);  // phase 1: a colour (0x005000 -> green 0x50 >> 3 = 10), not the end
    gp0(xy(4, 70));
    gp0(0x50005000u);  // phase 3: the end
    EXPECT_EQ(px(0, 70), rgb15(31, 0, 0));
    EXPECT_EQ(px(4, 70), rgb15(0, 10, 0));
}

// ---- VRAM to CPU ----------------------------------------------------------------

TEST_F(CommandStream, GpureadOfOnePixelLatches) {
    set_px(7, 9, 0x1234);
    gp0({0xC0000000u, xy(7, 9), xy(1, 1)});
    EXPECT_EQ(gpu_read_gpustat() & (1u << 27), 1u << 27);
    EXPECT_EQ(gpu_read_gpuread(), 0x00001234u);
    EXPECT_EQ(gpu_read_gpustat() & (1u << 27), 0u);
    EXPECT_EQ(gpu_read_gpuread(), 0x00001234u);
    EXPECT_EQ(gpu_read_gpuread(), 0x00001234u);
}

TEST_F(CommandStream, GpureadWalksTheRectangleAndWraps) {
    set_px(1023, 0, 0x000A);
    set_px(0, 0, 0x000B);
    set_px(1, 0, 0x000C);
    set_px(1023, 1, 0x000D);
    set_px(0, 1, 0x000E);
    set_px(1, 1, 0x000F);
    gp0({0xC0000000u, xy(1023, 0), xy(3, 2)});
    EXPECT_EQ(gpu_read_gpuread(), 0x000B000Au);
    EXPECT_EQ(gpu_read_gpuread(), 0x000D000Cu);  // row ends inside the word
    EXPECT_EQ(gpu_read_gpuread(), 0x000F000Eu);
    EXPECT_EQ(gpu_read_gpuread(), 0x000F000Eu);  // ended: the last word again
}

TEST_F(CommandStream, ReadRunsBesideOtherCommands) {
    set_px(0, 0, 0x0001);
    set_px(1, 0, 0x0002);
    set_px(2, 0, 0x0003);
    set_px(3, 0, 0x0004);
    gp0({0xC0000000u, xy(0, 0), xy(4, 1)});
    EXPECT_EQ(gpu_read_gpuread(), 0x00020001u);
    gp0({0x020000FFu, xy(0, 0), xy(16, 1)});  // overwrites the rest
    EXPECT_EQ(gpu_read_gpuread(), uint32_t(rgb15(31, 0, 0)) * 0x10001u);
}

TEST_F(CommandStream, InformationRequests) {
    gp0({0xE2012345u, 0xE3000000u | (17u << 10) | 33u, 0xE4000000u | (200u << 10) | 300u});
    gp0(0xE5000000u | ((uint32_t(-7) & 0x7FF) << 11) | 12u);
    struct {
        uint32_t request, latch;
    } cases[] = {
        {0x10000002u, 0x12345u},
        {0x10000003u, (17u << 10) | 33u},
        {0x10000004u, (200u << 10) | 300u},
        {0x10000005u, ((uint32_t(-7) & 0x7FF) << 11) | 12u},
        {0x10000007u, 2u},
        {0x10000000u, 2u},  // unchanged
        {0x10000006u, 2u},
        {0x1000000Fu, 2u},
        {0x1F000008u, 0u},  // 1Fh is a request too
        {0x10000001u, 0u},
    };
    for (const auto &c : cases) {
        gp1(c.request);
        EXPECT_EQ(gpu_read_gpuread(), c.latch) << std::hex << c.request;
    }
}

TEST_F(CommandStream, DrawOffsetMinus1024) {
    gp0(0xE5000400u);
    gp1(0x10000005u);
    EXPECT_EQ(gpu_read_gpuread(), 0x400u);
    GpuDrawAreaInfo info;
    gpu_get_draw_area(&info);
    EXPECT_EQ(info.offset_x, -1024);
    EXPECT_EQ(info.offset_y, 0);
}

// ---- GPUSTAT and GP1 ----------------------------------------------------------------

TEST_F(CommandStream, StatusAfterReset) {
    EXPECT_EQ(gpu_read_gpustat(), 0x14800000u);
    gp0(0xE10007FFu);
    gp1(0x08000000u | 0x7Fu);
    gp1(0x04000002u);
    gp1(0x00000000u);
    EXPECT_EQ(gpu_read_gpustat(), 0x14800000u);
}

TEST_F(CommandStream, StatusFields) {
    // Page x 15, y 1, semi-transparency 3, depth 3, dither, drawing to the
    // display: GPUSTAT bits 0-10; texture disable (E1h bit 11) is bit 15.
    gp0(0xE1000000u | 0x7FFu);
    EXPECT_EQ(gpu_read_gpustat() & 0x87FFu, 0x07FFu);
    gp0(0xE1000800u);
    EXPECT_EQ(gpu_read_gpustat() & 0x87FFu, 0x8000u);
    gp0(0xE6000003u);
    EXPECT_EQ(gpu_read_gpustat() & 0x1800u, 0x1800u);
    gp1(0x03000000u);  // display on
    EXPECT_EQ(gpu_read_gpustat() & (1u << 23), 0u);
    gp1(0x04000001u);
    EXPECT_EQ(gpu_read_gpustat() & 0x62000000u, 0x22000000u);  // bit 25 and direction 1
    gp1(0x04000000u);
    EXPECT_EQ(gpu_read_gpustat() & 0x62000000u, 0u);
    gp1(0x08000000u | 0x01u | 0x04u | 0x08u | 0x10u | 0x20u | 0x40u | 0x80u);
    // hres1 1 (17-18), vres (19), PAL (20), 24-bit (21), interlace (22),
    // hres2 (16), reverse (14)
    EXPECT_EQ(gpu_read_gpustat() & 0x007F4000u, 0x007F4000u & ~(1u << 18));
}

TEST_F(CommandStream, DisplayModeAliasesAndUnknownIndices) {
    gp1(0xC8000008u);  // C8h is 08h: PAL
    EXPECT_EQ(gpu_read_gpustat() & (1u << 20), 1u << 20);
    gp1(0x48000000u);
    EXPECT_EQ(gpu_read_gpustat() & (1u << 20), 0u);
}

TEST_F(CommandStream, InterlaceFieldClearedWithInterlaceOff) {
    gp1(0x08000020u);  // interlace on
    gpu_vblank_tick();   // field = old lcf (0), lcf 1
    gpu_vblank_tick();   // field = 1
    EXPECT_EQ(gpu_read_gpustat() & (1u << 13), 1u << 13);
    gp1(0x08000000u);
    EXPECT_EQ(gpu_read_gpustat() & (1u << 13), 0u);
}

TEST_F(CommandStream, TexturedTriangleSetsThePageButRectanglesDoNot) {
    open_draw_area();
    // Page field: x 5, y 1, semi 2, depth 2 -> 0x5 | 0x10 | 0x40 | 0x100.
    const uint32_t page = 0x5u | 0x10u | 0x40u | 0x100u;
    gp0({0x24808080u, xy(0, 0), 0, xy(10, 0), page << 16, xy(0, 10), 0});
    EXPECT_EQ(gpu_read_gpustat() & 0x1FFu, page);
    gp0({0x64808080u, xy(0, 0), 0x00000000u, xy(8, 8)});
    EXPECT_EQ(gpu_read_gpustat() & 0x1FFu, page);
    gp0(0xE1000000u);
    EXPECT_EQ(gpu_read_gpustat() & 0x1FFu, 0u);
}

TEST_F(CommandStream, FramebufferBasesKeepTheNewestFour) {
    g_gpu.ws_fb_n = 0;  // the list outlives resets
    for (uint32_t x : {0u, 320u, 0u, 640u, 320u, 128u}) gp1(0x05000000u | x);
    EXPECT_EQ(g_gpu.ws_fb_n, 4u);
    EXPECT_EQ(g_gpu.ws_fb_base[0], 0u);
    EXPECT_EQ(g_gpu.ws_fb_base[3], 128u);
    gp1(0x05000000u | 700u);  // a fifth: 0 falls out
    EXPECT_EQ(g_gpu.ws_fb_n, 4u);
    const uint32_t expected[4] = {320, 640, 128, 700};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g_gpu.ws_fb_base[i], expected[i]);
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    EXPECT_EQ(info.display_x, 700u);
}

TEST_F(CommandStream, LinkedListNodesAdvanceTheRank) {
    g_gpu.gp0_ot_rank = 0xFFFF;
    gpu_set_gp0_linked_list_node(0x1000, 0);
    EXPECT_EQ(g_gpu.gp0_ot_rank, 0);
    gpu_set_gp0_linked_list_node(0x1004, 3);
    EXPECT_EQ(g_gpu.gp0_ot_rank, 0);
    gpu_set_gp0_linked_list_node(0x1008, 0);
    EXPECT_EQ(g_gpu.gp0_ot_rank, 1);
}

TEST_F(CommandStream, CommandsAreCounted) {
    const uint64_t words = gpu_get_gp0_count();
    uint64_t nop0, fill0, draw0, env0, copy0;
    gpu_get_gp0_stats(&nop0, &fill0, &draw0, &env0, &copy0);
    const uint32_t fills = gpu_get_opcode_count(0x02);
    gp0({0x00000000u, 0x020000FFu, xy(0, 0), xy(16, 1), 0xE1000000u, 0x60000000u, xy(0, 0),
         xy(1, 1), 0x80000000u, 0, 0, xy(1, 1), 0x48000000u, 0, 0x55555555u});
    uint64_t nop, fill, draw, env, copy;
    gpu_get_gp0_stats(&nop, &fill, &draw, &env, &copy);
    EXPECT_EQ(gpu_get_gp0_count() - words, 15u);
    EXPECT_EQ(nop - nop0, 1u);
    EXPECT_EQ(fill - fill0, 1u);
    EXPECT_EQ(draw - draw0, 2u);  // the rectangle and the polyline
    EXPECT_EQ(env - env0, 1u);
    EXPECT_EQ(copy - copy0, 1u);
    EXPECT_EQ(gpu_get_opcode_count(0x02) - fills, 1u);
}

}  // namespace
