/* The MDEC fed and emptied by DMA, the way games play their movies:
 * channel 0 takes a command's parameter words after its command word,
 * channel 1 collects the decoded pixels, 32 words a DMA block each way
 * (both channels enabled by the caller, MDEC_CTRL set for DMA in and out). */
#ifndef GUEST_MDEC_DMA_H
#define GUEST_MDEC_DMA_H

#include <stdint.h>

#include "psx.h"

#define MDEC_RESET 0x80000000u
#define MDEC_DMA_IN_OUT 0x60000000u
#define MDEC_SET_QUANT_BOTH 0x40000001u
#define MDEC_SET_MATRIX 0x60000000u
#define MDEC_DECODE_15BIT 0x38000000u /* opcode 1, depth 3; bits 0-15 the words */
#define MDEC_MACROBLOCK_WORDS 128u    /* 16 x 16 pixels of 15 bits */
#define MDEC_BLOCK_WORDS 32u          /* words per DMA block */

/* The command word, then count words (a multiple of 32) by channel 0;
 * the caller waits for the channel. */
static inline void mdec_send(uint32_t command, const uint32_t *words, uint32_t count)
{
    MDEC_CMD = command;
    DMA_MADR(DMA_MDEC_IN) = (uint32_t)words;
    DMA_BCR(DMA_MDEC_IN) = (count / MDEC_BLOCK_WORDS) << 16 | MDEC_BLOCK_WORDS;
    DMA_CHCR(DMA_MDEC_IN) = DMA_CHCR_START | DMA_CHCR_SYNC_BLOCK | DMA_CHCR_FROM_RAM;
}

/* Channel 1 armed for count output words into words. */
static inline void mdec_collect(uint32_t *words, uint32_t count)
{
    DMA_MADR(DMA_MDEC_OUT) = (uint32_t)words;
    DMA_BCR(DMA_MDEC_OUT) = (count / MDEC_BLOCK_WORDS) << 16 | MDEC_BLOCK_WORDS;
    DMA_CHCR(DMA_MDEC_OUT) = DMA_CHCR_START | DMA_CHCR_SYNC_BLOCK;
}

/* Reset, DMA in and out, then the two quantisation tables (32 words) and
 * the IDCT matrix (32 words). */
static inline void mdec_dma_setup(const uint32_t *quant, const uint32_t *matrix)
{
    dma_channel_enable(DMA_MDEC_IN);
    dma_channel_enable(DMA_MDEC_OUT);
    MDEC_CTRL = MDEC_RESET;
    MDEC_CTRL = MDEC_DMA_IN_OUT;
    mdec_send(MDEC_SET_QUANT_BOTH, quant, 32);
    dma_wait(DMA_MDEC_IN);
    mdec_send(MDEC_SET_MATRIX, matrix, 32);
    dma_wait(DMA_MDEC_IN);
}

/* A stream of words decoded into out_words 15-bit pixel words. */
static inline void mdec_decode_15bit(const uint32_t *stream, uint32_t words, uint32_t *out, uint32_t out_words)
{
    mdec_collect(out, out_words);
    mdec_send(MDEC_DECODE_15BIT | words, stream, words);
    dma_wait(DMA_MDEC_OUT);
    dma_wait(DMA_MDEC_IN);
}

#endif
