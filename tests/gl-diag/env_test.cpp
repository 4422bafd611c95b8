// The switches read once from the environment, so this program sets them
// before anything reads them: present probing (PSX_GL_PRESENT_PROBE=1),
// where a VRAM present's entry holds the back buffer's pixel at the
// target's centre, which is the screenshot's pixel there, and the VRAM
// surface's pixel at the source's centre; and the forced pass refusal
// (PSX_RENDER_PASS_REFUSE=1), whose line is printed once.
#include <cstdlib>

#include "renderers/gl_renderer_debug.h"
#include "tests/gl-diag/pass_world.h"

namespace {

using namespace gl_present_test;

class SwitchesOn : public testing::Environment {
public:
    void SetUp() override {
        setenv("PSX_GL_PRESENT_PROBE", "1", 1);
        setenv("PSX_RENDER_PASS_REFUSE", "1", 1);
    }
};
const testing::Environment *const s_switches = testing::AddGlobalTestEnvironment(new SwitchesOn);

class Probe : public PresentWorld {};

TEST_F(Probe, TheTargetCentrePixelIsTheScreenshotsCentrePixel) {
    open(1, 320, 240);
    if (HasFatalFailure()) return;
    rect(0, 0, 320, 240, 0x7C00);   // blue
    rect(150, 110, 20, 20, 0x001F); // red at the centre
    gl_renderer_flush_cpu_uploads();
    const uint64_t before = gl_renderer_pres_total();
    const Shot shot = shoot([] { gl_renderer_present_vram(0, 0, 320, 240, 0, 1); });
    ASSERT_TRUE(shot.ok());
    ASSERT_EQ(gl_renderer_pres_total(), before + 1);
    GlPresentProbeEntry e{};
    ASSERT_EQ(gl_renderer_pres_get(before, &e), 1);
    EXPECT_EQ(e.kind, 0);
    EXPECT_EQ(e.gl_error, 0);
    const int cx = e.tx + e.tw / 2, cy = shot.h - 1 - (e.ty + e.th / 2);
    const uint8_t *p = shot.at(cx, cy);
    EXPECT_EQ(e.target_rgb[0], p[0]);
    EXPECT_EQ(e.target_rgb[1], p[1]);
    EXPECT_EQ(e.target_rgb[2], p[2]);
    EXPECT_EQ(e.target_rgb[0], 248) << "the centre is red (31 << 3)";
    EXPECT_EQ(e.target_rgb[2], 0);
    EXPECT_EQ(e.source_valid, 1);
    EXPECT_EQ(e.source_rgb[0], 248);
    EXPECT_EQ(e.source_rgb[2], 0);
    // A blank present probes its target too; it has no source pixel.
    gl_renderer_present_blank();
    ASSERT_EQ(gl_renderer_pres_get(before + 1, &e), 1);
    EXPECT_EQ(e.kind, 3);
    EXPECT_EQ(e.source_valid, 0);
}

class Refuse : public gl_diag_test::PassWorld {};

TEST_F(Refuse, TheEnvironmentsRefusalIsPrintedOnce) {
    open_at(1, 320, 240);
    if (HasFatalFailure()) return;
    output_of([] {
        gl_renderer_set_interpolation(1, 0, 120.0, 0.0, 60.0);
        gl_renderer_set_interpolation_source(1);
        gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(gl_renderer_pass_unavailable(), 2);
    EXPECT_EQ(gl_renderer_pass_ready(), 0);
    EXPECT_EQ(gl_renderer_pass_begin(0, 0, 320, 240, 1, 1, 0), 0);
    EXPECT_EQ(gl_renderer_pass_unavailable(), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tolvane: render passes refused by the backend (PSX_RENDER_PASS_REFUSE, debug)\n");
    gl_renderer_pass_force_refuse(0);
    EXPECT_EQ(gl_renderer_pass_unavailable(), 0) << "forcing overrides the environment";
}

}  // namespace
