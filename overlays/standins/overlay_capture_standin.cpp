// Stand-in for overlay capture until it exists: capture is off, so CD-ROM
// loads are neither preserved nor recorded, auto-capture has neither
// triggered nor sampled, and at shutdown nothing is pending and no capture
// file is written.
#include "devices/dma_neighbours.h"
#include "host/bringup_neighbours.h"
#include "host/diagnostics_neighbours.h"

extern "C" {

void overlay_capture_before_dma(uint32_t, uint32_t) {}
void overlay_capture_on_dma(uint32_t, uint32_t, const uint8_t *) {}
void overlay_autocapture_shutdown(void) {}
void overlay_capture_wait_pending(void) {}
void overlay_capture_write_json(void) {}
void overlay_autocapture_get_status(int *enabled, uint32_t *triggers, uint64_t *last_dispatch_delta) {
    if (enabled) *enabled = 0;
    if (triggers) *triggers = 0;
    if (last_dispatch_delta) *last_dispatch_delta = 0;
}
int overlay_capture_count(void) { return 0; }

}
