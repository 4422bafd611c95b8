/* One frame of MDEC video, the way games play them: the quantisation
 * tables and the IDCT matrix, then a 320 x 240 picture column by column
 * (15 macroblocks of 16 x 16 each), every parameter block sent by DMA
 * channel 0 after its command word, the 15-bit pixels collected by DMA
 * channel 1 and each macroblock uploaded to VRAM at its place, so that
 * VRAM [0,320) x [0,240) holds the decoded picture.
 *
 * The data is the build's encoding of a test picture (mdec_video_frame.c,
 * written by mdec-frame-encode). Prints "mdec_video done"; mailbox result
 * 0 is the MDEC status at the end, 1 the words collected. */
#include <stdint.h>

#include "mailbox.h"
#include "psx.h"
#include "tty.h"

#define COLUMNS 20
#define ROWS 15
#define MACROBLOCK_WORDS 128 /* 16 x 16 pixels of 15 bits */
#define BLOCK_WORDS 32       /* words per DMA block */

extern const uint32_t mdec_video_quant[32];
extern const uint32_t mdec_video_matrix[32];
extern const uint32_t mdec_video_column_words[COLUMNS];
extern const uint32_t mdec_video_stream[];

#define MDEC_RESET 0x80000000u
#define MDEC_DMA_IN_OUT 0x60000000u
#define MDEC_SET_QUANT_BOTH 0x40000001u
#define MDEC_SET_MATRIX 0x60000000u
#define MDEC_DECODE_15BIT 0x38000000u /* opcode 1, depth 3; bits 0-15 the words */

static uint32_t s_column[ROWS * MACROBLOCK_WORDS];
static uint32_t s_words_collected;

static void mdec_send(uint32_t command, const uint32_t *words, uint32_t count)
{
    MDEC_CMD = command;
    DMA_MADR(DMA_MDEC_IN) = (uint32_t)words;
    DMA_BCR(DMA_MDEC_IN) = (count / BLOCK_WORDS) << 16 | BLOCK_WORDS;
    DMA_CHCR(DMA_MDEC_IN) = DMA_CHCR_START | DMA_CHCR_SYNC_BLOCK | DMA_CHCR_FROM_RAM;
}

static void mdec_collect(uint32_t *words, uint32_t count)
{
    DMA_MADR(DMA_MDEC_OUT) = (uint32_t)words;
    DMA_BCR(DMA_MDEC_OUT) = (count / BLOCK_WORDS) << 16 | BLOCK_WORDS;
    DMA_CHCR(DMA_MDEC_OUT) = DMA_CHCR_START | DMA_CHCR_SYNC_BLOCK;
}

static void upload_macroblock(const uint32_t *pixels, uint32_t x, uint32_t y)
{
    gpu_wait_cmd_ready();
    gpu_gp0(0xA0000000);
    gpu_gp0(gpu_xy(x, y));
    gpu_gp0(gpu_xy(16, 16));
    for (uint32_t i = 0; i < MACROBLOCK_WORDS; i++)
        gpu_gp0(pixels[i]);
}

int main(void)
{
    gpu_gp1(0x00000000);
    gpu_gp1(0x08000001); /* 320 x 240, 15-bit */
    gpu_gp1(0x05000000);
    gpu_gp1(0x06C60260);
    gpu_gp1(0x07040010);

    dma_channel_enable(DMA_MDEC_IN);
    dma_channel_enable(DMA_MDEC_OUT);
    MDEC_CTRL = MDEC_RESET;
    MDEC_CTRL = MDEC_DMA_IN_OUT;

    mdec_send(MDEC_SET_QUANT_BOTH, mdec_video_quant, 32);
    dma_wait(DMA_MDEC_IN);
    mdec_send(MDEC_SET_MATRIX, mdec_video_matrix, 32);
    dma_wait(DMA_MDEC_IN);

    const uint32_t *stream = mdec_video_stream;
    for (uint32_t column = 0; column < COLUMNS; column++) {
        const uint32_t words = mdec_video_column_words[column];
        mdec_collect(s_column, ROWS * MACROBLOCK_WORDS);
        mdec_send(MDEC_DECODE_15BIT | words, stream, words);
        dma_wait(DMA_MDEC_OUT);
        dma_wait(DMA_MDEC_IN);
        s_words_collected += ROWS * MACROBLOCK_WORDS;
        for (uint32_t row = 0; row < ROWS; row++)
            upload_macroblock(s_column + row * MACROBLOCK_WORDS, column * 16, row * 16);
        stream += words;
    }

    gpu_gp1(0x03000000);
    mailbox_set_result(0, MDEC_CTRL);
    mailbox_set_result(1, s_words_collected);
    tty_printf("mdec_video done\n");
    return 0;
}
