/* A program whose code changes under it while it runs:
 *   - rewrite_next() stores a new word over the instruction right after the
 *     store and runs it at once; called 100 times with "li v0, i", it
 *     answers i every time (result[0] the sum, 4950);
 *   - dma_site() runs 50 times as loaded (answers 1), then a DMA transfer
 *     from VRAM (channel 2, GPUREAD to RAM) copies new code over it, and
 *     the next call answers the new code's 7 (result[1] the 50 old answers
 *     summed, result[2] the new answer, result[3] a second DMA's 9).
 * Prints "code_rewrite 4950 50 7 9". */
#include <stdint.h>

#include "bios.h"
#include "mailbox.h"
#include "psx.h"
#include "tty.h"

int rewrite_next(uint32_t word);
int dma_site(void);

/* New code for dma_site, 4 words: jr ra; li v0, n; nop; nop. */
static void dma_copy_code(uint32_t answer)
{
    const uint32_t code[4] = {0x03E00008u, 0x24020000u | answer, 0, 0};
    gpu_vram_upload(code, 0, 256, 8, 1);          /* 8 pixels: the 4 words */
    gpu_gp1(0x04000003);                          /* DMA direction: GPUREAD to CPU */
    gpu_gp0_ready(0xC0000000);                    /* copy VRAM to CPU */
    gpu_gp0(gpu_xy(0, 256));
    gpu_gp0(gpu_xy(8, 1));
    DMA_MADR(2) = (uint32_t)(uintptr_t)dma_site;
    DMA_BCR(2) = (1u << 16) | 4u;                 /* one block of 4 words */
    DMA_CHCR(2) = DMA_CHCR_START | DMA_CHCR_SYNC_BLOCK;
    dma_wait(2);
    gpu_gp1(0x04000000);
    bios_flush_cache();
}

int main(void)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < 100; i++) sum += (uint32_t)rewrite_next(0x24020000u | i);

    gpu_gp1(0x00000000);
    dma_channel_enable(2);
    uint32_t old = 0;
    for (int i = 0; i < 50; i++) old += (uint32_t)dma_site();
    dma_copy_code(7);
    const uint32_t first = (uint32_t)dma_site();
    dma_copy_code(9);
    const uint32_t second = (uint32_t)dma_site();

    mailbox_set_result(0, sum);
    mailbox_set_result(1, old);
    mailbox_set_result(2, first);
    mailbox_set_result(3, second);
    tty_printf("code_rewrite %u %u %u %u\n", (unsigned)sum, (unsigned)old, (unsigned)first, (unsigned)second);
    return sum == 4950 && old == 50 && first == 7 && second == 9 ? 0 : 1;
}
