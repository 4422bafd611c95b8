/* One static frame of the GPU's drawing modes, each region at a known
 * place, for tests that hold a hardware renderer's VRAM against the
 * software renderer's and work some pixels out by hand. Drawing area: all
 * of VRAM, offset (0,0), no dithering; display 320x240 at (0,0), 15-bit.
 * VRAM starts cleared to 0x0000 by four 512x256 fills.
 *
 * Textures (CPU transfers; tests recompute them from the formulas below):
 *   T15  32x32 15-bit at (512,256), page 8 | y 256: texel (u,v) =
 *        ((u+1)&31) | ((v+1)&31)<<5 | ((u^v)|1)<<10
 *   TS   16x16 15-bit at (544,256) (u 32..47 of that page), by u%4: 0x0000,
 *        0x8000, TC(v), TC(v)|0x8000 with TC(v) = 24 | ((v+8)&31)<<5 | 6<<10
 *   T4   16x16 4-bit at (640,256) (page 10 | y 256): index (u+v)&15
 *   T8   16x16 8-bit at (768,256) (page 12 | y 256): index (u*16+v)&255
 *   CLUT8 256 entries at (256,500): entry i = i ? (i&31) | ((i>>3)&31)<<5 | 12<<10 : 0
 *   CLUT4  16 entries at (256,502): entry i = i ? (2i) | (31-2i)<<5 | i<<10 : 0
 *
 * Regions:
 *   CLUT rows      y 32 (4-bit) and y 56 (8-bit), 16x16 each, uv (0,0):
 *                  sprites at x 64 raw, 88 modulated 64, 112 modulated 128,
 *                  136 modulated 200; triangles (x,y) (x+16,y) (x,y+16)
 *                  texels 1:1 at x 160 raw, 184 modulated 64, 208
 *                  modulated 128, 232 modulated 200
 *   15-bit rect    (264,32) 32x16 raw from T15 uv (0,0)
 *   window         (64,80) 32x32 raw from T15 uv (0,0) through the texture
 *                  window mask (2,1) offset (2,0): u' = u | 16, v' = v & ~8
 *   mirrored quad  (112,80)-(128,96) raw from T15, u 16 at x 112 falling to
 *                  0 at x 128, v 0..16 (texel u = 16 - (x - 112))
 *   blend backdrop fill (0,120) 320x64 grey 128 (0x4210)
 *   blend columns  mode m at x = 16 + 72m: flat rect (x,124) 16x16
 *                  (240,128,0); Gouraud triangle (x+20,124) red, (x+40,124)
 *                  green, (x+20,144) blue; sprite (x+44,124) 16x16 raw from
 *                  TS; sprite (x+44,148) 16x16 from TS modulated 200
 *   mask           rect (16,192) 48x32 red with mask setting; rect (32,200)
 *                  48x32 green with mask checking; fill (48,204) 16x16 blue;
 *                  rect (36,202) 24x24 yellow with mask checking
 *   lines          white (340,32)-(400,32), (410,32)-(410,92),
 *                  (420,32)-(480,92), (490,32)-(580,52), (590,32)-(600,92);
 *                  shaded (610,32) black to (700,62) (248,128,64); polyline
 *                  cyan (340,40) (380,40) (380,80) (350,95)
 *   24-bit period  display at (0,256) in 24-bit for two frames, a 480x240
 *                  transfer there of halfwords ((i*0x123) ^ (j*0x4567)) & 0xFFFF
 *                  (i column, j row) and a 16x16 texture at (576,256) of
 *                  0x1000 | i | j<<5; back to 15-bit at (0,0), that texture
 *                  drawn raw 16x16 at (340,120) (uv (64,0) of page 8 | y 256)
 *   edges          copy source (0,0) 48x20 of P(x,y) = (x&31) | y<<5 |
 *                  ((x>>5)+1)<<10; a fill at (1008,504) 32x16 (0,248,248);
 *                  a copy (0,0) to (1000,500) 48x20; a CPU transfer at
 *                  (1020,508) 8x8 of 0x2000 | i | j<<5, all wrapping
 *
 * GPUREAD: 8x2 of the 15-bit rect at (264,32) read back after all drawing;
 * its eight words are mailbox result[0..7]. Prints "gpu_modes done". */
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
#define GREY(m) RGB(m, m, m)

/* Texture pages: x base / 64 in bits 0-3, y base / 256 in bit 4,
 * semi-transparency mode in bits 5-6, depth in bits 7-8. */
#define PAGE15 (8u | 1u << 4 | 2u << 7)
#define PAGE4 (10u | 1u << 4 | 0u << 7)
#define PAGE8 (12u | 1u << 4 | 1u << 7)
/* CLUT words: x / 16 in bits 0-5, y in bits 6-14. */
#define CLUT8 ((256u / 16) | 500u << 6)
#define CLUT4 ((256u / 16) | 502u << 6)

/* Draw mode with drawing to the display allowed and no dithering. */
static void draw_mode(uint32_t page) { gp0(0xE1000000u | 0x400u | page); }

typedef uint32_t (*texel_fn)(uint32_t i, uint32_t j);

/* CPU to VRAM: w x h halfwords from fn(column, row), two to a word. */
static void upload(uint32_t x, uint32_t y, uint32_t w, uint32_t h, texel_fn fn)
{
    gp0(0xA0000000);
    gp0(XY(x, y));
    gp0(XY(w, h));
    uint32_t n = w * h, word = 0;
    for (uint32_t k = 0; k < n; k++) {
        uint32_t hw = fn(k % w, k / w) & 0xFFFFu;
        if (k & 1) gp0(word | hw << 16);
        else word = hw;
    }
    if (n & 1) gp0(word);
}

static uint32_t t15(uint32_t u, uint32_t v) { return ((u + 1) & 31) | ((v + 1) & 31) << 5 | ((u ^ v) | 1) << 10; }
static uint32_t ts_colour(uint32_t v) { return 24 | ((v + 8) & 31) << 5 | 6u << 10; }
static uint32_t ts(uint32_t u, uint32_t v)
{
    switch (u & 3) {
    case 0: return 0x0000;
    case 1: return 0x8000;
    case 2: return ts_colour(v);
    default: return ts_colour(v) | 0x8000;
    }
}
static uint32_t t4_index(uint32_t u, uint32_t v) { return (u + v) & 15; }
static uint32_t t8_index(uint32_t u, uint32_t v) { return (u * 16 + v) & 255; }
/* Four 4-bit indices to a halfword, low nibble first. */
static uint32_t t4(uint32_t i, uint32_t j)
{
    uint32_t w = 0;
    for (uint32_t k = 0; k < 4; k++) w |= t4_index(i * 4 + k, j) << (4 * k);
    return w;
}
/* Two 8-bit indices to a halfword, low byte first. */
static uint32_t t8(uint32_t i, uint32_t j) { return t8_index(i * 2, j) | t8_index(i * 2 + 1, j) << 8; }
static uint32_t clut8(uint32_t i, uint32_t j) { (void)j; return i ? (i & 31) | ((i >> 3) & 31) << 5 | 12u << 10 : 0; }
static uint32_t clut4(uint32_t i, uint32_t j) { (void)j; return i ? (2 * i) | (31 - 2 * i) << 5 | i << 10 : 0; }
static uint32_t frame24(uint32_t i, uint32_t j) { return (i * 0x123u) ^ (j * 0x4567u); }
static uint32_t small_tex(uint32_t i, uint32_t j) { return 0x1000u | i | j << 5; }
static uint32_t copy_source(uint32_t x, uint32_t y) { return (x & 31) | y << 5 | ((x >> 5) + 1) << 10; }
static uint32_t wrap_block(uint32_t i, uint32_t j) { return 0x2000u | i | j << 5; }

static void textures(void)
{
    upload(512, 256, 32, 32, t15);
    upload(544, 256, 16, 16, ts);
    upload(640, 256, 4, 16, t4);
    upload(768, 256, 8, 16, t8);
    upload(256, 500, 256, 1, clut8);
    upload(256, 502, 16, 1, clut4);
}

static void sprite(uint32_t cmd, uint32_t colour, uint32_t x, uint32_t y, uint32_t clut, uint32_t uv,
                   uint32_t w, uint32_t h)
{
    gp0(cmd << 24 | colour);
    gp0(XY(x, y));
    gp0(clut << 16 | uv);
    gp0(XY(w, h));
}

/* A 16x16 right triangle mapping texels 1:1 from uv (0,0). */
static void tex_triangle(uint32_t cmd, uint32_t colour, uint32_t x, uint32_t y, uint32_t clut, uint32_t page)
{
    gp0(cmd << 24 | colour);
    gp0(XY(x, y)); gp0(clut << 16 | 0x0000);
    gp0(XY(x + 16, y)); gp0(page << 16 | 0x0010);
    gp0(XY(x, y + 16)); gp0(0x1000);
}

static void clut_rows(void)
{
    static const uint32_t mods[4] = {0, 64, 128, 200};
    for (uint32_t d = 0; d < 2; d++) {
        uint32_t y = d ? 56 : 32, page = d ? PAGE8 : PAGE4, clut = d ? CLUT8 : CLUT4;
        draw_mode(page);
        for (uint32_t k = 0; k < 4; k++) {
            uint32_t raw = k == 0;
            sprite(raw ? 0x65 : 0x64, GREY(mods[k]), 64 + 24 * k, y, clut, 0, 16, 16);
            tex_triangle(raw ? 0x25 : 0x24, GREY(mods[k]), 160 + 24 * k, y, clut, page);
        }
    }
    draw_mode(PAGE15);
    sprite(0x65, 0, 264, 32, 0, 0, 32, 16);
}

static void window_and_mirror(void)
{
    draw_mode(PAGE15);
    gp0(0xE2000000u | 2u | 1u << 5 | 2u << 10 | 0u << 15);
    sprite(0x65, 0, 64, 80, 0, 0, 32, 32);
    gp0(0xE2000000u);
    gp0(0x2D000000u);
    gp0(XY(112, 80)); gp0(0x0010);
    gp0(XY(128, 80)); gp0(PAGE15 << 16 | 0x0000);
    gp0(XY(112, 96)); gp0(0x1010);
    gp0(XY(128, 96)); gp0(0x1000);
}

static void blend_columns(void)
{
    gp0(0x02000000u | GREY(128)); gp0(XY(0, 120)); gp0(XY(320, 64));
    for (uint32_t m = 0; m < 4; m++) {
        uint32_t x = 16 + 72 * m, page = PAGE15 | m << 5;
        draw_mode(page);
        gp0(0x62000000u | RGB(240, 128, 0)); gp0(XY(x, 124)); gp0(XY(16, 16));
        gp0(0x32000000u | RGB(240, 0, 0)); gp0(XY(x + 20, 124));
        gp0(RGB(0, 240, 0)); gp0(XY(x + 40, 124));
        gp0(RGB(0, 0, 240)); gp0(XY(x + 20, 144));
        sprite(0x67, 0, x + 44, 124, 0, 32, 16, 16);
        sprite(0x66, GREY(200), x + 44, 148, 0, 32, 16, 16);
    }
    draw_mode(PAGE15);
}

static void mask_steps(void)
{
    gp0(0xE6000001u);                          /* set bit 15 on every write */
    gp0(0x60000000u | RGB(248, 0, 0)); gp0(XY(16, 192)); gp0(XY(48, 32));
    gp0(0xE6000002u);                          /* spare words with bit 15 */
    gp0(0x60000000u | RGB(0, 248, 0)); gp0(XY(32, 200)); gp0(XY(48, 32));
    gp0(0x02000000u | RGB(0, 0, 248)); gp0(XY(48, 204)); gp0(XY(16, 16));
    gp0(0x60000000u | RGB(248, 248, 0)); gp0(XY(36, 202)); gp0(XY(24, 24));
    gp0(0xE6000000u);
}

static void line(uint32_t colour, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
{
    gp0(0x40000000u | colour); gp0(XY(x0, y0)); gp0(XY(x1, y1));
}

static void lines(void)
{
    uint32_t white = GREY(248);
    line(white, 340, 32, 400, 32);
    line(white, 410, 32, 410, 92);
    line(white, 420, 32, 480, 92);
    line(white, 490, 32, 580, 52);
    line(white, 590, 32, 600, 92);
    gp0(0x50000000u); gp0(XY(610, 32));
    gp0(RGB(248, 128, 64)); gp0(XY(700, 62));
    gp0(0x48000000u | RGB(0, 248, 248));
    gp0(XY(340, 40)); gp0(XY(380, 40)); gp0(XY(380, 80)); gp0(XY(350, 95));
    gp0(0x55555555u);
}

static void period_24bit(void)
{
    gpu_gp1(0x05000000u | 256u << 10);         /* display start (0,256) */
    gpu_gp1(0x08000011u);                      /* 320x240, NTSC, 24-bit */
    upload(0, 256, 480, 240, frame24);
    upload(576, 256, 16, 16, small_tex);
    vblank_wait_polled();
    vblank_wait_polled();
    gpu_gp1(0x08000001u);                      /* back to 15-bit */
    gpu_gp1(0x05000000u);                      /* display start (0,0) */
    draw_mode(PAGE15);
    sprite(0x65, 0, 340, 120, 0, 64, 16, 16);
}

static void edges(void)
{
    gp0(0x02000000u | RGB(0, 248, 248)); gp0(XY(1008, 504)); gp0(XY(32, 16));
    gp0(0x80000000u); gp0(XY(0, 0)); gp0(XY(1000, 500)); gp0(XY(48, 20));
    upload(1020, 508, 8, 8, wrap_block);
}

static void read_back(void)
{
    gp0(0xC0000000u);
    gp0(XY(264, 32));
    gp0(XY(8, 2));
    while (!(gpu_status() & GPUSTAT_READ_READY)) {}
    for (unsigned i = 0; i < 8; i++)
        mailbox_set_result(i, gpu_read());
}

int main(void)
{
    gpu_gp1(0x00000000);               /* reset */
    gpu_gp1(0x08000001);               /* 320x240, NTSC, 15-bit */
    gpu_gp1(0x05000000);               /* display start (0,0) */
    gpu_gp1(0x06C60260);               /* horizontal range */
    gpu_gp1(0x07040010);               /* vertical range 16..256 */

    draw_mode(PAGE15);
    gp0(0xE3000000);                                /* drawing area (0,0) */
    gp0(0xE4000000 | (511u << 10) | 1023u);         /* to (1023,511) */
    gp0(0xE5000000);                                /* offset (0,0) */
    for (uint32_t q = 0; q < 4; q++) {
        gp0(0x02000000); gp0(XY((q & 1) * 512, (q >> 1) * 256)); gp0(XY(512, 256));
    }
    textures();
    upload(0, 0, 48, 20, copy_source);

    clut_rows();
    window_and_mirror();
    blend_columns();
    mask_steps();
    lines();
    period_24bit();
    edges();

    gpu_gp1(0x03000000);               /* display on */
    read_back();
    tty_printf("gpu_modes done\n");
    return 0;
}
