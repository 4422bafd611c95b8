/* What the DMA controller uses of other modules besides the bus, the GPU
 * ports and the interrupt controller (each module implements its part, a
 * stand-in until it exists): the MDEC's and the SPU's data ports, the audio
 * trace, the CD-ROM's data port and diagnostic record, overlay capture of
 * CD-ROM loads, and the widescreen machinery's linked-list hooks. All C
 * linkage; emulation thread only. */
#ifndef PSX_DEVICES_DMA_NEIGHBOURS_H
#define PSX_DEVICES_DMA_NEIGHBOURS_H

#include <stdint.h>

#include "cdrom/cdrom.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- MDEC: channel 0 feeds it, channel 1 drains it ---------------------------- */

int mdec_dma_write_ready(void);
void mdec_dma_write_word(uint32_t word);
/* Takes words until all are used or output is pending; returns how many. */
uint32_t mdec_dma_write_words(const uint32_t *words, uint32_t count);
int mdec_dma_read_ready(void);
uint32_t mdec_dma_read_word(void);
/* Around the transfers (the in-end hook counts the words delivered). */
void mdec_debug_dma_in_start(uint32_t address);
void mdec_debug_dma_out_start(uint32_t address);
void mdec_debug_dma_in_end(uint32_t address, uint32_t words);
void mdec_debug_dma_out_end(uint32_t address);

/* ---- SPU: channel 4, one word at the transfer address ------------------------- */

void spu_dma_write(uint32_t word);
uint32_t spu_dma_read(void);

/* Audio diagnostics: one event (kind 8 DMA towards the SPU, 11 from it). */
void audio_trace_event(int kind, int32_t value, uint32_t extra);

/* ---- CD-ROM: channel 3 --------------------------------------------------------- */

/* 1 when the drive wants data moved and four unread bytes remain in the
 * current sector. */
int cdrom_dma_ready(void);
/* The next little-endian word of the current sector (0 without advancing
 * when not ready). */
uint32_t cdrom_dma_read(void);
/* Words of the current sector, rounded up (585 or 512 when it is empty). */
uint32_t cdrom_dma_sector_word_count(void);
/* LBA of the last Setloc; -1 before any and after a reset. */
int32_t cdrom_get_setloc_lba(void);

/* The CD-ROM controller's diagnostic record and cdrom_debug_snapshot are the
 * controller's own (cdrom/cdrom.h): the DMA history reads the mode
 * register, the sector slot's read position, availability and size, and
 * the last sector's LBA, size and mode. */

/* ---- overlay capture of CD-ROM loads ------------------------------------------ */

/* Before the first word of a load lands: preserves code in the range that
 * ran since the last capture. */
void overlay_capture_before_dma(uint32_t address, uint32_t length);
/* A completed load: its physical start, length in bytes (clipped to the end
 * of RAM) and its bytes in RAM. */
void overlay_capture_on_dma(uint32_t address, uint32_t length, const uint8_t *bytes);

/* ---- widescreen: the linked-list prepass and its validation --------------------- */

/* Start, completion and cancel of a list transfer (the ordering-table rank
 * back to none); the rank of a restored running walk. */
void gpu_ws_begin_linked_list(void);
void gpu_ws_end_linked_list(void);
void gpu_ws_restore_linked_list_rank(int rank);
/* Walks the whole list ahead of its execution. */
void gpu_ws_prepass_linked_list(uint32_t start);
/* The walker's reports of every header read and node begun. */
void gpu_ws_validate_linked_list_header(uint32_t node_address, uint32_t header);
void gpu_ws_validate_linked_list_node(uint32_t node_address, uint32_t words);

#ifdef __cplusplus
}
#endif

#endif
