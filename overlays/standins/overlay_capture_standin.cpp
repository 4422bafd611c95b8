// Stand-in for overlay capture until it exists: capture is off, so CD-ROM
// loads are neither preserved nor recorded, and at shutdown nothing is
// pending and no capture file is written.
#include "devices/dma_neighbours.h"
#include "host/bringup_neighbours.h"

extern "C" {

void overlay_capture_before_dma(uint32_t, uint32_t) {}
void overlay_capture_on_dma(uint32_t, uint32_t, const uint8_t *) {}
void overlay_autocapture_shutdown(void) {}
void overlay_capture_wait_pending(void) {}
void overlay_capture_write_json(void) {}

}
