/* What the DMA controller uses of other modules besides the bus, the GPU
 * ports and the interrupt controller (each module implements its part, a
 * stand-in until it exists): the MDEC's and the SPU's data ports, the audio
 * trace, the CD-ROM's data port and diagnostic record, overlay capture of
 * CD-ROM loads, and the widescreen machinery's linked-list hooks. All C
 * linkage; emulation thread only. */
#ifndef PSX_DEVICES_DMA_NEIGHBOURS_H
#define PSX_DEVICES_DMA_NEIGHBOURS_H

#include <stdint.h>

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

/* The CD-ROM controller's diagnostic record (its layout is the
 * controller's; the DMA history reads the mode register, the sector
 * buffer's read position, availability and size, and the last sector's
 * LBA, size and mode). */
typedef struct CdromDebugSnapshot {
    uint64_t seq;
    uint8_t index, stat, request, irq_enable, irq_flag, mode;
    uint8_t seek_m, seek_s, seek_f;
    uint8_t pending_cmd, queued_cmd, queued_valid, queued_param_count;
    int32_t has_disc, param_count, response_read, response_count;
    int32_t sector_read_pos;
    uint8_t sector_available;
    int32_t sector_size;
    int32_t reading;
    int32_t read_m, read_s, read_f;
    uint8_t read_cmd, filter_file, filter_channel, muted;
    int32_t read_delay;
    uint32_t presentation_delay;
    int32_t pending_active;
    uint32_t pending_delay;
    int32_t pending_phase;
    int32_t speed_divisor;
    uint32_t i_stat;
    int32_t last_sector_lba, last_sector_size;
    uint32_t last_sector_frame;
    uint8_t last_sector_mode, last_sector_have_raw;
    uint64_t read_hold_cycles, read_hold_events;
    uint64_t int1_pended, int1_lost, ring_starved, ring_dropped, accel_consumer_waits,
        accel_consumer_wait_cycles;
    uint8_t int1_pending_now;
} CdromDebugSnapshot;

/* Fills a zeroed record; nothing for a null pointer. */
void cdrom_debug_snapshot(CdromDebugSnapshot *out);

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
