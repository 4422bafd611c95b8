// Stand-in for the drive's read stream until it exists: no stream ever
// starts, so no sector is read and the sector slots stay empty. The data
// port has no bytes (the status register's bit 6 stays clear, register 2
// and DMA read 0, a sector holds no words), and no load is in progress.
#include "cdrom/cdrom_state.h"
#include "core/psx_neighbours.h"
#include "devices/dma_neighbours.h"

void cdrom_stream_reset() {}
void cdrom_stream_start(uint8_t) {}
void cdrom_stream_stop() {}
void cdrom_stream_step(uint32_t) {}
uint32_t cdrom_stream_cycles_to_event() { return 0xFFFFFFFFu; }
void cdrom_stream_on_acknowledge() {}
int cdrom_stream_data_pending() { return 0; }
uint8_t cdrom_stream_read_byte() { return 0; }
void cdrom_stream_rewind_sector() {}

extern "C" {

int cdrom_load_in_progress(void) { return 0; }
int cdrom_dma_ready(void) { return 0; }
uint32_t cdrom_dma_read(void) { return 0; }
uint32_t cdrom_dma_sector_word_count(void) { return 0; }

}
