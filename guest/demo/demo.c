/* The runtime's demo: a rotating, lit cube and a line of text on a 320x240
 * NTSC display with 15-bit colour, double-buffered and synced to the
 * vertical blank (the BIOS's vertical blank event).
 *
 *   - The cube's eight corners are projected by the GTE (RTPT) with a
 *     rotation matrix built each frame from a fixed-point sine table, lit per
 *     corner by the GTE (NCCS: one white light plus ambient), culled per face
 *     with NCLIP and ordered with AVSZ4 in an ordering table that DMA
 *     channel 2 sends to the GPU as a linked list (channel 6 clears it).
 *   - Three faces are Gouraud-shaded quads with a colour per corner (GP0
 *     0x38); three (both z faces and the top) are Gouraud-shaded textured
 *     quads (GP0 0x3C) showing a 4-bit CLUT pattern made at start-up.
 *   - The title and the frame counter are 8x8 textured sprites (GP0 0x74)
 *     from a tiny 4-bit font kept as bits in the program.
 *   - The pad is polled through serial port 0 once a frame, never blocking;
 *     no answer means no pad and no buttons. A press of LEFT/RIGHT or
 *     UP/DOWN changes the spin about y or x by a step, CROSS switches the
 *     faces' look (mixed, all textured, all shaded), CIRCLE plays the CD
 *     track and START saves the cube's state to the memory card in slot 1.
 *   - Music (demo_music.h): a looping tune on the SPU with the reverb on,
 *     and the disc's CD-DA track on its first pass.
 *   - The save (demo_save.h) is read back at start-up: the cube starts as
 *     it was saved and the top line says "LOADED FROM CARD" for three
 *     seconds, or what stood in the way ("NO SAVE ON CARD", "CARD NOT
 *     FORMATTED", "NO MEMORY CARD").
 *
 * TTY: "demo: running" at start, "demo: card: start <outcome> <state>"
 * after the start-up's load and "demo: card: saved <outcome> <state>" after
 * each save (the outcome as the top line shows it, the state as "ax ay az
 * sx sy look" in hexadecimal), "demo: spin <sx> <sy>" (decimal) and "demo:
 * look <n>" after each change, "demo: cd track 2" when the track starts, "demo: frame 60" at
 * the 60th frame shown. Mailbox: result[0] the number of frames shown,
 * result[1] the pad's buttons (0 with no pad), result[2] the start-up
 * load's outcome (demo_save.h). The main loop never ends. */
#include <stdint.h>

#include "bios.h"
#include "demo_music.h"
#include "demo_save.h"
#include "gte.h"
#include "mailbox.h"
#include "pad_polled.h"
#include "psx.h"
#include "trig.h"
#include "tty.h"

/* ---- VRAM layout (1024x512 halfwords). -------------------------------------- */

#define SCREEN_W 320
#define SCREEN_H 240
/* Frame buffers: buffer b is at (0, b * SCREEN_H). */

/* One 4-bit texture page at VRAM (640, 0): 256x256 texels, 4 to a halfword,
 * so it covers VRAM x 640..703. It holds the font (u 0..127, v 0..15) and
 * the cube's pattern (u 128..191, v 0..63). */
#define TPAGE_X 640
#define TPAGE_Y 0
#define FONT_U 0
#define FONT_V 0
#define PATTERN_U 128
#define PATTERN_V 0
#define PATTERN_SIZE 64

/* The two 16-entry CLUTs, under the second frame buffer (x a multiple of 16). */
#define CLUT_Y 480
#define FONT_CLUT_X 0
#define PATTERN_CLUT_X 16

/* Texture page attribute (GP0 E1 bits 0-8, and the upper half of a textured
 * polygon's second texcoord word): x / 64 in bits 0-3, y / 256 in bit 4,
 * colour depth in bits 7-8 (0 = 4-bit). */
#define TPAGE_ATTR ((TPAGE_X / 64) | ((TPAGE_Y / 256) << 4))
/* CLUT attribute (upper half of the first texcoord word): x / 16, y << 6. */
#define CLUT_ATTR(x, y) (((x) / 16) | ((y) << 6))

/* 15-bit VRAM colour: red in bits 0-4, green 5-9, blue 10-14. */
#define RGB15(r, g, b) ((uint16_t)((r) | ((g) << 5) | ((b) << 10)))

/* ---- 3x3 matrices in 4.12 fixed point. ------------------------------------- */

typedef struct {
    int32_t m[3][3];
} Matrix;

static Matrix matrix_mul(const Matrix *a, const Matrix *b)
{
    Matrix r;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r.m[i][j] = (a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] +
                         a->m[i][2] * b->m[2][j]) >> 12;
    return r;
}

/* R = Rz * Ry * Rx: about x first, then y, then z. */
static Matrix rotation(uint32_t ax, uint32_t ay, uint32_t az)
{
    const int32_t sx = isin(ax), cx = icos(ax);
    const int32_t sy = isin(ay), cy = icos(ay);
    const int32_t sz = isin(az), cz = icos(az);
    const Matrix rx = {{{0x1000, 0, 0}, {0, cx, -sx}, {0, sx, cx}}};
    const Matrix ry = {{{cy, 0, sy}, {0, 0x1000, 0}, {-sy, 0, cy}}};
    const Matrix rz = {{{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 0x1000}}};
    const Matrix ryx = matrix_mul(&ry, &rx);
    return matrix_mul(&rz, &ryx);
}

/* ---- GPU ports. ---------------------------------------------------------------- */

/* The compiler must not move RAM accesses across the start or the end of a
 * DMA transfer that reads or writes that RAM. */
static inline void memory_barrier(void) { __asm__ volatile("" ::: "memory"); }

/* GPUSTAT bit 26: ready for a command word; bit 28: ready for data. */
static void gp0_command(uint32_t word)
{
    gpu_wait_cmd_ready();
    gpu_gp0(word);
}

static void gp0_data(uint32_t word)
{
    while (!(gpu_status() & GPUSTAT_DMA_READY)) {}
    gpu_gp0(word);
}

/* CPU to VRAM (GP0 0xA0): a w x h rectangle of halfwords at (x, y), sent
 * two halfwords a word; w * h must be even. */
static void vram_upload(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint16_t *pixels)
{
    gp0_command(0xA0000000);
    gp0_data(gpu_xy(x, y));
    gp0_data(gpu_xy(w, h));
    for (uint32_t i = 0; i < w * h; i += 2)
        gp0_data(pixels[i] | ((uint32_t)pixels[i + 1] << 16));
}

/* GP1: reset, 320x240 NTSC 15-bit, the usual screen ranges, GP0 DMA
 * direction "CPU to GP0". The display stays off until the first frame is
 * drawn. */
static void display_init(void)
{
    gpu_gp1(0x00000000);                       /* reset the GPU */
    gpu_gp1(0x08000001);                       /* mode: 320 wide, 240 lines, NTSC, 15-bit */
    gpu_gp1(0x06000000 | (0xC60u << 12) | 0x260u); /* horizontal range 0x260..0xC60 (320 x 8 dots) */
    gpu_gp1(0x07000000 | (256u << 10) | 16u);  /* vertical range lines 16..256 */
    gpu_gp1(0x05000000);                       /* display start (0, 0) */
    gpu_gp1(0x04000002);                       /* DMA direction: CPU to GP0 */
}

static void display_show(unsigned buffer)
{
    gpu_gp1(0x05000000 | ((buffer * SCREEN_H) << 10)); /* display start x 0, y in bits 10-18 */
}

static void display_enable(void) { gpu_gp1(0x03000000); }

/* Drawing environment for a buffer: area (E3/E4), offset (E5, so that
 * primitives use screen coordinates), draw mode (E1: our texture page,
 * dithering, drawing into the displayed area allowed), no texture window
 * (E2), no mask bits (E6). */
static void draw_env(unsigned buffer)
{
    const uint32_t y = buffer * SCREEN_H;
    gp0_command(0xE3000000 | (y << 10));
    gp0_command(0xE4000000 | ((y + SCREEN_H - 1) << 10) | (SCREEN_W - 1));
    gp0_command(0xE5000000 | (y << 11));
    gp0_command(0xE1000000 | (1u << 10) | (1u << 9) | TPAGE_ATTR);
    gp0_command(0xE2000000);
    gp0_command(0xE6000000);
}

/* ---- Textures. ---------------------------------------------------------------- */

/* The font: the characters the demo prints, 8x8, one byte a row, bit 7 the
 * leftmost pixel. Glyph i is in FONT_CHARS[i]. */
static const char FONT_CHARS[] = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ:";
#define FONT_GLYPHS (sizeof FONT_CHARS - 1)
#define FONT_COLUMNS 16 /* glyphs a row in the texture page */
static const uint8_t font_bits[FONT_GLYPHS][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, /* ' ' */
    {0x7C, 0xC6, 0xCE, 0xD6, 0xE6, 0xC6, 0x7C, 0x00}, /* '0' */
    {0x18, 0x38, 0x18, 0x18, 0x18, 0x18, 0x7E, 0x00}, /* '1' */
    {0x7C, 0xC6, 0x06, 0x1C, 0x70, 0xC0, 0xFE, 0x00}, /* '2' */
    {0x7C, 0xC6, 0x06, 0x3C, 0x06, 0xC6, 0x7C, 0x00}, /* '3' */
    {0x0E, 0x1E, 0x36, 0x66, 0xFE, 0x06, 0x06, 0x00}, /* '4' */
    {0xFE, 0xC0, 0xFC, 0x06, 0x06, 0xC6, 0x7C, 0x00}, /* '5' */
    {0x3C, 0x60, 0xC0, 0xFC, 0xC6, 0xC6, 0x7C, 0x00}, /* '6' */
    {0xFE, 0x06, 0x0C, 0x18, 0x30, 0x30, 0x30, 0x00}, /* '7' */
    {0x7C, 0xC6, 0xC6, 0x7C, 0xC6, 0xC6, 0x7C, 0x00}, /* '8' */
    {0x7C, 0xC6, 0xC6, 0x7E, 0x06, 0x0C, 0x78, 0x00}, /* '9' */
    {0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0x00}, /* 'A' */
    {0xFC, 0xC6, 0xC6, 0xFC, 0xC6, 0xC6, 0xFC, 0x00}, /* 'B' */
    {0x7C, 0xC6, 0xC0, 0xC0, 0xC0, 0xC6, 0x7C, 0x00}, /* 'C' */
    {0xF8, 0xCC, 0xC6, 0xC6, 0xC6, 0xCC, 0xF8, 0x00}, /* 'D' */
    {0xFE, 0xC0, 0xC0, 0xFC, 0xC0, 0xC0, 0xFE, 0x00}, /* 'E' */
    {0xFE, 0xC0, 0xC0, 0xFC, 0xC0, 0xC0, 0xC0, 0x00}, /* 'F' */
    {0x7C, 0xC6, 0xC0, 0xDE, 0xC6, 0xC6, 0x7E, 0x00}, /* 'G' */
    {0xC6, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00}, /* 'H' */
    {0x7E, 0x18, 0x18, 0x18, 0x18, 0x18, 0x7E, 0x00}, /* 'I' */
    {0x1E, 0x0C, 0x0C, 0x0C, 0xCC, 0xCC, 0x78, 0x00}, /* 'J' */
    {0xC6, 0xCC, 0xD8, 0xF0, 0xD8, 0xCC, 0xC6, 0x00}, /* 'K' */
    {0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xFE, 0x00}, /* 'L' */
    {0xC6, 0xEE, 0xFE, 0xD6, 0xC6, 0xC6, 0xC6, 0x00}, /* 'M' */
    {0xC6, 0xE6, 0xF6, 0xDE, 0xCE, 0xC6, 0xC6, 0x00}, /* 'N' */
    {0x7C, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0x7C, 0x00}, /* 'O' */
    {0xFC, 0xC6, 0xC6, 0xFC, 0xC0, 0xC0, 0xC0, 0x00}, /* 'P' */
    {0x7C, 0xC6, 0xC6, 0xC6, 0xD6, 0xCC, 0x76, 0x00}, /* 'Q' */
    {0xFC, 0xC6, 0xC6, 0xFC, 0xD8, 0xCC, 0xC6, 0x00}, /* 'R' */
    {0x7C, 0xC6, 0xC0, 0x7C, 0x06, 0xC6, 0x7C, 0x00}, /* 'S' */
    {0xFE, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x00}, /* 'T' */
    {0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0x7C, 0x00}, /* 'U' */
    {0xC6, 0xC6, 0xC6, 0xC6, 0x6C, 0x38, 0x10, 0x00}, /* 'V' */
    {0xC6, 0xC6, 0xC6, 0xD6, 0xFE, 0xEE, 0xC6, 0x00}, /* 'W' */
    {0xC6, 0x6C, 0x38, 0x10, 0x38, 0x6C, 0xC6, 0x00}, /* 'X' */
    {0xC6, 0xC6, 0x6C, 0x38, 0x18, 0x18, 0x18, 0x00}, /* 'Y' */
    {0xFE, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0xFE, 0x00}, /* 'Z' */
    {0x00, 0x18, 0x18, 0x00, 0x18, 0x18, 0x00, 0x00}, /* ':' */
};

/* 4-bit texels go four to a halfword, the leftmost in bits 0-3. */
static void texel_put(uint16_t *image, uint32_t halfwords_per_row, uint32_t u, uint32_t v, uint32_t index)
{
    uint16_t *h = &image[v * halfwords_per_row + u / 4];
    const uint32_t shift = (u & 3) * 4;
    *h = (uint16_t)((*h & ~(0xFu << shift)) | (index << shift));
}

#define FONT_TEX_W (FONT_COLUMNS * 8) /* texels */
#define FONT_TEX_H (((FONT_GLYPHS + FONT_COLUMNS - 1) / FONT_COLUMNS) * 8)
static uint16_t font_image[FONT_TEX_H * FONT_TEX_W / 4];

/* Texel 1 where a glyph has a pixel, 0 elsewhere; CLUT entry 0 is 0x0000,
 * which the GPU leaves transparent, entry 1 white. */
static void font_upload(void)
{
    static uint16_t clut[16];
    for (uint32_t g = 0; g < FONT_GLYPHS; g++)
        for (uint32_t row = 0; row < 8; row++)
            for (uint32_t col = 0; col < 8; col++)
                if (font_bits[g][row] & (0x80u >> col))
                    texel_put(font_image, FONT_TEX_W / 4, (g % FONT_COLUMNS) * 8 + col,
                              (g / FONT_COLUMNS) * 8 + row, 1);
    clut[1] = RGB15(31, 31, 31);
    vram_upload(TPAGE_X + FONT_U / 4, TPAGE_Y + FONT_V, FONT_TEX_W / 4, FONT_TEX_H, font_image);
    vram_upload(FONT_CLUT_X, CLUT_Y, 16, 1, clut);
}

static uint16_t pattern_image[PATTERN_SIZE * PATTERN_SIZE / 4];

static int32_t iabs(int32_t v) { return v < 0 ? -v : v; }

/* The cube's pattern, 64x64 texels: a cream frame, checker cells of an
 * orange ramp (1-6) and a teal ramp (8-13) shading along the diagonal, and a
 * white diamond with a dark rim in the middle. No texel uses a 0x0000 CLUT
 * entry, so none is transparent. */
static void pattern_upload(void)
{
    static const uint16_t clut[16] = {
        RGB15(0, 0, 0) | 0x8000, /* unused; bit 15 keeps it opaque */
        RGB15(31, 12, 2), RGB15(28, 11, 2), RGB15(25, 9, 2),
        RGB15(22, 8, 2), RGB15(19, 6, 2), RGB15(16, 5, 2),
        RGB15(4, 4, 8),          /* 7: diamond rim */
        RGB15(4, 26, 24), RGB15(3, 23, 22), RGB15(3, 20, 19),
        RGB15(2, 17, 17), RGB15(2, 14, 14), RGB15(1, 11, 12),
        RGB15(31, 31, 31),       /* 14: diamond */
        RGB15(30, 28, 20),       /* 15: frame */
    };
    for (int32_t v = 0; v < PATTERN_SIZE; v++) {
        for (int32_t u = 0; u < PATTERN_SIZE; u++) {
            const int32_t diamond = iabs(u - 32) + iabs(v - 32);
            uint32_t index;
            if (u < 3 || v < 3 || u >= PATTERN_SIZE - 3 || v >= PATTERN_SIZE - 3)
                index = 15;
            else if (diamond < 10)
                index = 14;
            else if (diamond < 13)
                index = 7;
            else
                index = ((((u >> 3) ^ (v >> 3)) & 1) ? 1 : 8) + (uint32_t)(u + v) * 6 / 128;
            texel_put(pattern_image, PATTERN_SIZE / 4, (uint32_t)u, (uint32_t)v, index);
        }
    }
    vram_upload(TPAGE_X + PATTERN_U / 4, TPAGE_Y + PATTERN_V, PATTERN_SIZE / 4, PATTERN_SIZE,
                pattern_image);
    vram_upload(PATTERN_CLUT_X, CLUT_Y, 16, 1, clut);
}

/* ---- Ordering table and packets. ----------------------------------------------- */

/* A linked-list node is a header word (word count in bits 24-31, the next
 * node's address in bits 0-23, 0xFFFFFF ends the list) and its GP0 words.
 * The table's entries are empty nodes; the GPU DMA walks it from the last
 * entry (far, drawn first) to entry 0 (near, drawn last). */
#define OT_LEN 256
#define OT_TEXT 0       /* the text */
#define OT_SHADOW 1     /* the text's shadow, under it */
#define OT_CUBE_MIN 2   /* cube faces: their average depth / 4 */
#define OT_BACKDROP (OT_LEN - 2)
#define OT_CLEAR (OT_LEN - 1)
#define PACKET_WORDS 4096

static uint32_t ot[OT_LEN];
static uint32_t packets[PACKET_WORDS];
static uint32_t packets_used;

/* DMA channel 6 fills the table backwards from the address given: each
 * entry links to the one before it, entry 0 ends the list. */
static void ot_clear(void)
{
    memory_barrier();
    DMA_MADR(DMA_OTC) = (uint32_t)&ot[OT_LEN - 1] & 0xFFFFFFu;
    DMA_BCR(DMA_OTC) = OT_LEN;
    DMA_CHCR(DMA_OTC) = DMA_CHCR_TRIGGER | DMA_CHCR_START | DMA_CHCR_STEP_BACK;
    dma_wait(DMA_OTC);
    memory_barrier();
    packets_used = 0;
}

/* A packet of `words` GP0 words linked in at table entry z; answers where
 * its words go. Packets at the same entry are drawn newest first. */
static uint32_t *packet_add(unsigned z, uint32_t words)
{
    if (packets_used + words + 1 > PACKET_WORDS)
        psx_fail(1);
    uint32_t *p = &packets[packets_used];
    packets_used += words + 1;
    p[0] = (words << 24) | (ot[z] & 0xFFFFFFu);
    ot[z] = (uint32_t)p & 0xFFFFFFu;
    return p + 1;
}

/* DMA channel 2 in linked-list mode (sync mode 2) from the far end. */
static void ot_draw(void)
{
    memory_barrier();
    DMA_MADR(DMA_GPU) = (uint32_t)&ot[OT_LEN - 1] & 0xFFFFFFu;
    DMA_BCR(DMA_GPU) = 0;
    DMA_CHCR(DMA_GPU) = DMA_CHCR_FROM_RAM | DMA_CHCR_SYNC_LIST | DMA_CHCR_START;
}

/* Until the list is sent and the GPU takes commands again. */
static void draw_wait(void)
{
    dma_wait(DMA_GPU);
    gpu_wait_cmd_ready();
    memory_barrier();
}

/* ---- Vertical blank. ------------------------------------------------------------ */

/* The vertical blank interrupt, delivered by the BIOS as an interrupt event
 * of root counter 3; the event is opened to be marked ready, and waiting for
 * it spins on the event block in RAM (WaitEvent) rather than on I_STAT. */
static uint32_t s_vsync_event;

static void vsync_init(void)
{
    bios_enter_critical_section();
    s_vsync_event = bios_open_event(RCNT_COUNTER(3), EVENT_TYPE_INTR, EVENT_MODE_READY, 0);
    bios_enable_event(s_vsync_event);
    bios_start_rcnt(RCNT_COUNTER(3)); /* I_MASK bit 0 */
    bios_exit_critical_section();
}

static void vsync_wait(void)
{
    bios_wait_event(s_vsync_event);
}

/* ---- GTE. ---------------------------------------------------------------------------- */

#define CUBE_HALF 64     /* half the edge */
#define CUBE_DISTANCE 480
#define PROJECTION_H 300
#define SCREEN_CX 160
#define SCREEN_CY 124
/* Toward the light in camera space (x right, y down, z into the screen):
 * up, left and in front; 4.12, length 1. */
#define LIGHT_X -1638
#define LIGHT_Y -2048
#define LIGHT_Z -3154
#define AMBIENT 0x600    /* 0.375 of white on every side */

/* Screen offset, projection distance, average-depth scale (OTZ = SZ sum /
 * 16, i.e. the average depth / 4), white light 1 in the colour matrix, the
 * ambient light as the background colour. */
static void gte_init(void)
{
    gte_enable();
    gte_set_ctrl(24, SCREEN_CX << 16);          /* OFX, 16.16 */
    gte_set_ctrl(25, SCREEN_CY << 16);          /* OFY */
    gte_set_ctrl(26, PROJECTION_H);             /* H */
    gte_set_ctrl(30, 0x1000 / 16);              /* ZSF4 */
    gte_set_ctrl(16, gte_pair(0x1000, 0));      /* LR1 LR2: light 1 is white */
    gte_set_ctrl(17, gte_pair(0, 0x1000));      /* LR3 LG1 */
    gte_set_ctrl(18, gte_pair(0, 0));           /* LG2 LG3 */
    gte_set_ctrl(19, gte_pair(0x1000, 0));      /* LB1 LB2 */
    gte_set_ctrl(20, 0);                        /* LB3 */
    gte_set_ctrl(13, AMBIENT);                  /* RBK */
    gte_set_ctrl(14, AMBIENT);                  /* GBK */
    gte_set_ctrl(15, AMBIENT);                  /* BBK */
}

/* The rotation (RT), the translation (TR), and the light matrix: its first
 * row is the light direction in the object's space, light^T R, so that
 * L x normal = light . (R normal). */
static void gte_set_view(const Matrix *r)
{
    gte_set_ctrl(0, gte_pair((int16_t)r->m[0][0], (int16_t)r->m[0][1])); /* R11 R12 */
    gte_set_ctrl(1, gte_pair((int16_t)r->m[0][2], (int16_t)r->m[1][0])); /* R13 R21 */
    gte_set_ctrl(2, gte_pair((int16_t)r->m[1][1], (int16_t)r->m[1][2])); /* R22 R23 */
    gte_set_ctrl(3, gte_pair((int16_t)r->m[2][0], (int16_t)r->m[2][1])); /* R31 R32 */
    gte_set_ctrl(4, (int16_t)r->m[2][2]);                                /* R33 */
    gte_set_ctrl(5, 0);                                                  /* TRX */
    gte_set_ctrl(6, 0);                                                  /* TRY */
    gte_set_ctrl(7, CUBE_DISTANCE);                                      /* TRZ */

    int32_t l[3];
    for (int j = 0; j < 3; j++)
        l[j] = (LIGHT_X * r->m[0][j] + LIGHT_Y * r->m[1][j] + LIGHT_Z * r->m[2][j]) >> 12;
    gte_set_ctrl(8, gte_pair((int16_t)l[0], (int16_t)l[1]));  /* L11 L12 */
    gte_set_ctrl(9, gte_pair((int16_t)l[2], 0));              /* L13 L21 */
    gte_set_ctrl(10, 0);                                      /* L22 L23 */
    gte_set_ctrl(11, 0);                                      /* L31 L32 */
    gte_set_ctrl(12, 0);                                      /* L33 */
}

/* ---- The cube. ----------------------------------------------------------------------- */

/* Corner i has x = +half when bit 0 is set, y when bit 1, z when bit 2. */
static int16_t corner_coord(unsigned i, unsigned bit, int16_t half)
{
    return (i & (1u << bit)) ? half : (int16_t)-half;
}

/* Each face's corners as seen from outside: top-left, top-right,
 * bottom-left, bottom-right (the GPU draws a quad as the triangles 0-1-2
 * and 1-2-3). Seen that way on screen, NCLIP is positive. */
typedef struct {
    uint8_t corner[4];
    uint8_t textured;
} Face;

static const Face faces[6] = {
    {{0, 1, 2, 3}, 1}, /* -z */
    {{5, 4, 7, 6}, 1}, /* +z */
    {{4, 0, 6, 2}, 0}, /* -x */
    {{1, 5, 3, 7}, 0}, /* +x */
    {{4, 5, 0, 1}, 1}, /* -y (top) */
    {{2, 3, 6, 7}, 0}, /* +y */
};

/* Corner colours of the untextured faces (R, G, B). */
static const uint8_t corner_rgb[8][3] = {
    {200, 40, 40}, {220, 150, 30}, {220, 210, 40}, {40, 190, 60},
    {40, 180, 200}, {50, 70, 220}, {190, 50, 200}, {200, 200, 200},
};

typedef struct {
    uint32_t xy[8];      /* screen position, Y:X as the GPU takes it */
    uint16_t z[8];       /* screen depth */
    uint32_t lit[8];     /* corner colour x light, B:G:R */
    uint32_t lit_tex[8]; /* neutral 0x80 grey x light, for texture blending */
} CubeView;

/* RTPT projects V0-V2 at once: SXY0-2 and SZ1-3 take the results. */
static void project3(CubeView *v, unsigned first, unsigned count)
{
    for (unsigned k = 0; k < 3; k++) {
        const unsigned i = first + (k < count ? k : count - 1);
        const uint32_t xy = gte_pair(corner_coord(i, 0, CUBE_HALF), corner_coord(i, 1, CUBE_HALF));
        const uint32_t z = (uint16_t)corner_coord(i, 2, CUBE_HALF);
        if (k == 0) { gte_set_data(0, xy); gte_set_data(1, z); }  /* VXY0 VZ0 */
        if (k == 1) { gte_set_data(2, xy); gte_set_data(3, z); }  /* VXY1 VZ1 */
        if (k == 2) { gte_set_data(4, xy); gte_set_data(5, z); }  /* VXY2 VZ2 */
    }
    gte_command(GTE_CMD_RTPT);
    const uint32_t sxy[3] = {gte_get_data(12), gte_get_data(13), gte_get_data(14)};
    const uint32_t sz[3] = {gte_get_data(17), gte_get_data(18), gte_get_data(19)};
    for (unsigned k = 0; k < count; k++) {
        v->xy[first + k] = sxy[k];
        v->z[first + k] = (uint16_t)sz[k];
    }
}

/* NCCS: colour = RGBC x (ambient + white x max(0, L . normal)), with the
 * corner's normal pointing out along the diagonal (length 1). */
static uint32_t light_corner(unsigned i, uint32_t rgb)
{
    const int16_t n = 0x93D; /* 1 / sqrt(3) in 4.12 */
    gte_set_data(0, gte_pair(corner_coord(i, 0, n), corner_coord(i, 1, n))); /* VXY0 */
    gte_set_data(1, (uint16_t)corner_coord(i, 2, n));                       /* VZ0 */
    gte_set_data(6, rgb);                                                   /* RGBC */
    gte_command(GTE_CMD_NCCS);
    return gte_get_data(22) & 0xFFFFFFu;                                    /* RGB2 */
}

static void cube_view(CubeView *v)
{
    project3(v, 0, 3);
    project3(v, 3, 3);
    project3(v, 6, 2);
    for (unsigned i = 0; i < 8; i++) {
        v->lit[i] = light_corner(i, gpu_rgb(corner_rgb[i][0], corner_rgb[i][1], corner_rgb[i][2]));
        v->lit_tex[i] = light_corner(i, gpu_rgb(0x80, 0x80, 0x80));
    }
}

/* NCLIP on the face's first three corners: > 0 when it faces the camera. */
static int face_visible(const CubeView *v, const Face *f)
{
    gte_set_data(12, v->xy[f->corner[0]]); /* SXY0 */
    gte_set_data(13, v->xy[f->corner[1]]); /* SXY1 */
    gte_set_data(14, v->xy[f->corner[2]]); /* SXY2 */
    gte_command(GTE_CMD_NCLIP);
    return (int32_t)gte_get_data(24) > 0;  /* MAC0 */
}

/* AVSZ4: OTZ = ZSF4 x (SZ0 + SZ1 + SZ2 + SZ3), kept inside the cube's
 * part of the table. */
static unsigned face_depth(const CubeView *v, const Face *f)
{
    gte_set_data(16, v->z[f->corner[0]]); /* SZ0 */
    gte_set_data(17, v->z[f->corner[1]]); /* SZ1 */
    gte_set_data(18, v->z[f->corner[2]]); /* SZ2 */
    gte_set_data(19, v->z[f->corner[3]]); /* SZ3 */
    gte_command(GTE_CMD_AVSZ4);
    unsigned otz = gte_get_data(7) & 0xFFFFu;
    if (otz < OT_CUBE_MIN) otz = OT_CUBE_MIN;
    if (otz > OT_BACKDROP - 1) otz = OT_BACKDROP - 1;
    return otz;
}

/* GP0 0x38: Gouraud-shaded quad, colour and vertex for each corner. */
static void add_gouraud_quad(unsigned z, const CubeView *v, const Face *f)
{
    uint32_t *p = packet_add(z, 8);
    for (unsigned k = 0; k < 4; k++) {
        p[2 * k] = v->lit[f->corner[k]];
        p[2 * k + 1] = v->xy[f->corner[k]];
    }
    p[0] |= 0x38000000;
}

/* GP0 0x3C: Gouraud-shaded textured quad: colour, vertex, texcoord for each
 * corner; the first texcoord word carries the CLUT, the second the page. */
static void add_textured_quad(unsigned z, const CubeView *v, const Face *f)
{
    static const uint8_t uv[4][2] = {
        {PATTERN_U, PATTERN_V}, {PATTERN_U + PATTERN_SIZE - 1, PATTERN_V},
        {PATTERN_U, PATTERN_V + PATTERN_SIZE - 1},
        {PATTERN_U + PATTERN_SIZE - 1, PATTERN_V + PATTERN_SIZE - 1},
    };
    uint32_t *p = packet_add(z, 12);
    for (unsigned k = 0; k < 4; k++) {
        p[3 * k] = v->lit_tex[f->corner[k]];
        p[3 * k + 1] = v->xy[f->corner[k]];
        p[3 * k + 2] = ((uint32_t)uv[k][1] << 8) | uv[k][0];
    }
    p[0] |= 0x3C000000;
    p[2] |= (uint32_t)CLUT_ATTR(PATTERN_CLUT_X, CLUT_Y) << 16;
    p[5] |= (uint32_t)TPAGE_ATTR << 16;
}

/* The faces' looks CROSS cycles through. */
enum { LOOK_MIXED, LOOK_TEXTURED, LOOK_SHADED, LOOKS };

static void add_cube(uint32_t ax, uint32_t ay, uint32_t az, uint32_t look)
{
    CubeView view;
    const Matrix r = rotation(ax, ay, az);
    gte_set_view(&r);
    cube_view(&view);
    for (unsigned i = 0; i < 6; i++) {
        const Face *f = &faces[i];
        if (!face_visible(&view, f))
            continue;
        const unsigned z = face_depth(&view, f);
        const int textured = look == LOOK_MIXED ? f->textured : look == LOOK_TEXTURED;
        if (textured)
            add_textured_quad(z, &view, f);
        else
            add_gouraud_quad(z, &view, f);
    }
}

/* ---- Screen furniture and text. ----------------------------------------------------- */

/* GP0 0x02 fills a rectangle in VRAM coordinates (the drawing offset does
 * not apply; x in steps of 16): the whole buffer. */
static void add_clear(unsigned buffer)
{
    uint32_t *p = packet_add(OT_CLEAR, 3);
    p[0] = 0x02000000 | gpu_rgb(8, 10, 32);
    p[1] = gpu_xy(0, buffer * SCREEN_H);
    p[2] = gpu_xy(SCREEN_W, SCREEN_H);
}

/* A Gouraud-shaded bar (GP0 0x38) from colour `left` to `right`. */
static void add_bar(int32_t y, int32_t h, uint32_t left, uint32_t right)
{
    uint32_t *p = packet_add(OT_BACKDROP, 8);
    p[0] = 0x38000000 | left;
    p[1] = gpu_xy(0, (uint32_t)y);
    p[2] = right;
    p[3] = gpu_xy(SCREEN_W, (uint32_t)y);
    p[4] = left;
    p[5] = gpu_xy(0, (uint32_t)(y + h));
    p[6] = right;
    p[7] = gpu_xy(SCREEN_W, (uint32_t)(y + h));
}

static int glyph_index(char c)
{
    for (int i = 0; FONT_CHARS[i]; i++)
        if (FONT_CHARS[i] == c)
            return i;
    return 0; /* unknown characters print as spaces */
}

/* GP0 0x74: an 8x8 sprite with texture blending (colour 0x80 = the texel as
 * it is), its texcoord word carrying the CLUT; sprites use the draw mode's
 * texture page (draw_env). */
static void add_glyph(unsigned z, int32_t x, int32_t y, int g, uint32_t colour)
{
    uint32_t *p = packet_add(z, 3);
    p[0] = 0x74000000 | colour;
    p[1] = gpu_xy((uint32_t)x, (uint32_t)y);
    p[2] = ((uint32_t)CLUT_ATTR(FONT_CLUT_X, CLUT_Y) << 16) |
           ((uint32_t)(FONT_V + (g / FONT_COLUMNS) * 8) << 8) |
           (uint32_t)(FONT_U + (g % FONT_COLUMNS) * 8);
}

/* A line of text with a one-pixel shadow. */
static void add_text(int32_t x, int32_t y, const char *s, uint32_t colour)
{
    for (; *s; s++, x += 8) {
        const int g = glyph_index(*s);
        if (g == 0)
            continue;
        add_glyph(OT_SHADOW, x + 1, y + 1, g, gpu_rgb(0x10, 0x10, 0x18));
        add_glyph(OT_TEXT, x, y, g, colour);
    }
}

static int32_t text_width(const char *s)
{
    int32_t n = 0;
    while (*s++)
        n++;
    return 8 * n;
}

/* "<label><decimal>" into out (at least 24 bytes). */
static void format_number(char *out, const char *label, uint32_t n)
{
    char digits[12];
    int count = 0;
    do {
        digits[count++] = (char)('0' + n % 10);
        n /= 10;
    } while (n);
    while (*label)
        *out++ = *label++;
    while (count)
        *out++ = digits[--count];
    *out = 0;
}

/* "PAD: NONE" or "PAD: " and the buttons in hexadecimal. */
static void format_pad(char *out, int present, uint16_t buttons)
{
    static const char hex[] = "0123456789ABCDEF";
    const char *label = present ? "PAD: " : "PAD: NONE";
    while (*label)
        *out++ = *label++;
    if (present)
        for (int shift = 12; shift >= 0; shift -= 4)
            *out++ = hex[(buttons >> shift) & 15];
    *out = 0;
}

/* The bars, the top line (the title, or a message while one is up),
 * "FRAME <n>" (n counts the frames shown, this one included) and the pad's
 * state. */
static void add_hud(const char *top, uint32_t frame, int pad_present, uint16_t buttons)
{
    char line[24];
    add_bar(4, 20, gpu_rgb(90, 20, 110), gpu_rgb(20, 60, 140));
    add_bar(SCREEN_H - 24, 20, gpu_rgb(20, 60, 140), gpu_rgb(90, 20, 110));
    add_text((SCREEN_W - text_width(top)) / 2, 10, top, gpu_rgb(0x80, 0x74, 0x28));
    format_number(line, "FRAME ", frame);
    add_text(12, SCREEN_H - 18, line, gpu_rgb(0x80, 0x80, 0x80));
    format_pad(line, pad_present, buttons);
    add_text(SCREEN_W - 12 - text_width(line), SCREEN_H - 18, line, gpu_rgb(0x60, 0x78, 0x80));
}

/* ---- Main loop. ---------------------------------------------------------------------- */

#define PAD_CIRCLE 0x2000u
#define SPIN_STEP 4      /* 1/4096 turn a frame, a press */
#define SPIN_LIMIT 64
#define MESSAGE_FRAMES 180 /* three seconds */

static const char TITLE[] = "BRIMWALD RUNTIME DEMO";

/* The top line's message and the frames it stays up. */
static const char *s_message;
static uint32_t s_message_frames;

static void message_show(const char *text)
{
    s_message = text;
    s_message_frames = MESSAGE_FRAMES;
}

static const char *top_line(void)
{
    if (!s_message_frames)
        return TITLE;
    s_message_frames--;
    return s_message;
}

static void card_report(const char *what, int outcome, const DemoState *s)
{
    tty_printf("demo: card: %s %s %x %x %x %x %x %x\n", what, demo_save_text(outcome), s->ax, s->ay, s->az,
               (uint32_t)s->speed_x, (uint32_t)s->speed_y, s->look);
    message_show(demo_save_text(outcome));
}

static int32_t step_speed(int32_t speed, int32_t by)
{
    speed += by;
    return speed > SPIN_LIMIT ? SPIN_LIMIT : speed < -SPIN_LIMIT ? -SPIN_LIMIT : speed;
}

/* What the buttons pressed since the last frame (pressed) ask for. */
static void pad_act(DemoState *s, uint16_t pressed)
{
    const int32_t sy = s->speed_y, sx = s->speed_x;
    if (pressed & PAD_LEFT) s->speed_y = step_speed(s->speed_y, -SPIN_STEP);
    if (pressed & PAD_RIGHT) s->speed_y = step_speed(s->speed_y, SPIN_STEP);
    if (pressed & PAD_UP) s->speed_x = step_speed(s->speed_x, -SPIN_STEP);
    if (pressed & PAD_DOWN) s->speed_x = step_speed(s->speed_x, SPIN_STEP);
    if (s->speed_x != sx || s->speed_y != sy)
        tty_printf("demo: spin %d %d\n", s->speed_x, s->speed_y);
    if (pressed & PAD_CROSS) {
        s->look = (s->look + 1) % LOOKS;
        tty_printf("demo: look %u\n", s->look);
    }
    if (pressed & PAD_CIRCLE) {
        demo_music_play_cd();
        message_show("CD TRACK 2");
    }
    if (pressed & PAD_START)
        card_report("saved", demo_save_write(s), s);
}

static void spin_advance(DemoState *s)
{
    s->ax += (uint32_t)s->speed_x;
    s->ay += (uint32_t)s->speed_y;
}

int main(void)
{
    /* A start that shows both kinds of face; two presses of UP and three
     * of LEFT stop the spin. */
    DemoState state = {0x300, 0x200, 0x100, 2 * SPIN_STEP, 3 * SPIN_STEP, LOOK_MIXED};
    unsigned back = 1; /* the buffer being drawn; the other one is shown */
    uint32_t frame = 0;
    uint16_t held = 0;

    tty_printf("demo: running\n");
    trig_init();
    display_init();
    dma_channel_enable(DMA_GPU);
    dma_channel_enable(DMA_OTC);
    draw_env(0);
    font_upload();
    pattern_upload();
    gp0_command(0x01000000); /* clear the texture cache after the uploads */
    gte_init();
    demo_music_init();
    const int loaded = demo_save_load(&state);
    state.look %= LOOKS;
    card_report("start", loaded, &state);
    mailbox_set_result(2, (uint32_t)loaded);
    vsync_init();

    for (;;) {
        int pad_present;
        const uint16_t buttons = pad_polled_read(&pad_present);
        pad_act(&state, (uint16_t)(buttons & ~held));
        held = buttons;
        demo_music_frame();

        ot_clear();
        add_clear(back);
        add_hud(top_line(), frame + 1, pad_present, buttons);
        add_cube(state.ax, state.ay, state.az, state.look);
        spin_advance(&state);

        draw_env(back);
        ot_draw();
        draw_wait();

        vsync_wait();
        display_show(back);
        if (frame == 0)
            display_enable();
        back ^= 1;
        frame++;
        mailbox_set_result(0, frame);
        mailbox_set_result(1, buttons);
        if (frame == 60)
            tty_printf("demo: frame 60\n");
    }
}
