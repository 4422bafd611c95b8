/* What the mod runtime's plugin interface uses of other subsystems'
 * modules, all C linkage: guest memory reads and host writes, the
 * executable-page marks, the game-started flag, the mod memory pools and
 * the 8 MB request (execution core); the widescreen, display and texture
 * correction setters (GPU core); geometry correction and PGXP's CPU mode
 * (GTE); the host's mod setters (start-up). */
#ifndef MODRT_MOD_NEIGHBOURS_H
#define MODRT_MOD_NEIGHBOURS_H

#include <stdint.h>

#include "gpu/gpu.h"

#ifdef __cplusplus
extern "C" {
#endif

uint32_t psx_read_word(uint32_t address);
uint32_t psx_read_half(uint32_t address);
uint32_t psx_read_byte(uint32_t address);
void psx_host_write_word(uint32_t address, uint32_t value);
void psx_host_write_half(uint32_t address, uint32_t value);
void psx_host_write_byte(uint32_t address, uint32_t value);
void dirty_ram_mark_executable_range(uint32_t address, uint32_t length);
int fntrace_is_game_started(void);
/* Zeroed blocks of the mod pools at KSEG0 addresses; 0 when refused. */
uint32_t psx_mod_memory_alloc(uint32_t length, uint32_t alignment);
uint32_t psx_mod_gpu_dma_memory_alloc(uint32_t length, uint32_t alignment);
int psx_mod_set_main_ram_8mb(int flag);
void psx_ram_reset_size_request(void);

int psx_ws_x_margin(void);
void gpu_ws_tag_hud_primitive(uint32_t addr, int side);
void gpu_ws_tag_world_primitive(uint32_t addr, int world);
void gpu_ws_set_adaptive_backdrop_preload(int on);
void gpu_texture_correction_set(int on);

void gte_geometry_correction_set(int on);
int pgxp_set_cpu_mode(int on);

int psx_mod_set_bezel_artwork(const char *path);
int psx_mod_set_load_acceleration(uint32_t multiplier, uint32_t release_frames);
int psx_mod_set_disc_speed(uint32_t divisor, uint32_t instant_budget);

#ifdef __cplusplus
}
#endif

#endif
