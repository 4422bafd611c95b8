// The OpenGL renderer's context: creation on the game window, the entry
// points, the programs, the internal scale with its allocation fall-back,
// the GPU copy of VRAM and its companions, the swap interval and shutdown
// (which first makes the CPU copy current).
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL3/SDL.h>

#include "renderers/gl_blend.h"
#include "renderers/gl_hires.h"
#include "renderers/gl_pass.h"
#include "renderers/gl_renderer.h"
#include "renderers/gl_wide.h"

namespace glr {

namespace {

constexpr int kScratchMax = 2048;     // the copy scratch's first size, per side
constexpr int kWindowScratchSide = 64;
constexpr size_t kConvWords = size_t(kVramW) * kVramH;  // 2 MiB of 32-bit words

// Flushed at once, so the line is out even if a later driver call brings the process down.
void say(const char *line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// A name that isn't found leaves null in the slot, which is what lets later code test a pointer
// before calling through it.
template <class T>
bool fetch(T *slot, const char *name) {
    *slot = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    return *slot != nullptr;
}

bool load_core_entry_points() {
    bool ok = true;
// The fetch stands before ok on purpose: the other way round, the first missing name would
// short-circuit the rest and leave their pointers unfetched.
#define GLR_FETCH(type, name) ok = fetch(&p_##name, #name) && ok;
    GLR_CORE_ENTRY_POINTS(GLR_FETCH)
#undef GLR_FETCH
    return ok;
}

// In the order the renderer lists them; the timer queries may be absent.
bool load_entry_points() {
    bool ok = true;
// As above, every name is looked up even after a failure. The optional names don't affect the
// result, so their pointers may be null and need a test before use.
#define GLR_FETCH(type, name) ok = fetch(&p_##name, #name) && ok;
    GLR_REQUIRED_ENTRY_POINTS(GLR_FETCH)
#undef GLR_FETCH
#define GLR_FETCH_OPTIONAL(type, name) fetch(&p_##name, #name);
    GLR_OPTIONAL_ENTRY_POINTS(GLR_FETCH_OPTIONAL)
#undef GLR_FETCH_OPTIONAL
    return ok;
}

// Skips a zero handle and clears it after deletion, like the two helpers below, so clean-up can
// run over a partly built set or run twice.
void delete_texture(uint32_t *t) {
    if (*t) p_glDeleteTextures(1, t);
    *t = 0;
}

void delete_fbo(uint32_t *f) {
    if (*f) p_glDeleteFramebuffers(1, f);
    *f = 0;
}

void delete_rb(uint32_t *r) {
    if (*r) p_glDeleteRenderbuffers(1, r);
    *r = 0;
}

// The smallest positive of the texture, renderbuffer and viewport limits;
// 0 when the driver reports none.
int detected_limit() {
    // Starting at 0 means a query the driver refuses leaves a value that the loop ignores.
    GLint tex = 0, rb = 0, vp[2] = {0, 0};
    p_glGetIntegerv(GL_MAX_TEXTURE_SIZE, &tex);
    p_glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &rb);
    p_glGetIntegerv(GL_MAX_VIEWPORT_DIMS, vp);
    drain_errors();
    int limit = 0;
    // With limits of 16384 for textures and renderbuffers and 32768 x 32768 for the viewport, the
    // result is 16384.
    for (GLint v : {tex, rb, vp[0], vp[1]})
        if (v > 0 && (limit == 0 || v < limit)) limit = v;
    return limit;
}

// The handles are forgotten, not deleted, so this may only run when no live objects are held in
// them, as at the start of a new context.
void clear_window_state() {
    s_hiw = 0;
    s_hiw_n = 0;
    std::memset(s_hiw_t, 0, sizeof s_hiw_t);
    s_hiw_last_x0 = s_hiw_last_x1 = 0;
    s_hiw_grows = 0;
    s_hiw_refused_logged = s_hiw_scratch_refused_logged = 0;
    s_hiw_scratch_tex = s_hiw_scratch_fbo = 0;
    s_hiw_scratch_w = s_hiw_scratch_h = 0;
    s_hq_n = 0;
    s_hq_vn = 0;
}

void apply_scale_decision() {
    clear_window_state();
    // The environment variables are passed as getenv returns them, so an unset one arrives as
    // null. The window state is cleared first because s_hiw is then set from this decision.
    const GlScaleDecision d = scale_decide(s_req_scale, detected_limit(), std::getenv("PSX_GL_MAX_DIM"),
                                           std::getenv("PSX_GL_VRAM_BUDGET_MB"),
                                           std::getenv("PSX_GL_HIRES_WINDOW"));
    s_gl_max_dim = d.max_dim;
    s_vram_budget = d.budget;
    s_hr_scale = d.hr_scale;
    s_out_scale = d.out_scale;
    s_hiw = d.hiw;
    s_scale_clamp_reason = d.clamp_reason;
    if (!d.line.empty()) say(d.line.c_str());
}

// Stops at the first program that fails. Those already built aren't deleted here; they go when
// pipeline_failed destroys the context.
bool build_drawing_programs() {
    s_geo_prog = build_program_ex(kGeoVs, kGeoFs, 0);
    if (!s_geo_prog) return false;
    s_tex_prog = build_program_ex(kTexVs, kTexFs, 1);
    if (!s_tex_prog) return false;
    s_blit_prog = build_program_ex(kBlitVs, kBlitFs, 0);
    if (!s_blit_prog) return false;
    s_blit_hi_prog = build_program_ex(kBlitWideVs, kBlitFs, 0);
    if (!s_blit_hi_prog) return false;
    s_pack_prog = build_program_ex(kFullscreenVs, kPackFs, 0);
    if (!s_pack_prog) return false;
    s_stencil_prog = build_program_ex(kFullscreenVs, kStencilFs, 0);
    return s_stencil_prog != 0;
}

// Relies on new_texture leaving its texture bound, and leaves it bound in turn, so the caller can
// upload into it directly. No data is passed, so the contents are undefined until written.
GLuint texture_of(GLint internal, int w, int h, GLenum format, GLenum type) {
    const GLuint t = new_texture();
    p_glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, type, nullptr);
    return t;
}

void free_surfaces() {
    delete_fbo(&s_hr_fbo);
    delete_fbo(&s_scratch_fbo);
    delete_rb(&s_hr_rb);
    delete_texture(&s_hr_tex);
    delete_texture(&s_scratch_tex);
    s_scratch_w = s_scratch_h = 0;
}

// The VRAM target, its depth-stencil and the copy scratch at scale s.
bool alloc_surfaces(int s) {
    s_hr_tex = texture_of(GL_RGBA8, kVramW * s, kVramH * s, GL_RGBA, GL_UNSIGNED_BYTE);
    // The scratch follows the target up to 2048 per side: at 3x the target is 3072 x 1536 and the
    // scratch 2048 x 1536.
    s_scratch_w = kVramW * s < kScratchMax ? kVramW * s : kScratchMax;
    s_scratch_h = kVramH * s < kScratchMax ? kVramH * s : kScratchMax;
    s_scratch_tex = texture_of(GL_RGBA8, s_scratch_w, s_scratch_h, GL_RGBA, GL_UNSIGNED_BYTE);
    p_glGenRenderbuffers(1, &s_hr_rb);
    p_glBindRenderbuffer(GL_RENDERBUFFER, s_hr_rb);
    p_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kVramW * s, kVramH * s);
    p_glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // Covers all three allocations at once, and is meaningful only because allocate_with_retries
    // empties the error queue before each try.
    bool failed = p_glGetError() != GL_NO_ERROR;
    // A set bit s in the mask makes scale s count as failed, so a mask of 8 rejects 3x. The bound
    // on s keeps the shift within 64 bits.
    if (s < 64 && (s_alloc_fail_scales >> s & 1)) failed = true;
    if (failed) return false;
    if (!make_fbo(&s_hr_fbo, s_hr_tex, s_hr_rb)) return false;
    if (!make_fbo(&s_scratch_fbo, s_scratch_tex, 0)) return false;
    return p_glGetError() == GL_NO_ERROR;
}

// Steps down one scale at a time; false when even 1x cannot be made.
bool allocate_with_retries() {
    int s = s_hr_scale;
    for (;;) {
        drain_errors();
        if (alloc_surfaces(s)) return true;
        // Whatever the failed try did create is released before the next one, which would
        // otherwise overwrite the handles and compete for the memory.
        free_surfaces();
        if (s <= 1) return false;
        std::printf("tolvane: GL hr surface %dx%d (%dx) failed to allocate; retrying at %dx\n", kVramW * s,
                    kVramH * s, s, s - 1);
        std::fflush(stdout);
        ++s_scale_alloc_retries;
        --s;
        // Both scales drop together, even if the decision had set them apart. If 4x fails and 3x
        // succeeds, both end at 3 with one retry counted.
        s_hr_scale = s_out_scale = s;
    }
}

void make_window_scratch() {
    if (!s_hiw) return;
    s_hiw_scratch_tex =
        texture_of(GL_RGBA8, kWindowScratchSide, kWindowScratchSide, GL_RGBA, GL_UNSIGNED_BYTE);
    s_hiw_scratch_w = s_hiw_scratch_h = kWindowScratchSide;
    // Failure here isn't fatal: the scratch is left at size 0 with no handles and start-up carries
    // on.
    if (!make_fbo(&s_hiw_scratch_fbo, s_hiw_scratch_tex, 0)) {
        delete_fbo(&s_hiw_scratch_fbo);
        delete_texture(&s_hiw_scratch_tex);
        s_hiw_scratch_w = s_hiw_scratch_h = 0;
    }
}

void set_mapping_uniforms() {
    // Half a scaled pixel less 1/64 of a VRAM pixel: 0.484375 at 1x and 0.109375 at 4x. The values
    // depend on the final scales, so this must run after allocate_with_retries.
    s_shift_hr = 0.5f / float(s_hr_scale) - 1.0f / 64.0f;
    s_shift_hi = 0.5f / float(s_out_scale) - 1.0f / 64.0f;
    // glUniform writes to the program in use, so each program is bound before its own block.
    // s_shift_hi is only stored here, not uploaded.
    p_glUseProgram(s_geo_prog);
    p_glUniform1f(s_geo_uXscale, 1.0f);
    p_glUniform1f(s_geo_uXcenter, 0.0f);
    p_glUniform1f(s_geo_uShift, s_shift_hr);
    p_glUniform1f(s_geo_uXoff, 0.0f);
    p_glUniform1f(s_geo_uXhalf, 512.0f);
    p_glUseProgram(s_tex_prog);
    p_glUniform1f(s_tex_uXscale, 1.0f);
    p_glUniform1f(s_tex_uXcenter, 0.0f);
    p_glUniform1f(s_tex_uShift, s_shift_hr);
    p_glUniform1f(s_tex_uXoff, 0.0f);
    p_glUniform1f(s_tex_uXhalf, 512.0f);
    p_glUseProgram(s_blit_prog);
    p_glUniform1f(s_uBlitShift, s_shift_hr);
    p_glUseProgram(0);
}

// One vertex input: its number of floats and its byte offset in the vertex. Its index in the array
// becomes the attribute location.
struct Attribute {
    GLint size;
    size_t offset;
};

void make_vertex_array(uint32_t *vao, uint32_t *vbo, GLsizei stride, const Attribute *attrs, int n) {
    p_glGenVertexArrays(1, vao);
    p_glBindVertexArray(*vao);
    p_glGenBuffers(1, vbo);
    // glVertexAttribPointer records the buffer bound at the time of the call, so this has to come
    // before the loop. Unbinding it at the end doesn't undo that. No vertex data is uploaded here.
    p_glBindBuffer(GL_ARRAY_BUFFER, *vbo);
    for (int i = 0; i < n; ++i) {
        p_glVertexAttribPointer(GLuint(i), attrs[i].size, GL_FLOAT, GL_FALSE, stride,
                                reinterpret_cast<const void *>(attrs[i].offset));
        p_glEnableVertexAttribArray(GLuint(i));
    }
    p_glBindVertexArray(0);
    p_glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void make_vertex_arrays() {
    // The order must match the attribute locations in the shaders. An entry of 4 reads four floats
    // in a row starting at the named field, so the fields after it must stay adjacent in the
    // struct.
    const Attribute geo[] = {{2, offsetof(GlGeoVertex, x)}, {4, offsetof(GlGeoVertex, r)}};
    make_vertex_array(&s_geo_vao, &s_geo_vbo, sizeof(GlGeoVertex), geo, 2);
    const Attribute tex[] = {{2, offsetof(GlTexVertex, x)},       {2, offsetof(GlTexVertex, u)},
                             {4, offsetof(GlTexVertex, r)},       {2, offsetof(GlTexVertex, tpage_x)},
                             {2, offsetof(GlTexVertex, clut_x)},  {1, offsetof(GlTexVertex, depth)},
                             {1, offsetof(GlTexVertex, raw)},     {4, offsetof(GlTexVertex, u_min)},
                             {1, offsetof(GlTexVertex, semi)},    {1, offsetof(GlTexVertex, q)}};
    make_vertex_array(&s_tex_vao, &s_tex_vbo, sizeof(GlTexVertex), tex, 10);
    const Attribute blit[] = {{2, 0}};
    // Tightly packed x and y, two floats or 8 bytes per vertex.
    make_vertex_array(&s_blit_vao, &s_blit_vbo, 8, blit, 1);
    // The core profile refuses to draw without a vertex array bound, so draws with no vertex
    // inputs need one too, even an empty one.
    p_glGenVertexArrays(1, &s_empty_vao);
}

void clear_target() {
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    // Both the scissor and the stencil mask limit glClear, so they are opened up first or parts of
    // the target would keep undefined contents.
    p_glDisable(GL_SCISSOR_TEST);
    p_glStencilMask(0xFF);
    p_glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    p_glClearStencil(0);
    p_glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The GPU copy starts empty with one upload of the whole VRAM queued.
void reset_coherence() {
    s_pack_dirty.valid = 0;
    s_stencil_stale.valid = 0;
    s_cpu_dirty.valid = 0;
    s_up_nrects = 0;
    // The box's corners are inclusive, hence the minus 1. It queues the whole VRAM, since the
    // cleared target holds none of the CPU copy's contents yet.
    s_up_rects[s_up_nrects++] = GlDirtyBox{0, 0, kVramW - 1, kVramH - 1, 1};
    s_gpu_dirty = 0;
    s_stencil_valid = 1;
    s_last_present_path = -1;
    g_wide_cur = 0;
    g_wide_cur_base = 0;
    g_wide_off = 0;
    g_wide_w = 0;
    // Set only now that every object exists; gl_renderer_set_bezel, for one, refuses to work until
    // then.
    s_raster_ok = 1;
    std::memset(s_present_dirty, 0xFF, sizeof s_present_dirty);
    for (int i = 0; i < 4; ++i) {
        s_wide_tex[i] = s_wide_fbo[i] = 0;
        s_wide_base[i] = -1;
    }
}

// The common way out of a start-up that failed after the context was made. Destroying the context
// takes its objects with it, so forget_objects only has to drop the stale handles. Returns 0 so
// the caller can return the result directly.
int pipeline_failed() {
    say("tolvane: GL pipeline init failed \xE2\x80\x94 falling back to software renderer\n");
    SDL_GL_DestroyContext(s_ctx);
    s_ctx = nullptr;
    s_raster_ok = 0;
    forget_objects();
    return 0;
}

}  // namespace

}  // namespace glr

using namespace glr;

extern "C" {

// Returns 1 with the whole pipeline ready, or 0 with no context left, so the caller can go on
// without GL. The steps build on each other: entry points, programs, scale decision, surfaces,
// then the uniforms and state that depend on the scale actually obtained.
int gl_renderer_init_context(SDL_Window *window) {
    // 1. The context on the window (made with the core 3.3 attributes).
    s_win = window;
    s_present_w = s_present_h = 0;
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    s_ctx = SDL_GL_CreateContext(window);
    if (!s_ctx) {
        std::printf("tolvane: GL context creation failed (%s)\n", SDL_GetError());
        std::fflush(stdout);
        return 0;
    }
    if (!SDL_GL_MakeCurrent(window, s_ctx)) {
        std::printf("tolvane: MakeCurrent failed (%s)\n", SDL_GetError());
        std::fflush(stdout);
        SDL_GL_DestroyContext(s_ctx);
        s_ctx = nullptr;
        return 0;
    }
    // 2. A negative (adaptive) interval the driver refuses becomes 1.
    if (!SDL_GL_SetSwapInterval(s_swap_interval) && s_swap_interval < 0) {
        SDL_GL_SetSwapInterval(1);
        s_swap_interval = 1;
    }
    // 3.
    const bool core_ok = load_core_entry_points();
    // A missing core entry point hasn't been acted on yet, so the pointers are tested before use.
    // That way the version line is still printed before start-up gives up.
    if (p_glDisable) {
        p_glDisable(GL_DEPTH_TEST);
        p_glDisable(GL_CULL_FACE);
    }
    const GLubyte *version = p_glGetString ? p_glGetString(GL_VERSION) : nullptr;
    std::printf("tolvane: OpenGL context created (%s)\n",
                version ? reinterpret_cast<const char *>(version) : "?");
    std::fflush(stdout);
    // 4.
    if (!load_entry_points() || !core_ok) return pipeline_failed();
    // 5. Present and frame blending.
    s_present_tex = new_texture();
    s_present_prog = build_program_ex(kPresentVs, kPresentFs, 0);
    if (!s_present_prog) return pipeline_failed();
    s_interp_prog = build_program_ex(kPresentVs, kBlendFs, 0);
    if (!s_interp_prog) return pipeline_failed();
    p_glGenVertexArrays(1, &s_present_vao);
    lookup_present_uniforms();
    for (uint32_t &t : s_interp_tex) t = new_texture();
    // 6 to 9. Limit, budget, full-VRAM scale, window.
    apply_scale_decision();
    // 10.
    if (!build_drawing_programs()) return pipeline_failed();
    // The buffer lives outside the context: a failed start-up leaves it allocated, the next one
    // reuses it, and gl_renderer_shutdown frees it.
    if (!s_conv) s_conv = static_cast<uint32_t *>(std::malloc(kConvWords * sizeof(uint32_t)));
    if (!s_conv) return pipeline_failed();
    // 11. Staging and raw textures, then the scaled target.
    const uint32_t zero = 0;
    s_up_tex = texture_of(GL_RGBA8, kVramW, kVramH, GL_RGBA, GL_UNSIGNED_BYTE);
    p_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &zero);
    // An integer texture, so its uploads must use GL_RED_INTEGER; plain GL_RED would be an error
    // with this format.
    s_raw_tex = texture_of(GL_R16UI, kVramW, kVramH, GL_RED_INTEGER, GL_UNSIGNED_SHORT);
    p_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    p_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT, &zero);
    p_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    // Waits until the driver has carried out the allocations and one-texel writes above, before
    // the scaled target is tried.
    p_glFinish();
    s_scale_alloc_retries = 0;
    if (!allocate_with_retries()) return pipeline_failed();
    // 12.
    if (!make_fbo(&s_raw_fbo, s_raw_tex, 0)) return pipeline_failed();
    // Uses s_hiw from the scale decision. Nothing is made when the windowed mode is off.
    make_window_scratch();
    lookup_drawing_uniforms();
    set_mapping_uniforms();
    make_vertex_arrays();
    // Needs the framebuffer from allocate_with_retries. reset_coherence follows because it queues
    // the upload that fills the cleared target.
    clear_target();
    reset_coherence();
    // 13.
    if (s_cpu_auth_dual)
        std::printf("tolvane: GL GPU pipeline ready (dual-raster, internal scale %dx%s, SW@1x authority, no "
                    "FBO readback)\n",
                    s_out_scale, s_hiw ? " windowed" : "");
    else
        std::printf("tolvane: GL GPU pipeline ready (internal scale %dx%s, mask-bit stencil, texture window, "
                    "GPU copy/upload)\n",
                    s_out_scale, s_hiw ? " windowed" : "");
    std::fflush(stdout);
    return 1;
}

// Stored always; applied when a context exists.
int gl_renderer_set_swap_interval(int interval) {
    // Kept even without a context, because gl_renderer_init_context applies the stored value to
    // the one it creates.
    s_swap_interval = interval;
    if (!s_ctx) return 0;
    bool ok = SDL_GL_SetSwapInterval(interval);
    // Only a refused adaptive interval is replaced by 1, and the result is then that of the second
    // try. A refused interval of 0 or more stays stored and returns 0.
    if (!ok && interval < 0) {
        ok = SDL_GL_SetSwapInterval(1);
        s_swap_interval = 1;
    }
    return ok ? 1 : 0;
}

// The GL objects go with the context; the host-side state is cleared with
// or without one.
void gl_renderer_shutdown(void) {
    if (s_ctx) {
        // The CPU copy current before the GPU copy goes.
        make_cpu_current();
        // These calls delete GL objects, so they need the context alive and come before its
        // destruction, but after make_cpu_current, which may still need the GPU copy.
        present_release_objects();
        hiw_release();
        wide_free_all();
        banks_release();
        pass_release();
        SDL_GL_DestroyContext(s_ctx);
        s_ctx = nullptr;
    }
    // Runs after the releases above, which still need the handles to delete anything.
    forget_objects();
    std::free(s_conv);
    // Null makes the next start-up allocate it again and a second shutdown harmless.
    s_conv = nullptr;
    hiw_queue_free();
    interp_reset();
    s_raster_ok = 0;
    s_present_w = s_present_h = 0;
    // Repeated here for a shutdown without a context, where present_release_objects didn't run.
    s_osd_tex = 0;
    s_osd_tw = s_osd_th = 0;
    s_depth24_skip_up = 0;
    s_d24_skip_fb.valid = 0;
    s_hold_kind = 0;
    // Cleared without a delete call, since by now there is no context and the objects went with
    // it.
    s_hold_tex = s_hold_fbo = 0;
    s_interp_fbo = 0;
}

}  // extern "C"
