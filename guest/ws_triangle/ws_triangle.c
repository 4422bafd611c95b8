/* A flat triangle wider than the picture, for native-wide widescreen: on a
 * 320x240 15-bit display at (0,0), with the drawing area (0,0)-(319,239)
 * and offset (0,0), a yellow triangle (-100,40) (420,100) (100,200) over a
 * black fill of the picture. The VRAM keeps the part inside the drawing
 * area; a wide surface also keeps what lies in its margins.
 *
 * Drawn eight times, once a frame (vertical blank polled on I_STAT with the
 * interrupt masked), then prints "ws_triangle done" and exits.
 * Mailbox: result[0] the frames drawn. */
#include <stdint.h>

#include "mailbox.h"
#include "psx.h"
#include "tty.h"

int main(void)
{
    gpu_display_320x240();
    irq_disable(1u << IRQ_VBLANK);

    for (uint32_t frame = 0; frame < 8; frame++) {
        gpu_draw_320x240_black();
        gpu_gp0_ready(0x20000000 | gpu_rgb(248, 248, 0));
        gpu_gp0_ready(gpu_xy((uint32_t)-100, 40));
        gpu_gp0_ready(gpu_xy(420, 100));
        gpu_gp0_ready(gpu_xy(100, 200));
        mailbox_set_result(0, frame + 1);
        vblank_wait_polled();
    }
    tty_printf("ws_triangle done\n");
    return 0;
}
