/* The GPU core's module state and the helpers its source files share
 * (gpu.cpp: ports and transfers; gpu_gp0.cpp and gpu_quads.cpp: command
 * execution; gpu_display.cpp: display and vblank; gpu_snapshot.cpp). The
 * widescreen machinery reads the same state. */
#ifndef GPU_GPU_STATE_H
#define GPU_GPU_STATE_H

#include <stdint.h>

#include "gpu/gpu.h"

/* gp0_state values */
enum {
    GP0_IDLE = 0,
    GP0_COLLECTING = 1,
    GP0_UPLOAD = 2,
    GP0_POLYLINE_MONO = 3,
    GP0_POLYLINE_SHADED = 4,
};

/* No guest address (a word not read from guest memory). */
#define GP0_NO_SOURCE 0xFFFFFFFFu

typedef struct GpuSplitTrace {
    uint8_t left_seen;
    uint8_t right_seen;
    uint16_t width;
    uint16_t height;
} GpuSplitTrace;

typedef struct GpuState {
    /* GP0 command state machine */
    uint32_t gp0_state;
    uint32_t gp0_cmd_buf[16];
    int32_t gp0_words_collected;
    int32_t gp0_words_needed;
    uint32_t gp0_next_source_addr;
    uint32_t gp0_cmd_source_addr;

    /* CPU-to-VRAM transfer */
    uint16_t vram_write_x, vram_write_y, vram_write_w, vram_write_h;
    uint16_t vram_write_col, vram_write_row;
    uint32_t vram_write_remaining;

    /* VRAM-to-CPU read */
    uint16_t vram_read_x, vram_read_y, vram_read_w, vram_read_h;
    uint16_t vram_read_col, vram_read_row;
    uint32_t vram_read_active;

    /* polylines */
    uint16_t polyline_color;
    int32_t polyline_prev_x, polyline_prev_y;
    uint16_t polyline_prev_c;
    uint32_t polyline_semi_trans;
    int32_t polyline_has_prev; /* phase: 0, 1, 2 (mono) or 0..3 (shaded) */

    /* drawing environment */
    uint32_t texpage_x, texpage_y, semi_transparency, texpage_colors;
    uint32_t dither_enabled, draw_to_display, texture_disable;
    uint32_t texture_window_value;
    uint32_t draw_area_left, draw_area_top, draw_area_right, draw_area_bottom;
    int32_t draw_offset_x, draw_offset_y;
    uint32_t set_mask_bit, check_mask_bit;

    /* display registers */
    uint32_t display_disabled, dma_direction;
    uint32_t display_area_x, display_area_y;
    uint32_t h_display_x1, h_display_x2, v_display_y1, v_display_y2;
    uint32_t hres1, hres2, vres, video_mode, display_depth, vertical_interlace;
    uint32_t reverse_flag, irq1_flag, lcf, interlace_field;
    uint32_t gpuread_latch;

    /* 24-bit display bookkeeping */
    uint32_t s_d24_upload_x1;  /* right edge of what CPU uploads have covered */
    int32_t s_d24_present_hold; /* frames the present must wait */
    uint32_t s_d24_prev_disp_h; /* last non-empty vertical display height */

    /* display x bases seen in GP1(05h), oldest first (framebuffers) */
    uint32_t ws_fb_base[4];
    uint32_t ws_fb_n;

    /* ordering-table rank of the linked-list walk, 0xFFFF = no walk */
    uint16_t gp0_ot_rank;
} GpuState;

#ifdef __cplusplus
extern "C" {
#endif

extern GpuState g_gpu;

/* GPUSTAT reads since the last vblank; synthetic vblanks of the poll-loop
 * breaker. */
extern uint32_t gpustat_poll_count;
extern uint64_t g_pollhack_vblank_count;

/* Split-screen trace (noted at draw-area changes, aged at vblank). */
extern GpuSplitTrace split_trace_this, split_trace_last;
extern uint8_t split_recent_left_age, split_recent_right_age;
extern uint16_t split_recent_display_w, split_recent_display_h;

/* Per-frame draw-offset statistics (y of GP0 E5h). */
extern int32_t g_doff_cnt_this, g_doff_min_this, g_doff_max_this;
extern int32_t g_doff_cnt_last, g_doff_min_last, g_doff_max_last;

/* Runs the complete command in gp0_cmd_buf (gpu_gp0.cpp). */
void gp0_execute_command(void);
/* Ends a CPU-to-VRAM transfer: the rectangle goes to the backend. */
void gp0_commit_cpu_to_vram(void);
/* Raw vertex of a command word (draw offset not applied). */
void parse_vertex(uint32_t word, int *x, int *y);
/* Whether parse_vertex keeps 16-bit x for the command now executing. */
void gp0_vertex_mode_begin(void);

/* The command families with executors of their own (gpu_quads.cpp). */
void gp0_exec_mono_quad(void);
void gp0_exec_textured_quad(void);
void gp0_exec_shaded_textured_tri(void);
void gp0_exec_shaded_textured_quad(void);
void gp0_exec_textured_rect(void);

/* Steps shared by the executors (gpu_gp0.cpp). */
void draw_area_host_x_bounds(int *left, int *right);
void prepare_precise_triangle(int i0, int i1, int i2, const int xs[3], const int ys[3]);
void prepare_texture_triangle(int i0, int i1, int i2);
/* The split-screen trace cleared with both ages 255 (GPU reset). */
void gpu_split_trace_reset(void);
/* Whether x is one of the recorded display framebuffer bases. */
int gpu_fb_base_known(uint32_t x);
/* The display's visible width (GpuDisplayInfo.width) alone. */
uint32_t gpu_display_width_now(void);

#ifdef __cplusplus
}

/* 24-bit GP0 colour 0xBBGGRR to 15 bits: each channel's top five bits. */
inline uint16_t gp0_color15(uint32_t c) {
    return uint16_t(((c & 0xFF) >> 3) | (((c >> 8) & 0xF8) << 2) | (((c >> 16) & 0xF8) << 7));
}

/* Sign extension of the low `bits` bits. */
inline int sign_extend(uint32_t v, int bits) {
    const int shift = 32 - bits;
    return int32_t(v << shift) >> shift;
}

/* The texture-page field that rectangles pass: the current environment. */
inline uint16_t gpu_current_texpage(void) {
    return uint16_t(g_gpu.texpage_x | (g_gpu.texpage_y << 4) | (g_gpu.semi_transparency << 5) |
                    (g_gpu.texpage_colors << 7));
}
#endif

#endif
