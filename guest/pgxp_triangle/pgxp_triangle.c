/* A slowly rotating triangle for precise geometry. Each frame RTPT projects
 * its three corners, turned about the Y axis a little further than the
 * frame before; SWC2 stores SXY0-SXY2 straight into a flat-triangle GP0
 * packet, which a linked-list DMA (channel 2) draws over a cleared
 * picture at drawing offset (8, 4).
 *
 * The GTE: rotation about Y (cos, sin in 4.12, advanced by about 0.05
 * radians a frame with integer arithmetic), translation (0, 0, 600),
 * H = 300, OFX = 160, OFY = 120; corners (-80, -60, 0), (90, -30, 20),
 * (10, 70, -30).
 *
 * 24 frames (vertical blank polled on I_STAT with the interrupt masked),
 * then prints "pgxp_triangle done" and exits.
 * Mailbox: result[0] the frames drawn, result[1] the last packet's SXY0. */
#include <stdint.h>

#include "gte.h"
#include "mailbox.h"
#include "psx.h"
#include "tty.h"

#define FRAMES 24

/* Tag word (4 words, end of list), command, three vertices. */
static uint32_t s_tri[5];

static void set_rotation(int32_t c, int32_t s)
{
    gte_set_ctrl(0, gte_pair((int16_t)c, 0));    /* R11 R12 */
    gte_set_ctrl(1, gte_pair((int16_t)s, 0));    /* R13 R21 */
    gte_set_ctrl(2, gte_pair(0x1000, 0));        /* R22 R23 */
    gte_set_ctrl(3, gte_pair((int16_t)-s, 0));   /* R31 R32 */
    gte_set_ctrl(4, (uint32_t)(c & 0xFFFF));     /* R33 */
}

int main(void)
{
    gpu_display_320x240();
    irq_disable(1u << IRQ_VBLANK);
    dma_channel_enable(DMA_GPU);

    gte_enable();
    gte_set_ctrl(5, 0);                /* TRX */
    gte_set_ctrl(6, 0);                /* TRY */
    gte_set_ctrl(7, 600);              /* TRZ */
    gte_set_ctrl(24, 160u << 16);      /* OFX, 16.16 */
    gte_set_ctrl(25, 120u << 16);      /* OFY */
    gte_set_ctrl(26, 300);             /* H */
    gte_set_data(0, gte_pair(-80, -60));   /* VXY0 */
    gte_set_data(1, 0);                    /* VZ0 */
    gte_set_data(2, gte_pair(90, -30));    /* VXY1 */
    gte_set_data(3, 20);                   /* VZ1 */
    gte_set_data(4, gte_pair(10, 70));     /* VXY2 */
    gte_set_data(5, (uint32_t)-30);        /* VZ2 */

    int32_t c = 0x1000, s = 0;
    for (uint32_t frame = 0; frame < FRAMES; frame++) {
        gpu_gp0_ready(0xE1000400);                        /* drawing to the display allowed */
        gpu_gp0_ready(0xE3000000);                        /* drawing area (0,0) */
        gpu_gp0_ready(0xE4000000 | (239u << 10) | 319u);  /* to (319,239) */
        gpu_gp0_ready(0xE5000000 | (4u << 11) | 8u);      /* offset (8,4) */
        gpu_gp0_ready(0x02000000);                        /* black */
        gpu_gp0_ready(gpu_xy(0, 0));
        gpu_gp0_ready(gpu_xy(320, 240));

        set_rotation(c, s);
        gte_command(GTE_CMD_RTPT);
        gte_store_data(12, &s_tri[2]);
        gte_store_data(13, &s_tri[3]);
        gte_store_data(14, &s_tri[4]);
        s_tri[0] = (4u << 24) | 0x00FFFFFFu;
        s_tri[1] = 0x20000000 | gpu_rgb(248, 200, 40);

        gpu_gp1(0x04000002);                        /* DMA direction: CPU to GP0 */
        DMA_MADR(DMA_GPU) = (uint32_t)s_tri & 0x00FFFFFFu;
        DMA_BCR(DMA_GPU) = 0;
        DMA_CHCR(DMA_GPU) = DMA_CHCR_START | DMA_CHCR_SYNC_LIST | DMA_CHCR_FROM_RAM;
        dma_wait(DMA_GPU);
        gpu_gp1(0x04000000);

        mailbox_set_result(0, frame + 1);
        mailbox_set_result(1, s_tri[2]);
        vblank_wait_polled();

        /* About 0.05 radians further: cos 0.05 = 4091/4096, sin 0.05 = 205/4096. */
        const int32_t nc = (c * 4091 - s * 205) >> 12;
        const int32_t ns = (s * 4091 + c * 205) >> 12;
        c = nc;
        s = ns;
    }
    tty_printf("pgxp_triangle done\n");
    return 0;
}
