// The OpenGL renderer's present compositor: a texture rectangle drawn into
// the window with the post filters (plain, area), scanlines and gamma, the
// bezel behind a letterboxed picture, the on-screen overlays on top, a
// pending screenshot of the finished window, the buffer swap, and the
// post-processing settings.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include <SDL3/SDL.h>

#include "host/present_shot.h"
#include "renderers/gl_blend.h"
#include "renderers/gl_renderer.h"
#include "renderers/renderer_neighbours.h"

namespace glr {

namespace {

// The ratio is strict: a source shrunk by exactly 1.25 still goes through the plain path in
// present_target_quad.
constexpr float kAreaRatio = 1.25f;   // source pixels per output pixel above which the area filter runs
constexpr int kShotPath = 512;
constexpr int kForcedAfterGamma = 2;

// Filtering is state of the texture, not of the program, so it is set again on every bind; the
// same texture may be drawn nearest in one present and linear in the next. The texture stays bound
// on unit 0, which present_bezel relies on when it sets the wrap modes afterwards.
void bind_texture_unit0(GLuint texture, GLint filter) {
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, texture);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

// The present program bound for a plain, full-rectangle draw without
// scanlines or gamma (bezel, overlays).
void plain_present_program() {
    // Uniform values stay in the program between draws. Without these resets a bezel or overlay
    // would inherit the gamma, area filter and scanlines that present_target_quad set for the
    // picture.
    p_glUseProgram(s_present_prog);
    p_glUniform1i(s_present_uTex, 0);
    p_glUniform1f(s_present_uGamma, 1.0f);
    p_glUniform1i(s_present_uSharp, 0);
    present_set_uv(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    // Zero row counts take the off branch of present_set_scanline even while the user has
    // scanlines enabled.
    present_set_scanline(s_present_uScanline, s_present_uScanlineStrength, s_present_uScanlineLines,
                         s_present_uScanlineScale, 0, 0, 0);
}

// Expects the caller to have set the viewport, texture and uniforms. The program is unbound
// afterwards, so every draw has to select it again before touching a uniform.
void draw_triangle() {
    p_glBindVertexArray(s_present_vao);
    p_glDrawArrays(GL_TRIANGLES, 0, 3);
    p_glBindVertexArray(0);
    p_glUseProgram(0);
}

// The overlay texture holding a w x h image (B,G,R,A bytes).
void upload_osd(const uint32_t *pixels, int w, int h) {
    // One texture serves all overlays in turn, so each upload must be drawn before the next one
    // replaces the pixels. Storage is reallocated only when the size changes; otherwise the texels
    // are overwritten in place.
    if (!s_osd_tex) {
        s_osd_tex = new_texture();
        // A size of 0 x 0 can't match an image, as gl_draw_osd_image rejects empty ones, so a new
        // texture is sure to get its storage from glTexImage2D first.
        s_osd_tw = s_osd_th = 0;
    }
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, s_osd_tex);
    p_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (w == s_osd_tw && h == s_osd_th) {
        p_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    } else {
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        s_osd_tw = w;
        s_osd_th = h;
    }
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// The images are opaque, so order is stacking order: the savestate menu comes last and covers the
// entire window. They all go through gl_draw_osd_image and share its texture.
void draw_overlays(int win_w, int win_h) {
    int s = 1, m = 8;
    present_osd_scale(win_h, &s, &m);
    const uint32_t *px = nullptr;
    int w = 0, h = 0;
    if (host_osd_image(&px, &w, &h)) gl_draw_osd_image(px, w, h, s * w, s * h, m, m, win_w, win_h);
    if (host_osd_volume_image(&px, &w, &h)) {
        const int dw = s * w, dh = s * h;
        // Right-aligned with the margin: a 100 pixel wide image with margin 16 in a 1280 window
        // starts at 1164. One too wide for that starts at the left margin, and gl_draw_osd_image
        // narrows it to fit.
        const int x = dw + m < win_w ? win_w - dw - m : m;
        const int y = dh < win_h ? (win_h - dh) / 2 : m;
        gl_draw_osd_image(px, w, h, dw, dh, x, y, win_w, win_h);
    }
    if (psx_rewind_overlay_image(&px, &w, &h) && h > 0) {
        // The strip's height follows the window in units of 480 lines: h = 64 at 1080 gives 69120
        // / 480 = 144. A product below 3840 would give fewer than 8 rows, so the image's own
        // height is used instead. The product is taken in 64 bits so it can't overflow an int.
        const int dh = int64_t(win_h) * h > 3839 ? int(int64_t(win_h) * h / 480) : h;
        // The slide moves the strip up from the bottom edge, rounded to a pixel. At 0 it starts at
        // win_h and nothing is drawn. At 0.5 a 144 row strip in a 1080 window starts at 1008, and
        // the clipping squeezes the whole image into the 72 rows left.
        const int y = win_h - int(float(dh) * psx_rewind_slide() + 0.5f);
        gl_draw_osd_image(px, w, h, win_w, dh, 0, y, win_w, win_h);
    }
    if (psx_savestate_menu_overlay_image(&px, &w, &h))
        gl_draw_osd_image(px, w, h, win_w, win_h, 0, 0, win_w, win_h);
}

// The whole window read from the back buffer, turned top-down, written as
// a PNG: 1 when the file is in place.
int write_shot(const char *path, int win_w, int win_h) {
    if (win_w <= 0 || win_h <= 0) return 0;
    const size_t row = size_t(win_w) * 3;
    // Both buffers use the non-throwing new, so a failed allocation costs only the screenshot and
    // is reported as 0.
    std::unique_ptr<uint8_t[]> gl_rows(new (std::nothrow) uint8_t[row * size_t(win_h)]);
    std::unique_ptr<uint8_t[]> top_down(new (std::nothrow) uint8_t[row * size_t(win_h)]);
    if (!gl_rows || !top_down) return 0;
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Rows of 3-byte pixels are packed without padding. With the default alignment of 4, a 1001
    // pixel row of 3003 bytes would be written as 3004, skewing the picture and running past the
    // buffer.
    p_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    p_glReadPixels(0, 0, win_w, win_h, GL_RGB, GL_UNSIGNED_BYTE, gl_rows.get());
    p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // GL rows are bottom-up.
    for (int y = 0; y < win_h; ++y)
        std::memcpy(top_down.get() + size_t(y) * row, gl_rows.get() + size_t(win_h - 1 - y) * row, row);
    return present_shot_write_png(path, top_down.get(), win_w, win_h);
}

}  // namespace

void present_osd_scale(int win_h, int *scale, int *margin) {
    // One step per 480 window lines, held between 1 and 8: 1080 gives 2 and a margin of 16, while
    // 4320 would give 9 and is capped at 8.
    int s = win_h < 480 ? 1 : win_h > 4319 ? 8 : win_h / 480;
    *scale = s;
    *margin = 8 * s;
}

// Writes to whichever program is in use, so the caller must bind the one the locations belong to.
// A negative loc_on means that program has no scanline switch, and nothing is set.
void present_set_scanline(int loc_on, int loc_strength, int loc_lines, int loc_scale, int lines, int src_rows,
                          int out_rows) {
    if (loc_on < 0) return;
    if (s_scanline_on && lines > 0 && src_rows > 0 && out_rows > 0) {
        p_glUniform1i(loc_on, 1);
        p_glUniform1f(loc_strength, s_scanline_strength);
        p_glUniform1f(loc_lines, float(lines));
        // Output rows per source row: 240 rows shown on 480 give 2.
        p_glUniform1f(loc_scale, float(out_rows) / float(src_rows));
    } else {
        p_glUniform1i(loc_on, 0);
    }
}

void present_set_uv(float left, float first, float right, float last, float hx, float hy) {
    p_glUniform4f(s_present_uUvRect, left, first, right, last);
    // The mapping may run backwards to flip the picture, with first greater than last, but a clamp
    // needs its lower bound first, hence the min and max. The insets hx and hy keep samples off
    // the neighbouring texels outside the rectangle.
    p_glUniform4f(s_present_uUvClamp, std::min(left, right) + hx, std::min(first, last) + hy,
                  std::max(left, right) - hx, std::max(first, last) - hy);
}

// Texture and source sizes are in unscaled units and scale converts them to real texels. The
// destination goes to glViewport as it is, so dst_y counts from the bottom of the window. Scissor
// and blend state are left as the caller had them.
void present_target_quad(GLuint texture, int tex_w, int tex_h, int src_x, int src_y, int src_w, int src_h,
                         int smooth, int dst_x, int dst_y, int dst_w, int dst_h, int vram_oriented,
                         int apply_gamma, int scale) {
    // Area filtering when the source is minified by more than 1.25 at a
    // scale of 2 or more.
    bool area = false;
    // The size checks also keep the divisions away from zero. For 320 source pixels at scale 4, a
    // 960 wide destination gives 1280 / 960 = 1.33 and turns the area filter on, while 1280 gives
    // 1.0 and leaves it off. Either axis is enough.
    if (scale >= 2 && dst_w >= 1 && dst_h >= 1 && src_w >= 1 && src_h >= 1)
        area = float(src_w) * float(scale) / float(dst_w) > kAreaRatio ||
               float(src_h) * float(scale) / float(dst_h) > kAreaRatio;
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    p_glViewport(dst_x, dst_y, dst_w, dst_h);
    // The area filter samples linearly even when smoothing is off.
    bind_texture_unit0(texture, smooth || area ? GL_LINEAR : GL_NEAREST);
    p_glUseProgram(s_present_prog);
    p_glUniform1i(s_present_uTex, 0);
    p_glUniform1f(s_present_uGamma, apply_gamma ? s_present_gamma : 1.0f);
    if (area) {
        p_glUniform1i(s_present_uSharp, 3);
        p_glUniform2f(s_present_uTexSize, float(tex_w) * float(scale), float(tex_h) * float(scale));
        // Output pixels per real texel, the inverse of the ratio tested above: 960 / (320 * 4) =
        // 0.75.
        p_glUniform2f(s_present_uSharpScale, float(dst_w) / (float(src_w) * float(scale)),
                      float(dst_h) / (float(src_h) * float(scale)));
    } else {
        p_glUniform1i(s_present_uSharp, 0);
    }
    // Images copied from the window pass zero rows, which switches scanlines off for them.
    present_set_scanline(s_present_uScanline, s_present_uScanlineStrength, s_present_uScanlineLines,
                         s_present_uScanlineScale, vram_oriented ? tex_h : 0, vram_oriented ? src_h : 0,
                         dst_h);
    // The source maps exactly, so every window pixel samples where its
    // centre lies (at an exact multiple, a texel centre); the taps are
    // clamped half a texel of the scaled texture inside it.
    const float h = scale >= 2 ? 0.5f / float(scale) : 0.5f;
    // Coordinates are fractions of the unscaled texture, so the scale cancels out: 320 pixels from
    // x = 0 in a 1024 wide texture end at 0.3125 at any scale.
    const float left = float(src_x) / float(tex_w), right = float(src_x + src_w) / float(tex_w);
    const float first = float(src_y) / float(tex_h), last = float(src_y + src_h) / float(tex_h);
    const float hx = h / float(tex_w), hy = h / float(tex_h);
    // VRAM row 0 is stored first and goes to the top; images copied from
    // the window are stored bottom-up.
    if (vram_oriented)
        present_set_uv(left, first, right, last, hx, hy);
    else
        present_set_uv(left, last, right, first, hx, hy);
    draw_triangle();
}

// Stretches the bezel over the entire window without blending, so it has to be drawn before the
// picture or it would cover it. Does nothing when no bezel is loaded. Scissor and blending stay
// disabled on return.
void present_bezel(int win_w, int win_h) {
    if (!s_bezel_tex || !s_present_prog) return;
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    p_glDisable(GL_SCISSOR_TEST);
    p_glDisable(GL_BLEND);
    p_glViewport(0, 0, win_w, win_h);
    bind_texture_unit0(s_bezel_tex, GL_LINEAR);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    plain_present_program();
    draw_triangle();
}

// dst_y counts from the top of the window and is turned round for glViewport: a 100 row image at y
// = 16 in a 1080 window gets a viewport starting at 964.
void gl_draw_osd_image(const uint32_t *pixels, int img_w, int img_h, int dst_w, int dst_h, int dst_x,
                       int dst_y, int win_w, int win_h) {
    if (!pixels || img_w <= 0 || img_h <= 0 || dst_w <= 0 || dst_h <= 0 || !s_present_prog || win_w <= 0 ||
        win_h <= 0)
        return;
    // Clipped to the window; the whole image is squeezed into what is left.
    if (dst_x + dst_w > win_w) dst_w = win_w - dst_x;
    if (dst_y + dst_h > win_h) dst_h = win_h - dst_y;
    // An image that starts at or beyond the right or bottom edge has no size left after clipping,
    // so it is dropped before the upload.
    if (dst_w < 1 || dst_h < 1) return;
    upload_osd(pixels, img_w, img_h);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The picture's drawing may have left these tests on, and any of them could cut holes in an
    // overlay.
    p_glDisable(GL_SCISSOR_TEST);
    p_glDisable(GL_STENCIL_TEST);
    p_glDisable(GL_DEPTH_TEST);
    p_glDisable(GL_BLEND);
    p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    // Overlays are opaque.
    p_glViewport(dst_x, win_h - dst_y - dst_h, dst_w, dst_h);
    plain_present_program();
    draw_triangle();
}

// The order matters: overlays go into the back buffer first so the screenshot contains them, the
// hook runs after the screenshot so what it draws stays out of it, and the swap is last because
// the back buffer's contents are undefined afterwards.
void gl_swap_with_osd(void) {
    int win_w = 0, win_h = 0;
    present_window_size(&win_w, &win_h);
    if (s_present_prog && s_ctx && win_w > 0 && win_h > 0) {
        draw_overlays(win_w, win_h);
        host_osd_present_done();
    }
    char path[kShotPath];
    // A request that has been taken is answered in every case: with no context, or a window of no
    // size, present_shot_done gets 0.
    if (present_shot_take(path, sizeof path)) present_shot_done(s_ctx ? write_shot(path, win_w, win_h) : 0);
    if (s_before_swap_hook) s_before_swap_hook(win_w, win_h);
    if (s_win) SDL_GL_SwapWindow(s_win);
}

// Needs the context still current, which is why gl_renderer_shutdown calls it before destroying
// it. Clearing the handles makes a second call harmless.
void present_release_objects(void) {
    if (s_osd_tex) p_glDeleteTextures(1, &s_osd_tex);
    if (s_bezel_tex) p_glDeleteTextures(1, &s_bezel_tex);
    s_osd_tex = s_bezel_tex = 0;
    s_osd_tw = s_osd_th = 0;
}

}  // namespace glr

using namespace glr;

extern "C" {

void gl_renderer_set_fmv_filter(unsigned cfg) {
    // A value above 3 is ignored and the previous setting stays.
    if (cfg <= 3) s_fmv_filter_cfg = cfg;
}

void gl_renderer_set_scanlines(int on, float strength) {
    s_scanline_on = on != 0;
    s_scanline_strength = strength < 0.0f ? 0.0f : strength > 1.0f ? 1.0f : strength;
}

int gl_renderer_get_scanlines(float *strength) {
    // The strength is reported even while scanlines are off, and a caller that wants only the
    // switch may pass null.
    if (strength) *strength = s_scanline_strength;
    return s_scanline_on;
}

void gl_renderer_set_post_gamma(float gamma) {
    // Tested before the clamp because a NaN fails both comparisons and would pass straight through
    // it.
    if (!std::isfinite(gamma)) gamma = 1.0f;
    gamma = gamma < 0.5f ? 0.5f : gamma > 3.0f ? 3.0f : gamma;
    // Values next to neutral snap to exactly 1, so 1.004 from a slider counts as no correction.
    if (std::fabs(gamma - 1.0f) <= 0.005f) gamma = 1.0f;
    // Compared after clamping: asking for 3.5 when 3.0 is already set changes nothing and forces
    // no redraw.
    if (gamma == s_present_gamma) return;
    s_present_gamma = gamma;
    // A still picture shows the new gamma at once.
    s_last_present_path = -1;
    s_force_present_remaining = kForcedAfterGamma;
    s_hold_kind = 0;
    std::memset(s_present_dirty, 0xFF, sizeof s_present_dirty);
}

float gl_renderer_get_post_gamma(void) { return s_present_gamma; }

int gl_renderer_set_bezel(const uint8_t *rgba, int w, int h) {
    // The old bezel goes first, so after a failed call there is none rather than the previous one.
    if (s_bezel_tex && s_ctx) p_glDeleteTextures(1, &s_bezel_tex);
    s_bezel_tex = 0;
    if (!s_ctx || !s_raster_ok) return 0;
    // A null or empty image is the way to remove the bezel and counts as success.
    if (!rgba || w <= 0 || h <= 0) return 1;
    // Errors left by earlier calls are cleared so that the check after the upload judges this
    // texture alone.
    drain_errors();
    GLuint t = 0;
    p_glGenTextures(1, &t);
    if (!t) return 0;
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, t);
    p_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    p_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    if (p_glGetError() != GL_NO_ERROR) {
        p_glDeleteTextures(1, &t);
        return 0;
    }
    // Published only after the upload has succeeded, so present_bezel never sees a half-made
    // texture.
    s_bezel_tex = t;
    return 1;
}

int gl_renderer_has_bezel(void) { return s_bezel_tex ? 1 : 0; }

}  // extern "C"
