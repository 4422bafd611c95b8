/* The OpenGL renderer's render-pass generations (gl_pass.cpp,
 * gl_pass_objects.cpp, gl_pass_present.cpp, gl_pass_guard.cpp): the two
 * generation records with their image textures, the pass rectangle and its
 * backup, the write journal, the cost model and the dumps; what frame
 * blending, the VRAM-writing slots, the draw scissor and the shutdown call,
 * and what the tests read. Nothing in this program starts a pass, so all
 * of it stays idle unless a test drives it. Render thread only. */
#ifndef RENDERERS_GL_PASS_H
#define RENDERERS_GL_PASS_H

#include <stdint.h>

#include "host/render_pass_plan.h"
#include "renderers/gl_renderer.h"

namespace glr {

constexpr int kPassMaxImages = 17;
constexpr int kPassJournalEntries = 16;

/* One generation: captured images of the pass rectangle taken at ascending
 * speculative steps (image 0 at key 0), presented between real frames
 * once promoted. */
struct GlPassGeneration {
    int32_t armed, live;
    int32_t x, y, w, h;           // pass rectangle, VRAM pixels
    int32_t img_w, img_h;         // output pixels: the blending capture size
    int32_t path;                 // 1 native-wide surface, 0 VRAM
    uint32_t count;               // images, 1..17
    uint32_t keys[kPassMaxImages];
    uint32_t span;                // source intervals covered, at least 1
    double start, length;         // performance-counter ticks
};

extern GlPassGeneration s_pgen[2];
extern int s_pgen_cur;
extern uint32_t s_pgen_tex[2][kPassMaxImages];
extern int s_pgen_alloc_n[2], s_pgen_alloc_w[2], s_pgen_alloc_h[2];
extern uint64_t s_pgen_promotions, s_pgen_presents, s_pgen_blends, s_pgen_expired, s_pgen_unmatched,
    s_pgen_early, s_pgen_late;
extern int s_pgen_promote;

/* The pass in progress and its rectangle. */
extern int s_pass_active, s_pass_x, s_pass_y, s_pass_w, s_pass_h;
extern uint64_t s_pass_allocs, s_pass_leaks, s_pj_total, s_pb_reused;

/* One GL journal entry: colour with depth-stencil and raw backups. */
struct GlPassBackup {
    uint32_t tex, rb, fbo;
    int w, h;
    uint32_t raw_tex, raw_fbo;
    int raw_w, raw_h;
};
extern GlPassBackup s_pj[kPassJournalEntries];
extern RenderPassJournal s_pj_cpu;

/* The next generation's record (the one being built). */
inline GlPassGeneration &pass_next_gen(void) { return s_pgen[1 - s_pgen_cur]; }

/* Creates (or keeps, same size) a colour framebuffer with an optional
 * depth-stencil renderbuffer (rb null: none); 0 on failure (size 0 x 0). */
int pass_make_color_fbo(uint32_t *tex, uint32_t *rb, uint32_t *fbo, int *stored_w, int *stored_h, int w, int h,
                        GLenum internal_format, GLenum format, GLenum type);
/* A same-size rectangle copied between framebuffers, nearest, scissor off. */
void pass_blit(uint32_t src_fbo, uint32_t dst_fbo, int sx, int sy, int dx, int dy, int w, int h,
               GLbitfield mask);
/* At least count image textures of w x h for generation g; 0 when the
 * image budget refuses or a creation fails. */
int pass_gen_reserve(int g, int count, int w, int h);
/* The displayed rectangle of a generation record copied into an image. */
void pass_capture_into(uint32_t texture, const GlPassGeneration &g);
/* The generation's images written as PNG files when dumps are armed. */
void pass_dump_generation(const GlPassGeneration &g, const uint32_t *textures);
/* Both records cleared and the pending promotion dropped (the blending
 * reset). */
void pass_gen_reset(void);
/* A newly captured guest frame matched against the next generation:
 * promotion pending when it matches, else the current record cleared. */
void pass_gen_match(int origin_x, int origin_y, int path, int cw, int ch);
/* The pending promotion of the source interval starting at start with
 * length ticks. */
void pass_gen_promote(double start, double length);
/* The current generation presented at a deadline: 1 when it was. */
int pass_gen_present(uint64_t deadline);
/* The journal guard of a VRAM write: 1 go on, 0 skip the operation. */
int pass_guard_write(const char *op, int x, int y, int w, int h);
/* The pass scissor: the box (target pixels at scale s) narrowed to the
 * pass rectangle while a pass runs. */
void pass_clip_scissor(int s, int *x, int *y, int *w, int *h);
/* A framebuffer with the image texture attached (for reading it). */
GLuint pass_image_fbo(uint32_t texture);
void pass_release_image_fbo(void);
/* Every pass object deleted (shutdown). */
void pass_release(void);

}  // namespace glr

#endif
