/* What the GPU core uses of other subsystems' modules (each implements its
 * part, a stand-in until the module exists): the mod runtime's vblank hook
 * and texture banks, live text translation, the OpenGL renderer's texture
 * banks, the GTE's and precise geometry's vertex queries, the serial port's
 * present hold and netplay's rollback pc. All C linkage. (The interrupt
 * controller's latches are in core/interrupts.h, the execution phase in
 * core/dirty_ram_interp.h.) */
#ifndef GPU_GPU_NEIGHBOURS_H
#define GPU_GPU_NEIGHBOURS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Mod runtime: the plugins' vblank hooks; the mod texture bank of a 9-word
 * shaded textured triangle packet in a mod arena (0 = none) and its precise
 * data (three weights, six positions). */
void mod_runtime_on_vblank(void);
uint32_t mod_texture_packet_bank(uint32_t source, const uint32_t words[], int count);
int mod_texture_packet_precision(uint32_t source, float q[3], float pos[6]);

/* Live text translation: re-applies its VRAM patches over an upload. */
void text_xlate_vram_upload(int x, int y, int w, int h);

/* OpenGL renderer: binds a mod texture bank (0 deselects); 0 when it cannot. */
int gl_renderer_select_texture_bank(uint32_t bank);
int gl_renderer_select_texture_bank_live_clut(uint32_t bank);

/* GTE geometry correction and the precise value of a memory word. */
int gte_geometry_correction_enabled(void);
int gte_precision_load_word(uint32_t address, uint32_t word, int32_t *x, int32_t *y, uint16_t *z);
/* Precise geometry: 16.16 position and depth of a vertex word (address
 * 0xFFFFFFFF when it has none); non-zero when a precise value is known, and
 * px, py, pz are always filled. */
int pgxp_get_precise_vertex(uint32_t address, uint32_t word, int x, int y, int32_t *px,
                            int32_t *py, uint16_t *pz);

/* Serial port: presentation waits for a memory-card transaction (netplay). */
int sio_hold_present_for_card(void);

/* Netplay rollback: the sticky block pc (0 in this build). */
uint32_t psx_netplay_rb_sticky_bb_pc(void);

#ifdef __cplusplus
}
#endif

#endif
