/* The OpenGL renderer's debug read-outs of its GPU copy of VRAM, for the
 * debug server and the tests: the raw words of a rectangle, and the whole
 * GPU copy compared with the CPU copy. Both do nothing while the pipeline
 * is down. C linkage; main thread only. */
#ifndef RENDERERS_GL_RENDERER_DEBUG_H
#define RENDERERS_GL_RENDERER_DEBUG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Where one difference of the comparison lies. */
typedef struct GlVramDiffSample {
    int32_t x, y;
} GlVramDiffSample;

/* The GPU copy's words of a rectangle inside VRAM into out (w·h words,
 * rows packed): 1; 0 with out untouched when the pipeline is down or the
 * rectangle is empty or leaves VRAM. */
int gl_renderer_fbo_peek(int x, int y, int w, int h, uint16_t *out);

/* The GPU copy against the CPU copy over all of VRAM: the count of
 * differing words, their bounding box (x0, y0, x1, y1; 1024, 512, -1, -1
 * with none) and up to 8 samples (every 977th difference from the first:
 * its position, and (CPU word << 16) | GPU word). Answers 1 + the samples
 * taken, or 0 with the outputs untouched when the pipeline is down or the
 * memory is not there. Each output may be null. */
int gl_renderer_vram_diff(int *mismatches, int box[4], GlVramDiffSample positions[8], uint32_t words[8]);

#ifdef __cplusplus
}
#endif

#endif
