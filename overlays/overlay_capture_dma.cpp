// The CD-ROM DMA channel's two hooks, alone in their object: a test that
// replaces them with recording fakes links none of the capture module.
#include "overlays/overlay_capture.h"
#include "overlays/overlay_capture_internal.h"

extern "C" void overlay_capture_before_dma(uint32_t address, uint32_t length) {
    capture_preserve_before_dma(address, length);
}

extern "C" void overlay_capture_on_dma(uint32_t address, uint32_t length, const uint8_t *bytes) {
    capture_record_dma(address, length, bytes);
}
