/* Memory map and bus: guest RAM, scratchpad, BIOS ROM and the I/O window.
 * (The RAM pointer and mask that the inline loads use are declared in
 * core/psx_runtime.h.) */
#ifndef PSX_CORE_MEMORY_H
#define PSX_CORE_MEMORY_H

#include <stdint.h>

#include "core/psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Active RAM size: 0x200000 (2 MiB) or 0x800000 (8 MiB). */
extern uint32_t g_psx_ram_size;

/* The interrupt controller's registers (bits 0-10). */
extern uint32_t i_stat;
extern uint32_t i_mask;

/* Every store through a raw write; every I/O access. */
extern uint64_t g_guest_store_count;
extern uint64_t g_mmio_access_count;

uint8_t *memory_get_ram_ptr(void);
uint32_t memory_get_ram_bytes(void);
uint8_t *memory_get_scratchpad_ptr(void); /* 1 KiB */

#ifdef __cplusplus
}
#endif

#endif
