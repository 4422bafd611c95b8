// Stand-in for data shards until they exist: no capture runs, so nothing is
// noted.
#include "core/data_shards.h"
#include "core/psx_runtime.h"

extern "C" {

int g_ds_recording = 0;

void ds_note_read(uint32_t, int) {}
void ds_note_write(uint32_t, int) {}
void ds_note_dma_write(void) {}
void ds_note_thread_switch(void) {}

}
