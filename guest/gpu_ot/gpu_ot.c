/* The same primitives twice: once through an ordering table cleared by DMA
 * channel 6 and sent to the GPU by a linked-list DMA on channel 2, once by
 * CPU stores to GP0 in the order the list draws them, 256 pixels to the
 * right (drawing offset). Region [0,128)x[0,64) and region
 * [256,384)x[0,64) of VRAM must come out equal.
 *
 * The list's order is the table's, from its last entry down to entry 0;
 * two overlapping rectangles in different entries show it (the green one,
 * in the lower entry, is drawn last and covers the red one).
 * Prints "gpu_ot done"; mailbox result[0] is the table's first entry after
 * the clear (0x00FFFFFF, the end marker), result[1] the number of
 * packets linked. */
#include <stdint.h>

#include "mailbox.h"
#include "psx.h"
#include "tty.h"

#define OT_LEN 8

static uint32_t s_ot[OT_LEN];

/* Packets: a tag word (word count << 24 | next address) and the command. */
static uint32_t s_red_rect[4], s_green_rect[4], s_tri[5], s_line[4], s_quad[9];
static uint32_t s_packets;

static void gp0(uint32_t word)
{
    gpu_wait_cmd_ready();
    gpu_gp0(word);
}

static void link_packet(uint32_t *p, uint32_t words, uint32_t entry)
{
    p[0] = (words << 24) | (s_ot[entry] & 0x00FFFFFFu);
    s_ot[entry] = (uint32_t)p & 0x00FFFFFFu;
    s_packets++;
}

static void fill_packets(void)
{
    s_red_rect[1] = 0x60000000 | gpu_rgb(248, 0, 0);
    s_red_rect[2] = gpu_xy(8, 8);
    s_red_rect[3] = gpu_xy(40, 24);
    s_green_rect[1] = 0x60000000 | gpu_rgb(0, 248, 0);
    s_green_rect[2] = gpu_xy(24, 16);
    s_green_rect[3] = gpu_xy(40, 24);
    s_tri[1] = 0x20000000 | gpu_rgb(0, 0, 248);
    s_tri[2] = gpu_xy(70, 4);
    s_tri[3] = gpu_xy(120, 10);
    s_tri[4] = gpu_xy(80, 60);
    s_line[1] = 0x40000000 | gpu_rgb(248, 248, 248);
    s_line[2] = gpu_xy(0, 50);
    s_line[3] = gpu_xy(127, 63);
    s_quad[1] = 0x38000000 | gpu_rgb(248, 0, 0);
    s_quad[2] = gpu_xy(4, 40);
    s_quad[3] = gpu_rgb(0, 248, 0);
    s_quad[4] = gpu_xy(44, 36);
    s_quad[5] = gpu_rgb(0, 0, 248);
    s_quad[6] = gpu_xy(8, 62);
    s_quad[7] = gpu_rgb(248, 248, 0);
    s_quad[8] = gpu_xy(50, 60);
}

/* The packets' commands by CPU stores, in the list's order. */
static void draw_by_cpu(void)
{
    static uint32_t *const order[] = {s_red_rect, s_tri, s_quad, s_green_rect, s_line};
    for (unsigned i = 0; i < sizeof order / sizeof order[0]; i++) {
        uint32_t *p = order[i];
        for (uint32_t w = 1; w <= (p[0] >> 24); w++)
            gp0(p[w]);
    }
}

int main(void)
{
    gpu_gp1(0x00000000);
    gpu_gp1(0x08000001);
    gpu_gp1(0x05000000);
    gpu_gp1(0x06C60260);
    gpu_gp1(0x07040010);
    gp0(0xE1000400);
    gp0(0xE3000000);
    gp0(0xE4000000 | (511u << 10) | 1023u);
    gp0(0xE5000000);

    /* Ordering-table clear: entry n links to entry n - 1, entry 0 ends. */
    dma_channel_enable(6);
    dma_channel_enable(2);
    dma_ot_clear(s_ot, OT_LEN);
    mailbox_set_result(0, s_ot[0]);

    fill_packets();
    link_packet(s_green_rect, 3, 2);
    link_packet(s_line, 3, 1);
    link_packet(s_red_rect, 3, 6);
    link_packet(s_quad, 8, 4);
    link_packet(s_tri, 4, 5);
    mailbox_set_result(1, s_packets);

    /* Linked list from the last entry: GPU DMA direction CPU to GP0. */
    gpu_gp1(0x04000002);
    DMA_MADR(2) = (uint32_t)&s_ot[OT_LEN - 1];
    DMA_BCR(2) = 0;
    DMA_CHCR(2) = DMA_CHCR_START | DMA_CHCR_SYNC_LIST | DMA_CHCR_FROM_RAM;
    dma_wait(2);
    gpu_gp1(0x04000000);

    gp0(0xE5000000 | 256u);            /* drawing offset (256,0) */
    draw_by_cpu();

    gpu_gp1(0x03000000);
    tty_printf("gpu_ot done\n");
    return 0;
}
