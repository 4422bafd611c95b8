/* The OpenGL renderer's private interface of the high-resolution window
 * (gl_hires_window.cpp, gl_hires_queue.cpp, gl_hires_transfers.cpp): what
 * the batches, transfers, present paths, frame blending and shutdown call,
 * and what the tests read. Render thread only. */
#ifndef RENDERERS_GL_HIRES_H
#define RENDERERS_GL_HIRES_H

#include <stdint.h>

#include "renderers/gl_renderer.h"

namespace glr {

/* ---- high-resolution window ------------------------------------------------------ */

/* One recorded batch for the tiles and native-wide targets. */
struct GlHiresCommand {
    uint8_t kind;       // 1 textured batch, 2 flat batch
    uint8_t blend;      // textured: the semi-transparency key; flat: the mode, bit 7 opaque
    uint8_t mask_set;
    uint8_t mask_check;
    uint8_t bilinear;
    uint32_t tex;       // textured: a bank texture or the raw VRAM texture
    uint32_t palette;   // textured: the palette texture beside it
    int32_t twin[4];    // texture window: mask x, mask y, offset x, offset y
    int32_t area[4];    // draw area x1, y1, x2, y2, inclusive
    uint64_t first;     // first float in the vertex pool
    int32_t count;      // vertices
    int32_t prim;       // the GL primitive of a flat batch
    uint32_t wide_fbo;  // 0 none
    int32_t wide_xoff;
    float stretch_scale, stretch_center;
};

constexpr int kHiresKindTex = 1, kHiresKindFlat = 2;
constexpr int kHiresOpaque = 0x80;
constexpr int kTexVertexFloats = 20, kGeoVertexFloats = 6;

extern GlHiresCommand *s_hq;
extern float *s_hq_v;
extern uint64_t s_hq_cmds, s_hq_flushes;
/* Tile stencil rebuilds (each tile counts once); kept for tests. */
extern uint64_t s_hiw_stencil_rebuilds;
/* The next tile allocation fails as a GL error would (tests). */
extern int s_hiw_fail_next_alloc;

GlHiresTile *hiw_ensure(int x0, int x1);
GlHiresTile *hiw_alloc_tile(int x0, int x1, uint32_t replace_mask);
GlHiresCommand *hiw_enqueue(int kind, const float *vertices, int count, int floats_per_vertex);
int hiw_enqueue_geo(const float *vertices, int count, int blend, int mask_set, int with_wide, int gate);
/* The textured batch recorded when its draw area meets a tile. */
void hiw_enqueue_tex(const GlTexVertex *vertices, int count, int key, int mask_set, int filter,
                     uint32_t tex, uint32_t palette, const int twin[4]);
/* 1 when the columns x1..x2 (inclusive) meet a tile. */
int hiw_area_meets_tile(int x1, int x2);
void hiw_clear_rect(int x, int y, int w, int h, float r, float g, float b);
void hiw_blit_begin(const GlHiresTile &t, GLuint texture, int src_div, int src_off_x, int src_off_y,
                    int mask_set);
/* The uploaded rectangles (in the staging texture at 1x) into every tile
 * they meet, with their mask bits. */
void hiw_blit_uploads(const GlDirtyBox *rects, int n_rects);
/* Every tile's stencil made from its alpha. */
void hiw_rebuild_stencils(void);
/* A copy inside VRAM repeated in the tiles at the output scale, through
 * the window's scratch surface in 64 x 64 pieces; columns outside every
 * tile are left to the next redraw. */
void hiw_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
void hiw_capture_size(int w, int h, int fit_43, int *out_w, int *out_h);
/* Every tile deleted and the queue freed (shutdown). */
void hiw_release(void);
void hiw_queue_free(void);

}  // namespace glr

#endif
