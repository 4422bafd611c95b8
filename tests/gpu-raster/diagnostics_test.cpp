// The texture-correction switch, the transfer histories, the shaded-quad
// capture and the small GPU getters. The precise-geometry switch is
// recorded at link time; the widescreen precise-NCLIP setting is the
// widescreen module's variable.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_sw_renderer.h"
#include "gpu/gpu_vram_dirty.h"

namespace {
// Holds the argument of each pgxp_set_enabled call in call order. It is global, so a test clears
// it before use.
std::vector<int> g_pgxp_calls;
}

extern "C" {
extern int ws_precise_nclip_cfg;
void __real_pgxp_set_enabled(int on);
// With the linker's --wrap option, calls to pgxp_set_enabled from other objects land here, and
// __real_ names the original function. The value is recorded and then passed on, so the real state
// still changes. C linkage is needed because the linker matches the unmangled names.
void __wrap_pgxp_set_enabled(int on) {
    g_pgxp_calls.push_back(on);
    __real_pgxp_set_enabled(on);
}
extern uint32_t g_debug_current_func_addr;
}

namespace {

// Tracking is on when either the correction switch or ws_precise_nclip_cfg asks for it. A change
// to the setting alone takes effect only at the next gpu_pgxp_rederive_enable.
TEST(TextureCorrection, TrackingFollowsEveryUser) {
    g_pgxp_calls.clear();
    ws_precise_nclip_cfg = 0;
    gpu_texture_correction_set(5);
    EXPECT_EQ(gpu_texture_correction_enabled(), 1);
    gpu_texture_correction_set(0);
    EXPECT_EQ(gpu_texture_correction_enabled(), 0);
    // Switched off while precise NCLIP is configured: tracking stays on.
    ws_precise_nclip_cfg = 1;
    gpu_texture_correction_set(0);
    gpu_pgxp_rederive_enable();
    ws_precise_nclip_cfg = 0;
    gpu_pgxp_rederive_enable();
    // In order: set(5) gives 1, set(0) gives 0, set(0) with NCLIP configured gives 1, the rederive
    // repeats 1, and the rederive after NCLIP is cleared gives 0. Every call is forwarded, even
    // when the value does not change.
    EXPECT_EQ(g_pgxp_calls, (std::vector<int>{1, 0, 1, 1, 0}));
    EXPECT_EQ(gpu_texture_correction_enabled(), 0);
}

TEST(TextureCorrection, CountersAndHits) {
    gpu_texture_correction_count(GPU_TEXCORR_CONSIDERED);
    gpu_texture_correction_count(GPU_TEXCORR_CONSIDERED);
    gpu_texture_correction_count(GPU_TEXCORR_NO_DEPTH);
    gpu_texture_correction_count(9);  // not a counter
    gpu_texture_correction_count(-1);
    // The outputs expected to be zero start at 7, so the check fails if the getter leaves them
    // unwritten.
    uint64_t considered = 0, corrected = 7, off = 7, no_source = 7, no_depth = 0;
    gpu_texture_correction_stats(&considered, &corrected, &off, &no_source, &no_depth);
    EXPECT_EQ(considered, 2u);
    EXPECT_EQ(corrected + off + no_source, 0u);
    EXPECT_EQ(no_depth, 1u);
    // Each output pointer may be null, so a caller can ask for just the counters it wants.
    gpu_texture_correction_stats(nullptr, nullptr, nullptr, nullptr, nullptr);
    const uint32_t before = gpu_texture_correction_hits();
    // All three weights are positive, so the software renderer accepts the data and the hit count
    // rises by one.
    sw_set_perspective_triangle(1, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(gpu_texture_correction_hits(), before + 1);
}

// Two uploads are recorded, one without a CPU and one with, then the history is filled to its
// limit. The count is expected to be exactly 2, so no earlier test in the process may open an
// upload.
TEST(Histories, UploadsRecordRectangleWordsAndGuestContext) {
    static uint8_t ram[0x200000];
    std::memset(ram, 0, sizeof ram);
    uint8_t *const saved_ram = g_psx_ram;
    const uint32_t saved_mask = g_psx_ram_mask;
    g_psx_ram = ram;
    g_psx_ram_mask = 0x1FFFFF;

    // No CPU registered: registers and stack stay 0.
    g_debug_current_func_addr = 0x80012345;
    s_frame_count = 0x100000007ull;
    gpu_a0_history_open(1, 2, 3, 4);
    // Five words, 10 to 14, are noted: the first two are kept as word0 and word1, and the count
    // runs on to 5.
    for (uint32_t w = 10; w < 15; ++w) gpu_a0_history_note_word(w);
    gpu_a0_history_close();
    gpu_a0_history_note_word(99);  // closed: ignored

    // A registered CPU whose stack runs off the end of the RAM window.
    CPUState cpu{};
    // The ten-word stack dump starts eight bytes before the end of the 8 MB window. Masked with
    // 0x1FFFFF the address becomes 0x1FFFF8, the last two words of the 2 MB array. The third word
    // would be at 0x80800000, outside the window, so it and the rest read 0.
    cpu.gpr[29] = 0x807FFFF8;  // sp: two words in RAM (mirrored), then outside
    cpu.gpr[31] = 0x80010000;
    cpu.gpr[17] = 17, cpu.gpr[18] = 18, cpu.gpr[4] = 4, cpu.gpr[5] = 5;
    const uint32_t w0 = 0xAABBCCDD, w1 = 0x11223344;
    std::memcpy(ram + (0x7FFFF8 & 0x1FFFFF), &w0, 4);
    std::memcpy(ram + (0x7FFFFC & 0x1FFFFF), &w1, 4);
    CPUState *const saved_cpu = debug_cpu_ptr;
    debug_cpu_ptr = &cpu;
    gpu_a0_history_open(1020, 500, 8, 20);
    gpu_a0_history_note_word(0xFEED);
    // The CPU pointer is put back before anything is read, so the values checked below must have
    // been copied while the upload was being recorded.
    debug_cpu_ptr = saved_cpu;

    ASSERT_EQ(gpu_get_a0_count(), 2);
    int x, y, w, h, words;
    uint32_t word0, word1, func, sp, ra, s1, s2, a0, a1, frame, stack[10];
    ASSERT_EQ(gpu_get_a0_history(0, &x, &y, &w, &h, &word0, &word1, &words), 1);
    EXPECT_EQ(x + y + w + h, 10);
    EXPECT_EQ(word0, 10u);
    EXPECT_EQ(word1, 11u);
    EXPECT_EQ(words, 5);
    ASSERT_EQ(gpu_get_a0_extra(0, &func, &sp, &ra, &s1, stack), 1);
    EXPECT_EQ(func, 0x80012345u);
    EXPECT_EQ(sp | ra | s1, 0u);
    ASSERT_EQ(gpu_get_a0_src(0, &s2, &a0, &a1, &frame), 1);
    EXPECT_EQ(frame, 7u);  // low 32 bits of the frame counter

    // A null output is skipped, here word1, which this one-word upload never received.
    ASSERT_EQ(gpu_get_a0_history(1, &x, &y, &w, &h, &word0, nullptr, &words), 1);
    EXPECT_EQ(x, 1020);
    EXPECT_EQ(h, 20);
    EXPECT_EQ(word0, 0xFEEDu);
    EXPECT_EQ(words, 1);
    ASSERT_EQ(gpu_get_a0_extra(1, &func, &sp, &ra, &s1, stack), 1);
    EXPECT_EQ(sp, 0x807FFFF8u);
    EXPECT_EQ(ra, 0x80010000u);
    EXPECT_EQ(s1, 17u);
    EXPECT_EQ(stack[0], w0);
    EXPECT_EQ(stack[1], w1);
    for (int k = 2; k < 10; ++k) EXPECT_EQ(stack[k], 0u) << k;
    ASSERT_EQ(gpu_get_a0_src(1, &s2, &a0, &a1, &frame), 1);
    // Registers 18, 4 and 5 hold their own numbers: 18 + 4 + 5 = 27.
    EXPECT_EQ(s2 + a0 + a1, 27u);

    // Recording stops at 128; indices outside the history answer 0.
    for (int i = 2; i < 140; ++i) gpu_a0_history_open(i, 0, 1, 1);
    // The loop opens 138 more uploads after the first two. Those with x from 2 to 127 fill the
    // remaining 126 slots and the last twelve are dropped.
    EXPECT_EQ(gpu_get_a0_count(), 128);
    gpu_a0_history_note_word(1);  // the 129th upload has no slot
    EXPECT_EQ(gpu_get_a0_history(127, &x, nullptr, nullptr, nullptr, nullptr, nullptr, &words), 1);
    EXPECT_EQ(x, 127);
    // Still 0: the word noted after the history filled up was not credited to the last stored
    // upload.
    EXPECT_EQ(words, 0);
    EXPECT_EQ(gpu_get_a0_history(128, &x, &y, &w, &h, &word0, &word1, &words), 0);
    EXPECT_EQ(gpu_get_a0_history(-1, &x, &y, &w, &h, &word0, &word1, &words), 0);
    EXPECT_EQ(gpu_get_a0_extra(128, &func, &sp, &ra, &s1, stack), 0);
    EXPECT_EQ(gpu_get_a0_src(128, &s2, &a0, &a1, &frame), 0);

    g_psx_ram = saved_ram;
    g_psx_ram_mask = saved_mask;
}

// The read history works like the upload history but holds 32 entries. Six words are noted while
// it is open, and the seventh comes after the close and is not counted.
TEST(Histories, ReadsKeepTheirFirstWordsAndStopAtThirtyTwo) {
    gpu_c0_history_open(5, 6, 7, 8);
    for (uint32_t w = 1; w <= 6; ++w) gpu_c0_history_note_word(w * 0x100);
    gpu_c0_history_close();
    gpu_c0_history_note_word(1);
    int x, y, w, h, words;
    uint32_t func, sp, s1, word0, word1;
    ASSERT_EQ(gpu_get_c0_count(), 1);
    ASSERT_EQ(gpu_get_c0_history(0, &x, &y, &w, &h, &func, &sp, &s1, &word0, &word1, &words), 1);
    EXPECT_EQ(x * 1000 + y * 100 + w * 10 + h, 5678);
    EXPECT_EQ(word0, 0x100u);
    EXPECT_EQ(word1, 0x200u);
    EXPECT_EQ(words, 6);
    for (int i = 1; i < 40; ++i) gpu_c0_history_open(i, 0, 1, 1);
    EXPECT_EQ(gpu_get_c0_count(), 32);
    EXPECT_EQ(gpu_get_c0_history(32, &x, &y, &w, &h, &func, &sp, &s1, &word0, &word1, &words), 0);
}

// Arming empties the buffer and starts recording, and reading the capture stops it. The quads stay
// readable after that until the next arming.
TEST(ShadedQuadCapture, ArmedCaptureHoldsUpToThirtyTwoQuads) {
    const int32_t xs[4] = {1, 2, 3, 4}, ys[4] = {5, 6, 7, 8};
    const uint32_t cs[4] = {0x01FF0000, 0x00FF00, 0x0000FF, 0x123456};
    const GpuShadedQuadCapture *buf = nullptr;
    gpu_shaded_quad_capture_note(xs, ys, cs);  // not armed
    EXPECT_EQ(gpu_get_shaded_quad_capture(&buf), 0);
    gpu_arm_shaded_quad_capture();
    for (int i = 0; i < 40; ++i) gpu_shaded_quad_capture_note(xs, ys, cs);
    ASSERT_EQ(gpu_get_shaded_quad_capture(&buf), 32);
    EXPECT_EQ(buf[31].x[3], 4);
    EXPECT_EQ(buf[0].y[0], 5);
    // The input was 0x01FF0000: the top byte is removed and only the 24 colour bits are stored.
    EXPECT_EQ(buf[0].colour[0], 0xFF0000u);  // 24-bit colours
    EXPECT_EQ(buf[0].colour[3], 0x123456u);
    gpu_shaded_quad_capture_note(xs, ys, cs);  // disarmed by the read
    EXPECT_EQ(gpu_get_shaded_quad_capture(&buf), 32);
    gpu_arm_shaded_quad_capture();
    EXPECT_EQ(gpu_get_shaded_quad_capture(&buf), 0);
}

TEST(Getters, CountersRingAndPeek) {
    gp0_opcode_count[0x20] = 5;
    // Only the low eight bits of the opcode select the counter: 0x120 & 0xFF = 0x20.
    EXPECT_EQ(gpu_get_opcode_count(0x120), 5u);
    gp0_write_count = 42;
    gp0_fill_count = 3;
    EXPECT_EQ(gpu_get_gp0_count(), 42u);
    uint64_t nop = 9, fill = 0, draw = 9, env = 9, copy = 9;
    gpu_get_gp0_stats(&nop, &fill, &draw, &env, &copy);
    EXPECT_EQ(fill, 3u);
    EXPECT_EQ(nop + draw + env + copy, 0u);
    gpu_get_gp0_stats(nullptr, nullptr, nullptr, nullptr, nullptr);

    // The ring has no storage in this build, so the total, the capacity, the dump and the frame
    // span all answer 0, while the word limit is still reported as 12.
    EXPECT_EQ(gpu_gp0_ring_total(), 0u);
    EXPECT_EQ(gpu_gp0_ring_capacity(), 0u);
    EXPECT_EQ(gpu_gp0_ring_max_words(), 12u);
    uint32_t out[4] = {7, 7, 7, 7}, first = 5, last = 5;
    EXPECT_EQ(gpu_gp0_ring_dump_frame(1, out, 4), 0);
    gpu_gp0_ring_frame_span(&first, &last);
    EXPECT_EQ(first + last, 0u);

    static uint16_t vram[1024 * 512];
    gr_set_backend(0);
    gr_init(vram);
    vram[511 * 1024 + 1023] = 0x4321;
    EXPECT_EQ(gpu_vram_peek(1023, 511), 0x4321);
    // Column 1024 of row 0 would be column 0 of row 1 in a flat index, so x and y are each checked
    // against their own range and answer 0 outside it.
    EXPECT_EQ(gpu_vram_peek(1024, 0), 0);
    EXPECT_EQ(gpu_vram_peek(0, 512), 0);
    EXPECT_EQ(psx_mod_texture_banks_supported(), 0);
}

}  // namespace
