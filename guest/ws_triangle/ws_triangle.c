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

static void gp0(uint32_t word)
{
    gpu_wait_cmd_ready();
    gpu_gp0(word);
}

static void wait_vblank(void)
{
    irq_ack(1u << IRQ_VBLANK);
    while (!(I_STAT & (1u << IRQ_VBLANK))) {}
}

int main(void)
{
    gpu_gp1(0x00000000);               /* reset */
    gpu_gp1(0x08000001);               /* 320x240, NTSC, 15-bit */
    gpu_gp1(0x05000000);               /* display start (0,0) */
    gpu_gp1(0x06C60260);               /* horizontal range */
    gpu_gp1(0x07040010);               /* vertical range 16..256 */
    gpu_gp1(0x03000000);               /* display on */
    irq_disable(1u << IRQ_VBLANK);

    for (uint32_t frame = 0; frame < 8; frame++) {
        gp0(0xE1000400);                            /* drawing to the display allowed */
        gp0(0xE3000000);                            /* drawing area (0,0) */
        gp0(0xE4000000 | (239u << 10) | 319u);      /* to (319,239) */
        gp0(0xE5000000);                            /* offset (0,0) */
        gp0(0x02000000); gp0(gpu_xy(0, 0)); gp0(gpu_xy(320, 240));   /* black */
        gp0(0x20000000 | gpu_rgb(248, 248, 0));
        gp0(gpu_xy((uint32_t)-100, 40)); gp0(gpu_xy(420, 100)); gp0(gpu_xy(100, 200));
        mailbox_set_result(0, frame + 1);
        wait_vblank();
    }
    tty_printf("ws_triangle done\n");
    return 0;
}
