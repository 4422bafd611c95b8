/* The OpenGL renderer's debug read-outs, for the debug server and the
 * tests: the raw words of a rectangle of its GPU copy of VRAM and the
 * whole GPU copy compared with the CPU copy (both do nothing while the
 * pipeline is down); the coherence and present rings, the batch, upload
 * and coherence counters, the scale report, the high-resolution read-back
 * of a display area, the native-wide ablation switch; and the render
 * pass's generation and journal counters with its dump switch. C linkage;
 * main thread only. */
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

/* ---- event rings ------------------------------------------------------------ */

/* One coherence event: host frame, kind (1 upload, 2 fill, 3 copy source,
 * 4 copy destination, 5 primitive, 6 pack, 7 readback, 8 present, 9
 * transfer, 10 peek, 11 compare) and the inclusive rectangle as given. */
typedef struct GlCoherenceEntry {
    uint32_t frame;
    uint8_t kind;
    uint16_t x0, y0, x1, y1;
} GlCoherenceEntry;

/* One present: host frame, SDL milliseconds, kind (0 VRAM, 1 native-wide,
 * 2 CPU frame, 3 blank, 4 blended), the back buffer's pixel at the
 * target's centre, the GL error then pending, the source rectangle (VRAM
 * pixels) and the target rectangle (window pixels, origin bottom-left),
 * and the VRAM surface's pixel at the source's centre with its valid flag.
 * Pixels, error and flag are 0 unless PSX_GL_PRESENT_PROBE starts with 1. */
typedef struct GlPresentProbeEntry {
    uint32_t frame;
    uint32_t ms;
    uint8_t kind;
    uint8_t target_rgb[3];
    uint16_t gl_error;
    int16_t sx, sy, sw, sh;
    int16_t tx, ty, tw, th;
    uint8_t source_rgb[3];
    uint8_t source_valid;
} GlPresentProbeEntry;

/* Events recorded so far; an entry is readable (1) while it is among the
 * newest 65,536 (coherence) or 4,096 (presents); else 0. */
uint64_t gl_renderer_coh_total(void);
int gl_renderer_coh_get(uint64_t index, GlCoherenceEntry *out);
uint64_t gl_renderer_pres_total(void);
int gl_renderer_pres_get(uint64_t index, GlPresentProbeEntry *out);

/* ---- counters ---------------------------------------------------------------- */

/* Textured batch flushes: all of them, and by reason (0 bank or a
 * primitive that may not share, 1 blending, 2 mask, 3 filter, 4 backdrop
 * gate, 5 texture window, 6 full). */
typedef struct GlBatchDiag {
    uint64_t total;
    uint64_t reason[7];
} GlBatchDiag;
void gl_renderer_batch_diag(GlBatchDiag *out);

/* The coherence state: GPU-newer flag; queued uploads (count, then the
 * box of all of them, zeros for none); the pack box. */
typedef struct GlPendingDiag {
    int32_t count;
    int32_t x0, y0, x1, y1;
} GlPendingDiag;
typedef struct GlPackDiag {
    int32_t valid;
    int32_t x0, y0, x1, y1;
} GlPackDiag;
typedef struct GlCoherenceDiag {
    uint32_t gpu_dirty;
    GlPendingDiag pending;
    GlPackDiag pack;
} GlCoherenceDiag;
/* Each output may be null. */
void gl_renderer_diag(uint32_t *gpu_dirty, GlPendingDiag *pending, GlPackDiag *pack);

/* The scale report, in the debug server's order. */
typedef struct GlScaleInfo {
    int32_t requested_scale;
    int32_t output_scale;   /* 0 without the pipeline */
    int32_t max_scale;      /* the largest usable scale, the window's reach included */
    int32_t max_dim;        /* the size limit in force, 0 unknown */
    int32_t clamp_reason;
    int32_t alloc_retries;
    int32_t budget_mib;
    int32_t fbo_w, fbo_h;   /* the VRAM surface, 0 without the pipeline */
    int32_t window_w, window_h;
    int32_t hr_scale;
    int32_t windowed;       /* the high-resolution window engaged */
    int32_t tile_x, tile_w; /* the reported tile's columns */
    int32_t tile_fbo_w, tile_fbo_h;
    int32_t tile_grows, tiles, tiles_mib;
} GlScaleInfo;
/* 0 for a null record; else the record filled and 1 when the pipeline is
 * up. */
int gl_renderer_scale_info(GlScaleInfo *out);

/* A display area (inside VRAM) at the output scale as B, G, R, A bytes
 * with alpha 0xFF, rows in VRAM order, from the high-resolution window's
 * first tile covering its columns or from the VRAM surface: the pixel
 * count with the size, or 0 (no pipeline, a bad area, too small a
 * capacity in pixels, or no tile covering it). */
int gl_renderer_read_display_hires(int x, int y, int w, int h, uint32_t *out, int capacity, int *out_w,
                                   int *out_h);
/* The textured share of the current scene's primitives (0 with none). */
void gl_renderer_perf_prim_split(double *share);

/* The per-frame GPU timing aggregate of a frame class (-1 all, 0 4:3, 1
 * wide); no samples are kept, so it is always empty. */
typedef struct GlPerfClass {
    uint64_t n;
    double total_ms_avg, total_ms_max, emu_cpu_ms_avg, present_wall_ms_avg;
    double scene_gpu_ms_avg, scene_gpu_ms_max, present_gpu_ms_avg, present_gpu_ms_max;
    double prims_avg, per_prim_us, cpu_flush_ms_avg, batches_avg;
} GlPerfClass;
typedef struct GlPerfAggregate {
    uint64_t samples, wide_frames, frames_4_3;
    GlPerfClass all, wide_16_9, a4_3;
} GlPerfAggregate;
/* Zeroes the record and answers the sample count, 0. */
int gl_renderer_perf_aggregate(int frame_class, GlPerfAggregate *out);

/* The native-wide ablation mode (0 off, 1 no wide drawing, 2 no VRAM
 * drawing of wide batches, 3 wide batches into VRAM); above 3 is 0. */
void gl_renderer_set_ws_ablate(unsigned mode);
unsigned gl_renderer_get_ws_ablate(void);

/* ---- render pass ------------------------------------------------------------- */

/* 1 exactly when a pass could begin now. */
int gl_renderer_pass_ready(void);
/* Refusal forced on or off (over PSX_RENDER_PASS_REFUSE). */
void gl_renderer_pass_force_refuse(int refuse);
/* Journaled writes so far; backups reused. */
uint64_t gl_renderer_pass_journaled(void);
uint64_t gl_renderer_pass_backups_reused(void);
/* Image textures of both generations, and their bytes (optional). */
int gl_renderer_pass_image_textures(uint64_t *bytes);

/* The generations' counters. */
typedef struct GlPassDiag {
    uint64_t promotions, presents, blends, expired, unmatched, early;
    uint64_t cost_us;      /* the cost model's estimate */
    uint32_t images;       /* of the current generation */
    uint64_t late, rewarms;
} GlPassDiag;
void gl_renderer_pass_diag(GlPassDiag *out);
/* The next count promoted generations written as PNG files into the
 * existing directory dir (never over an existing file or through a link);
 * an empty dir or a count below 1 turns dumping off. */
void gl_renderer_pass_dump_arm(const char *dir, int count);

#ifdef __cplusplus
}
#endif

#endif
