/* One of each GP0 primitive class at a known place, with colours that are
 * multiples of 8 so that each 8-bit component is exactly a 5-bit one, for
 * tests that work the expected pixels out by hand. Drawing area: all of
 * VRAM, offset (0,0); display 320x240 at (0,0), 15-bit.
 *
 *   fill          (0,0) 32x16 red
 *   flat tri      (64,0) (96,0) (64,32) green
 *   flat quad     (128,0)-(160,32) blue
 *   shaded tri    (192,0) red, (224,0) green, (192,32) blue
 *   shaded quad   (256,0)-(288,32), every corner (128,64,32)
 *   rectangle     (0,64) 20x10 yellow
 *   dot           (40,64) cyan
 *   8x8 sprite    (48,64) magenta
 *   16x16 sprite  (64,64) grey 128
 *   textured rect (96,64) 16x16, raw 15-bit texture from (512,0)
 *   textured tri  (128,64) (144,64) (128,80), texture coordinates 1:1
 *   half blend    red 16x16 rectangle over a blue fill at (160,64)
 *   line          (0,100)-(31,100) white
 *   polyline      (40,100) (60,100) (60,120) green
 *   VRAM copy     (0,0) 16x8 to (600,0)
 * The texture's texel (u,v) is (u + 1) | (v + 1) << 5.
 * Prints "gpu_prims done"; mailbox result[0] is GPUSTAT at the end. */
#include <stdint.h>

#include "mailbox.h"
#include "psx.h"
#include "tty.h"

static void gp0(uint32_t word)
{
    gpu_wait_cmd_ready();
    gpu_gp0(word);
}

#define RGB(r, g, b) gpu_rgb(r, g, b)
#define XY(x, y) gpu_xy(x, y)

/* Draw mode: texture page x base 512 (8 x 64), 15-bit texels, drawing to
 * the display allowed; semi-transparency mode in bits 5-6. */
#define DRAW_MODE(semi) (0xE1000000u | 0x400u | 0x100u | 8u | ((semi) << 5))
#define TEXPAGE 0x0108u

static void upload_texture(void)
{
    gp0(0xA0000000);                   /* CPU to VRAM */
    gp0(XY(512, 0));
    gp0(XY(16, 16));
    for (uint32_t v = 0; v < 16; v++)
        for (uint32_t u = 0; u < 16; u += 2) {
            uint32_t a = (u + 1) | (v + 1) << 5, b = (u + 2) | (v + 1) << 5;
            gp0(a | b << 16);
        }
}

int main(void)
{
    gpu_gp1(0x00000000);               /* reset */
    gpu_gp1(0x08000001);               /* 320x240, NTSC, 15-bit */
    gpu_gp1(0x05000000);               /* display start (0,0) */
    gpu_gp1(0x06C60260);               /* horizontal range */
    gpu_gp1(0x07040010);               /* vertical range 16..256 */

    gp0(DRAW_MODE(0));
    gp0(0xE3000000);                                /* drawing area (0,0) */
    gp0(0xE4000000 | (511u << 10) | 1023u);         /* to (1023,511) */
    gp0(0xE5000000);                                /* offset (0,0) */
    upload_texture();

    gp0(0x02000000 | RGB(248, 0, 0)); gp0(XY(0, 0)); gp0(XY(32, 16));

    gp0(0x20000000 | RGB(0, 248, 0)); gp0(XY(64, 0)); gp0(XY(96, 0)); gp0(XY(64, 32));

    gp0(0x28000000 | RGB(0, 0, 248));
    gp0(XY(128, 0)); gp0(XY(160, 0)); gp0(XY(128, 32)); gp0(XY(160, 32));

    gp0(0x30000000 | RGB(248, 0, 0)); gp0(XY(192, 0));
    gp0(RGB(0, 248, 0));              gp0(XY(224, 0));
    gp0(RGB(0, 0, 248));              gp0(XY(192, 32));

    gp0(0x38000000 | RGB(128, 64, 32)); gp0(XY(256, 0));
    gp0(RGB(128, 64, 32));              gp0(XY(288, 0));
    gp0(RGB(128, 64, 32));              gp0(XY(256, 32));
    gp0(RGB(128, 64, 32));              gp0(XY(288, 32));

    gp0(0x60000000 | RGB(248, 248, 0)); gp0(XY(0, 64)); gp0(XY(20, 10));
    gp0(0x68000000 | RGB(0, 248, 248)); gp0(XY(40, 64));
    gp0(0x70000000 | RGB(248, 0, 248)); gp0(XY(48, 64));
    gp0(0x78000000 | RGB(128, 128, 128)); gp0(XY(64, 64));

    /* Raw textured rectangle: colour ignored, uv (0,0), 16x16. */
    gp0(0x65000000); gp0(XY(96, 64)); gp0(0); gp0(XY(16, 16));

    /* Raw textured triangle, the page in the second texture word. */
    gp0(0x25000000);
    gp0(XY(128, 64)); gp0(0x0000);
    gp0(XY(144, 64)); gp0(TEXPAGE << 16 | 0x0010);
    gp0(XY(128, 80)); gp0(0x1000);

    /* Half blend (mode 0: (B + F) / 2) of red over blue. */
    gp0(0x02000000 | RGB(0, 0, 248)); gp0(XY(160, 64)); gp0(XY(16, 16));
    gp0(0x62000000 | RGB(248, 0, 0)); gp0(XY(160, 64)); gp0(XY(16, 16));

    gp0(0x40000000 | RGB(248, 248, 248)); gp0(XY(0, 100)); gp0(XY(31, 100));
    gp0(0x48000000 | RGB(0, 248, 0));
    gp0(XY(40, 100)); gp0(XY(60, 100)); gp0(XY(60, 120)); gp0(0x55555555);

    gp0(0x80000000); gp0(XY(0, 0)); gp0(XY(600, 0)); gp0(XY(16, 8));

    gpu_gp1(0x03000000);               /* display on */
    mailbox_set_result(0, gpu_status());
    tty_printf("gpu_prims done\n");
    return 0;
}
