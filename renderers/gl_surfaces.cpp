// The OpenGL renderer's textures and framebuffers: plain 2D textures,
// framebuffer completion and on-demand growth of RGBA8 staging textures
// within the GPU's size limit.
#include <algorithm>
#include <cstdio>

#include "renderers/gl_renderer.h"

namespace glr {

// Creates and resizes GL objects and detects failure through the GL error flag. Because that flag
// may hold an older error, stage_tex_grow drains it before allocating, as wide_fbo_for does. The
// helpers need a current context and change bindings: new_texture leaves its texture bound, and
// make_fbo leaves no framebuffer bound.
void drain_errors(void) {
    // A lost context keeps answering GL_CONTEXT_LOST; bound the loop.
    for (int i = 0; i < 64 && p_glGetError() != GL_NO_ERROR; ++i) {
    }
}

GLuint new_texture(void) {
    GLuint t = 0;
    p_glGenTextures(1, &t);
    p_glBindTexture(GL_TEXTURE_2D, t);
    // The default minifying filter needs mipmaps, without which a texture with only level 0 is
    // incomplete.
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

int make_fbo(GLuint *fbo, GLuint texture, GLuint renderbuffer) {
    p_glGenFramebuffers(1, fbo);
    p_glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
    p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    if (renderbuffer)
        p_glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                    renderbuffer);
    // On failure the name stays in *fbo, and the caller has to delete it.
    const GLenum status = p_glCheckFramebufferStatus(GL_FRAMEBUFFER);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status == GL_FRAMEBUFFER_COMPLETE) return 1;
    std::printf("tolvane: GL FBO incomplete (0x%X)\n", unsigned(status));
    std::fflush(stdout);
    return 0;
}

int stage_tex_grow(GLuint texture, int *w, int *h, int need_w, int need_h, const char *label,
                   int *refused_logged) {
    if (*w >= need_w && *h >= need_h) return 1;
    // Neither side ever shrinks: 256x256 asked for 512x128 becomes 512x256. Growing discards the
    // old pixels.
    const int nw = std::max(*w, need_w), nh = std::max(*h, need_h);
    if ((s_gl_max_dim > 0 && std::max(nw, nh) > s_gl_max_dim) || nw <= 0 || nh <= 0) {
        if (!*refused_logged) {
            std::printf("tolvane: GL %s %dx%d refused (GPU limit %d); kept at %dx%d\n", label, nw, nh,
                        s_gl_max_dim, *w, *h);
            std::fflush(stdout);
            *refused_logged = 1;
        }
        return 0;
    }
    p_glActiveTexture(GL_TEXTURE0);
    drain_errors();
    p_glBindTexture(GL_TEXTURE_2D, texture);
    p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    if (p_glGetError() == GL_NO_ERROR) {
        *w = nw;
        *h = nh;
        return 1;
    }
    // *w and *h still hold the old size, so storage of that size is requested again to match them.
    p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, *w, *h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    drain_errors();
    return 0;
}

}  // namespace glr
