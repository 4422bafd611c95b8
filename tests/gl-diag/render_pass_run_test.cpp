// The checkpointed render pass run once end to end against the real
// OpenGL side: the machine's devices afresh, blending ready for a pass, a
// plan that opens a generation, a callback that draws inside the pass rectangle through the renderer's
// table; the machine's state hash and the renderer's VRAM, coherence and
// present state end as before the pass, and the kept image holds what the
// callback drew.
#include "host/render_pass.h"
#include "tests/gl-diag/pass_world.h"
#include "tests/support/device_world.h"

namespace {

using namespace gl_diag_test;

class VerifyOn : public testing::Environment {
public:
    void SetUp() override { setenv("PSX_RENDER_PASS_VERIFY", "1", 1); }
};
const testing::Environment *const s_verify_env = testing::AddGlobalTestEnvironment(new VerifyOn);

int draw_inside(CPUState *, void *, uint32_t) {
    const GpuRenderBackend b = gl_draw_test::gl_table();
    b.draw_flat_rect(20, 30, 120, 80, 0x03E0);
    b.fill_rect(200, 100, 40, 40, 0x001F);
    return 1;
}

class RenderPassRun : public PassWorld {};

TEST_F(RenderPassRun, EndsWithTheStateHashAsBefore) {
    CPUState cpu{};
    device_world_init(&cpu, 0);
    render_pass_reset_session();
    ready(1, 0x7C00);
    if (HasFatalFailure()) return;
    ASSERT_EQ(psx_mod_render_pass_status(), 0);
    // A plan over the next guest frame opens the generation the pass fills.
    uint32_t phases[16] = {};
    ASSERT_GE(psx_mod_render_pass_plan(1, 0, phases, 16), 1u);
    gl_renderer_flush_cpu_uploads();
    const PassState before = read_state(vram);
    const uint64_t hash = state_hash(&cpu);
    const RenderPassRequest r{16, 9, 0, 0, 320, 240};
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_render_pass(&cpu, &r, draw_inside, nullptr), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no verification mismatch";
    EXPECT_EQ(state_hash(&cpu), hash);
    EXPECT_EQ(state_diff(before, read_state(vram)), "");
    EXPECT_EQ(gl_renderer_pass_verify_vram(), 1);
    RenderPassStats s{};
    render_pass_get_stats(&s);
    EXPECT_EQ(s.passes_completed, 1u);
    EXPECT_EQ(s.verify_mismatches, 0u);
    // The kept image: the generation the pass opened, key 9, green where
    // the callback drew.
    const GlPassGeneration &g = pass_next_gen();
    ASSERT_EQ(g.count, 2u);
    EXPECT_EQ(g.keys[1], 9u);
    const std::vector<uint8_t> rgb = image_rgb(s_pgen_tex[1 - s_pgen_cur][1], g.img_w, g.img_h);
    const uint8_t *p = &rgb[(size_t(50) * g.img_w + 60) * 3];
    EXPECT_EQ(p[0] >> 3, 0);
    EXPECT_EQ(p[1] >> 3, 31);
    EXPECT_EQ(p[2] >> 3, 0);
}

}  // namespace
