/* Data shards: what the bus tells a running capture (g_ds_recording, in
 * core/psx_runtime.h). Word and halfword accesses outside DMA and exception
 * handlers are noted with their address and width; a DMA store only as
 * such. */
#ifndef PSX_CORE_DATA_SHARDS_H
#define PSX_CORE_DATA_SHARDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void ds_note_read(uint32_t address, int width);
void ds_note_write(uint32_t address, int width);
void ds_note_dma_write(void);
/* A guest thread switch in host-fiber mode (before it is carried out). */
void ds_note_thread_switch(void);

#ifdef __cplusplus
}
#endif

#endif
