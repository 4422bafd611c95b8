// The DMA controller's state and the recording points shared by its source
// files (registers and stepping in dma.cpp, diagnostics in dma_diag.cpp,
// the snapshot in dma_snapshot.cpp). Not for other modules: they use
// devices/dma.h.
#pragma once

#include <cstdint>

#include "devices/dma.h"
#include "devices/dma_gpu_ll.h"

// CHCR bits.
constexpr uint32_t kChcrFromRam = 1u << 0;    // 1 RAM to device, 0 device to RAM
constexpr uint32_t kChcrStepDown = 1u << 1;   // each address 4 lower
constexpr uint32_t kChcrBusy = 1u << 24;      // start/busy
constexpr uint32_t kChcrTrigger = 1u << 28;
inline uint32_t chcr_sync_mode(uint32_t chcr) { return (chcr >> 9) & 3u; }

// DICR bits.
constexpr uint32_t kDicrForce = 1u << 15;
constexpr uint32_t kDicrMasterEnable = 1u << 23;
constexpr uint32_t kDicrFlags = 0x7F000000u;
constexpr uint32_t kDicrMasterFlag = 1u << 31;
// What a write replaces: bits 0-6 and 15-23 (7-14 are not writable; the
// flags are only cleared, by writing 1).
constexpr uint32_t kDicrWritable = 0x00FF807Fu;

struct DmaChannelRegs {
    uint32_t madr, bcr, chcr;
};

// A transfer that moves as guest time passes (MDEC in and out, CD-ROM).
struct DmaAsyncTransfer {
    uint8_t active;
    uint8_t started;
    uint32_t total_words;
    uint32_t words_left;
    uint32_t credit;     // guest cycles banked and not yet spent on words
    uint32_t start_addr; // CD-ROM only: the masked start address
};

// A completion held back so the guest sees the transfer take time (GPU
// blocks and the SPU set one; every channel has one).
struct DmaDelayedCompletion {
    uint8_t pending;
    uint32_t words;
    uint32_t cycles_left;
};

// Everything the snapshot holds.
struct DmaState {
    DmaChannelRegs channels[DMA_CHANNELS];
    uint32_t dpcr;
    uint32_t dicr; // as stored (bit 31 is computed on reads)
    DmaAsyncTransfer mdec_async[2];
    DmaAsyncTransfer cdrom_async;
    GpuLinkedListWalker gpu_linked_list;
    DmaDelayedCompletion delayed_complete[DMA_CHANNELS];
};

extern DmaState g_dma;
// g_debug_last_store_pc when each channel was last started.
extern uint32_t s_dma_ch_initiator_pc[DMA_CHANNELS];

inline bool dicr_master_flag(uint32_t dicr) {
    return (dicr & kDicrForce) || ((dicr & kDicrMasterEnable) && (dicr & kDicrFlags));
}
inline uint32_t dicr_read_form(uint32_t dicr) {
    return (dicr & ~kDicrMasterFlag) | (dicr_master_flag(dicr) ? kDicrMasterFlag : 0u);
}
inline bool dma_channel_enabled(int ch) { return (g_dma.dpcr >> (4 * ch + 3)) & 1u; }

// ---- recording points (dma_diag.cpp) ----------------------------------------------

// Trace records of a start (the word count; DICR and I_STAT found on entry)
// and of a completion (DICR and I_STAT before the flag).
void dma_trace_start(int ch, uint32_t words, uint32_t dicr_before, uint32_t i_stat_before);
void dma_trace_complete(int ch, uint32_t dicr_before, uint32_t i_stat_before);
void dma_trace_dicr_write(uint32_t value, uint32_t lane_mask, uint32_t dicr_before,
                          uint32_t i_stat_before);
// Empties the trace ring and the CD-ROM history (dma_init).
void dma_diag_reset(void);

// CD-ROM history: open at a transfer's start, push every word, finish at
// its end (completed 1) or cancel (completed 0) at the given address.
void dma_cdrom_history_open(uint32_t start_addr, uint32_t words);
void dma_cdrom_history_push(uint32_t word);
void dma_cdrom_history_finish(uint32_t address, int completed);
// Drops an open capture without recording it (a snapshot restore).
void dma_cdrom_history_drop_open(void);
// A completed upward load (written when the Setloc LBA is known and the
// length is not 0).
void dma_cd_log_record(uint32_t start_addr, uint32_t length);

// Walk statistics.
void dma_ot_stats_walk_started(void);
void dma_ot_stats_start_refused(void);
void dma_ot_stats_walk_completed(const GpuLinkedListWalker *w);
void dma_ot_stats_walk_cancelled(const GpuLinkedListWalker *w, uint32_t chcr);
void dma_ot_stats_chcr_read(bool walk_active);
