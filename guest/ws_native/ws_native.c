/* A scene for the hardware renderers' native-wide surfaces: on a 320x240
 * 15-bit display, double buffered between framebuffers at VRAM x 0 and x
 * 320 (drawing area and offset at the buffer being drawn, the display
 * moved to it once drawn), each frame draws over a black fill of its
 * buffer:
 *   - an opaque dark blue backdrop rectangle (0,0) 320x60 and a
 *     semi-transparent (0.5 + 0.5) red one (0,60) 320x40, both the
 *     framebuffer's full width;
 *   - a yellow flat triangle (-100,110) (420,120) (100,200) past both
 *     edges;
 *   - raw-textured triangles past the left edge (-60,140) (60,140)
 *     (-60,230) and the right one (260,140) (380,140) (260,230), texel
 *     (0,0) at the first corner, u 63 at the second and v 63 at the third,
 *     from a 64x64 15-bit checker of two colours at VRAM (640,0);
 *   - a shaded semi-transparent triangle (40,30) red, (280,30) green,
 *     (160,100) blue.
 * Eight frames (vertical blank polled on I_STAT with the interrupt
 * masked), then prints "ws_native done" and exits.
 * Mailbox: result[0] the frames drawn, result[1] the last buffer's x. */
#include <stdint.h>

#include "mailbox.h"
#include "psx.h"
#include "tty.h"

#define TEX_X 640u
#define TEX_PAGE (10u | (2u << 7)) /* VRAM x 640, 15-bit texels */

static uint32_t s_texels[64 * 64 / 2];

static void upload_checker(void)
{
    for (uint32_t y = 0; y < 64; y++)
        for (uint32_t x = 0; x < 64; x += 2) {
            const uint32_t c = ((x >> 3) ^ (y >> 3)) & 1 ? 0x03FFu : 0x7C10u; /* yellow / purple */
            s_texels[(y * 64 + x) / 2] = c | (c << 16);
        }
    gpu_vram_upload(s_texels, TEX_X, 0, 64, 64);
}

static void rect(uint32_t cmd, uint32_t rgb, int32_t x, int32_t y, uint32_t w, uint32_t h)
{
    gpu_gp0_ready(cmd | rgb);
    gpu_gp0_ready(gpu_xy((uint32_t)x, (uint32_t)y));
    gpu_gp0_ready(gpu_xy(w, h));
}

static void textured(int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    gpu_gp0_ready(0x25000000 | gpu_rgb(128, 128, 128)); /* raw, opaque */
    gpu_gp0_ready(gpu_xy((uint32_t)x0, (uint32_t)y0));
    gpu_gp0_ready(0u);                                   /* no CLUT; u 0 v 0 */
    gpu_gp0_ready(gpu_xy((uint32_t)x1, (uint32_t)y0));
    gpu_gp0_ready((TEX_PAGE << 16) | 63u);               /* u 63 v 0 */
    gpu_gp0_ready(gpu_xy((uint32_t)x0, (uint32_t)y1));
    gpu_gp0_ready(63u << 8);                             /* u 0 v 63 */
}

static void draw_frame(uint32_t base)
{
    gpu_gp0_ready(0xE1000400);                              /* drawing to the display allowed */
    gpu_gp0_ready(0xE3000000 | base);                       /* drawing area (base,0) */
    gpu_gp0_ready(0xE4000000 | (239u << 10) | (base + 319u)); /* to (base+319,239) */
    gpu_gp0_ready(0xE5000000 | base);                       /* offset (base,0) */
    gpu_gp0_ready(0x02000000);                              /* fill black */
    gpu_gp0_ready(gpu_xy(base, 0));
    gpu_gp0_ready(gpu_xy(320, 240));

    rect(0x60000000, gpu_rgb(0, 0, 128), 0, 0, 320, 60);
    rect(0x62000000, gpu_rgb(248, 0, 0), 0, 60, 320, 40);

    gpu_gp0_ready(0x20000000 | gpu_rgb(248, 248, 0));
    gpu_gp0_ready(gpu_xy((uint32_t)-100, 110));
    gpu_gp0_ready(gpu_xy(420, 120));
    gpu_gp0_ready(gpu_xy(100, 200));

    textured(-60, 60, 140, 230);
    textured(260, 380, 140, 230);

    gpu_gp0_ready(0x32000000 | gpu_rgb(248, 0, 0));
    gpu_gp0_ready(gpu_xy(40, 30));
    gpu_gp0_ready(gpu_rgb(0, 248, 0));
    gpu_gp0_ready(gpu_xy(280, 30));
    gpu_gp0_ready(gpu_rgb(0, 0, 248));
    gpu_gp0_ready(gpu_xy(160, 100));
}

int main(void)
{
    gpu_display_320x240();
    irq_disable(1u << IRQ_VBLANK);
    upload_checker();

    uint32_t base = 0;
    for (uint32_t frame = 0; frame < 8; frame++) {
        base = (frame & 1) ? 320u : 0u;
        draw_frame(base);
        gpu_gp1(0x05000000 | base); /* show the buffer just drawn */
        mailbox_set_result(0, frame + 1);
        mailbox_set_result(1, base);
        vblank_wait_polled();
    }
    tty_printf("ws_native done\n");
    return 0;
}
