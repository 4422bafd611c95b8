// Stand-in for the DMA controller's clock interface until it exists: no
// transfer runs, no event is ever due.
#include "core/psx_neighbours.h"

extern "C" {

uint32_t dma_cycles_to_internal_event(void) { return 0xFFFFFFFFu; }
uint32_t dma_cycles_to_deliverable_irq(uint32_t) { return 0xFFFFFFFFu; }
void dma_advance(uint32_t) {}

}
