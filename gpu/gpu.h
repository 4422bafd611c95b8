/* The GPU core: the two I/O ports (GP0 commands and data, GP1 display
 * control, GPUSTAT and GPUREAD), the 1024x512 16-bit VRAM, CPU-to-VRAM and
 * VRAM-to-CPU transfers, the execution of every GP0 command through the
 * renderer backend (gpu/gpu_render.h), the display area and vertical blank,
 * the display pixel readers, and the GPU's snapshot record.
 *
 * Everything runs on the emulation thread: the bus calls the ports for the
 * guest's stores and loads, DMA channel 2 and the linked-list walker feed
 * GP0 words, the device service ticks vertical blank. */
#ifndef GPU_GPU_H
#define GPU_GPU_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { GPU_VRAM_WIDTH = 1024, GPU_VRAM_HEIGHT = 512, GPU_VRAM_BYTES = 1024 * 512 * 2 };

/* ---- ports ------------------------------------------------------------------ */

/* The guest address of the next GP0 word (the port address for CPU stores,
 * the RAM address for DMA words); 0xFFFFFFFF when it has none. */
void gpu_set_gp0_source(uint32_t address);
/* One GP0 word: a command word, a command argument, upload data or a
 * polyline vertex. Unknown command bytes F0h-FEh stop the run. */
void gpu_write_gp0(uint32_t word);
/* One GP1 word. Indices 09h-0Fh and 20h-3Fh stop the run; command bytes
 * 40h-FFh alias 00h-3Fh. */
void gpu_write_gp1(uint32_t word);
uint32_t gpu_read_gpustat(void);
/* The same status bits without the read's side effects: not counted as a
 * status poll, nothing raised (for diagnostics). */
uint32_t gpu_peek_gpustat(void);
/* Two pixels of an active VRAM-to-CPU read, else the latched word. */
uint32_t gpu_read_gpuread(void);

/* The linked-list walker, at the start of every node: an empty node (an
 * ordering-table entry) advances the ordering-table rank. */
void gpu_set_gp0_linked_list_node(uint32_t node_address, uint32_t words);

/* ---- life cycle ------------------------------------------------------------- */

/* Once, after the renderer backend was chosen: reset with VRAM cleared,
 * then the console's power-on video standard. */
void gpu_init(void);
/* The console's video standard (0 NTSC, 1 PAL), kept for gpu_init. */
void gpu_set_power_on_video_mode(int pal);
/* clear 1: also VRAM (power-on); 0: everything but VRAM (GP1 00h). */
void gpu_reset_state(int clear);

/* Words of a GP0 command including the command word; -1 for a polyline,
 * 0 for a byte that is no command. */
int gp0_command_word_count(uint8_t op);

/* ---- VRAM -------------------------------------------------------------------- */

/* The GPU's own 1 MiB VRAM array (row-major, pixel (x, y) at y * 1024 + x).
 * The software backend draws into it; for the hardware backends it is the
 * CPU-side image. */
uint16_t *gpu_get_vram(void);
uint16_t *gpu_get_vram_ptr(void);
uint32_t gpu_get_vram_bytes(void); /* 1,048,576 */

/* ---- display ----------------------------------------------------------------- */

typedef struct GpuDisplayInfo {
    uint32_t display_x;       /* VRAM column of the display's left edge */
    uint32_t display_y;
    uint32_t width;           /* visible width in pixels */
    uint32_t height;          /* visible rows */
    uint32_t frame_height;    /* rows of the output frame */
    uint32_t frame_top;       /* first frame row with picture (24-bit displays) */
    uint32_t crop_top;        /* display rows hidden above the first visible line */
    uint32_t screen_offset_y; /* vertical centring offset (signed value) */
    uint32_t depth24;
    uint32_t disabled;
} GpuDisplayInfo;

void gpu_get_display_info(GpuDisplayInfo *info);
int gpu_display_is_depth24(void);
/* One display pixel at (x, y) relative to the display origin, through the
 * screen colour table on 15-bit displays. */
void gpu_display_pixel_rgb(const GpuDisplayInfo *info, int x, int y, uint8_t *r, uint8_t *g,
                           uint8_t *b);
uint32_t gpu_display_pixel_argb(const GpuDisplayInfo *info, int x, int y);
/* Display row y from column 0: count pixels, each exactly what
 * gpu_display_pixel_argb gives (the present's CPU frames). */
void gpu_display_row_argb(const GpuDisplayInfo *info, int y, uint32_t *out, int count);
/* The visible display (info->width x info->height pixels) as RGB888 rows
 * stride_bytes apart; returns the pixels written (0 for a null buffer). */
int gpu_display_read_rgb888(const GpuDisplayInfo *info, uint8_t *out, int stride_bytes);

/* Screen colour table kind: 0 raw, 1 crt, 2 composite, 3 trinitron; 4 and
 * above mean 0. PSX_SCREEN, when it names a kind, overrides it. */
void gpu_set_screen_kind(unsigned kind);

/* 24-bit displays while the guest is still uploading the picture. */
unsigned gpu_depth24_rgb_limit(unsigned x, unsigned count);
void gpu_depth24_upload_span_reset(void);
int gpu_depth24_present_hold_tick(void);
void gpu_depth24_on_savestate_loaded(void);
void gpu_depth24_present_row(const GpuDisplayInfo *info, unsigned row, uint32_t *out,
                             unsigned count);

/* ---- vertical blank ------------------------------------------------------------- */

/* At each vblank: line flag, per-frame statistics, the mod runtime's hook,
 * interrupt 0, then the host frame callback (deferred under netplay). */
void gpu_vblank_tick(void);
void gpu_set_vblank_callback(void (*callback)(void));
void gpu_vblank_flush_present(void);
void gpu_vblank_clear_deferred_present(void);
void gpu_vblank_release_present_flush_guard(void);
int gpu_vblank_arm_deferred_present(void);
int gpu_vblank_present_pending(void);

/* ---- snapshot ---------------------------------------------------------------- */

/* The GPU's registers (everything but VRAM and the statistics) as one
 * 288-byte little-endian record. */
uint32_t gpu_snapshot_bytes(void);
void gpu_snapshot_write(uint8_t *out);
/* 1 after a restore; 0 for another length, a field out of range or fields
 * that no GPU state combines (a command collecting more or fewer words than
 * its command byte takes, an upload expecting other than the words its
 * rectangle and cursor leave), with the live state unchanged. */
int gpu_snapshot_read(const uint8_t *data, uint32_t len);
/* Why the last gpu_snapshot_read returned 0: one line without a final full
 * stop, for the caller to print; NULL before any refusal and after a read
 * that restored. Valid until the next read. */
const char *gpu_snapshot_refusal(void);
uint32_t gpu_cosim_snapshot_bytes(void);
void gpu_cosim_snapshot_write(uint8_t *out);
void gpu_cosim_dump(char *buf, int size);
/* The checkpointed render pass. */
int gpu_pass_checkpoint_save(void);
void gpu_pass_checkpoint_restore(void);
uint64_t gpu_pass_state_hash(void);

/* ---- diagnostics ------------------------------------------------------------- */

typedef struct GpuDrawAreaInfo {
    uint32_t left, top, right, bottom;
    int32_t offset_x, offset_y;
} GpuDrawAreaInfo;

void gpu_get_draw_area(GpuDrawAreaInfo *out);
/* Each pointer optional. */
void gpu_get_crtc_debug(uint32_t *x1, uint32_t *x2, uint32_t *y1, uint32_t *y2, uint32_t *hres1,
                        uint32_t *hres2);

#ifdef __cplusplus
}
#endif

#endif
