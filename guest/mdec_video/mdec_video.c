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
#include "mdec_dma.h"
#include "psx.h"
#include "tty.h"

#define COLUMNS 20
#define ROWS 15

extern const uint32_t mdec_video_quant[32];
extern const uint32_t mdec_video_matrix[32];
extern const uint32_t mdec_video_column_words[COLUMNS];
extern const uint32_t mdec_video_stream[];

static uint32_t s_column[ROWS * MDEC_MACROBLOCK_WORDS];
static uint32_t s_words_collected;

int main(void)
{
    gpu_gp1(0x00000000);
    gpu_gp1(0x08000001); /* 320 x 240, 15-bit */
    gpu_gp1(0x05000000);
    gpu_gp1(0x06C60260);
    gpu_gp1(0x07040010);

    mdec_dma_setup(mdec_video_quant, mdec_video_matrix);

    const uint32_t *stream = mdec_video_stream;
    for (uint32_t column = 0; column < COLUMNS; column++) {
        const uint32_t words = mdec_video_column_words[column];
        mdec_decode_15bit(stream, words, s_column, ROWS * MDEC_MACROBLOCK_WORDS);
        s_words_collected += ROWS * MDEC_MACROBLOCK_WORDS;
        for (uint32_t row = 0; row < ROWS; row++)
            gpu_vram_upload(s_column + row * MDEC_MACROBLOCK_WORDS, column * 16, row * 16, 16, 16);
        stream += words;
    }

    gpu_gp1(0x03000000);
    mailbox_set_result(0, MDEC_CTRL);
    mailbox_set_result(1, s_words_collected);
    tty_printf("mdec_video done\n");
    return 0;
}
