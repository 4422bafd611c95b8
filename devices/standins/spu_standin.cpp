// Stand-in for the SPU's registers until the SPU exists: they read 0 and
// ignore writes (SPUCNT reads 0 too, so no sample events are wanted); DMA
// words towards it are dropped and words from it read 0; its CD-audio
// input holds nothing to empty.
#include "cdrom/cdrom_neighbours.h"
#include "core/psx_neighbours.h"
#include "devices/dma_neighbours.h"

extern "C" {

uint32_t spu_read(uint32_t) { return 0; }
uint32_t spu_ctrl_read(void) { return 0; }
void spu_write(uint32_t, uint32_t) {}

void spu_dma_write(uint32_t) {}
uint32_t spu_dma_read(void) { return 0; }

void spu_cd_audio_reset(void) {}

}
