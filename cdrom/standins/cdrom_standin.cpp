// Stand-in for the CD-ROM controller until it exists: no interrupt is ever
// due, its registers read 0 and ignore writes, the read speed has nothing
// to switch, and no disc is read: no load is ever in progress, the drive
// never has data for DMA, its sector holds no words, no Setloc was made and
// its diagnostic record stays zero.
#include <cstring>

#include "core/psx_neighbours.h"
#include "devices/dma_neighbours.h"

extern "C" {

uint32_t cdrom_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
void cdrom_advance(uint32_t) {}

uint32_t cdrom_read(uint32_t) { return 0; }
void cdrom_write(uint32_t, uint32_t) {}
void cdrom_notify_game_started(void) {}
int cdrom_load_in_progress(void) { return 0; }

int cdrom_dma_ready(void) { return 0; }
uint32_t cdrom_dma_read(void) { return 0; }
uint32_t cdrom_dma_sector_word_count(void) { return 0; }
int32_t cdrom_get_setloc_lba(void) { return -1; }
void cdrom_debug_snapshot(CdromDebugSnapshot *out) {
    if (out) std::memset(out, 0, sizeof *out);
}

}
