// The OpenGL renderer's present ring: every present's kind with its source
// and target rectangles, for the debug server and the runtime diagnostics.
#include <SDL3/SDL_timer.h>

#include "renderers/gl_neighbours.h"
#include "renderers/gl_renderer.h"

namespace glr {

GlPresentProbeEntry s_pres_ring[kPresentRing];
uint64_t s_pres_seq = 0;

void pres_record(int kind, int sx, int sy, int sw, int sh, int tx, int ty, int tw, int th) {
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
    ++s_pres_seq;
}

}  // namespace glr
