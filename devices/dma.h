/* The DMA controller: seven channels moving 32-bit words between guest RAM
 * and the devices (0 MDEC in, 1 MDEC out, 2 GPU, 3 CD-ROM, 4 SPU, 5 PIO,
 * 6 ordering-table clear), their registers at 0x1F801080-0x1F8010F7, the
 * DICR interrupt flags raising interrupt 3, and the controller's
 * diagnostics.
 *
 * A channel's data moves at once inside the register write that starts it
 * (GPU blocks, SPU, PIO, OTC; the GPU and SPU completions are then held
 * back by a fixed number of cycles), or as guest time passes, one step per
 * dma_advance from the device service (MDEC in and out, CD-ROM, the GPU
 * linked-list walk of devices/dma_gpu_ll.h). While it moves data the
 * controller publishes its context (g_dma_exec_depth, g_dma_cur_ch, ...,
 * declared in core/psx_neighbours.h) so the bus tells DMA accesses from CPU
 * accesses. Emulation thread only; no locks. */
#ifndef PSX_DEVICES_DMA_H
#define PSX_DEVICES_DMA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    DMA_CH_MDEC_IN = 0,
    DMA_CH_MDEC_OUT = 1,
    DMA_CH_GPU = 2,
    DMA_CH_CDROM = 3,
    DMA_CH_SPU = 4,
    DMA_CH_PIO = 5,
    DMA_CH_OTC = 6,
    DMA_CHANNELS = 7
};

#define DMA_REG_BASE 0x1F801080u
#define DMA_REG_DPCR 0x1F8010F0u
#define DMA_REG_DICR 0x1F8010F4u
#define DMA_DPCR_RESET 0x07654321u

/* Headers allowed in one linked-list walk. */
#define DMA_GPU_LL_NODE_LIMIT 0x40000u
/* A block start beyond this many words ends the run. */
#define DMA_MAX_TRANSFER_WORDS 0x80000u

/* ---- life cycle, registers, stepping --------------------------------------------- */

void dma_init(void);
uint32_t dma_read(uint32_t address); /* word-aligned */
void dma_write(uint32_t address, uint32_t value);
/* 8- and 16-bit writes: the value already shifted into its lanes. */
void dma_write_masked(uint32_t address, uint32_t lane_value, uint32_t lane_mask);
void dma_advance(uint32_t cycles);

/* Cycles until the next internal step; 0xFFFFFFFF when idle. */
uint32_t dma_cycles_to_internal_event(void);
/* Cycles until a completion could raise interrupt 3 (0xFFFFFFFF unless the
 * mask has bit 3); the deliverable form counts only channels that DICR
 * lets raise it. */
uint32_t dma_cycles_to_irq(uint32_t irq_mask);
uint32_t dma_cycles_to_deliverable_irq(uint32_t irq_mask);

int dma_cdrom_transfer_active(void);
int dma_gpu_linked_list_active(void);
uint32_t dma_get_dpcr(void);
uint32_t dma_get_dicr(void); /* read form: bit 31 the master flag */

/* ---- snapshot (machine snapshot section 12) ------------------------------------------ */

#define DMA_SNAPSHOT_BYTES 253u
uint32_t dma_snapshot_bytes(void);
/* The 253-byte little-endian record; nothing without a buffer. */
void dma_snapshot_write(uint8_t *out);
/* 1 after a restore; 0 for another length or a record that fails
 * validation, with the live controller unchanged. */
int dma_snapshot_read(const uint8_t *data, uint32_t length);
/* Why the last dma_snapshot_read returned 0: one line without a final full
 * stop, for the caller to print; NULL before any refusal and after a read
 * that restored. Valid until the next read. */
const char *dma_snapshot_refusal(void);

/* ---- diagnostics ----------------------------------------------------------------------- */

#define DMA_TRACE_ENTRIES 16384u
#define DMA_CDROM_HISTORY_ENTRIES 8192u
#define DMA_CD_LOG_ENTRIES 65536u

enum { DMA_TRACE_START = 0x53, DMA_TRACE_COMPLETE = 0x43, DMA_TRACE_DICR_WRITE = 0x57 };

typedef struct DmaTraceEntry {
    uint64_t seq;
    uint32_t frame;
    uint32_t kind;          /* DMA_TRACE_* */
    uint32_t channel;       /* 0xFFFFFFFF for a DICR write */
    uint32_t value;         /* the word count of a start */
    uint32_t reg_addr;      /* 0x1F8010F4 for a DICR write */
    uint32_t value_written; /* DICR writes */
    uint32_t lane_mask;     /* DICR writes: 0xFFFFFFFF whole-word, else the lanes */
    uint32_t madr, bcr, chcr;
    uint32_t dpcr;
    uint32_t dicr_before, dicr_after; /* read form */
    uint32_t i_stat_before, i_stat_after;
    uint32_t func_addr;
    uint32_t store_pc;
} DmaTraceEntry;

typedef struct CdDmaHistoryEntry {
    uint64_t seq;
    uint32_t start_frame, end_frame;
    uint32_t start_addr, end_addr;
    uint32_t words_requested, words_transferred;
    uint32_t bcr, chcr, dpcr;
    uint32_t dicr_start, dicr_end; /* read form */
    uint32_t i_stat_start, i_stat_end;
    uint32_t func_addr, store_pc; /* at the start */
    uint32_t sector_lba;
    uint32_t sector_bytes;
    uint32_t read_pos_start, read_pos_end;
    uint8_t sector_mode;
    uint8_t data_remaining_start, data_remaining_end;
    uint8_t completed; /* 1 all words moved, 0 cancelled */
    uint8_t first_count, last_count;
    uint32_t first_words[16];
    uint32_t last_words[16]; /* sliding window, oldest first */
} CdDmaHistoryEntry;

typedef struct DmaGpuOtCancel {
    uint32_t store_pc, chcr, nodes, words, cycles, chcr_reads;
} DmaGpuOtCancel;

typedef struct DmaGpuOtStats {
    uint64_t walks_started;
    uint64_t starts_refused; /* a walk was running */
    uint64_t walks_completed;
    uint64_t walks_cancelled;
    uint32_t last_nodes, max_nodes;
    uint32_t last_words, max_words;
    uint64_t last_cycles, max_cycles;
    uint8_t walk_active; /* filled only in the copy handed out */
    uint64_t chcr_reads;
    uint64_t chcr_reads_during_walk;
    uint32_t initiator_pc; /* channel 2's; filled only in the copy */
    uint32_t cancel_count;
    DmaGpuOtCancel cancels[8]; /* index = cancel count & 7 */
} DmaGpuOtStats;

typedef struct DmaDebugChannel {
    uint32_t madr, bcr, chcr;
    uint32_t busy, remaining, cycles;
} DmaDebugChannel;

typedef struct DmaDebugState {
    uint32_t dpcr;
    uint32_t dicr; /* read form */
    DmaDebugChannel ch[DMA_CHANNELS];
} DmaDebugState;

DmaDebugState *dma_debug_get_state(DmaDebugState *out);
DmaGpuOtStats *dma_debug_get_gpu_ot_stats(DmaGpuOtStats *out);
/* The ring (index = sequence & 0x3FFF) and the records ever written. */
uint64_t dma_debug_get_trace(const DmaTraceEntry **ring);
void dma_debug_clear_trace(void);
/* The ring (index = sequence & 0x1FFF) and the transfers opened so far
 * (an entry lands in its slot when its transfer finishes). */
uint64_t dma_debug_get_cdrom_history(const CdDmaHistoryEntry **ring);
/* Also closes an open capture (the transfer continues unrecorded). */
void dma_debug_clear_cdrom_history(void);
/* Completed CD-ROM loads by LBA, RAM address and length in bytes. */
uint32_t cd_dma_log_get_total(void);
/* An index below the total and among the last 65,536 fills the three
 * outs; otherwise *lba = -1 and the others are left alone. */
void cd_dma_log_get_entry(uint32_t index, int32_t *lba, uint32_t *address, uint32_t *length);

#ifdef __cplusplus
}
#endif

#endif
