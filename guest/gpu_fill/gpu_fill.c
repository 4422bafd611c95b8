/* Draws into VRAM through GP0 and sets up a 320x240 display through GP1:
 *   a red 64x64 fill at (0,0), a green flat triangle (100,20) (160,20)
 *   (100,80), a blue 32x16 fill at (256,100) and, copied from the CPU, a
 *   4x2 rectangle at (320,0) of the 15-bit words 0x0001..0x0008.
 * Then it reads the 4x2 rectangle back through GPUREAD.
 * Mailbox: result[0] GPUSTAT at the end, result[1..4] the four words read
 * back (0x00020001, 0x00040003, 0x00060005, 0x00080007 when VRAM works). */
#include <stdint.h>

#include "mailbox.h"
#include "psx.h"
#include "tty.h"

static void gp0(uint32_t word)
{
    gpu_wait_cmd_ready();
    gpu_gp0(word);
}

int main(void)
{
    gpu_gp1(0x00000000);               /* reset */
    gpu_gp1(0x08000001);               /* 320x240, NTSC, 15-bit */
    gpu_gp1(0x05000000);               /* display start (0,0) */
    gpu_gp1(0x06C60260);               /* horizontal range 0x260..0xC60 */
    gpu_gp1(0x07040010);               /* vertical range 16..256 */

    gp0(0xE1000400);                   /* draw mode: drawing to the display allowed */
    gp0(0xE3000000);                   /* drawing area top-left (0,0) */
    gp0(0xE4000000 | (239u << 10) | 319u); /* bottom-right (319,239) */
    gp0(0xE5000000);                   /* drawing offset (0,0) */

    gp0(0x02000000 | gpu_rgb(255, 0, 0));  /* fill rectangle */
    gp0(gpu_xy(0, 0));
    gp0(gpu_xy(64, 64));

    gp0(0x20000000 | gpu_rgb(0, 255, 0));  /* flat triangle */
    gp0(gpu_xy(100, 20));
    gp0(gpu_xy(160, 20));
    gp0(gpu_xy(100, 80));

    gp0(0x02000000 | gpu_rgb(0, 0, 255));
    gp0(gpu_xy(256, 100));
    gp0(gpu_xy(32, 16));

    gp0(0xA0000000);                   /* copy CPU to VRAM */
    gp0(gpu_xy(320, 0));
    gp0(gpu_xy(4, 2));
    for (uint32_t i = 1; i <= 8; i += 2)
        gp0(i | (i + 1) << 16);

    gp0(0xC0000000);                   /* copy VRAM to CPU */
    gp0(gpu_xy(320, 0));
    gp0(gpu_xy(4, 2));
    while (!(gpu_status() & GPUSTAT_READ_READY)) {}
    for (unsigned i = 0; i < 4; i++)
        mailbox_set_result(1 + i, gpu_read());

    gpu_gp1(0x03000000);               /* display on */
    mailbox_set_result(0, gpu_status());
    tty_printf("gpu %08x %08x\n", (unsigned)g_mailbox.result[1], (unsigned)g_mailbox.result[4]);
    return 0;
}
