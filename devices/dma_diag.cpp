// The DMA controller's diagnostics for the debug server and the post-load
// probes: the trace ring of starts, completions and DICR writes, the CD-ROM
// transfer history and load log, the ordering-table walk statistics and the
// snapshot record of the whole controller. Only written at fixed points of
// the controller's operations; nothing the guest sees depends on them.
#include <cstring>

#include "core/memory.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "devices/dma.h"
#include "devices/dma_neighbours.h"
#include "devices/dma_state.h"

namespace {

// Record n lives in slot n & 0x3FFF, so the entry count must stay a power of two and a cleared
// ring must restart from sequence 0.
DmaTraceEntry dma_trace[DMA_TRACE_ENTRIES];
uint64_t dma_trace_seq = 0;

CdDmaHistoryEntry cdrom_dma_history[DMA_CDROM_HISTORY_ENTRIES];
uint64_t cdrom_dma_history_seq = 0;
// Built outside the ring and copied in when the transfer finishes, so a reader of the ring doesn't
// meet a half-filled record.
CdDmaHistoryEntry cdrom_dma_active_entry;  // the entry being filled
bool cdrom_dma_history_active = false;

struct CdDmaLogRecord {
    int32_t lba;
    uint32_t ram_addr;
    uint32_t length;  // bytes
};
CdDmaLogRecord cd_dma_log[DMA_CD_LOG_ENTRIES];
// Next slot to write. It advances together with the total, so it equals the total's low 16 bits;
// cd_dma_log_get_entry relies on that to find a record from its index alone.
uint32_t cd_dma_log_head = 0;
uint32_t cd_dma_log_total = 0;

// Running totals: dma_diag_reset leaves these and the CD load log as they are.
DmaGpuOtStats gpu_ot_stats;
uint32_t gpu_ot_polls_this_walk = 0;
uint64_t gpu_ot_start_cycle = 0;

// Claims the next slot and stamps what the trace kinds share. The slot is cleared first because
// each kind fills only some fields; without that, a DICR write would show the channel registers of
// the record it replaces. The reference points into the ring itself.
DmaTraceEntry &next_trace_entry() {
    DmaTraceEntry &e = dma_trace[dma_trace_seq & (DMA_TRACE_ENTRIES - 1)];
    e = DmaTraceEntry{};
    e.seq = dma_trace_seq++;
    e.frame = uint32_t(s_frame_count);
    e.func_addr = g_debug_current_func_addr;
    e.store_pc = g_debug_last_store_pc;
    e.dpcr = g_dma.dpcr;
    return e;
}

// The caller passes the "before" values because the "after" values are read from the live
// registers here, so this must run once the controller has applied its change.
void trace_channel(uint32_t kind, int ch, uint32_t value, uint32_t dicr_before, uint32_t i_stat_before) {
    DmaTraceEntry &e = next_trace_entry();
    const DmaChannelRegs &c = g_dma.channels[ch];
    e.kind = kind;
    e.channel = uint32_t(ch);
    e.value = value;
    e.madr = c.madr;
    e.bcr = c.bcr;
    e.chcr = c.chcr;
    e.dicr_before = dicr_before;
    e.dicr_after = dicr_read_form(g_dma.dicr);
    e.i_stat_before = i_stat_before;
    e.i_stat_after = i_stat;
}

// The sector the drive holds, as the history records it.
struct CdSectorView {
    uint32_t lba, bytes, read_pos;
    uint8_t mode, remaining;
};

CdSectorView cd_sector_view() {
    CdromDebugSnapshot snap;
    std::memset(&snap, 0, sizeof snap);
    cdrom_debug_snapshot(&snap);
    CdSectorView v;
    v.lba = uint32_t(snap.last_sector_lba);
    // A current sector size of zero falls back to the size of the last sector; the mode below
    // treats zero as absent in the same way.
    v.bytes = snap.sector_size > 0 ? uint32_t(snap.sector_size) : uint32_t(snap.last_sector_size);
    v.read_pos = uint32_t(snap.sector_read_pos);
    v.mode = snap.last_sector_mode ? snap.last_sector_mode : snap.mode;
    // Compares with the current size, not the fallback: at size 2048, position 2044 gives 1 and
    // 2048 gives 0. With no current size the result is 0 even if bytes is not.
    v.remaining = snap.sector_read_pos < snap.sector_size ? 1 : 0;
    return v;
}

// Shared by completed and cancelled walks, so the maxima cover both.
void walk_finished(const GpuLinkedListWalker *w) {
    DmaGpuOtStats &s = gpu_ot_stats;
    s.last_nodes = w->nodes;
    s.last_words = w->words_total;
    s.last_cycles = psx_cycle_count - gpu_ot_start_cycle;
    if (s.last_nodes > s.max_nodes) s.max_nodes = s.last_nodes;
    if (s.last_words > s.max_words) s.max_words = s.last_words;
    if (s.last_cycles > s.max_cycles) s.max_cycles = s.last_cycles;
}

}  // namespace

// ---- recording points ---------------------------------------------------------------------

void dma_trace_start(int ch, uint32_t words, uint32_t dicr_before, uint32_t i_stat_before) {
    trace_channel(DMA_TRACE_START, ch, words, dicr_before, i_stat_before);
}

void dma_trace_complete(int ch, uint32_t dicr_before, uint32_t i_stat_before) {
    trace_channel(DMA_TRACE_COMPLETE, ch, 0, dicr_before, i_stat_before);
}

void dma_trace_dicr_write(uint32_t value, uint32_t lane_mask, uint32_t dicr_before, uint32_t i_stat_before) {
    DmaTraceEntry &e = next_trace_entry();
    e.kind = DMA_TRACE_DICR_WRITE;
    e.channel = 0xFFFFFFFFu;
    e.reg_addr = DMA_REG_DICR;
    e.value_written = value;
    e.lane_mask = lane_mask;
    e.dicr_before = dicr_before;
    e.dicr_after = dicr_read_form(g_dma.dicr);
    e.i_stat_before = i_stat_before;
    e.i_stat_after = i_stat;
}

void dma_diag_reset(void) {
    dma_debug_clear_trace();
    dma_debug_clear_cdrom_history();
}

// Opening over a capture that is still open replaces it: the earlier record never reaches the
// ring, though its sequence number stays used.
void dma_cdrom_history_open(uint32_t start_addr, uint32_t words) {
    const CdSectorView sector = cd_sector_view();
    const DmaChannelRegs &c = g_dma.channels[DMA_CH_CDROM];
    CdDmaHistoryEntry &e = cdrom_dma_active_entry;
    e = CdDmaHistoryEntry{};
    e.seq = cdrom_dma_history_seq++;
    e.start_frame = uint32_t(s_frame_count);
    e.start_addr = e.end_addr = start_addr;
    e.words_requested = words;
    e.bcr = c.bcr;
    e.chcr = c.chcr;
    e.dpcr = g_dma.dpcr;
    e.dicr_start = dicr_read_form(g_dma.dicr);
    e.i_stat_start = i_stat;
    e.func_addr = g_debug_current_func_addr;
    e.store_pc = g_debug_last_store_pc;
    e.sector_lba = sector.lba;
    e.sector_bytes = sector.bytes;
    e.read_pos_start = sector.read_pos;
    e.sector_mode = sector.mode;
    e.data_remaining_start = sector.remaining;
    cdrom_dma_history_active = true;
}

// Keeps both ends of the transfer. After 20 words, first_words holds words 0 to 15 and last_words
// holds 4 to 19; up to 16 words, the two arrays are the same.
void dma_cdrom_history_push(uint32_t word) {
    if (!cdrom_dma_history_active) return;
    CdDmaHistoryEntry &e = cdrom_dma_active_entry;
    if (e.first_count < 16) e.first_words[e.first_count++] = word;
    if (e.last_count < 16) {
        e.last_words[e.last_count++] = word;
    } else {
        // Drops the oldest word by moving the other 15 down one place; the ranges overlap, hence
        // memmove.
        std::memmove(e.last_words, e.last_words + 1, sizeof e.last_words - sizeof e.last_words[0]);
        e.last_words[15] = word;
    }
    e.words_transferred++;
}

void dma_cdrom_history_finish(uint32_t address, int completed) {
    if (!cdrom_dma_history_active) return;
    const CdSectorView sector = cd_sector_view();
    CdDmaHistoryEntry &e = cdrom_dma_active_entry;
    e.end_addr = address & g_psx_ram_mask;
    e.end_frame = uint32_t(s_frame_count);
    e.dicr_end = dicr_read_form(g_dma.dicr);
    e.i_stat_end = i_stat;
    e.read_pos_end = sector.read_pos;
    e.data_remaining_end = sector.remaining;
    e.completed = completed ? 1 : 0;
    // The slot comes from the number taken at opening: sequence 8195 goes to slot 3, over the
    // record 8192 earlier.
    cdrom_dma_history[e.seq & (DMA_CDROM_HISTORY_ENTRIES - 1)] = e;
    cdrom_dma_history_active = false;
}

void dma_cdrom_history_drop_open(void) {
    cdrom_dma_active_entry = CdDmaHistoryEntry{};
    cdrom_dma_history_active = false;
}

void dma_cd_log_record(uint32_t start_addr, uint32_t length) {
    // Loads starting in the top 256 KB of a 2 MB RAM are left out. Only the start is tested, so
    // one that begins below 0x1C0000 and runs into the area is logged. The comparison expects a
    // plain RAM offset, without segment bits.
    if (length == 0 || (start_addr >= 0x1C0000u && start_addr <= 0x1FFFFFu)) return;
    const int32_t lba = cdrom_get_setloc_lba();
    // No negative LBA is stored, which leaves -1 free to mean "no record" in cd_dma_log_get_entry.
    if (lba < 0) return;
    cd_dma_log[cd_dma_log_head] = CdDmaLogRecord{lba, start_addr, length};
    cd_dma_log_head = (cd_dma_log_head + 1) & (DMA_CD_LOG_ENTRIES - 1);
    cd_dma_log_total++;
}

void dma_ot_stats_walk_started(void) {
    gpu_ot_stats.walks_started++;
    gpu_ot_polls_this_walk = 0;
    gpu_ot_start_cycle = psx_cycle_count;
}

// Leaves the start cycle and poll count alone, since they belong to the walk still running.
void dma_ot_stats_start_refused(void) { gpu_ot_stats.starts_refused++; }

void dma_ot_stats_walk_completed(const GpuLinkedListWalker *w) {
    walk_finished(w);
    gpu_ot_stats.walks_completed++;
}

void dma_ot_stats_walk_cancelled(const GpuLinkedListWalker *w, uint32_t chcr) {
    // Must come first: the cancel record below takes its cycle count from last_cycles, which this
    // call sets.
    walk_finished(w);
    DmaGpuOtStats &s = gpu_ot_stats;
    DmaGpuOtCancel &r = s.cancels[s.cancel_count & 7u];
    r.store_pc = g_debug_last_store_pc;
    r.chcr = chcr;
    r.nodes = w->nodes;
    r.words = w->words_total;
    // Clamped rather than truncated, so a walk of 0x100000005 cycles doesn't read as 5.
    r.cycles = s.last_cycles > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(s.last_cycles);
    r.chcr_reads = gpu_ot_polls_this_walk;
    s.cancel_count++;
    s.walks_cancelled++;
}

void dma_ot_stats_chcr_read(bool walk_active) {
    gpu_ot_stats.chcr_reads++;
    if (!walk_active) return;
    gpu_ot_stats.chcr_reads_during_walk++;
    gpu_ot_polls_this_walk++;
}

// ---- getters ----------------------------------------------------------------------------------

extern "C" {

DmaDebugState *dma_debug_get_state(DmaDebugState *out) {
    if (!out) return out;
    out->dpcr = g_dma.dpcr;
    out->dicr = dicr_read_form(g_dma.dicr);
    for (int ch = 0; ch < DMA_CHANNELS; ++ch) {
        const DmaChannelRegs &c = g_dma.channels[ch];
        DmaDebugChannel &d = out->ch[ch];
        d.madr = c.madr;
        d.bcr = c.bcr;
        d.chcr = c.chcr;
        // Only the two MDEC channels and the CD-ROM have a stepped transfer record; the channel
        // test also keeps the mdec_async index to 0 or 1.
        const DmaAsyncTransfer *a = ch <= DMA_CH_MDEC_OUT ? &g_dma.mdec_async[ch]
                                    : ch == DMA_CH_CDROM  ? &g_dma.cdrom_async
                                                          : nullptr;
        const GpuLinkedListWalker &w = g_dma.gpu_linked_list;
        // A running transfer takes precedence over a held-back completion. The cycles field
        // changes meaning with the branch: credit here, the countdown for a list walk, otherwise
        // the cycles left before completion.
        if (a && a->active) {
            d.busy = 1;
            d.remaining = a->words_left;
            d.cycles = a->credit;
        } else if (ch == DMA_CH_GPU && w.active) {
            d.busy = 1;
            // Words left in the current node, not in the whole list: 5 words with index 2 gives 3.
            d.remaining = w.node_words - w.word_index;
            d.cycles = w.countdown;
        } else {
            const DmaDelayedCompletion &dc = g_dma.delayed_complete[ch];
            d.busy = dc.pending ? 1u : 0u;
            d.remaining = dc.words;
            d.cycles = dc.cycles_left;
        }
    }
    return out;
}

DmaGpuOtStats *dma_debug_get_gpu_ot_stats(DmaGpuOtStats *out) {
    if (!out) return out;
    *out = gpu_ot_stats;
    out->walk_active = g_dma.gpu_linked_list.active ? 1 : 0;
    out->initiator_pc = s_dma_ch_initiator_pc[DMA_CH_GPU];
    return out;
}

// Hands out the live ring, which later records overwrite. With a count of 20000, sequences 3616 to
// 19999 are still held.
uint64_t dma_debug_get_trace(const DmaTraceEntry **ring) {
    if (ring) *ring = dma_trace;
    return dma_trace_seq;
}

void dma_debug_clear_trace(void) {
    std::memset(dma_trace, 0, sizeof dma_trace);
    dma_trace_seq = 0;
}

// Numbers are taken at opening, so the newest slot may still hold an older record or zeros;
// compare its seq with the one expected.
uint64_t dma_debug_get_cdrom_history(const CdDmaHistoryEntry **ring) {
    if (ring) *ring = cdrom_dma_history;
    return cdrom_dma_history_seq;
}

void dma_debug_clear_cdrom_history(void) {
    std::memset(cdrom_dma_history, 0, sizeof cdrom_dma_history);
    cdrom_dma_history_seq = 0;
    // Without this, a transfer in progress would later store its old sequence number in the
    // restarted ring.
    dma_cdrom_history_drop_open();
}

uint32_t cd_dma_log_get_total(void) { return cd_dma_log_total; }

void cd_dma_log_get_entry(uint32_t index, int32_t *lba, uint32_t *address, uint32_t *length) {
    const uint32_t total = cd_dma_log_total;
    // With a total of 70000, indices 4464 to 69999 are retained. Testing the total first keeps the
    // subtraction from wrapping while the log is not yet full.
    const bool retained = index < total && (total <= DMA_CD_LOG_ENTRIES || index >= total - DMA_CD_LOG_ENTRIES);
    if (!retained) {
        if (lba) *lba = -1;
        return;
    }
    const CdDmaLogRecord &r = cd_dma_log[index & (DMA_CD_LOG_ENTRIES - 1)];
    if (lba) *lba = r.lba;
    if (address) *address = r.ram_addr;
    if (length) *length = r.length;
}

}  // extern "C"
