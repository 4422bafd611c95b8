// The OpenGL renderer's present ring: every present's kind with its source
// and target rectangles, for the debug server and the runtime diagnostics.
// With PSX_GL_PRESENT_PROBE starting with 1 each entry also takes the GL
// error then pending and two pixels read back at once: the back buffer's
// at the target's centre (the picture as drawn, before the overlays) and,
// for a VRAM present, the VRAM surface's at the source's centre.
#include <SDL3/SDL_timer.h>

#include <cstdlib>

#include "renderers/gl_neighbours.h"
#include "renderers/gl_renderer.h"

namespace glr {

GlPresentProbeEntry s_pres_ring[kPresentRing];
uint64_t s_pres_seq = 0;

namespace {

int s_probe_on = -1;

void read_pixel(GLuint fbo, int x, int y, uint8_t rgb[3]) {
    GLint read_fbo = 0;
    p_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fbo);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    p_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    p_glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_fbo));
}

}  // namespace

void pres_record(int kind, int sx, int sy, int sw, int sh, int tx, int ty, int tw, int th) {
    if (s_probe_on < 0) {
        const char *v = std::getenv("PSX_GL_PRESENT_PROBE");
        s_probe_on = v && v[0] == '1' ? 1 : 0;
    }
    GlPresentProbeEntry &e = s_pres_ring[s_pres_seq % kPresentRing];
    e = GlPresentProbeEntry{};
    e.frame = uint32_t(s_frame_count);
    e.ms = uint32_t(SDL_GetTicks());
    e.kind = uint8_t(kind);
    e.sx = int16_t(sx);
    e.sy = int16_t(sy);
    e.sw = int16_t(sw);
    e.sh = int16_t(sh);
    e.tx = int16_t(tx);
    e.ty = int16_t(ty);
    e.tw = int16_t(tw);
    e.th = int16_t(th);
    if (s_probe_on && s_ctx) {
        e.gl_error = uint16_t(p_glGetError());
        if (tw > 0 && th > 0) read_pixel(0, tx + tw / 2, ty + th / 2, e.target_rgb);
        if (kind == kPresVram && sw > 0 && sh > 0 && s_hr_fbo) {
            const int s = s_hr_scale;
            read_pixel(s_hr_fbo, (sx + sw / 2) * s, (sy + sh / 2) * s, e.source_rgb);
            e.source_valid = 1;
        }
    }
    ++s_pres_seq;
}

}  // namespace glr
