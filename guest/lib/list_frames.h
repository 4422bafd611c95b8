/* The outline of the test programs that draw one linked list a frame. */
#pragma once

#include <stdint.h>

#include "mailbox.h"
#include "psx.h"

/* The 320x240 display with its vblank polled and four frames to settle
 * (widescreen engages at game start); then frames frames, each the list at
 * head sent by DMA channel 2 over a black picture, numbered 1, 2, ... in
 * result[0] once drawn. */
static inline void gpu_show_list_frames(const uint32_t *head, uint32_t frames)
{
    gpu_display_320x240();
    irq_disable(1u << IRQ_VBLANK);
    dma_channel_enable(2);
    for (uint32_t i = 0; i < 4; i++) vblank_wait_polled();
    for (uint32_t frame = 0; frame < frames; frame++) {
        gpu_draw_320x240_black();
        gpu_dma_list(head);
        mailbox_set_result(0, frame + 1);
        vblank_wait_polled();
    }
}
