// Render-pass generations driven directly: when a pass may run, the
// rectangle's bounds, the image budget, a pass whose steps draw, fill,
// copy and upload left exactly as it found everything, images ordered by
// key, and writes outside the pass journaled until the journal is full,
// then refused as leaks. Verification is on for this program.
#include <cstdlib>

#include "tests/gl-diag/pass_world.h"

namespace {

using namespace gl_diag_test;

// The variable is set in SetUp, which GoogleTest runs before the first test, so it is in place
// before a test opens a context or begins a pass.
class VerifyOn : public testing::Environment {
public:
    void SetUp() override { setenv("PSX_RENDER_PASS_VERIFY", "1", 1); }
};
// Registration happens during static initialisation, ahead of RUN_ALL_TESTS. GoogleTest takes
// ownership of the object and deletes it, so this pointer must not be deleted here.
const testing::Environment *const s_verify_env = testing::AddGlobalTestEnvironment(new VerifyOn);

class Pass : public PassWorld {};

// The steps are ordered so that each change removes or adds one obstacle, and the code read after
// it belongs to that obstacle. Moving a step changes which condition answers first.
TEST_F(Pass, ConditionsGiveTheirCodes) {
    EXPECT_EQ(gl_renderer_pass_unavailable(), 1) << "no context";
    open_at(1, 320, 240);
    if (HasFatalFailure()) return;
    EXPECT_EQ(gl_renderer_pass_unavailable(), 1) << "no blending";
    output_of([] { gl_renderer_set_interpolation(1, 0, 120.0, 0.0, 60.0); });
    EXPECT_EQ(gl_renderer_pass_unavailable(), 1) << "no flip-aware source";
    output_of([] { gl_renderer_set_interpolation_source(1); });
    EXPECT_EQ(gl_renderer_pass_unavailable(), 6) << "nothing captured";
    EXPECT_EQ(gl_renderer_pass_ready(), 0);
    // Drawing and presenting a frame supplies the capture, which is what turns code 6 into 0.
    rect(0, 0, 320, 240, 0x001F);
    output_of([] { gl_renderer_present_vram(0, 0, 320, 240, 0, 1); });
    EXPECT_EQ(gl_renderer_pass_unavailable(), 0);
    EXPECT_EQ(gl_renderer_pass_ready(), 1);
    gl_renderer_set_cpu_auth_dual(1);
    EXPECT_EQ(gl_renderer_pass_unavailable(), 2) << "dual raster";
    EXPECT_EQ(gl_renderer_pass_begin(0, 0, 320, 240, 1, 1, 0), 0);
    // Dual raster goes off again before the refusal is forced. Both give code 2, so leaving it on
    // would hide whether forcing works.
    gl_renderer_set_cpu_auth_dual(0);
    gl_renderer_pass_force_refuse(1);
    EXPECT_EQ(gl_renderer_pass_unavailable(), 2) << "refusal forced";
    EXPECT_EQ(gl_renderer_pass_ready(), 0);
    gl_renderer_pass_force_refuse(0);
    gl_renderer_set_interpolation_suspended(1);
    EXPECT_EQ(gl_renderer_pass_unavailable(), 1) << "blending suspended";
    gl_renderer_set_interpolation_suspended(0);
    // Lifting the suspension does not lead back to 0: another frame has to be presented before a
    // pass can begin.
    EXPECT_EQ(gl_renderer_pass_unavailable(), 6) << "the suspension dropped the capture";
}

// Blending, the source and a captured frame are the same steps that lead to code 0 in the test
// above, so the 2 here comes from the window.
TEST_F(Pass, TheHighResolutionWindowRefuses) {
    setenv("PSX_GL_MAX_DIM", "2048", 1);
    open_at(4, 320, 240);
    if (HasFatalFailure()) return;
    // Without this check a run that did not get the window would fail further down with a
    // misleading code.
    ASSERT_EQ(s_hiw, 1);
    output_of([] {
        gl_renderer_set_interpolation(1, 0, 120.0, 0.0, 60.0);
        gl_renderer_set_interpolation_source(1);
        gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    });
    EXPECT_EQ(gl_renderer_pass_unavailable(), 2);
}

// The positioned cases keep the captured size of 320 x 240, so the position alone decides. Rows:
// 272 + 240 = 512 just fits and 273 + 240 = 513 does not. Columns: 704 + 320 = 1024 fits and 705 +
// 320 = 1025 does not. A negative origin and a zero width are refused too.
TEST_F(Pass, TheRectangleEndsInsideVram) {
    ready(1);
    if (HasFatalFailure()) return;
    struct Case {
        int x, y, w, h, begins;
    };
    for (const Case c : {Case{0, 273, 320, 240, 0}, Case{0, 272, 320, 240, 1}, Case{-1, 0, 320, 240, 0},
                         Case{704, 0, 320, 240, 1}, Case{705, 0, 320, 240, 0}, Case{0, 0, 0, 240, 0}}) {
        EXPECT_EQ(gl_renderer_pass_begin(c.x, c.y, c.w, c.h, 1, 1, 0), c.begins) << c.x << "," << c.y;
        // A pass that began must be ended before the next case, since a second begin is refused
        // while one is open.
        if (c.begins) gl_renderer_pass_end(0, 0);
    }
    // This rectangle lies inside VRAM, so its size is the reason for the refusal.
    EXPECT_EQ(gl_renderer_pass_begin(0, 0, 160, 240, 1, 1, 0), 0) << "an image of another size than the capture";
    ASSERT_EQ(gl_renderer_pass_begin(0, 0, 320, 240, 1, 1, 0), 1);
    EXPECT_EQ(gl_renderer_pass_begin(0, 0, 320, 240, 1, 1, 0), 0) << "one pass at a time";
    gl_renderer_pass_end(0, 0);
}

// An image takes w * h * 4 bytes. At 1280 x 960 that is 4,915,200, so 17 images take 83,558,400
// bytes and are accepted, while 18 would take 88,473,600 and are refused. At 4096 x 3072 two
// images already take 100,663,296 bytes, yet they are granted, because one image beyond the first
// is allowed whatever its size; a third is not.
TEST_F(Pass, TheImageBudgetHoldsSeventeenOrOneBeyondTheFirst) {
    ready(1);
    if (HasFatalFailure()) return;
    EXPECT_EQ(pass_gen_reserve(0, 18, 1280, 960), 0);
    EXPECT_EQ(pass_gen_reserve(0, 17, 1280, 960), 1);
    uint64_t bytes = 0;
    EXPECT_EQ(gl_renderer_pass_image_textures(&bytes), 17);
    EXPECT_EQ(bytes, 17ull * 1280 * 960 * 4);
    EXPECT_EQ(pass_gen_reserve(1, 3, 4096, 3072), 0);
    EXPECT_EQ(pass_gen_reserve(1, 2, 4096, 3072), 1);
    EXPECT_EQ(pass_gen_reserve(0, 1, 320, 240), 1) << "another size replaces the textures";
    // The count covers both records: two large textures in record 1 and the single small one that
    // replaced record 0's seventeen.
    EXPECT_EQ(gl_renderer_pass_image_textures(&bytes), 3);
    EXPECT_EQ(bytes, 2ull * 4096 * 3072 * 4 + 320ull * 240 * 4);
}

class PassRollback : public PassWorld, public testing::WithParamInterface<int> {};

// State is read before, during and after a pass that draws inside and outside its rectangle. The
// parameter is the scale, so the surface and stencil comparison also runs with more than one
// target pixel to a VRAM word.
TEST_P(PassRollback, LeavesEverythingAsItWas) {
    ready(GetParam());
    if (HasFatalFailure()) return;
    const GpuRenderBackend b = table();
    // Something pending to keep: a queued upload, a pack box, dirty tiles.
    std::vector<uint16_t> texels(32 * 32);
    // Bit 15 is set in each texel, so the transfers change the stencil as well as the colour.
    // Texel 1, for example, is 0x8025.
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint16_t(0x8000 | i * 37);
    b.vram_transfer_in(700, 300, 32, 32, texels.data());
    b.draw_flat_rect(600, 300, 16, 16, 0x03E0);
    gl_renderer_flush_cpu_uploads();
    const PassState before = read_state(vram);
    // These counters run on across tests, so later checks compare differences.
    const uint64_t journaled = gl_renderer_pass_journaled(), leaks = gl_renderer_pass_leaks();
    ASSERT_EQ(gl_renderer_pass_begin(0, 0, 320, 240, 1, 1, 0), 1);
    b.set_mask_bits(1, 0);
    b.draw_flat_rect(10, 10, 100, 50, 0x7FFF);
    b.draw_flat_rect(300, 200, 100, 100, 0x001F);  // the scissor keeps it inside
    b.draw_textured_rect(150, 20, 32, 32, 0, 0, 0, 0, uint16_t(11 | 1 << 4 | 2 << 7));
    b.fill_rect(40, 100, 64, 32, 0x1234);
    b.copy_rect(0, 0, 200, 150, 50, 40);
    b.vram_transfer_in(20, 200, 32, 32, texels.data());
    b.vram_write(5, 5, 0x4321);
    // Outside the pass: journaled.
    b.fill_rect(500, 100, 40, 40, 0x0F0F);
    b.vram_transfer_in(800, 400, 32, 32, texels.data());
    b.copy_rect(0, 0, 400, 300, 16, 16);
    b.set_mask_bits(0, 0);
    // The flush sends the transferred words to the GPU copy while the pass is open, so the
    // rollback has them to undo there too.
    gl_renderer_flush_cpu_uploads();
    const PassState during = read_state(vram);
    // If the steps had changed nothing, the equality after the pass would prove nothing.
    EXPECT_NE(state_diff(before, during), "") << "the steps drew";
    gl_renderer_pass_end(5, 1);
    const PassState after = read_state(vram);
    EXPECT_EQ(state_diff(before, after), "");
    EXPECT_EQ(gl_renderer_pass_verify_vram(), 1);
    // The three are the fill, the transfer and the copy aimed outside. The rectangle at 300,200
    // crosses the edge but is clipped, so it adds none.
    EXPECT_EQ(gl_renderer_pass_journaled() - journaled, 3u);
    EXPECT_EQ(gl_renderer_pass_leaks(), leaks);
    EXPECT_EQ(pass_next_gen().count, 2u) << "image 0 and the kept one";
}

TEST_F(Pass, ANewFrameMatchingTheGenerationPromotesAndShowsIt) {
    ready(1, 0x7C00);
    if (HasFatalFailure()) return;
    const GpuRenderBackend b = table();
    // A generation over four guest frames.
    ASSERT_EQ(gl_renderer_pass_begin(0, 0, 320, 240, 1, 4, 0), 1);
    b.draw_flat_rect(0, 0, 320, 240, 0x03E0);
    gl_renderer_pass_end(0x8000, 1);
    // The next guest frame at the same origin and size.
    rect(0, 0, 320, 240, 0x001F);
    GlPassDiag d0{}, d{};
    gl_renderer_pass_diag(&d0);
    output_of([] { gl_renderer_present_vram(0, 0, 320, 240, 0, 1); });
    gl_renderer_pass_diag(&d);
    EXPECT_EQ(d.promotions - d0.promotions, 1u);
    EXPECT_EQ(d.images, 2u);
    EXPECT_EQ(s_pgen[s_pgen_cur].live, 1);
    // The same frame shown again: its intervals present the generation.
    // An interval that starts late (after the drawing above, on a loaded
    // machine) may have no present left; the schedule catches up within a
    // few, long before the generation's sixteen.
    for (int i = 0; i < 8 && d.presents == d0.presents; ++i) {
        output_of([] { gl_renderer_present_vram(0, 0, 320, 240, 0, 1); });
        gl_renderer_pass_diag(&d);
    }
    EXPECT_GE(d.presents - d0.presents, 1u) << "the intervals' presents came from the generation";
    // No expiry was counted, so the loop above ended within the generation's life.
    EXPECT_EQ(d.expired, d0.expired);
    // A frame elsewhere does not match: the current record is dropped.
    output_of([] { gl_renderer_present_vram(0, 240, 320, 240, 0, 1); });
    gl_renderer_pass_diag(&d);
    // Same size but origin 0,240 instead of 0,0: the position has to match as well.
    EXPECT_EQ(d.unmatched - d0.unmatched, 1u);
    EXPECT_EQ(s_pgen[s_pgen_cur].armed, 0);
    // The shutdown deletes the images.
    gl_renderer_shutdown();
    EXPECT_EQ(gl_renderer_pass_image_textures(nullptr), 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, PassRollback, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int> &i) { return "x" + std::to_string(i.param); });

// Three passes add keys 5, 3 and 9 to one generation, and the stored order must be 0, 3, 5, 9 with
// each texture moved along with its key.
TEST_F(Pass, KeysEndAscendingWithTheirImages) {
    ready(1, 0x7C00);
    if (HasFatalFailure()) return;
    const GpuRenderBackend b = table();
    const uint16_t colours[3] = {0x001F, 0x03E0, 0x7FFF};
    const uint32_t keys[3] = {5, 3, 9};
    for (int i = 0; i < 3; ++i) {
        // The first pass opens the generation; the later two add to it and reuse the first one's
        // backup, hence the two reuses counted below.
        ASSERT_EQ(gl_renderer_pass_begin(0, 0, 320, 240, i == 0, 1, i > 0), 1) << i;
        b.draw_flat_rect(0, 0, 320, 240, colours[i]);
        gl_renderer_pass_end(keys[i], 1);
    }
    EXPECT_EQ(gl_renderer_pass_backups_reused(), 2u);
    const GlPassGeneration &g = pass_next_gen();
    ASSERT_EQ(g.count, 4u);
    const uint32_t want_keys[4] = {0, 3, 5, 9};
    // Blue (image 0, the frame captured), then green, red and white.
    const uint8_t want[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    // The records are a pair, and the one being filled is the one s_pgen_cur does not name.
    const int gi = 1 - s_pgen_cur;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g.keys[i], want_keys[i]);
        const std::vector<uint8_t> rgb = image_rgb(s_pgen_tex[gi][i], g.img_w, g.img_h);
        // Shifting by 3 compares five-bit levels, so 248 and 255 both count as full. The draws
        // covered the whole image, so its first pixel is enough.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(rgb[c] >> 3, want[i][c] >> 3) << "image " << i << " channel " << c;
    }
    // Promoted by a matching frame, the generation is shown between frames.
    pass_gen_match(0, 0, 0, g.img_w, g.img_h);
    // Matching only requests the promotion; pass_gen_promote carries it out.
    EXPECT_EQ(s_pgen_promote, 1);
    GlPassDiag d0{}, d{};
    gl_renderer_pass_diag(&d0);
    pass_gen_promote(1000.0, 65536.0);
    gl_renderer_pass_diag(&d);
    EXPECT_EQ(d.promotions - d0.promotions, 1u);
    EXPECT_EQ(d.images, 4u);
    EXPECT_EQ(pass_gen_present(1000), 1);
    gl_renderer_pass_diag(&d);
    EXPECT_EQ(d.presents - d0.presents, 1u);
    EXPECT_EQ(d.blends - d0.blends, 0u) << "at key 0: image 0 alone";
    // With the start at 1000 and a span of 65536, one tick is one key unit, so 1004 is key 4 and
    // needs a blend of two images.
    EXPECT_EQ(pass_gen_present(1000 + 4), 1) << "between keys 3 and 5";
    gl_renderer_pass_diag(&d);
    EXPECT_EQ(d.blends - d0.blends, 1u);
    EXPECT_EQ(pass_gen_present(1000 + 5 * 65536), 0) << "expired past 4 spans";
    gl_renderer_pass_diag(&d);
    EXPECT_EQ(d.expired - d0.expired, 1u);
}

// The journal takes sixteen writes. The first loop fills it with separate 16 x 16 squares in two
// rows, and the ten fills after it must be refused.
TEST_F(Pass, WritesOutsideAreJournaledUntilFullThenRefused) {
    ready(1);
    if (HasFatalFailure()) return;
    const GpuRenderBackend b = table();
    const uint64_t journaled = gl_renderer_pass_journaled(), leaks = gl_renderer_pass_leaks();
    ASSERT_EQ(gl_renderer_pass_begin(0, 0, 320, 240, 1, 1, 0), 1);
    for (int i = 0; i < 16; ++i) b.fill_rect(400 + 32 * (i % 8), 300 + 32 * (i / 8), 16, 16, 0x1111);
    EXPECT_EQ(gl_renderer_pass_journaled() - journaled, 16u);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 10; ++i) b.fill_rect(400 + 32 * i, 420, 16, 16, 0x2222);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gl_renderer_pass_leaks() - leaks, 10u);
    // At most eight refusals are printed in a process, earlier leaks included: with leaks at 0
    // eight of the ten are printed, with 3 five, and from 8 on none.
    EXPECT_EQ(gl_test::count_of(err, "tolvane: render pass refused fill"), leaks < 8 ? 8 - leaks : 0u) << err;
    if (leaks == 0) {
        EXPECT_NE(err.find("tolvane: render pass refused fill 400,420 16x16 outside 0,0 320x240\n"), std::string::npos)
            << err;
    }
    // A refused fill wrote neither copy.
    uint16_t word = 0;
    ASSERT_EQ(gl_renderer_fbo_peek(400, 420, 1, 1, &word), 1);
    EXPECT_EQ(word, gl_draw_test::kBackground);
    // The fill is checked on both copies, since a refusal that stopped one of them would leave the
    // two apart.
    EXPECT_EQ(vram[size_t(420) * kVramW + 400], gl_draw_test::kBackground);
    gl_renderer_pass_end(0, 0);
}

}  // namespace
