/* Beside the GPU core: the VRAM dirty-row map, the texture-correction
 * switch, and read-only diagnostics (command counters, transfer histories,
 * the shaded-quad capture, a pixel peek) for the debug server and the host.
 *
 * Dirty rows: which of the 512 VRAM rows were written since the last clear,
 * so a snapshot can store only those. Tracking is compiled in and every
 * VRAM writer marks rows, but nothing switches it on in this build: while
 * it is off every query answers that all rows are dirty. */
#ifndef GPU_VRAM_DIRTY_H
#define GPU_VRAM_DIRTY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Non-zero while tracking is on; writers test it before marking. */
extern int g_psx_vram_dirty_tracking;

/* on: tracking on with every row dirty; off: tracking off, map cleared. */
void gpu_vram_dirty_set_tracking(int on);
int gpu_vram_dirty_tracking(void);
/* Marks row y & 511 without looking at the tracking switch. */
void gpu_vram_dirty_mark_row_impl(unsigned y);
/* The rest mark only while tracking is on; row ranges wrap at 512. */
void gpu_vram_dirty_mark_rows(int first, int count);
void gpu_vram_dirty_mark_rect(int x, int y, int w, int h);
void gpu_vram_dirty_mark_all(void);
void gpu_vram_dirty_clear(void);
/* 1 when tracking is off, everything is marked, or any row is marked. */
int gpu_vram_dirty_any(void);
/* 512 when tracking is off or everything is marked, else the marked rows. */
unsigned gpu_vram_dirty_row_count(void);
/* Eight words; row y is bit y & 63 of word (y >> 6) & 7. */
const uint64_t *gpu_vram_dirty_mask(void);
/* PSX_NET_VRAM_DIRTY_VERIFY, read once: on when non-empty and not "0...". */
int gpu_vram_dirty_verify_enabled(void);

/* ---- texture correction (perspective-correct texturing) ---------------- */

/* Stores the switch and keeps precise-geometry tracking on while texture
 * correction, GTE geometry correction or precise NCLIP needs it. */
void gpu_texture_correction_set(int on);
/* The same re-derivation without changing the switch. */
void gpu_pgxp_rederive_enable(void);
int gpu_texture_correction_enabled(void);
/* Triangles the software rasteriser drew perspective-correct. */
uint32_t gpu_texture_correction_hits(void);
/* The counters the GP0 executor keeps for each textured triangle. */
enum {
    GPU_TEXCORR_CONSIDERED = 0,
    GPU_TEXCORR_CORRECTED = 1,
    GPU_TEXCORR_OFF = 2,        /* texture correction switched off */
    GPU_TEXCORR_NO_SOURCE = 3,  /* the command has no guest address */
    GPU_TEXCORR_NO_DEPTH = 4,   /* a vertex without a precise depth */
};
void gpu_texture_correction_count(int counter);
/* Each pointer optional. */
void gpu_texture_correction_stats(uint64_t *considered, uint64_t *corrected, uint64_t *off,
                                  uint64_t *no_source, uint64_t *no_depth);

/* ---- GP0 command statistics (counted by the GPU core, never reset) ------- */

extern uint64_t gp0_write_count;       /* every GP0 word */
extern uint32_t gp0_opcode_count[256]; /* commands per command byte */
extern uint64_t gp0_nop_count, gp0_fill_count, gp0_draw_count, gp0_env_count, gp0_copy_count;

uint32_t gpu_get_opcode_count(unsigned op);
uint64_t gpu_get_gp0_count(void);
void gpu_get_gp0_stats(uint64_t *nop, uint64_t *fill, uint64_t *draw, uint64_t *env,
                       uint64_t *copy);

/* ---- transfer histories ------------------------------------------------------ */

/* CPU-to-VRAM uploads (GP0 A0h); recording stops after 128. */
typedef struct GpuA0HistoryEntry {
    uint16_t x, y, w, h;
    uint32_t first_words[4];
    int32_t words; /* data words received */
    uint32_t func; /* guest function entered last when the upload began */
    uint32_t sp, ra, s1, s2, a0, a1;
    uint32_t frame;
    uint32_t stack[10]; /* guest stack words from sp (0 outside RAM) */
} GpuA0HistoryEntry;

/* VRAM-to-CPU reads (GP0 C0h); recording stops after 32. */
typedef struct GpuC0HistoryEntry {
    uint16_t x, y, w, h;
    uint32_t func, sp, s1;
    uint32_t first_words[4];
    int32_t words; /* words read */
} GpuC0HistoryEntry;

enum { GPU_A0_HISTORY_MAX = 128, GPU_C0_HISTORY_MAX = 32 };

/* Recording, called by the GPU core: open when a transfer starts (a full
 * history opens nothing), note each data word, close when it ends. The
 * registers come from the CPU registered with the debug server (0 without
 * one). */
void gpu_a0_history_open(int x, int y, int w, int h);
void gpu_a0_history_note_word(uint32_t word);
void gpu_a0_history_close(void);
void gpu_c0_history_open(int x, int y, int w, int h);
void gpu_c0_history_note_word(uint32_t word);
void gpu_c0_history_close(void);

/* Getters: 0 for an index outside 0 .. count - 1, else 1; null pointers are
 * skipped. */
int gpu_get_a0_count(void);
int gpu_get_a0_history(int i, int *x, int *y, int *w, int *h, uint32_t *word0, uint32_t *word1,
                       int *words);
int gpu_get_a0_extra(int i, uint32_t *func, uint32_t *sp, uint32_t *ra, uint32_t *s1,
                     uint32_t stack[10]);
int gpu_get_a0_src(int i, uint32_t *s2, uint32_t *a0, uint32_t *a1, uint32_t *frame);
int gpu_get_c0_count(void);
int gpu_get_c0_history(int i, int *x, int *y, int *w, int *h, uint32_t *func, uint32_t *sp,
                       uint32_t *s1, uint32_t *word0, uint32_t *word1, int *words);

/* ---- shaded-quad capture --------------------------------------------------- */

/* A shaded quad as drawn: positions after offset and widescreen adjustment,
 * vertex colours as 24-bit 0xBBGGRR. */
typedef struct GpuShadedQuadCapture {
    int32_t x[4], y[4];
    uint32_t colour[4];
} GpuShadedQuadCapture;

enum { GPU_SHADED_QUAD_CAPTURE_MAX = 32 };

/* Arms the capture and empties it. */
void gpu_arm_shaded_quad_capture(void);
/* Called by the GP0 executor for each shaded quad; kept while armed and
 * fewer than 32 are held. */
void gpu_shaded_quad_capture_note(const int32_t x[4], const int32_t y[4],
                                  const uint32_t colour[4]);
/* Disarms, hands out the buffer and returns the count. */
int gpu_get_shaded_quad_capture(const GpuShadedQuadCapture **out);

/* ---- the GP0 word ring (not built in) and small getters ------------------------ */

uint64_t gpu_gp0_ring_total(void);        /* 0 */
uint32_t gpu_gp0_ring_capacity(void);     /* 0 */
uint32_t gpu_gp0_ring_max_words(void);    /* 12 words per command at most */
int gpu_gp0_ring_dump_frame(uint32_t frame, uint32_t *out, int cap); /* 0 */
void gpu_gp0_ring_frame_span(uint32_t *first, uint32_t *last);      /* 0, 0 */

/* The pixel the active backend holds at (x, y); 0 outside VRAM. */
uint16_t gpu_vram_peek(unsigned x, unsigned y);
/* 1 when the OpenGL backend is active and can bind mod texture banks. */
int psx_mod_texture_banks_supported(void);

#ifdef __cplusplus
}
#endif

#endif
