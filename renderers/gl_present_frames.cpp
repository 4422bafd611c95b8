// The OpenGL renderer's presents that do not read its GPU copy of VRAM: a
// CPU-built frame (24-bit and video frames, software fall-back frames), a
// black frame, and the held image shown again (rewind pause, netplay
// hold), with the copy of each finished window kept for that.
#include <algorithm>

#include "renderers/gl_blend.h"
#include "renderers/gl_hires.h"
#include "renderers/gl_renderer.h"
#include "renderers/renderer_neighbours.h"

namespace glr {

namespace {

constexpr int kShortFrameRows = 191;  // frames of up to this many rows keep a 240-line row height
constexpr int kFullFrameRows = 240;

// The hold texture and its framebuffer at w x h; false when they cannot be
// had.
bool hold_resize(int w, int h) {
    if (!s_hold_tex) {
        s_hold_tex = new_texture();
        s_hold_tw = s_hold_th = 0;
    }
    if (w != s_hold_tw || h != s_hold_th) {
        p_glBindTexture(GL_TEXTURE_2D, s_hold_tex);
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        p_glBindTexture(GL_TEXTURE_2D, 0);
        s_hold_tw = w;
        s_hold_th = h;
        if (s_hold_fbo) p_glDeleteFramebuffers(1, &s_hold_fbo);
        s_hold_fbo = 0;
    }
    if (!s_hold_fbo && !make_fbo(&s_hold_fbo, s_hold_tex, 0)) {
        if (s_hold_fbo) p_glDeleteFramebuffers(1, &s_hold_fbo);
        s_hold_fbo = 0;
        return false;
    }
    return true;
}

void swap_counted() {
    latency_ring_mark(2);
    gl_swap_with_osd();
    latency_ring_mark(3);
    ++s_probe_swap;
}

// The CPU frame texture holding w x h pixels (B,G,R,A bytes) with the
// given filter: replaced at the same size, reallocated at another.
void upload_frame(const uint32_t *pixels, int w, int h, GLint filter) {
    if (!s_present_tex) s_present_tex = new_texture();
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, s_present_tex);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    p_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (w == s_present_w && h == s_present_h) {
        p_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    } else {
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        s_present_w = w;
        s_present_h = h;
        ++s_present_reallocs;
    }
}

}  // namespace

uint64_t s_present_reallocs = 0;

void hold_copy_window(int win_w, int win_h) {
    if (win_w <= 0 || win_h <= 0 || !hold_resize(win_w, win_h)) return;
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_hold_fbo);
    p_glBlitFramebuffer(0, 0, win_w, win_h, 0, 0, win_w, win_h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    s_hold_kind = 1;
    s_hold_force_4_3 = 0;
    s_hold_linear = 0;
}

void hold_copy_source(GLuint src_fbo, int x, int y, int w, int h, int smooth, int fit_43) {
    const int n = std::max(s_out_scale, 1);
    const int sw = w * n, sh = h * n;
    int cw = sw, ch = sh;
    hiw_capture_size(sw, sh, fit_43, &cw, &ch);
    if (cw <= 0 || ch <= 0 || !hold_resize(cw, ch)) return;
    const GLenum filter = (cw == sw && ch == sh) || !smooth ? GL_NEAREST : GL_LINEAR;
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, src_fbo);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_hold_fbo);
    p_glBlitFramebuffer(x * n, y * n, x * n + sw, y * n + sh, 0, 0, cw, ch, GL_COLOR_BUFFER_BIT, filter);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    s_hold_kind = 2;
    s_hold_force_4_3 = fit_43;
    s_hold_linear = smooth;
}

}  // namespace glr

using namespace glr;

extern "C" {

void gl_renderer_present(const uint32_t *pixels, int w, int h, int smooth, int fit_43, int crop_w) {
    if (!s_ctx) return;
    interp_reset();
    int win_w = 0, win_h = 0;
    present_window_size(&win_w, &win_h);
    present_prepare_window(win_w, win_h, 1);
    GlRect r = fit_43 ? present_letterbox(win_w, win_h, 4, 3)
                      : present_letterbox(win_w, win_h, s_aspect_num, s_aspect_den);
    // A short frame keeps the row height of a 240-line frame, centred.
    if (h >= 1 && h <= kShortFrameRows) {
        const int nh = std::max(1, int(int64_t(h) * r.h / kFullFrameRows));
        r.y += (r.h - nh) / 2;
        r.h = nh;
    }
    float right_edge = 1.0f;
    int view_w = r.w;
    if (w > 0 && crop_w >= 1 && crop_w < w) {
        view_w = std::max(1, int(int64_t(crop_w) * r.w / w));
        right_edge = float(crop_w) / float(w);
    }
    if (pixels && w > 0 && h > 0 && r.w > 0 && r.h > 0) {
        // Without smoothing: nearest. With it the video filter setting
        // decides: nearest, linear, sharp bilinear or bicubic.
        const unsigned cfg = smooth ? s_fmv_filter_cfg : 0;
        upload_frame(pixels, w, h, cfg == 0 ? GL_NEAREST : GL_LINEAR);
        p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        p_glViewport(r.x, r.y, view_w, r.h);
        p_glUseProgram(s_present_prog);
        p_glUniform1i(s_present_uTex, 0);
        p_glUniform1f(s_present_uGamma, s_present_gamma);
        p_glUniform1i(s_present_uSharp, cfg == 2 ? 1 : cfg == 3 ? 2 : 0);
        p_glUniform2f(s_present_uTexSize, float(w), float(h));
        p_glUniform2f(s_present_uSharpScale, float(r.w) / float(w), float(r.h) / float(h));
        present_set_scanline(s_present_uScanline, s_present_uScanlineStrength, s_present_uScanlineLines,
                             s_present_uScanlineScale, h, h, r.h);
        // Rows top-down, sampled half a texel inside the frame.
        present_set_uv(0.0f, 0.0f, right_edge, 1.0f, 0.5f / float(w), 0.5f / float(h));
        p_glBindVertexArray(s_present_vao);
        p_glDrawArrays(GL_TRIANGLES, 0, 3);
        p_glBindVertexArray(0);
        p_glUseProgram(0);
    }
    pres_record(kPresCpu, 0, 0, w, h, r.x, r.y, view_w, r.h);
    hold_copy_window(win_w, win_h);
    swap_counted();
    if (s_force_present_remaining > 0) --s_force_present_remaining;
    s_last_present_path = 2;
}

void gl_renderer_present_blank(void) {
    if (!s_ctx) return;
    interp_reset();
    int win_w = 0, win_h = 0;
    present_window_size(&win_w, &win_h);
    present_prepare_window(win_w, win_h, 1);
    pres_record(kPresBlank, 0, 0, 0, 0, 0, 0, win_w, win_h);
    hold_copy_window(win_w, win_h);
    swap_counted();
    if (s_force_present_remaining > 0) --s_force_present_remaining;
    s_last_present_path = 3;
}

int gl_renderer_present_hold_last(void) {
    if (!s_ctx || !s_win || s_hold_kind == 0 || !s_hold_tex) return 0;
    int win_w = 0, win_h = 0;
    present_window_size(&win_w, &win_h);
    if (win_w <= 0 || win_h <= 0) return 0;
    present_prepare_window(win_w, win_h, 1);
    const int tw = s_hold_tw, th = s_hold_th;
    if (s_hold_kind == 1) {
        // Kept at its own aspect inside the window.
        GlRect r{0, 0, win_w, win_h};
        const int64_t a = int64_t(tw) * win_h, b = int64_t(th) * win_w;
        if (a < b) {
            r.w = std::max(1, int(a / th));
            r.x = (win_w - r.w) / 2;
        } else if (a > b) {
            r.h = std::max(1, int(b / tw));
            r.y = (win_h - r.h) / 2;
        }
        present_target_quad(s_hold_tex, tw, th, 0, 0, tw, th, 0, r.x, r.y, r.w, r.h, 0, 0, 1);
    } else {
        const GlRect r = s_hold_force_4_3 ? present_letterbox(win_w, win_h, 4, 3)
                                          : present_letterbox(win_w, win_h, s_aspect_num, s_aspect_den);
        present_target_quad(s_hold_tex, tw, th, 0, 0, tw, th, s_hold_linear, r.x, r.y, r.w, r.h, 1, 1, 1);
        hold_copy_window(win_w, win_h);
    }
    swap_counted();
    return 1;
}

}  // extern "C"
