// The OpenGL renderer's module state with its initial values, and the
// state slots of its backend table. Each slot keeps its value and passes
// the same arguments to the software rasteriser's slot, so the software
// side holds the same GPU state whichever side draws.
#include <cstring>

#include "gpu/gpu_sw_renderer.h"
#include "renderers/gl_renderer.h"

namespace glr {

// Holds the values shared by the batch, upload, surface and wide code, and the setters that fill
// in the drawing part of them. A setter stores its arguments in the form the GL side reads, then
// calls the software rasteriser's matching slot. Changes of draw area or offset flush both batches
// first, while the other setters only store. forget_objects clears object names without calling
// GL.
#define GLR_DEFINE_ENTRY_POINT(type, name) type p_##name = nullptr;
// The three lists expand through one macro, so the pointers start null and have to be loaded
// before the first GL call.
GLR_REQUIRED_ENTRY_POINTS(GLR_DEFINE_ENTRY_POINT)
GLR_OPTIONAL_ENTRY_POINTS(GLR_DEFINE_ENTRY_POINT)
GLR_CORE_ENTRY_POINTS(GLR_DEFINE_ENTRY_POINT)
#undef GLR_DEFINE_ENTRY_POINT

SDL_Window *s_win = nullptr;
SDL_GLContext s_ctx = nullptr;
int s_swap_interval = 1;
// Borrowed from the caller of glb_init and never freed here. flush_cpu_upload reads it as rows of
// kVramW words.
uint16_t *s_vram = nullptr;
// While this is 0 the wide slots return early, and a full upload queue collapses into one bounding
// box instead of being flushed.
int s_raster_ok = 0;

// s_hr_scale is the scale of the VRAM surface, s_out_scale that of the wide surfaces and the
// window tiles. The two can differ, so a copy between them has to scale each side by its own
// factor.
int s_req_scale = 1, s_hr_scale = 1, s_out_scale = 1, s_hiw = 0;
// 0 means the limit is not known: the size checks then let a request through, and
// gl_renderer_fit_wide_aspect does nothing.
int s_gl_max_dim = 0;
uint64_t s_vram_budget = 0;
int s_scale_clamp_reason = 0, s_scale_alloc_retries = 0;
// Both start at 0.484375. While the window is on, wide_target_begin loads s_shift_hi and
// wide_target_end puts s_shift_hr back.
float s_shift_hr = 0.5f - 1.0f / 64.0f, s_shift_hi = 0.5f - 1.0f / 64.0f;

int s_cpu_auth_dual = 0, s_gpu_dirty = 0;
GlDirtyBox s_cpu_dirty{}, s_pack_dirty{}, s_stencil_stale{}, s_d24_skip_fb{};
int s_stencil_valid = 1;
// Corners are inclusive, and only the first s_up_nrects entries count.
GlDirtyBox s_up_rects[kMaxUploadRects]{};
int s_up_nrects = 0;
// flush_cpu_upload packs one rectangle at a time from the start of this buffer, so it needs room
// for a full VRAM of 1024 x 512 words.
uint32_t *s_conv = nullptr;
int s_depth24_skip_up = 0;

int s_semi_en = 0, s_semi_mode = 0, s_mask_set = 0, s_mask_check = 0;
int s_tw_mask_x = 0, s_tw_mask_y = 0, s_tw_off_x = 0, s_tw_off_y = 0;
int s_mod_r = 128, s_mod_g = 128, s_mod_b = 128, s_mod_raw = 0;
// Inclusive corners, at first the whole of VRAM. Code that needs an end row adds 1 to s_area_y2.
int s_area_x1 = 0, s_area_y1 = 0, s_area_x2 = kVramW - 1, s_area_y2 = kVramH - 1;
int s_tex_filter = 0;
int s_pc_valid = 0;
float s_pc_x[3] = {}, s_pc_y[3] = {};
int s_pq_valid = 0;
float s_pq[3] = {};

GlGeoVertex s_fb[kFlatBatchVertices];
int s_fb_n = 0, s_fb_mode = 4 /* GL_TRIANGLES */, s_fb_semi = -2, s_fb_mask = -1;
GlGeoVertex s_fbl[kFlatBatchLines * 2];
int s_fbl_at = 0, s_fbl_n = 0;

GlTexVertex s_tb[kTexBatchVertices];
int s_tb_n = 0, s_tb_semi = -2, s_tb_mask = 0, s_tb_filter = 0;
int s_tb_twin[4] = {};
int s_tb_gate = 0;
uint32_t s_tb_bank_tex = 0;
int s_tb_bank_live_clut = 0;
uint64_t s_batch_reason[7] = {}, s_batch_total = 0;

uint32_t s_bank_tex[65536] = {};
uint32_t s_selected_bank_tex = 0;
int s_selected_bank_live_clut = 0;

GlHiresTile s_hiw_t[4] = {};
int s_hiw_n = 0, s_hiw_last_x0 = 0, s_hiw_last_x1 = 0, s_hiw_grows = 0;
uint32_t s_hiw_scratch_tex = 0, s_hiw_scratch_fbo = 0;
int s_hiw_scratch_w = 0, s_hiw_scratch_h = 0;
int s_hiw_refused_logged = 0, s_hiw_scratch_refused_logged = 0;
int s_hq_n = 0, s_hq_cap = 0;
size_t s_hq_vn = 0, s_hq_vcap = 0;

// Four parallel arrays, where index i is one surface. A slot counts as free when its framebuffer
// and texture are both 0.
uint32_t s_wide_tex[4] = {}, s_wide_fbo[4] = {}, s_wide_rb[4] = {};
int s_wide_base[4] = {-1, -1, -1, -1};
// In unscaled VRAM pixels: the full width, and the margin on each side. A width of 426 with a
// margin of 53 leaves 320 for the framebuffer; a width of 0 turns the wide surfaces off.
int g_wide_w = 0, g_wide_off = 0;
uint32_t g_wide_cur = 0;
int g_wide_cur_base = 0;
// s_ws_ablate 1 skips the wide clears and the backdrop band, and 3 leaves the framebuffer binding
// alone in wide_target_begin and wide_target_end.
int s_wide_suppress = 0, s_wide_fast = 1, s_bd_gate = 0, s_ws_ablate = 0;
int view_enabled = 0, view_shift = 0, view_pad_left = 0, view_pad_right = 0;

uint32_t s_hr_tex = 0, s_hr_rb = 0, s_hr_fbo = 0;
uint32_t s_raw_tex = 0, s_raw_fbo = 0;
uint32_t s_up_tex = 0;
uint32_t s_scratch_tex = 0, s_scratch_fbo = 0;
int s_scratch_w = 0, s_scratch_h = 0;
int s_scratch_refused_logged = 0;

uint32_t s_geo_prog = 0, s_tex_prog = 0, s_blit_prog = 0, s_blit_hi_prog = 0, s_pack_prog = 0,
         s_stencil_prog = 0;
// GL ignores a uniform write to location -1, so a uniform that was not found costs nothing.
int s_geo_uShift = -1, s_geo_uXoff = -1, s_geo_uXhalf = -1, s_geo_uXscale = -1, s_geo_uXcenter = -1;
int s_uVram = -1, s_uPalette = -1, s_uSemiPass = -1, s_uSemiMode = -1, s_uTwin = -1, s_uMaskSet = -1,
    s_uFilter = -1;
int s_tex_uShift = -1, s_tex_uXoff = -1, s_tex_uXhalf = -1, s_tex_uXscale = -1, s_tex_uXcenter = -1;
int s_uBlitSrc = -1, s_uBlitPass = -1, s_uBlitMaskSet = -1, s_uBlitDiv = -1, s_uBlitOff = -1,
    s_uBlitShift = -1;
int s_uBhSrc = -1, s_uBhPass = -1, s_uBhMaskSet = -1, s_uBhDiv = -1, s_uBhOff = -1, s_uBhShift = -1,
    s_uBhXoff = -1, s_uBhXhalf = -1;
int s_uPackHr = -1, s_uPackScale = -1;
int s_uStencilSrc = -1, s_uStencilOff = -1;

uint32_t s_geo_vao = 0, s_geo_vbo = 0, s_tex_vao = 0, s_tex_vbo = 0, s_blit_vao = 0, s_blit_vbo = 0,
         s_empty_vao = 0;

uint32_t s_present_tex = 0;
int s_present_w = 0, s_present_h = 0;
uint32_t s_present_prog = 0, s_present_vao = 0;
int s_present_uTex = -1, s_present_uUvRect = -1, s_present_uUvClamp = -1, s_present_uTexSize = -1, s_present_uSharpScale = -1,
    s_present_uSharp = -1, s_present_uGamma = -1, s_present_uScanline = -1,
    s_present_uScanlineStrength = -1, s_present_uScanlineLines = -1, s_present_uScanlineScale = -1;
int s_last_present_path = -1, s_last_dx = 0, s_last_dy = 0, s_last_dw = 0, s_last_dh = 0;
// One bit a tile, 64 to a word, so kPresentTiles has to be a multiple of 64 or the division drops
// the last ones.
uint64_t s_present_dirty[kPresentTiles / 64] = {};
int s_force_present_remaining = 0;
uint32_t s_osd_tex = 0;
int s_osd_tw = 0, s_osd_th = 0;
uint32_t s_bezel_tex = 0;
int s_scanline_on = 0;
float s_scanline_strength = 0.5f, s_present_gamma = 1.0f;
unsigned s_fmv_filter_cfg = 0;
int s_aspect_num = 4, s_aspect_den = 3;

int s_hold_kind = 0;
uint32_t s_hold_tex = 0, s_hold_fbo = 0;
uint32_t s_interp_prog = 0, s_interp_tex[3] = {}, s_interp_fbo = 0;
int s_interp_uPrev = -1, s_interp_uCurr = -1, s_interp_uAlpha = -1, s_interp_uUvRect = -1,
    s_interp_uBlendMode = -1, s_interp_uGamma = -1, s_interp_uScanline = -1,
    s_interp_uScanlineStrength = -1, s_interp_uScanlineLines = -1, s_interp_uScanlineScale = -1;

uint64_t s_alloc_fail_scales = 0;

// Nothing is deleted here, unlike in wide_free_all. Names from a lost context mean nothing in the
// next one, where deleting them could hit new objects that were given the same numbers.
void forget_objects(void) {
    s_hr_tex = s_hr_rb = s_hr_fbo = 0;
    s_raw_tex = s_raw_fbo = 0;
    s_up_tex = 0;
    s_scratch_tex = s_scratch_fbo = 0;
    s_scratch_w = s_scratch_h = 0;
    s_hiw_scratch_tex = s_hiw_scratch_fbo = 0;
    s_hiw_scratch_w = s_hiw_scratch_h = 0;
    s_geo_prog = s_tex_prog = s_blit_prog = s_blit_hi_prog = s_pack_prog = s_stencil_prog = 0;
    s_geo_vao = s_geo_vbo = s_tex_vao = s_tex_vbo = s_blit_vao = s_blit_vbo = s_empty_vao = 0;
    s_present_tex = s_present_prog = s_present_vao = 0;
    s_interp_prog = 0;
    for (uint32_t &t : s_interp_tex) t = 0;
    for (int i = 0; i < 4; ++i) {
        s_wide_tex[i] = s_wide_fbo[i] = s_wide_rb[i] = 0;
        // -1 marks no base, because 0 is a valid one.
        s_wide_base[i] = -1;
    }
    std::memset(s_hiw_t, 0, sizeof s_hiw_t);
    s_hiw_n = 0;
}

}  // namespace glr

using namespace glr;

extern "C" {

void glb_init(uint16_t *vram) {
    // Only the pointer is kept, so the buffer must outlive the uploads that read it.
    s_vram = vram;
    sw_renderer_init(vram);
}

// The request takes effect at the next context creation; the software side
// always works at 1x under this backend.
void glb_set_scale(int scale) {
    // Zero and negative requests become 1, and larger ones stop at kMaxScale.
    s_req_scale = scale <= 0 ? 1 : scale > kMaxScale ? kMaxScale : scale;
    sw_renderer_set_scale(1);
}

// This is the scale in use, which can differ from the last request.
int glb_scale(void) { return s_out_scale; }

void glb_set_texture_filter(int on) {
    s_tex_filter = on != 0;
    sw_set_texture_filter(on);
}

int glb_texture_filter(void) { return s_tex_filter; }

void glb_set_semi_transparency(int enabled, int mode) {
    s_semi_en = enabled;
    // Only the low two bits select a mode, so 6 is kept as 2. The software slot gets the unmasked
    // value.
    s_semi_mode = mode & 3;
    sw_set_semi_transparency(enabled, mode);
}

// GP0(E2h): mask x bits 0-4, mask y 5-9, offset x 10-14, offset y 15-19,
// each in units of 8 texels.
void glb_set_texture_window(uint32_t raw) {
    // The masks also drop the command byte: 0xE2000C63 gives mask x 3, mask y 3, offset x 3 and
    // offset y 0, and a 3 stands for 24 texels.
    s_tw_mask_x = int(raw & 0x1F);
    s_tw_mask_y = int((raw >> 5) & 0x1F);
    s_tw_off_x = int((raw >> 10) & 0x1F);
    s_tw_off_y = int((raw >> 15) & 0x1F);
    sw_set_texture_window(raw);
}

// 128 is neutral.
void glb_set_color_modulation(int r, int g, int b, int raw_texture) {
    s_mod_r = r;
    s_mod_g = g;
    s_mod_b = b;
    s_mod_raw = raw_texture;
    sw_set_color_modulation(r, g, b, raw_texture);
}

// Signed 16.16 vertices of the next triangle.
void glb_set_precise_triangle(int valid, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                              int32_t y2) {
    if (valid) {
        const int32_t xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
        for (int i = 0; i < 3; ++i) {
            // 0x00018000 is 98304, which becomes 1.5.
            s_pc_x[i] = float(xs[i]) / 65536.0f;
            s_pc_y[i] = float(ys[i]) / 65536.0f;
        }
    }
    // With valid at 0 the old coordinates stay in place, so readers must test this flag first.
    s_pc_valid = valid;
    sw_set_precise_triangle(valid, x0, y0, x1, y1, x2, y2);
}

void glb_set_perspective_triangle(int valid, float q0, float q1, float q2) {
    s_pq[0] = q0;
    s_pq[1] = q1;
    s_pq[2] = q2;
    // One q that is zero, negative or NaN turns the perspective values off for the whole triangle;
    // 1, 0.5 and 0 give 0 even when valid is set.
    s_pq_valid = valid && q0 > 0.0f && q1 > 0.0f && q2 > 0.0f;
    sw_set_perspective_triangle(valid, q0, q1, q2);
}

// Both batches are drawn with the area they were made under.
void glb_set_draw_area(int x1, int y1, int x2, int y2) {
    flush_flat_batch();
    flush_tex_batch();
    s_area_x1 = x1;
    s_area_y1 = y1;
    s_area_x2 = x2;
    s_area_y2 = y2;
    sw_set_draw_area(x1, y1, x2, y2);
}

// Answers from the software side, which glb_set_draw_area keeps in step with s_area_*.
void glb_get_draw_area(int *x1, int *y1, int *x2, int *y2) { sw_get_draw_area(x1, y1, x2, y2); }

// The GPU core applies the offset before coordinates reach the backend.
void glb_set_draw_offset(int x, int y) {
    // No offset is kept on this side, but the flushes still keep primitives from before and after
    // the change out of one batch.
    flush_flat_batch();
    flush_tex_batch();
    sw_set_draw_offset(x, y);
}

}  // extern "C"
