/* The OpenGL renderer's own header, shared by its source files: the module
 * state (one unit spread over gl_context.cpp, gl_programs.cpp,
 * gl_shader_sources.cpp, gl_scale.cpp, gl_surfaces.cpp, gl_state.cpp,
 * gl_batch.cpp, gl_draw.cpp, gl_uploads.cpp, gl_coherence.cpp, gl_fill_copy.cpp,
 * gl_mask.cpp, gl_backend.cpp, gl_present.cpp, gl_present_frames.cpp,
 * gl_present_ring.cpp, gl_compositor.cpp, gl_hires_window.cpp,
 * gl_hires_queue.cpp, gl_hires_transfers.cpp, gl_blend.cpp,
 * gl_blend_present.cpp, gl_banks.cpp, gl_diag.cpp and the render pass's
 * gl_pass*.cpp; the window's, blending's and the render pass's own parts
 * are in gl_hires.h, gl_blend.h and gl_pass.h), the GL
 * entry points fetched at context creation, the vertex formats, the
 * internal-scale decision, the state and drawing slots of the backend
 * table, the batches and the coherence of the two copies of VRAM.
 *
 * The GPU copy of VRAM is an OpenGL 3.3 core framebuffer at an integer
 * internal scale S of 1 to 32 (1024·S x 512·S, RGBA8 colour with alpha as
 * the mask bit, a depth-stencil renderbuffer whose stencil bit 0 mirrors
 * the mask bit), beside a 16-bit R16UI copy of the raw VRAM words that the
 * textured program samples. Everything runs on the main thread.
 *
 * The entry points callers outside the renderer use (init, shutdown, swap
 * interval) are declared in host/bringup_neighbours.h and
 * host/present_neighbours.h. */
#ifndef RENDERERS_GL_RENDERER_H
#define RENDERERS_GL_RENDERER_H

#include <SDL3/SDL_opengl.h>
#include <SDL3/SDL_video.h>
#include <stdint.h>

#include <string>

#include "renderers/gl_renderer_debug.h"

/* ---- the state slots (GpuRenderBackend order) -------------------------------------- */

extern "C" {
void glb_init(uint16_t *vram);
void glb_set_scale(int scale);
int glb_scale(void);
void glb_set_texture_filter(int on);
int glb_texture_filter(void);
void glb_set_semi_transparency(int enabled, int mode);
void glb_set_texture_window(uint32_t raw);
void glb_set_color_modulation(int r, int g, int b, int raw_texture);
void glb_set_precise_triangle(int valid, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                              int32_t y2);
void glb_set_perspective_triangle(int valid, float q0, float q1, float q2);
void glb_set_draw_area(int x1, int y1, int x2, int y2);
void glb_get_draw_area(int *x1, int *y1, int *x2, int *y2);
void glb_set_draw_offset(int x, int y);

/* The drawing slots (gl_draw.cpp). */
void glb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour);
void glb_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2,
                               uint16_t c2);
void glb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2,
                                int y2, int u2, int v2, uint16_t clut_x, uint16_t clut_y, uint16_t texpage);
void glb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1,
                                       int v1, uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2,
                                       uint16_t clut_x, uint16_t clut_y, uint16_t texpage, int raw_texture);
void glb_draw_flat_rect(int x, int y, int w, int h, uint16_t colour);
void glb_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x, uint16_t clut_y,
                            uint16_t texpage);
void glb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                   uint16_t clut_x, uint16_t clut_y, uint16_t texpage);
void glb_draw_line(int x0, int y0, int x1, int y1, uint16_t colour);
void glb_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);

/* The rectangle slots (gl_fill_copy.cpp) and the mask slot (gl_mask.cpp). */
void glb_fill_rect(int x, int y, int w, int h, uint16_t colour);
void glb_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
void glb_set_mask_bits(int set, int check);

/* The CPU-side slots and the reading slots (gl_coherence.cpp). */
void glb_vram_write(int x, int y, uint16_t pixel);
void glb_vram_transfer_in(int x, int y, int w, int h, const uint16_t *src);
uint16_t glb_vram_read(int x, int y);
void glb_vram_transfer_out(int x, int y, int w, int h, uint16_t *dst);
int glb_render_display(uint32_t *argb_out, int stride_bytes, int x, int y, int w, int h);
int glb_render_display_hires(uint32_t *argb_out, int stride_bytes, int x, int y, int w, int h);

/* The host's coherence entry points (declared for the host in
 * host/host_neighbours.h, host/present_neighbours.h and
 * host/host_services_neighbours.h). */
void gl_renderer_set_cpu_auth_dual(int on);
int gl_renderer_cpu_auth_dual(void);
void gl_renderer_sync_cpu(void);
void gl_renderer_flush_cpu_uploads(void);
void gl_renderer_restage_vram_after_savestate(void);

int gl_renderer_init_context(SDL_Window *window);
void gl_renderer_shutdown(void);
int gl_renderer_set_swap_interval(int interval);

/* The present paths and the compositor's settings (gl_present.cpp,
 * gl_present_hold.cpp, gl_compositor.cpp; the host's callers declare them
 * in its neighbour headers). The getters, the gamma setter and the bezel
 * test have no caller in the program yet. */
void gl_renderer_present_vram(int x, int y, int w, int h, int smooth, int fit_43);
int gl_renderer_present_wide_fbo(int base_x, int y, int h, int smooth);
void gl_renderer_present(const uint32_t *pixels, int w, int h, int smooth, int fit_43, int crop_w);
void gl_renderer_present_blank(void);
int gl_renderer_present_hold_last(void);
void gl_renderer_invalidate_present(void);
int gl_renderer_present_rect_dirty(int x, int y, int w, int h);
void gl_renderer_present_probe_reset(void);
void gl_renderer_present_probe_take(uint64_t *skips, uint64_t *swaps, uint64_t *dirty_marks,
                                    uint32_t *force_remaining);
void gl_renderer_set_display_aspect(int num, int den);
void gl_renderer_set_fmv_filter(unsigned cfg);
void gl_renderer_set_scanlines(int on, float strength);
int gl_renderer_get_scanlines(float *strength);
void gl_renderer_set_post_gamma(float gamma);
float gl_renderer_get_post_gamma(void);
int gl_renderer_set_bezel(const uint8_t *rgba, int w, int h);
int gl_renderer_has_bezel(void);
}

namespace glr {

/* ---- entry points ----------------------------------------------------------------- */

/* Fetched by name in this order; a missing one fails the pipeline. */
#define GLR_REQUIRED_ENTRY_POINTS(X)                                                        \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                              \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                              \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                            \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                                \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                                      \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                              \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                            \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                              \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                                \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                              \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                                    \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                  \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                  \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                                    \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                                    \
    X(PFNGLUNIFORM2IPROC, glUniform2i)                                                    \
    X(PFNGLUNIFORM4IPROC, glUniform4i)                                                    \
    X(PFNGLUNIFORM2FPROC, glUniform2f)                                                    \
    X(PFNGLUNIFORM4FPROC, glUniform4f)                                                    \
    X(PFNGLBLENDCOLORPROC, glBlendColor)                                                  \
    X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                                    \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, glBlendEquationSeparate)                            \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                        \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                        \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                            \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                                  \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                  \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                                  \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                                \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                        \
    X(PFNGLBINDFRAGDATALOCATIONINDEXEDPROC, glBindFragDataLocationIndexed)                \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                        \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                        \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                                  \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                              \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                          \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                                        \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                                      \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                                \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                                      \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                                \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)

/* Timer queries: kept when the driver has them, null otherwise. */
#define GLR_OPTIONAL_ENTRY_POINTS(X)                                                        \
    X(PFNGLBEGINQUERYPROC, glBeginQuery)                                                  \
    X(PFNGLENDQUERYPROC, glEndQuery)                                                      \
    X(PFNGLGETQUERYOBJECTUI64VPROC, glGetQueryObjectui64v)                                \
    X(PFNGLQUERYCOUNTERPROC, glQueryCounter)

/* The OpenGL 1.x functions every context has; fetched after the others
 * through the same loader, so nothing links the platform's GL library. */
template <class F>
using GlrFn = F *;
#define GLR_CORE_ENTRY_POINTS(X)                                                            \
    X(GlrFn<const GLubyte *(GLenum)>, glGetString)                                        \
    X(GlrFn<void(GLenum, GLint *)>, glGetIntegerv)                                        \
    X(GlrFn<GLenum(void)>, glGetError)                                                    \
    X(GlrFn<void(GLenum)>, glEnable)                                                      \
    X(GlrFn<void(GLenum)>, glDisable)                                                     \
    X(GlrFn<void(GLint, GLint, GLsizei, GLsizei)>, glViewport)                            \
    X(GlrFn<void(GLint, GLint, GLsizei, GLsizei)>, glScissor)                             \
    X(GlrFn<void(GLbitfield)>, glClear)                                                   \
    X(GlrFn<void(GLfloat, GLfloat, GLfloat, GLfloat)>, glClearColor)                      \
    X(GlrFn<void(GLint)>, glClearStencil)                                                 \
    X(GlrFn<void(GLuint)>, glStencilMask)                                                 \
    X(GlrFn<void(GLsizei, GLuint *)>, glGenTextures)                                      \
    X(GlrFn<void(GLsizei, const GLuint *)>, glDeleteTextures)                             \
    X(GlrFn<void(GLenum, GLuint)>, glBindTexture)                                         \
    X(GlrFn<void(GLenum, GLenum, GLint)>, glTexParameteri)                                \
    X(GlrFn<void(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *)>, \
      glTexImage2D)                                                                       \
    X(GlrFn<void(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void *)>, \
      glTexSubImage2D)                                                                    \
    X(GlrFn<void(GLenum, GLint)>, glPixelStorei)                                          \
    X(GlrFn<void(void)>, glFinish)                                                        \
    X(GlrFn<void(GLenum, GLint, GLsizei)>, glDrawArrays)                                  \
    X(GlrFn<void(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *)>, glReadPixels)    \
    X(GlrFn<void(GLenum, GLint, GLuint)>, glStencilFunc)                                  \
    X(GlrFn<void(GLenum, GLenum, GLenum)>, glStencilOp)                                   \
    X(GlrFn<void(GLboolean, GLboolean, GLboolean, GLboolean)>, glColorMask)

#define GLR_DECLARE_ENTRY_POINT(type, name) extern type p_##name;
GLR_REQUIRED_ENTRY_POINTS(GLR_DECLARE_ENTRY_POINT)
GLR_OPTIONAL_ENTRY_POINTS(GLR_DECLARE_ENTRY_POINT)
GLR_CORE_ENTRY_POINTS(GLR_DECLARE_ENTRY_POINT)
#undef GLR_DECLARE_ENTRY_POINT

/* ---- vertex formats and boxes ---------------------------------------------------- */

/* Flat and Gouraud vertices: position in native VRAM pixels, colour 0..1
 * with the mask bit in alpha (1.0 or 0.0). */
struct GlGeoVertex {
    float x, y;
    float r, g, b, a;
};
static_assert(sizeof(GlGeoVertex) == 24);

/* Textured vertices: position, texture u v, colour, texture page base and
 * CLUT base in VRAM pixels, depth (0 4-bit, 1 8-bit, 2 15-bit), raw (no
 * modulation), sampling limits (u min, v min, u max, v max), the
 * semi-transparency code (0 opaque, else mode + 1) and the perspective
 * weight (0 affine). */
struct GlTexVertex {
    float x, y;
    float u, v;
    float r, g, b, a;
    float tpage_x, tpage_y;
    float clut_x, clut_y;
    float depth;
    float raw;
    float u_min, v_min, u_max, v_max;
    float semi;
    float q;
};
static_assert(sizeof(GlTexVertex) == 80);

/* An inclusive VRAM rectangle. */
struct GlDirtyBox {
    int32_t x0, y0, x1, y1;
    int32_t valid;
};

/* One tile of the high-resolution window. */
struct GlHiresTile {
    int32_t x0, x1;
    uint32_t tex, fbo, rb;
};

/* ---- internal-scale decision ------------------------------------------------------ */

/* Clamp reasons. */
constexpr int kClampTextureLimit = 1, kClampMemoryBudget = 2, kClampCeiling = 4;

/* What the size limit, the memory budget, the full-VRAM scale and the
 * high-resolution window come to for one request. */
struct GlScaleDecision {
    int max_dim = 0;          /* the size limit in force, 0 unknown */
    uint64_t budget = 0;      /* bytes, 0 no budget test */
    int full_scale = 1;       /* the full-VRAM scale */
    int reasons = 0;          /* clamp reasons of the full-VRAM scale */
    int window_scale = 0;     /* 0 when no window scale fits */
    int hiw = 0;              /* the window engages */
    int hr_scale = 1;         /* the full-VRAM target's scale */
    int out_scale = 1;        /* the displayed scale */
    int clamp_reason = 0;     /* s_scale_clamp_reason */
    std::string line;         /* the line to print, empty for none */
};

/* The decision for a request, the driver's limit (0 unknown) and the texts
 * of PSX_GL_MAX_DIM, PSX_GL_VRAM_BUDGET_MB and PSX_GL_HIRES_WINDOW (null
 * when unset). */
GlScaleDecision scale_decide(int request, int detected_limit, const char *max_dim_env,
                             const char *budget_env, const char *hires_env);

/* ---- module state ----------------------------------------------------------------- */

constexpr int kVramW = 1024, kVramH = 512;
constexpr int kMaxScale = 32;
constexpr int kFlatBatchVertices = 10920;
constexpr int kFlatBatchLines = 1365;
constexpr int kTexBatchVertices = 8190;
constexpr int kMaxUploadRects = 16;
constexpr int kPresentTiles = 2048;

// Context.
extern SDL_Window *s_win;
extern SDL_GLContext s_ctx;
extern int s_swap_interval;
extern uint16_t *s_vram;
// Readiness.
extern int s_raster_ok;
// Scale.
extern int s_req_scale, s_hr_scale, s_out_scale, s_hiw;
extern int s_gl_max_dim;
extern uint64_t s_vram_budget;
extern int s_scale_clamp_reason, s_scale_alloc_retries;
extern float s_shift_hr, s_shift_hi;
// Authority and coherence.
extern int s_cpu_auth_dual, s_gpu_dirty;
extern GlDirtyBox s_cpu_dirty, s_pack_dirty, s_stencil_stale, s_d24_skip_fb;
extern int s_stencil_valid;
extern GlDirtyBox s_up_rects[kMaxUploadRects];
extern int s_up_nrects;
extern uint32_t *s_conv;
extern int s_depth24_skip_up;
// GPU register mirrors.
extern int s_semi_en, s_semi_mode, s_mask_set, s_mask_check;
extern int s_tw_mask_x, s_tw_mask_y, s_tw_off_x, s_tw_off_y;
extern int s_mod_r, s_mod_g, s_mod_b, s_mod_raw;
extern int s_area_x1, s_area_y1, s_area_x2, s_area_y2;
extern int s_tex_filter;
extern int s_pc_valid;
extern float s_pc_x[3], s_pc_y[3];
extern int s_pq_valid;
extern float s_pq[3];
// Flat batch.
extern GlGeoVertex s_fb[kFlatBatchVertices];
extern int s_fb_n, s_fb_mode, s_fb_semi, s_fb_mask;
extern GlGeoVertex s_fbl[kFlatBatchLines * 2];
extern int s_fbl_at, s_fbl_n;
// Textured batch.
extern GlTexVertex s_tb[kTexBatchVertices];
extern int s_tb_n, s_tb_semi, s_tb_mask, s_tb_filter;
extern int s_tb_twin[4];
extern int s_tb_gate;
extern uint32_t s_tb_bank_tex;
extern int s_tb_bank_live_clut;
extern uint64_t s_batch_reason[7], s_batch_total;
// Mod texture banks (gl_banks.cpp); every bank texture deleted at shutdown.
extern uint32_t s_bank_tex[65536];
extern uint32_t s_selected_bank_tex;
extern int s_selected_bank_live_clut;
void banks_release(void);
// High-resolution window.
extern GlHiresTile s_hiw_t[4];
extern int s_hiw_n, s_hiw_last_x0, s_hiw_last_x1, s_hiw_grows;
extern uint32_t s_hiw_scratch_tex, s_hiw_scratch_fbo;
extern int s_hiw_scratch_w, s_hiw_scratch_h;
extern int s_hiw_refused_logged, s_hiw_scratch_refused_logged;
extern int s_hq_n, s_hq_cap;
extern size_t s_hq_vn, s_hq_vcap;
// Native-wide targets.
extern uint32_t s_wide_tex[4], s_wide_fbo[4], s_wide_rb[4];
extern int s_wide_base[4];
extern int g_wide_w, g_wide_off;
extern uint32_t g_wide_cur;
extern int g_wide_cur_base;
extern int s_wide_suppress, s_wide_fast, s_bd_gate, s_ws_ablate;
extern int view_enabled, view_shift, view_pad_left, view_pad_right;
// The GPU copy and its companions.
extern uint32_t s_hr_tex, s_hr_rb, s_hr_fbo;
extern uint32_t s_raw_tex, s_raw_fbo;
extern uint32_t s_up_tex;
extern uint32_t s_scratch_tex, s_scratch_fbo;
extern int s_scratch_w, s_scratch_h;
extern int s_scratch_refused_logged;
// Programs and their uniforms.
extern uint32_t s_geo_prog, s_tex_prog, s_blit_prog, s_blit_hi_prog, s_pack_prog, s_stencil_prog;
extern int s_geo_uShift, s_geo_uXoff, s_geo_uXhalf, s_geo_uXscale, s_geo_uXcenter;
extern int s_uVram, s_uPalette, s_uSemiPass, s_uSemiMode, s_uTwin, s_uMaskSet, s_uFilter;
extern int s_tex_uShift, s_tex_uXoff, s_tex_uXhalf, s_tex_uXscale, s_tex_uXcenter;
extern int s_uBlitSrc, s_uBlitPass, s_uBlitMaskSet, s_uBlitDiv, s_uBlitOff, s_uBlitShift;
extern int s_uBhSrc, s_uBhPass, s_uBhMaskSet, s_uBhDiv, s_uBhOff, s_uBhShift, s_uBhXoff, s_uBhXhalf;
extern int s_uPackHr, s_uPackScale;
extern int s_uStencilSrc, s_uStencilOff;
// Vertex arrays.
extern uint32_t s_geo_vao, s_geo_vbo, s_tex_vao, s_tex_vbo, s_blit_vao, s_blit_vbo, s_empty_vao;
// Present.
extern uint32_t s_present_tex;
extern int s_present_w, s_present_h;
extern uint32_t s_present_prog, s_present_vao;
extern int s_present_uTex, s_present_uUvRect, s_present_uUvClamp, s_present_uTexSize, s_present_uSharpScale,
    s_present_uSharp, s_present_uGamma, s_present_uScanline, s_present_uScanlineStrength,
    s_present_uScanlineLines, s_present_uScanlineScale;
extern int s_last_present_path, s_last_dx, s_last_dy, s_last_dw, s_last_dh;
extern uint64_t s_present_dirty[kPresentTiles / 64];
extern int s_force_present_remaining;
extern uint32_t s_osd_tex;
extern int s_osd_tw, s_osd_th;
extern uint32_t s_bezel_tex;
extern int s_scanline_on;
extern float s_scanline_strength, s_present_gamma;
extern unsigned s_fmv_filter_cfg;
extern int s_aspect_num, s_aspect_den;
// Hold-last and frame blending.
extern int s_hold_kind;
extern uint32_t s_hold_tex, s_hold_fbo;
extern uint32_t s_interp_prog, s_interp_tex[3], s_interp_fbo;
extern int s_interp_uPrev, s_interp_uCurr, s_interp_uAlpha, s_interp_uUvRect, s_interp_uBlendMode,
    s_interp_uGamma, s_interp_uScanline, s_interp_uScanlineStrength, s_interp_uScanlineLines,
    s_interp_uScanlineScale;

// Present paths (gl_present.cpp, gl_present_hold.cpp).
extern int s_hold_tw, s_hold_th, s_hold_force_4_3, s_hold_linear;
extern uint64_t s_probe_skip, s_probe_swap;
/* Reallocations of the CPU frame texture (a frame of a new size). */
extern uint64_t s_present_reallocs;
/* Frame blending on and suspended (gl_blend.cpp sets them). */
extern int s_interp_enabled, s_interp_suspended;

/* Scales whose surface allocation is made to report a GL error (bit S):
 * the allocation loop's one seam. */
extern uint64_t s_alloc_fail_scales;

/* Every GL object name forgotten (the context that held them is gone). */
void forget_objects(void);

/* ---- shader sources (gl_shader_sources.cpp) --------------------------------------- */

extern const char *const kGeoVs, *const kGeoFs;
extern const char *const kTexVs, *const kTexFs;
extern const char *const kBlitVs, *const kBlitWideVs, *const kBlitFs;
extern const char *const kFullscreenVs, *const kPackFs, *const kStencilFs;
extern const char *const kPresentVs, *const kPresentFs, *const kBlendFs;

/* ---- programs and surfaces -------------------------------------------------------- */

/* A compiled shader, or 0 after the compile-failure line. */
GLuint compile_shader(GLenum type, const char *source);
/* A linked program, or 0 after the failure line; dual_source binds "frag"
 * and "blend_factor" to colour 0's two indices. */
GLuint build_program_ex(const char *vertex_source, const char *fragment_source, int dual_source);
/* A complete framebuffer on the texture (and the depth-stencil
 * renderbuffer when not 0): 1; 0 after the incomplete line, the name left
 * in *fbo for the caller to delete. */
int make_fbo(GLuint *fbo, GLuint texture, GLuint renderbuffer);
/* Grows an RGBA8 texture to at least need_w x need_h; 0 when refused (once
 * per flag a line) or when the driver fails. */
int stage_tex_grow(GLuint texture, int *w, int *h, int need_w, int need_h, const char *label,
                   int *refused_logged);
/* Discards every pending GL error. */
void drain_errors(void);
/* A 2D texture with nearest filtering and clamp-to-edge wrapping. */
GLuint new_texture(void);

/* Uniform locations of the present and blending programs, and of the six
 * drawing programs. */
void lookup_present_uniforms(void);
void lookup_drawing_uniforms(void);

/* ---- drawing (gl_batch.cpp, gl_draw.cpp) ------------------------------------------ */

/* Batch limits: both batches hold at most 2,730 triangles (8,190
 * vertices), the flat one also 1,365 line quads. */
constexpr int kFlatTriangleRoom = 8187;  // more than this many held: flush before a triangle
constexpr int kFlatQuadFull = 8185;      // this many held: flush before a line quad
constexpr int kTexBatchFull = 8188;      // this many held: flush (reason 6)

/* Flush reasons of the textured batch. */
enum GlBatchReason {
    kReasonBank = 0,     // bank or live-CLUT choice changed, or the primitive may not share
    kReasonBlend = 1,
    kReasonMask = 2,
    kReasonFilter = 3,
    kReasonGate = 4,
    kReasonWindow = 5,
    kReasonFull = 6,
};

// Batch timing and the scene's primitive counts.
extern uint64_t s_cw_batches;
extern int s_cw_flush_depth;
extern double s_cw_flush_ms;
extern uint64_t s_scene_prims, s_scene_prims_tex, s_bdg_prims;
extern int s_ptrace_n;

/* Binds the VRAM target with its full viewport; clip sets the scissor to
 * the drawing area at scale. */
void hr_begin(int clip);
/* The stencil set-up of a draw's opaque pixels (stencil bit 0 the mask
 * bit: with the check written only where clear, set when mask_set), and of
 * pixels whose own bit 15 is set (written where allowed, and marked). */
void stencil_for(int mask_set, int mask_check);
void stencil_mark(int mask_check);
/* One quad over an inclusive VRAM rectangle for the blit program, whose
 * vertex array and buffer are bound. */
void blit_quad(const GlDirtyBox &r);
/* Fixed-function blending of one semi-transparency mode (mode & 3). */
void apply_psx_blend(int mode);
/* The textured program's draws of n vertices already uploaded. */
void tex_draw_passes_ex(int n, int key, int mask_set, int mask_check, int track);
/* Both batches drawn (each does nothing when empty). */
void flush_flat_batch(void);
void flush_tex_batch(void);
void flush_batches(void);
/* The six vertices of a line's quad; colours from each end point. */
void line_to_quad(const GlGeoVertex line[2], GlGeoVertex quad[6]);
/* A flat or Gouraud triangle (n 3) or a line (n 2) into the flat batch;
 * precise takes a triangle's sub-pixel vertices when they are set. */
void gpu_geometry(int n, const int *xs, const int *ys, const uint16_t *colours, int precise);
/* Sampling limits (u min, v min, u max, v max) of a textured primitive. */
struct GlTexLimits {
    int u_min, v_min, u_max, v_max;
};
/* A textured triangle: colours are 0xBBGGRR words (modulation for plain
 * ones); mode -1 opaque; limits null for triangle slots, which compute
 * them and shift the texture coordinates. */
void gpu_textured_triangle(const int *xs, const int *ys, const int *us, const int *vs,
                           const uint32_t *colours, int texpage, int clut_x, int clut_y, int raw, int mode,
                           const GlTexLimits *limits);
void gpu_textured_rect(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x, int clut_y,
                       int texpage, int mode);
/* The limits and shifted coordinates of a triangle without given limits. */
GlTexLimits tex_limits_triangle(const int *xs, const int *ys, int *us, int *vs);
/* The native-wide backdrop gate of a primitive: 0 while no wide target is
 * current. */
int bd_prim_gate(const int *xs, int n, int textured);
/* The high-resolution window's command queue run into its tiles, or
 * dropped when it has none. */
void hiw_flush_queue(void);

/* ---- fills, copies and the mask stencil (gl_fill_copy.cpp, gl_mask.cpp) ---------- */

/* One fill segment (inside VRAM) cleared on the target at scale, colour
 * 0..1 with alpha 0 and the whole stencil 0; the pack box and, in GPU
 * authority, the CPU box grow by it. */
void fill_segment(int x, int y, int w, int h, float r, float g, float b);
/* Stencil bit 0 made equal to the alpha of every pixel of a w x h target,
 * or of the rectangle (target pixels) of a tw x th target, in tiles of at
 * most 2048 x 2048. */
void rebuild_target_stencil(GLuint fbo, int w, int h);
void rebuild_target_stencil_tiled(GLuint fbo, int tw, int th, int x, int y, int w, int h);
/* Stencil rebuilds run by the mask slot, and the stencil passes they drew
 * (one per whole target, one per tile); kept for tests. */
extern uint64_t s_stencil_rebuilds, s_stencil_rebuild_passes;

/* ---- coherence (gl_coherence.cpp, gl_uploads.cpp) ----------------------------------- */

constexpr int kCoherenceRing = 65536;

/* One coherence event (renderers/gl_renderer_debug.h). */
using ::GlCoherenceEntry;

enum GlCoherenceKind {
    kCohUpload = 1,
    kCohFill = 2,
    kCohCopySource = 3,
    kCohCopyDest = 4,
    kCohPrimitive = 5,
    kCohPack = 6,
    kCohReadback = 7,
    kCohPresent = 8,
    kCohTransfer = 9,
    kCohPeek = 10,
    kCohCompare = 11,
};

extern GlCoherenceEntry s_coh_ring[kCoherenceRing];
extern uint64_t s_coh_seq;
extern uint64_t s_probe_dirty_marks;

/* The upload counters (PSX_RUNTIME_PERF_DIAG). */
struct GlUploadCounters {
    uint64_t calls, rects, pixels;
    uint64_t cpu_ticks, tex_ticks, draw_ticks;
};
extern GlUploadCounters s_rt_up_diag;
/* 1 while PSX_RUNTIME_PERF_DIAG is on (read once). */
int upload_diag_on(void);

void coh_record(int kind, int x0, int y0, int x1, int y1);
/* The present tiles a rectangle (clamped to VRAM) touches, one mark. */
void present_mark_rect(int x0, int y0, int x1, int y1);
/* Grows a box by an inclusive rectangle. */
void box_grow(GlDirtyBox *box, int x0, int y0, int x1, int y1);
void mark_prim_dirty(const int *xs, const int *ys, int n);
void up_add(int x0, int y0, int x1, int y1);
void up_add_transfer(int x, int y, int w, int h);
void flush_cpu_upload(void);
void pack_flush(void);
void ensure_cpu(void);
/* The CPU copy made current (a readback only in GPU authority). */
void make_cpu_current(void);
void depth24_upload_policy(void);
void depth24_mark_scanout_band(void);
/* The flush before a drawing slot's GPU part. */
inline void flush_uploads_if_queued(void) {
    if (s_up_nrects > 0) flush_cpu_upload();
}

/* ---- present paths and compositor ------------------------------------------------ */

/* A picture's place in the window, GL viewport coordinates (origin
 * bottom-left). */
struct GlRect {
    int x, y, w, h;
};
/* The letterbox rule: the largest num:den rectangle in a W x H window,
 * centred (an odd leftover row goes to the top bar). */
GlRect present_letterbox(int win_w, int win_h, int num, int den);
/* The window's size in pixels (0 x 0 without a window); the seam answers
 * instead when set. */
extern void (*s_window_size_seam)(int *w, int *h);
void present_window_size(int *w, int *h);
/* Window framebuffer bound, scissor off, viewport the whole window; the
 * window cleared to opaque black when clear is set. */
void present_prepare_window(int win_w, int win_h, int clear);
/* The back buffer copied into the hold image (kind 1), when the window has
 * an area. */
void hold_copy_window(int win_w, int win_h);

/* One source rectangle (1x units of a tex_w x tex_h texture at scale) drawn
 * into a window rectangle with the post filters, scanlines and gamma. */
void present_target_quad(GLuint texture, int tex_w, int tex_h, int src_x, int src_y, int src_w, int src_h,
                         int smooth, int dst_x, int dst_y, int dst_w, int dst_h, int vram_oriented,
                         int apply_gamma, int scale);
/* The present program's texture rectangle, first row first (its corners
 * as given, so a bottom-up image passes its rows swapped), and its clamp
 * box half a texel (hx, hy in texture units) inside it. */
void present_set_uv(float left, float first, float right, float last, float hx, float hy);
/* The scanline uniforms of the bound program (locations of u_scanline,
 * its strength, lines and scale). */
void present_set_scanline(int loc_on, int loc_strength, int loc_lines, int loc_scale, int lines, int src_rows,
                          int out_rows);
/* The bezel over the whole window (the picture is drawn over it after). */
void present_bezel(int win_w, int win_h);
/* One opaque overlay image at (dst_x, dst_y) from the window's top-left,
 * clipped to the window. */
void gl_draw_osd_image(const uint32_t *pixels, int img_w, int img_h, int dst_w, int dst_h, int dst_x,
                       int dst_y, int win_w, int win_h);
/* Overlays, a pending screenshot, then always the buffer swap. */
void gl_swap_with_osd(void);
/* The overlay and bezel textures deleted (the context is still current). */
void present_release_objects(void);
/* The overlays' scale and margin for a window height. */
void present_osd_scale(int win_h, int *scale, int *margin);

/* One entry of the present ring: what every present drew from where to
 * where, with its probed pixels (renderers/gl_renderer_debug.h). */
constexpr int kPresentRing = 4096;
enum GlPresentKind { kPresVram = 0, kPresWide = 1, kPresCpu = 2, kPresBlank = 3, kPresBlended = 4 };
using ::GlPresentProbeEntry;
extern GlPresentProbeEntry s_pres_ring[kPresentRing];
extern uint64_t s_pres_seq;
void pres_record(int kind, int sx, int sy, int sw, int sh, int tx, int ty, int tw, int th);

}  // namespace glr

#endif
