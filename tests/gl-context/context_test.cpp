// The OpenGL renderer's context on Mesa's llvmpipe through SDL's offscreen
// driver: the creation and ready lines, the VRAM target at scale 4, the
// eight programs and their uniforms, init and shutdown twice in one
// process, the environment's limit and budget, the swap interval, and the
// failures (a window without OpenGL, a shader that does not compile, the
// allocation falling back one scale at a time, and failing at every scale).
#include <algorithm>
#include <cstring>

#include "gl_world.h"
#include "gpu/gpu_sw_renderer.h"

namespace {

using namespace gl_test;

// Runs the renderer's init under different scales, environment values and injected failures, then
// compares the captured text and the renderer's global variables with exact expectations. Settings
// go in before init_context, because the init is what acts on them and prints the result. Calls
// that need GL, such as texture size queries or program builds, come after a successful init,
// which leaves its context current. The fixture resets the shared state before and after each test
// and shuts the renderer down, so a test that stops at a failed assertion does not pass its
// settings on.
constexpr const char *kCreated = "tolvane: OpenGL context created (";
// The three escaped bytes are a UTF-8 dash. The text is compared byte for byte with the end of the
// output, so the escapes must match what the renderer prints.
constexpr const char *kFallBack =
    "tolvane: GL pipeline init failed \xE2\x80\x94 falling back to software renderer\n";

// Builds the expected line from the output scale, not the VRAM scale: with VRAM at 1x and the
// displayed area at 4x the call is ready(4, true), giving "internal scale 4x windowed".
std::string ready(int scale, bool windowed = false) {
    return "tolvane: GL GPU pipeline ready (internal scale " + std::to_string(scale) + "x" +
           (windowed ? " windowed" : "") + ", mask-bit stencil, texture window, GPU copy/upload)\n";
}

class GlContext : public GlWorld {};

TEST_F(GlContext, InitPrintsTheContextAndThenTheReadyLine) {
    const Init r = init_context(window);
    ASSERT_EQ(r.result, 1) << r.out;
    const size_t created = r.out.find(kCreated);
    ASSERT_EQ(created, 0u) << r.out;
    EXPECT_NE(r.out.find("Mesa"), std::string::npos) << "GL_VERSION in the line: " << r.out;
    // The search is for the parenthesis together with the newline, so a parenthesis inside the
    // version text does not end the line early. Adding 2 then skips both characters, and the rest
    // must be the ready line and nothing more.
    const size_t line_end = r.out.find(")\n", created);
    ASSERT_NE(line_end, std::string::npos);
    EXPECT_EQ(r.out.substr(line_end + 2), ready(1));
    EXPECT_EQ(s_raster_ok, 1);
    EXPECT_NE(s_ctx, nullptr);
    EXPECT_EQ(s_hr_scale, 1);
    EXPECT_EQ(s_out_scale, 1);
    EXPECT_EQ(s_hiw, 0);
    EXPECT_EQ(s_gl_max_dim, 16384) << "llvmpipe's limits";
    // The budget is held in bytes: 2048 MiB shifted by 20 is 2^31, one more than a signed 32-bit
    // int can hold, hence the ull.
    EXPECT_EQ(s_vram_budget, 2048ull << 20);
    // The shift is half a target pixel less 1/64, in VRAM pixels: 0.5 / scale - 1/64, which is
    // 0.484375 at scale 1.
    EXPECT_FLOAT_EQ(s_shift_hr, 0.5f - 1.0f / 64.0f);
    // The GPU copy starts with one upload of the whole VRAM queued.
    ASSERT_EQ(s_up_nrects, 1);
    EXPECT_EQ(s_up_rects[0].x0, 0);
    EXPECT_EQ(s_up_rects[0].y0, 0);
    // The corners are inclusive, so 1023 and 511 cover all 1024x512 words.
    EXPECT_EQ(s_up_rects[0].x1, 1023);
    EXPECT_EQ(s_up_rects[0].y1, 511);
    EXPECT_EQ(s_gpu_dirty, 0);
    EXPECT_EQ(s_stencil_valid, 1);
    EXPECT_EQ(s_last_present_path, -1);
    EXPECT_EQ(s_present_dirty[0], ~0ull);
    EXPECT_EQ(s_present_dirty[31], ~0ull);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s_wide_base[i], -1);
    EXPECT_NE(s_conv, nullptr);
    EXPECT_EQ(s_hiw_scratch_tex, 0u) << "no window, no window scratch";
    EXPECT_EQ(s_scratch_w, 1024);
    EXPECT_EQ(s_scratch_h, 512);
}

TEST_F(GlContext, DualRasterGivesItsReadyLine) {
    // Must be set before the init, which chooses its ready line by it. The fixture's reset puts it
    // back to 0.
    s_cpu_auth_dual = 1;
    const Init r = init_context(window);
    ASSERT_EQ(r.result, 1) << r.out;
    EXPECT_NE(r.out.find("tolvane: GL GPU pipeline ready (dual-raster, internal scale 1x, SW@1x authority, "
                         "no FBO readback)\n"),
              std::string::npos)
        << r.out;
}

TEST_F(GlContext, ScaleFourMakesA4096x2048TargetWithACompleteFramebuffer) {
    // The scale is requested before the init because the init allocates the target: 1024 * 4 by
    // 512 * 4 gives 4096x2048.
    glb_set_scale(4);
    const Init r = init_context(window);
    ASSERT_EQ(r.result, 1) << r.out;
    EXPECT_NE(r.out.find(ready(4)), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("clamped"), std::string::npos) << r.out;
    EXPECT_EQ(s_hr_scale, 4);
    EXPECT_EQ(glb_scale(), 4);
    const TestGl t = load_test_gl();
    GLint w = 0, h = 0;
    // The size query reads whatever texture is bound, so the target is bound first. This asks the
    // driver for the real size instead of relying on the renderer's own variables.
    p_glBindTexture(GL_TEXTURE_2D, s_hr_tex);
    t.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    t.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, 4096);
    EXPECT_EQ(h, 2048);
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    EXPECT_EQ(p_glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Each side is capped separately: the width 4096 is cut to 2048, while the height 2048 just
    // fits. At scale 1 the scratch is the plain 1024x512.
    EXPECT_EQ(s_scratch_w, 2048) << "the copy scratch starts at most 2048 a side";
    EXPECT_EQ(s_scratch_h, 2048);
    EXPECT_FLOAT_EQ(s_shift_hr, 0.5f / 4 - 1.0f / 64);
    EXPECT_FLOAT_EQ(s_shift_hi, 0.5f / 4 - 1.0f / 64);
}

// Every program links and every uniform the renderer looks up is there.
// A driver may optimise a uniform away; none is on this driver.
TEST_F(GlContext, AllProgramsLinkAndEveryUniformIsFound) {
    const Init r = init_context(window);
    ASSERT_EQ(r.result, 1) << r.out;
    struct Program {
        const char *name;
        uint32_t id;
        std::vector<std::pair<const char *, int>> uniforms;
    };
    // The table copies program ids and uniform locations by value, so it has to be built after the
    // init has filled them in.
    const std::vector<Program> programs = {
        {"geometry", s_geo_prog,
         {{"u_shift", s_geo_uShift}, {"u_xoff", s_geo_uXoff}, {"u_xhalf", s_geo_uXhalf},
          {"u_xscale", s_geo_uXscale}, {"u_xcenter", s_geo_uXcenter}}},
        {"textured", s_tex_prog,
         {{"u_vram", s_uVram}, {"u_palette", s_uPalette}, {"u_semipass", s_uSemiPass},
          {"u_semimode", s_uSemiMode}, {"u_twin", s_uTwin}, {"u_maskset", s_uMaskSet},
          {"u_filter", s_uFilter}, {"u_shift", s_tex_uShift}, {"u_xoff", s_tex_uXoff},
          {"u_xhalf", s_tex_uXhalf}, {"u_xscale", s_tex_uXscale}, {"u_xcenter", s_tex_uXcenter}}},
        {"blit", s_blit_prog,
         {{"u_src", s_uBlitSrc}, {"u_stp_pass", s_uBlitPass}, {"u_maskset", s_uBlitMaskSet},
          {"u_src_div", s_uBlitDiv}, {"u_src_off", s_uBlitOff}, {"u_shift", s_uBlitShift}}},
        {"blit-high", s_blit_hi_prog,
         {{"u_src", s_uBhSrc}, {"u_stp_pass", s_uBhPass}, {"u_maskset", s_uBhMaskSet},
          {"u_src_div", s_uBhDiv}, {"u_src_off", s_uBhOff}, {"u_shift", s_uBhShift},
          {"u_xoff", s_uBhXoff}, {"u_xhalf", s_uBhXhalf}}},
        {"pack", s_pack_prog, {{"u_hr", s_uPackHr}, {"u_scale", s_uPackScale}}},
        {"stencil", s_stencil_prog, {{"u_src", s_uStencilSrc}, {"u_off", s_uStencilOff}}},
        {"present", s_present_prog,
         {{"u_tex", s_present_uTex}, {"u_uv_rect", s_present_uUvRect}, {"u_uv_clamp", s_present_uUvClamp},
          {"u_tex_size", s_present_uTexSize},
          {"u_sharp_scale", s_present_uSharpScale}, {"u_sharp", s_present_uSharp},
          {"u_gamma", s_present_uGamma}, {"u_scanline", s_present_uScanline},
          {"u_scanline_strength", s_present_uScanlineStrength},
          {"u_scanline_lines", s_present_uScanlineLines}, {"u_scanline_scale", s_present_uScanlineScale}}},
        {"frame blending", s_interp_prog,
         {{"u_prev", s_interp_uPrev}, {"u_curr", s_interp_uCurr}, {"u_alpha", s_interp_uAlpha},
          {"u_uv_rect", s_interp_uUvRect}, {"u_blend_mode", s_interp_uBlendMode},
          {"u_gamma", s_interp_uGamma}, {"u_scanline", s_interp_uScanline},
          {"u_scanline_strength", s_interp_uScanlineStrength},
          {"u_scanline_lines", s_interp_uScanlineLines}, {"u_scanline_scale", s_interp_uScanlineScale}}},
    };
    // Uniforms this driver removes as unused: none.
    const std::vector<std::string> removed = {};
    for (const Program &p : programs) {
        EXPECT_NE(p.id, 0u) << p.name;
        for (const auto &[name, location] : p.uniforms) {
            // With the list empty this is false for every name. A name added to it may be missing,
            // but its stored location must still agree with the driver's answer below.
            const bool may_miss = std::find(removed.begin(), removed.end(), name) != removed.end();
            if (!may_miss) {
                EXPECT_GE(location, 0) << p.name << " " << name;
            }
            // A location of 0 or more could still belong to another uniform. Asking the driver
            // again by name catches a variable filled from the wrong name or the wrong program.
            EXPECT_EQ(location, p_glGetUniformLocation(p.id, name)) << p.name << " " << name;
        }
    }
    EXPECT_NE(s_geo_vao, 0u);
    EXPECT_NE(s_tex_vao, 0u);
    EXPECT_NE(s_blit_vao, 0u);
    EXPECT_NE(s_empty_vao, 0u);
    EXPECT_NE(s_present_vao, 0u);
    EXPECT_NE(s_raw_fbo, 0u);
    for (uint32_t t : s_interp_tex) EXPECT_NE(t, 0u);
}

TEST_F(GlContext, InitShutdownAndInitAgainInOneProcess) {
    const Init first = init_context(window);
    ASSERT_EQ(first.result, 1) << first.out;
    // The second init reuses the same window, so the shutdown must release the context without
    // harming the window, and clear the state that the checks below read.
    gl_renderer_shutdown();
    EXPECT_EQ(s_ctx, nullptr);
    EXPECT_EQ(s_raster_ok, 0);
    EXPECT_EQ(s_conv, nullptr);
    EXPECT_EQ(s_hr_fbo, 0u);
    const Init second = init_context(window);
    ASSERT_EQ(second.result, 1) << second.out;
    // Each init_context captures only its own output, so one match here means the second init made
    // its own context.
    EXPECT_EQ(count_of(second.out, kCreated), 1u);
    EXPECT_NE(second.out.find(ready(1)), std::string::npos) << second.out;
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    EXPECT_EQ(p_glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl_renderer_shutdown();
    // A repeated shutdown runs with no context left and must do nothing harmful. The fixture's
    // teardown adds one more such call.
    gl_renderer_shutdown();
    EXPECT_EQ(s_ctx, nullptr);
    EXPECT_EQ(s_raster_ok, 0);
}

// The environment's limit and budget, each through a whole init.
TEST_F(GlContext, TheEnvironmentLowersTheLimitAndSetsTheBudget) {
    struct Row {
        // Null leaves the variable unset, so the default applies.
        const char *max_dim, *budget;
        int request;
        int limit;
        uint64_t budget_mib;
        int hr, out, hiw;
        const char *line;  // expected in the output; null: no scale line
    };
    // In the first row 4x needs a 4096 wide surface, over the limit of 2048, so VRAM stays at 1x
    // and only the window is at 4x. A limit of 20000 is held to the driver's 16384. The budget
    // "12a" is not taken as 12 and leaves the default 2048, while "0" is stored as 0 and does not
    // hold 2x back. A budget of 8 MiB does, and gives the window again.
    const Row rows[] = {
        {"2048", nullptr, 4, 2048, 2048, 1, 4, 1,
         "tolvane: GL internal scale 4x: the full-VRAM surface stops at 2x here (GPU max texture 2048, budget "
         "2048 MiB); keeping VRAM at 1x and the displayed area at 4x (high-resolution window)\n"},
        {"20000", nullptr, 4, 16384, 2048, 4, 4, 0, nullptr},
        {nullptr, "12a", 2, 16384, 2048, 2, 2, 0, nullptr},
        {nullptr, "0", 2, 16384, 0, 2, 2, 0, nullptr},
        {nullptr, "8", 2, 16384, 8, 1, 2, 1, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.max_dim ? row.max_dim : "-") + " / " + (row.budget ? row.budget : "-"));
        // Also unsets the environment variables, so the values of one row do not reach the next.
        reset_renderer_state();
        if (row.max_dim) setenv("PSX_GL_MAX_DIM", row.max_dim, 1);
        if (row.budget) setenv("PSX_GL_VRAM_BUDGET_MB", row.budget, 1);
        glb_set_scale(row.request);
        const Init r = init_context(window);
        ASSERT_EQ(r.result, 1) << r.out;
        EXPECT_EQ(s_gl_max_dim, row.limit);
        EXPECT_EQ(s_vram_budget, row.budget_mib << 20);
        EXPECT_EQ(s_hr_scale, row.hr);
        EXPECT_EQ(s_out_scale, row.out);
        EXPECT_EQ(s_hiw, row.hiw);
        if (row.line) {
            EXPECT_NE(r.out.find(row.line), std::string::npos) << r.out;
        }
        // The last row has a window but no expected line, so neither this check nor the one above
        // applies to it; its state and ready line are still checked.
        if (!row.line && !row.hiw) {
            EXPECT_EQ(r.out.find("clamped"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("high-resolution window"), std::string::npos) << r.out;
        }
        EXPECT_NE(r.out.find(ready(row.out, row.hiw != 0)), std::string::npos) << r.out;
        if (row.hiw) {
            EXPECT_NE(s_hiw_scratch_fbo, 0u) << "the window's 64x64 scratch";
            EXPECT_EQ(s_hiw_scratch_w, 64);
            // This shift follows the output scale, not the VRAM scale: 0.109375 for a window at 4x
            // and 0.234375 at 2x.
            EXPECT_FLOAT_EQ(s_shift_hi, 0.5f / float(row.out) - 1.0f / 64);
        }
        // Each row needs a whole init of its own, so the context is dropped before the next row
        // changes the settings.
        gl_renderer_shutdown();
    }
}

TEST_F(GlContext, AWindowWithoutOpenGLFailsWithSdlsReason) {
    SDL_Window *plain = make_window(64, 64, false);
    ASSERT_NE(plain, nullptr);
    const Init r = init_context(plain);
    // Copied before the window is destroyed, since later SDL calls may replace the error text.
    const std::string reason = SDL_GetError();
    SDL_DestroyWindow(plain);
    EXPECT_EQ(r.result, 0);
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(r.out, "tolvane: GL context creation failed (" + reason + ")\n");
    EXPECT_EQ(s_ctx, nullptr);
}

TEST_F(GlContext, ASourceThatDoesNotCompileIsReportedAndBuildsNothing) {
    // Compiling needs a current context. This init also finishes its own output capture before the
    // next one starts, as googletest allows only one capture of standard output at a time.
    ASSERT_EQ(init_context(window).result, 1);
    // Enough undeclared names for a log past 1,024 characters.
    std::string bad = "#version 330\nout vec4 frag;\nvoid main() {\n";
    for (int i = 0; i < 80; ++i) bad += "    frag = undeclared_value_" + std::to_string(i) + ";\n";
    bad += "}\n";
    testing::internal::CaptureStdout();
    // The vertex shader is a good one, so the failure can come only from the fragment source.
    const GLuint program = build_program_ex(kGeoVs, bad.c_str(), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(program, 0u);
    const std::string head = "tolvane: GL shader compile failed: ";
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // the prefix.
    ASSERT_EQ(out.rfind(head, 0), 0u) << out;
    EXPECT_EQ(count_of(out, head), 1u);
    ASSERT_EQ(out.back(), '\n');
    // What remains after the prefix and the final newline is the log itself.
    const size_t log = out.size() - head.size() - 1;
    EXPECT_GT(log, 0u);
    EXPECT_LE(log, 1024u) << "the log is cut at 1,024 characters";
    EXPECT_NE(out.find("undeclared_value_0"), std::string::npos) << out;
    // A good pair still links, with the dual-source outputs bound.
    testing::internal::CaptureStdout();
    const GLuint good = build_program_ex(kTexVs, kTexFs, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(good, 0u);
}

TEST_F(GlContext, FailedSurfacesStepDownOneScaleAtATime) {
    glb_set_scale(4);
    // Bit n makes the allocation at scale n fail. With bits 4 and 3 set, 4x and 3x fail and 2x is
    // the first to succeed.
    s_alloc_fail_scales = (1ull << 4) | (1ull << 3);
    const Init r = init_context(window);
    ASSERT_EQ(r.result, 1) << r.out;
    const std::string first = "tolvane: GL hr surface 4096x2048 (4x) failed to allocate; retrying at 3x\n";
    const std::string second = "tolvane: GL hr surface 3072x1536 (3x) failed to allocate; retrying at 2x\n";
    const size_t a = r.out.find(first), b = r.out.find(second), c = r.out.find(ready(2));
    ASSERT_NE(a, std::string::npos) << r.out;
    ASSERT_NE(b, std::string::npos) << r.out;
    ASSERT_NE(c, std::string::npos) << r.out;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(s_hr_scale, 2);
    EXPECT_EQ(s_out_scale, 2);
    // Two steps were taken, 4x to 3x and 3x to 2x; the successful attempt is not counted.
    EXPECT_EQ(s_scale_alloc_retries, 2);
    EXPECT_FLOAT_EQ(s_shift_hr, 0.5f / 2 - 1.0f / 64);
    const TestGl t = load_test_gl();
    GLint w = 0;
    p_glBindTexture(GL_TEXTURE_2D, s_hr_tex);
    t.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 2048);
}

// Failing at every scale leaves no context; the state slots still reach
// the software rasteriser, which draws into the CPU copy.
TEST_F(GlContext, FailingEveryScaleFallsBackWithoutAContext) {
    glb_set_scale(3);
    // With all bits set, 3x, 2x and 1x fail in turn, and below 1x there is nothing left to try.
    s_alloc_fail_scales = ~0ull;
    const Init r = init_context(window);
    EXPECT_EQ(r.result, 0);
    EXPECT_NE(r.out.find("retrying at 2x\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("tolvane: GL hr surface 2048x1024 (2x) failed to allocate; retrying at 1x\n"),
              std::string::npos)
        << r.out;
    // Guards the subtraction on the next line: sizes are unsigned, so output shorter than the
    // message would wrap to a huge position and make substr throw.
    ASSERT_GE(r.out.size(), std::strlen(kFallBack));
    EXPECT_EQ(r.out.substr(r.out.size() - std::strlen(kFallBack)), kFallBack) << r.out;
    EXPECT_EQ(r.out.find("pipeline ready"), std::string::npos);
    EXPECT_EQ(s_ctx, nullptr);
    EXPECT_EQ(s_raster_ok, 0);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);

    std::vector<uint16_t> vram(1024 * 512, 0);
    glb_init(vram.data());
    // The corners are inclusive. The 40x40 rectangle drawn next overlaps the area on all sides, so
    // only x and y from 10 to 19 may change. Words are indexed as y * 1024 + x: (10,10) and
    // (19,19) are filled, while (10,9) and (19,20), one row outside, stay 0.
    glb_set_draw_area(10, 10, 19, 19);
    sw_draw_flat_rect(0, 0, 40, 40, 0x1234);
    EXPECT_EQ(vram[10 * 1024 + 10], 0x1234);
    EXPECT_EQ(vram[9 * 1024 + 10], 0);
    EXPECT_EQ(vram[19 * 1024 + 19], 0x1234);
    EXPECT_EQ(vram[20 * 1024 + 19], 0);
}

TEST_F(GlContext, ARefusedAdaptiveSwapIntervalIsStoredAsOne) {
    // Without a context nothing can be refused yet, so -1 stays stored until the init applies it.
    EXPECT_EQ(gl_renderer_set_swap_interval(-1), 0) << "no context: stored only";
    EXPECT_EQ(s_swap_interval, -1);
    ASSERT_EQ(init_context(window).result, 1);
    EXPECT_EQ(s_swap_interval, 1) << "applied at init, refused, replaced";
    gl_renderer_set_swap_interval(0);
    EXPECT_EQ(s_swap_interval, 0);
    // With a context the refusal shows at once: the stored value goes from 0 to 1, not to -1 and
    // not back to 0.
    gl_renderer_set_swap_interval(-1);
    EXPECT_EQ(s_swap_interval, 1);
}

TEST_F(GlContext, StageTexturesGrowWithinTheLimitAndRefuseOnce) {
    ASSERT_EQ(init_context(window).result, 1);
    GLuint tex = new_texture();
    int w = 0, h = 0, logged = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(stage_tex_grow(tex, &w, &h, 300, 200, "staging", &logged), 1);
    // Each side grows by itself and never shrinks: 300x200 asked to hold 100x400 becomes 300x400.
    EXPECT_EQ(stage_tex_grow(tex, &w, &h, 100, 400, "staging", &logged), 1);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 400);
    // The height asked for is 10, but the message says 20000x400 because the present height is
    // kept. The refusal leaves w and h as they were.
    EXPECT_EQ(stage_tex_grow(tex, &w, &h, 20000, 10, "staging", &logged), 0);
    // The shared logged flag keeps the second refusal silent, so the exact comparison below finds
    // one line.
    EXPECT_EQ(stage_tex_grow(tex, &w, &h, 20000, 10, "staging", &logged), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "tolvane: GL staging 20000x400 refused (GPU limit 16384); kept at 300x400\n");
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 400);
}

TEST_F(GlContext, AnIncompleteFramebufferIsReportedWithItsStatus) {
    ASSERT_EQ(init_context(window).result, 1);
    GLuint fbo = 0;
    testing::internal::CaptureStdout();
    // Zero for both attachments leaves the framebuffer empty, which OpenGL counts as incomplete.
    // The call returns 0 but still hands back the name it generated, so the test deletes it.
    EXPECT_EQ(make_fbo(&fbo, 0, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tolvane: GL FBO incomplete (0x8CD7)\n")
        << "no attachment at all";
    EXPECT_NE(fbo, 0u) << "left for the caller to delete";
    p_glDeleteFramebuffers(1, &fbo);
}

}  // namespace
