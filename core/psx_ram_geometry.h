/* Guest memory geometry: the active main-RAM size (2 MiB, or 8 MiB on a
 * mod's request) and the two mod memory pools that the bus maps beside main
 * RAM: a 1 MiB pool at physical 0x1F000000 for mod data and code, and an
 * 8 MiB pool at physical 0x00800000 for GPU packets that DMA can walk.
 *
 * The RAM size is requested between psx_ram_reset_size_request and
 * memory_init (which applies it) and never changes afterwards. The pools
 * are bump allocators: they start empty with the process, hand out zeroed
 * blocks, never shrink, and travel in snapshot section 17. */
#ifndef PSX_CORE_PSX_RAM_GEOMETRY_H
#define PSX_CORE_PSX_RAM_GEOMETRY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_RAM_2MB 0x200000u
#define PSX_RAM_8MB 0x800000u

/* Active RAM size and its mask (size - 1); g_psx_ram_mask is declared in
 * core/psx_runtime.h. */
extern uint32_t g_psx_ram_size;

/* Records (flag non-zero) a mod's request for 8 MiB of RAM; returns 1. */
int psx_mod_set_main_ram_8mb(int flag);
void psx_ram_reset_size_request(void);
/* Sets g_psx_ram_size and g_psx_ram_mask from the request (memory_init). */
void psx_ram_apply_size_request(void);
int psx_ram_8mb_active(void);

/* The pools: physical bases, capacities, storage and bytes handed out. */
#define PSX_MOD_POOL_PHYS 0x1F000000u
#define PSX_MOD_POOL_BYTES 0x100000u
#define PSX_MOD_GPU_POOL_PHYS 0x00800000u
#define PSX_MOD_GPU_POOL_BYTES 0x800000u
extern uint8_t mod_memory[PSX_MOD_POOL_BYTES];
extern uint32_t mod_memory_used;
extern uint8_t mod_gpu_dma_memory[PSX_MOD_GPU_POOL_BYTES];
extern uint32_t mod_gpu_dma_memory_used;

/* A zeroed block of length bytes at the given alignment (0 means 1; a power
 * of two up to 4,096): the KSEG0 address 0x9F000000 + offset (1 MiB pool)
 * or 0x80800000 + offset (GPU pool); 0 when it does not fit or the
 * arguments are refused. */
uint32_t psx_mod_memory_alloc(uint32_t length, uint32_t alignment);
uint32_t psx_mod_gpu_dma_memory_alloc(uint32_t length, uint32_t alignment);

/* A GPU packet address: inside the used GPU pool it stays the pool's
 * physical address, otherwise it is a main-RAM address. */
uint32_t psx_mod_gpu_dma_resolve_address(uint32_t address);

/* Snapshot section 17 (present only when a pool is in use): version 1, the
 * GPU pool's capacity, both used sizes, then the used bytes of each pool.
 * validate and read accept only the exact current layout (1 success, 0
 * refused with nothing changed). */
uint32_t psx_mod_memory_snapshot_bytes(void);
uint32_t psx_mod_memory_layout_cookie(void);
void psx_mod_memory_snapshot_write(uint8_t *buffer);
int psx_mod_memory_snapshot_validate(const uint8_t *buffer, uint32_t length);
int psx_mod_memory_snapshot_read(const uint8_t *buffer, uint32_t length);

#ifdef __cplusplus
}
#endif

#endif
