// The context on the tests' X server with SDL's x11 driver (GLX on Mesa's
// llvmpipe): the same lines, init and shutdown twice, and the refused
// adaptive swap interval stored as 1.
#include "gl_world.h"
#include "tests/support/xvfb_display.h"

namespace {

using namespace gl_test;

class GlContextX11 : public GlWorld {
protected:
    const char *driver() const override { return "x11"; }
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(xvfb_use_display(PSX_XVFB_DIR, &why)) << why;
        GlWorld::SetUp();
    }
};

TEST_F(GlContextX11, InitShutdownAndInitAgain) {
    gl_renderer_set_swap_interval(-1);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const Init r = init_context(window);
        ASSERT_EQ(r.result, 1) << r.out;
        EXPECT_EQ(r.out.rfind("tolvane: OpenGL context created (", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("tolvane: GL GPU pipeline ready (internal scale 1x, mask-bit stencil, texture "
                             "window, GPU copy/upload)\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(s_swap_interval, 1);
        p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
        EXPECT_EQ(p_glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl_renderer_set_swap_interval(-1);
        EXPECT_EQ(s_swap_interval, 1);
        gl_renderer_shutdown();
        EXPECT_EQ(s_ctx, nullptr);
    }
    gl_renderer_shutdown();
    EXPECT_EQ(s_raster_ok, 0);
}

}  // namespace
