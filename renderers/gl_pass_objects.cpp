// The render pass's GL objects: backup framebuffers kept while their size
// holds, same-size blits between framebuffers, the generations' image
// textures within their budget, and the capture of a pass rectangle (from
// VRAM or from a native-wide surface) into one image.
#include <algorithm>

#include "renderers/gl_pass.h"
#include "renderers/gl_renderer.h"
#include "renderers/gl_wide.h"

namespace glr {

namespace {

// The one framebuffer the images are drawn through.
uint32_t s_pgen_fbo = 0;

// A name that is 0 is skipped and each name is zeroed afterwards, so a second call does nothing.
// rb may be null for a target without depth and stencil; tex and fbo must point to a name.
void delete_objects(uint32_t *tex, uint32_t *rb, uint32_t *fbo) {
    if (*fbo) p_glDeleteFramebuffers(1, fbo);
    if (rb && *rb) p_glDeleteRenderbuffers(1, rb);
    if (*tex) p_glDeleteTextures(1, tex);
    *fbo = *tex = 0;
    if (rb) *rb = 0;
}

// A framebuffer on the image texture for the copies and the dumps.
GLuint image_fbo(uint32_t texture) {
    // Made on first use, and again after pass_release_image_fbo has zeroed the name.
    if (!s_pgen_fbo) {
        p_glGenFramebuffers(1, &s_pgen_fbo);
        ++s_pass_allocs;
    }
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_pgen_fbo);
    // The texture is attached anew on each call, so the returned framebuffer stands for this image
    // only until the next call with another one.
    p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return s_pgen_fbo;
}

}  // namespace

int pass_make_color_fbo(uint32_t *tex, uint32_t *rb, uint32_t *fbo, int *stored_w, int *stored_h, int w, int h,
                        GLenum internal_format, GLenum format, GLenum type) {
    // Only the size is compared, so one set of names must stay with one format.
    if (*fbo && *stored_w == w && *stored_h == h) return 1;
    delete_objects(tex, rb, fbo);
    *stored_w = *stored_h = 0;
    // An error left over from earlier calls would otherwise be found by the check below and fail a
    // good allocation.
    drain_errors();
    *tex = new_texture();
    // The storage goes to the bound texture, so this relies on new_texture leaving its result
    // bound.
    p_glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal_format), w, h, 0, format, type, nullptr);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    ++s_pass_allocs;
    if (rb) {
        p_glGenRenderbuffers(1, rb);
        p_glBindRenderbuffer(GL_RENDERBUFFER, *rb);
        p_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        p_glBindRenderbuffer(GL_RENDERBUFFER, 0);
        ++s_pass_allocs;
    }
    const bool made = p_glGetError() == GL_NO_ERROR;
    ++s_pass_allocs;
    if (!made || !make_fbo(fbo, *tex, rb ? *rb : 0)) {
        // The stored size is still 0 x 0 here and all names return to 0, so the next call tries
        // again from nothing.
        delete_objects(tex, rb, fbo);
        drain_errors();
        return 0;
    }
    *stored_w = w;
    *stored_h = h;
    return 1;
}

void pass_blit(uint32_t src_fbo, uint32_t dst_fbo, int sx, int sy, int dx, int dy, int w, int h,
               GLbitfield mask) {
    // The scissor test would clip the blit in the draw framebuffer. It stays off after the return.
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, src_fbo);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst_fbo);
    p_glBlitFramebuffer(sx, sy, sx + w, sy + h, dx, dy, dx + w, dy + h, mask, GL_NEAREST);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

// Returns 1 once generation g holds at least count images of w x h. The set only grows while the
// size holds, and a refusal for the budget comes before anything is deleted.
int pass_gen_reserve(int g, int count, int w, int h) {
    const uint64_t b = uint64_t(w) * uint64_t(h) * 4;
    if (b == 0) return 0;
    // The budget is 2^28 bytes shared by two generations. At 1280 x 960 an image takes 4915200
    // bytes, so each generation may have 268435456 / 9830400 = 27 images, or kPassMaxImages if
    // that is less.
    const uint64_t q = (uint64_t(1) << 28) / (2 * b);
    if (std::min<uint64_t>(q, kPassMaxImages) < uint64_t(count)) return 0;
    if (s_pgen_alloc_w[g] != w || s_pgen_alloc_h[g] != h) {
        for (int i = 0; i < s_pgen_alloc_n[g]; ++i)
            if (s_pgen_tex[g][i]) p_glDeleteTextures(1, &s_pgen_tex[g][i]);
        for (uint32_t &t : s_pgen_tex[g]) t = 0;
        s_pgen_alloc_n[g] = 0;
        s_pgen_alloc_w[g] = w;
        s_pgen_alloc_h[g] = h;
    }
    while (s_pgen_alloc_n[g] < count) {
        drain_errors();
        GLuint t = new_texture();
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        p_glBindTexture(GL_TEXTURE_2D, 0);
        ++s_pass_allocs;
        if (p_glGetError() != GL_NO_ERROR) {
            // Only the image that failed is deleted. Those made before it stay counted, and a
            // later call goes on from there.
            p_glDeleteTextures(1, &t);
            drain_errors();
            return 0;
        }
        s_pgen_tex[g][s_pgen_alloc_n[g]++] = t;
    }
    return 1;
}

void pass_capture_into(uint32_t texture, const GlPassGeneration &g) {
    if (!texture) return;
    const int s = s_hr_scale;
    if (g.path == 1) {
        const GLuint wide = wide_fbo_existing(g.x);
        if (!wide) return;
        // The fast path keeps the 4:3 centre out of the surface: the pass
        // rows of it come from VRAM first.
        const int inner = g_wide_w - 2 * g_wide_off;
        if (s_wide_fast && inner > 0) {
            // The centre is clipped to the columns VRAM has. With g.x = -8 and inner = 320,
            // columns 0 to 311 are copied, and dx moves right by the same 8 to keep them in place.
            const int c0 = std::max(g.x, 0), c1 = std::min(g.x + inner, kVramW);
            if (c0 < c1) {
                p_glDisable(GL_SCISSOR_TEST);
                p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
                p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, wide);
                const int dx = g_wide_off + c0 - g.x;
                p_glBlitFramebuffer(c0 * s, g.y * s, c1 * s, (g.y + g.h) * s, dx * s, g.y * s, (dx + c1 - c0) * s,
                                    (g.y + g.h) * s, GL_COLOR_BUFFER_BIT, GL_NEAREST);
                p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
            }
        }
        // The image takes the surface's full width from column 0. image_fbo runs before pass_blit
        // binds its framebuffers, so its unbinding cannot disturb the copy.
        pass_blit(wide, image_fbo(texture), 0, g.y * s, 0, 0, g_wide_w * s, g.h * s, GL_COLOR_BUFFER_BIT);
        return;
    }
    pass_blit(s_hr_fbo, image_fbo(texture), g.x * s, g.y * s, 0, 0, g.w * s, g.h * s, GL_COLOR_BUFFER_BIT);
}

// The image framebuffer is the generations' too: deleted with them.
void pass_release_image_fbo(void) {
    // Without a context the name is only forgotten, since no GL call can be made.
    if (s_pgen_fbo && s_ctx) p_glDeleteFramebuffers(1, &s_pgen_fbo);
    s_pgen_fbo = 0;
}

GLuint pass_image_fbo(uint32_t texture) { return image_fbo(texture); }

}  // namespace glr
