// The CD-ROM drive's entry points, answered by the test double: its
// registers, DMA and diagnostics stay inert like the stand-in's.
#include "fake_cdrom.h"

#include <cstring>

#include "core/interrupts.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "devices/dma_neighbours.h"

FakeCdrom g_fake_cd;

extern "C" {
// The savestate slots' and rewind's polls: these tests post no request and
// capture nothing, and the real polls would link in the machine snapshot
// with every device.
void savestate_poll(CPUState *, uint32_t) {}
void psx_rewind_poll(CPUState *, uint32_t) {}

int cdrom_load_in_progress(void) { return g_fake_cd.loading ? 1 : 0; }

uint32_t cdrom_cycles_to_irq(uint32_t irq_mask) {
    if (!(irq_mask & (1u << PSX_IRQ_CDROM)) || !g_fake_cd.irq_pending) return 0xFFFFFFFFu;
    return g_fake_cd.irq_in;
}

void cdrom_advance(uint32_t cycles) {
    g_fake_cd.advanced += cycles;
    if (!g_fake_cd.irq_pending) return;
    if (cycles < g_fake_cd.irq_in) {
        g_fake_cd.irq_in -= cycles;
        return;
    }
    g_fake_cd.irq_pending = false;
    g_fake_cd.irq_in = 0;
    g_fake_cd.irq_cycle = psx_cycle_count;  // the step that reached it ends here
    ++g_fake_cd.irqs;
    psx_irq_raise(PSX_IRQ_CDROM, 0);
}

uint32_t cdrom_read(uint32_t) { return 0; }
void cdrom_write(uint32_t, uint32_t) {}
void cdrom_notify_game_started(void) {}
int cdrom_dma_ready(void) { return 0; }
uint32_t cdrom_dma_read(void) { return 0; }
uint32_t cdrom_dma_sector_word_count(void) { return 0; }
int32_t cdrom_get_setloc_lba(void) { return -1; }
void cdrom_debug_snapshot(CdromDebugSnapshot *out) {
    if (out) std::memset(out, 0, sizeof *out);
}

}
