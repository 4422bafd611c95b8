// The DMA controller: registers, channel starts, completions and the DICR
// interrupt, the stepping of the transfers that move as guest time passes,
// and the operations table that connects the linked-list walker to the bus
// and GP0.
#include <cstdio>
#include <cstring>

#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_cycles.h"
#include "core/psx_neighbours.h"
#include "core/psx_ram_geometry.h"
#include "devices/dma.h"
#include "devices/dma_neighbours.h"
#include "devices/dma_state.h"
#include "gpu/gpu.h"

// Guest register writes start, stop and acknowledge transfers, and dma_advance carries them on as
// cycles pass, all on this one state object. GPU blocks, SPU, PIO and ordering-table clears move
// their words inside the CHCR write; MDEC, CD-ROM and GPU lists are only set up there and move
// their data in dma_advance. GPU blocks and SPU then sit in delayed_complete until a countdown
// ends. A transfer that finishes goes through complete_transfer, which clears the busy bit and may
// raise the interrupt, while a cancelled or dropped one bypasses it. The cycles_to functions read
// the same state to tell how soon something can happen.
DmaState g_dma;
// Held per channel because a start on another channel overwrites g_dma_initiator_pc; publish
// brings the right value back when a stepped transfer resumes.
uint32_t s_dma_ch_initiator_pc[DMA_CHANNELS];

extern "C" {
// Above 0 while a start or dma_advance is running. It is a count, so a nested entry would not
// clear it too early.
int32_t g_dma_exec_depth = 0;
// -1 outside a start or dma_advance.
int32_t g_dma_cur_ch = -1;
uint32_t g_dma_cur_madr = 0;
uint32_t g_dma_cur_bcr = 0;
uint32_t g_dma_initiator_pc = 0;
}

namespace {

// Cycle costs: MDEC in takes a word per cycle, MDEC out one per 14; the
// CD-ROM delivers a word per cycle; an SPU word holds the completion back
// 48 cycles, a GPU block word one.
constexpr uint32_t kMdecInCost = 1;
constexpr uint32_t kMdecOutCost = 14;
constexpr uint32_t kSpuCyclesPerWord = 48;

// The CD-ROM loads the runtime neither reports to overlay capture nor logs
// (the BIOS's own buffers at the top of the first 2 MiB).
constexpr uint32_t kCdQuietLo = 0x1C0000u;
constexpr uint32_t kCdQuietHi = 0x1FFFFFu;

// BCR 0x00100020 means blocks of 0x20 words, 0x10 of them: 512 words in slice mode.
inline uint32_t bcr_bs(uint32_t bcr) { return bcr & 0xFFFFu; }
inline uint32_t bcr_ba(uint32_t bcr) { return bcr >> 16; }

// Transfers stay inside RAM: the start is word-aligned and masked into it,
// and every step wraps there.
inline uint32_t start_address(uint32_t madr) { return madr & g_psx_ram_mask & 0x7FFFFCu; }
inline uint32_t step_address(uint32_t address, uint32_t chcr) {
    // With a 2 MiB mask, going up from 0x1FFFFC gives 0, and going down from 0 gives 0x1FFFFC.
    const uint32_t next = (chcr & kChcrStepDown) ? address - 4u : address + 4u;
    return next & g_psx_ram_mask & 0x7FFFFFu;
}

// Only the start address decides, so a load from 0x1BFFFC is reported even when it runs on into
// the quiet range.
inline bool cd_reported(uint32_t start) { return start < kCdQuietLo || start > kCdQuietHi; }
// The byte length of a load, clipped to the end of RAM.
inline uint32_t cd_clip_length(uint32_t start, uint32_t words) {
    // Computed in 64 bits so that a large word count cannot wrap. In 2 MiB of RAM, 1,024 words
    // from 0x1FF800 are 4,096 bytes, clipped to the 2,048 that remain.
    const uint64_t bytes = uint64_t(words) * 4u;
    const uint64_t room = g_psx_ram_size - start;
    return uint32_t(bytes < room ? bytes : room);
}

inline uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

// The words a start moves by the common rule.
uint32_t start_word_count(int ch) {
    const DmaChannelRegs &c = g_dma.channels[ch];
    const uint32_t bs = bcr_bs(c.bcr), ba = bcr_ba(c.bcr);
    // A zero block size on the CD-ROM channel takes the length from the drive, in every sync mode,
    // and BA is ignored.
    if (ch == DMA_CH_CDROM && bs == 0) return cdrom_dma_sector_word_count();
    // A zero BS stands for 65,536 words and a zero BA for one block, so BS 0 with BA 2 is 131,072
    // words. The largest product still fits 32 bits.
    if (chcr_sync_mode(c.chcr) == 1) return (bs ? bs : 0x10000u) * (ba ? ba : 1u);
    return bs ? bs : 0x10000u;
}

// Sets the globals that describe the running transfer before dma_advance moves data for it, since
// the start that first set them has reset the channel to -1. The caller keeps g_dma_cur_madr up to
// date itself.
void publish(int ch) {
    g_dma_cur_ch = ch;
    g_dma_cur_bcr = g_dma.channels[ch].bcr;
    g_dma_initiator_pc = s_dma_ch_initiator_pc[ch];
}

// ---- completion and the DICR interrupt ------------------------------------------

// Interrupt 3 is raised exactly when the master flag goes from 0 to 1.
void complete_transfer(int ch) {
    DmaChannelRegs &c = g_dma.channels[ch];
    const uint32_t old = g_dma.dicr, i_stat_before = i_stat;
    c.chcr &= ~(kChcrBusy | kChcrTrigger);
    // Without both the channel's enable and the master enable the transfer still ends, but leaves
    // no flag behind.
    if ((g_dma.dicr & (1u << (16 + ch))) && (g_dma.dicr & kDicrMasterEnable)) {
        g_dma.dicr |= 1u << (24 + ch);
        // If channel 2's flag is still set when channel 4 completes, channel 4's flag is added but
        // no new interrupt is raised; the guest must find it by reading DICR.
        if ((old & (kDicrFlags | kDicrForce)) == 0) psx_irq_raise(PSX_IRQ_DMA, int((g_dma.dicr >> 24) & 0x7Fu));
    }
    dma_trace_complete(ch, dicr_read_form(old), i_stat_before);
    event_ring_record_aux(6, ch, c.chcr);
    event_ring_record_aux(10, ch + 1, c.chcr);
}

// The completion waits (the guest sees the transfer take time), except
// while the clock is frozen for a render pass.
void complete_later(int ch, uint32_t words, uint32_t cycles) {
    if (g_psx_render_pass_active) {
        // Drops an earlier wait on this channel, which would otherwise complete it a second time
        // later.
        g_dma.delayed_complete[ch] = DmaDelayedCompletion{};
        complete_transfer(ch);
        return;
    }
    // Each channel has one slot, so a new start replaces a wait still running there.
    g_dma.delayed_complete[ch] = DmaDelayedCompletion{1, words, cycles};
    event_ring_record_aux(8, ch, g_dma.channels[ch].chcr);
}

// whole-word writes pass lanes 0xFFFFFFFF
void write_dicr(uint32_t value, uint32_t lanes) {
    const uint32_t old = g_dma.dicr, i_stat_before = i_stat;
    const uint32_t replaced = kDicrWritable & lanes;
    uint32_t next = (old & ~replaced) | (value & replaced);
    // Masking with the lanes keeps a partial write from clearing flags in bytes it does not cover.
    next &= ~(value & lanes & kDicrFlags);  // a 1 clears its flag
    g_dma.dicr = next;
    // A DICR write can raise the interrupt by itself when it turns the master flag on. A write
    // that leaves the flag on raises nothing.
    if (!dicr_master_flag(old) && dicr_master_flag(next))
        psx_irq_raise(PSX_IRQ_DMA, int((next >> 24) & 0x7Fu));
    dma_trace_dicr_write(value, lanes, dicr_read_form(old), i_stat_before);
}

// ---- the linked-list walker's operations -----------------------------------------

void gpu_ll_complete(void *, int stopped_by_limit);

uint32_t gpu_ll_resolve_address(void *, uint32_t address) { return psx_mod_gpu_dma_resolve_address(address); }
uint32_t gpu_ll_read_word(void *, uint32_t address) { return psx_read_word(address); }
void gpu_ll_observe_header(void *, uint32_t node, uint32_t header) {
    gpu_ws_validate_linked_list_header(node, header);
}
// Names the node and its length to the GP0 side, and answers 1 for every node.
int gpu_ll_begin_node(void *, uint32_t node, uint32_t words) {
    gpu_ws_validate_linked_list_node(node, words);
    gpu_set_gp0_linked_list_node(node, words);
    return 1;
}
// The source address is set before the word is written, as start_gpu also does, so that the two
// belong together.
void gpu_ll_emit_word(void *, uint32_t address, uint32_t word) {
    gpu_set_gp0_source(address);
    gpu_write_gp0(word);
}

const GpuLinkedListOps gpu_ll_ops = {gpu_ll_resolve_address, gpu_ll_read_word, gpu_ll_observe_header,
                                     gpu_ll_begin_node,      gpu_ll_emit_word, gpu_ll_complete};

void gpu_ll_complete(void *, int stopped_by_limit) {
    GpuLinkedListWalker &w = g_dma.gpu_linked_list;
    // Walk statistics and MADR take their values from the walker, so both are settled before
    // complete_transfer clears busy and may interrupt.
    dma_ot_stats_walk_completed(&w);
    // A list cut off by the limit leaves MADR at the node where it stopped.
    g_dma.channels[DMA_CH_GPU].madr = stopped_by_limit ? w.cur_addr : GPU_LL_END_MARKER;
    gpu_ws_end_linked_list();
    complete_transfer(DMA_CH_GPU);
}

// While the clock is frozen for a render pass a walk runs to its end at once.
void walk_run_frozen() {
    // An unlimited budget alone is not relied on to finish the list: the loop repeats until the
    // walker goes inactive, which leaves the completion to gpu_ll_complete.
    GpuLinkedListWalker &w = g_dma.gpu_linked_list;
    while (w.active && g_psx_render_pass_active) dma_gpu_ll_advance(&w, 0xFFFFFFFFu, &gpu_ll_ops, nullptr);
}

// ---- channel starts ---------------------------------------------------------------

void start_mdec(int ch, uint32_t words) {
    DmaAsyncTransfer &a = g_dma.mdec_async[ch];
    // A second start leaves the running transfer with its own word count and credit.
    if (a.active) return;
    a = DmaAsyncTransfer{};
    a.active = 1;
    // No word moves here; advance_mdec_channel counts words_left down and needs total_words for
    // the closing report.
    a.total_words = a.words_left = words;
    const uint32_t start = start_address(g_dma.channels[ch].madr);
    if (ch == DMA_CH_MDEC_IN)
        mdec_debug_dma_in_start(start);
    else
        mdec_debug_dma_out_start(start);
    a.started = 1;
}

void start_linked_list() {
    DmaChannelRegs &c = g_dma.channels[DMA_CH_GPU];
    GpuLinkedListWalker &w = g_dma.gpu_linked_list;
    if (w.active) {
        dma_ot_stats_start_refused();  // the running walk continues
        return;
    }
    // The start goes through the same address hook that the walker is given for its operations.
    const uint32_t start = psx_mod_gpu_dma_resolve_address(c.madr);
    gpu_ws_begin_linked_list();
    // The prepass gets the list before the walk begins, so it comes ahead of the first word sent
    // to GP0.
    gpu_ws_prepass_linked_list(start);
    dma_gpu_ll_start(&w, start, DMA_GPU_LL_NODE_LIMIT);
    event_ring_record_aux(8, DMA_CH_GPU, c.chcr);
    dma_ot_stats_walk_started();
    // Outside a render pass this does nothing, and dma_advance moves the list on.
    walk_run_frozen();
}

void start_gpu() {
    DmaChannelRegs &c = g_dma.channels[DMA_CH_GPU];
    const uint32_t sync = chcr_sync_mode(c.chcr);
    const bool to_gpu = c.chcr & kChcrFromRam;
    if (to_gpu && sync == 2) {
        start_linked_list();
        return;
    }
    if (!to_gpu && sync != 1) {
        complete_transfer(DMA_CH_GPU);  // GPU to RAM outside slice mode: no data
        return;
    }
    const uint32_t bs = bcr_bs(c.bcr), ba = bcr_ba(c.bcr);
    // Slice mode takes BS x BA as they stand (a zero moves nothing).
    const uint32_t words = sync == 1 ? bs * ba : (bs ? bs : 0x10000u);
    const uint32_t start = start_address(c.madr);
    uint32_t address = start;
    // The whole block moves before the CHCR write returns; only its completion is spread over
    // time.
    for (uint32_t i = 0; i < words; ++i) {
        if (to_gpu) {
            const uint32_t word = psx_read_word(address);
            gpu_set_gp0_source(address);
            gpu_write_gp0(word);
        } else {
            psx_write_word(address, gpu_read_gpuread());
        }
        address = step_address(address, c.chcr);
    }
    // With nothing moved there is no time to simulate, so the channel completes at once and MADR
    // gets the masked start.
    if (words == 0) {
        c.madr = start;
        complete_transfer(DMA_CH_GPU);
        return;
    }
    c.madr = address;
    // A block of 16 x 32 words keeps the channel busy for 512 cycles, although MADR already points
    // past its last word.
    complete_later(DMA_CH_GPU, words, words);
}

void start_cdrom() {
    DmaChannelRegs &c = g_dma.channels[DMA_CH_CDROM];
    if (c.chcr & kChcrFromRam) {
        // Busy goes off without complete_transfer, so neither a DICR flag nor an interrupt
        // follows.
        c.chcr &= ~(kChcrBusy | kChcrTrigger);  // the drive takes no data: dropped
        return;
    }
    DmaAsyncTransfer &a = g_dma.cdrom_async;
    if (a.active) return;
    const uint32_t bs = bcr_bs(c.bcr), ba = bcr_ba(c.bcr);
    uint32_t words = bs ? bs : cdrom_dma_sector_word_count();
    // Applies only to a nonzero BS; otherwise the drive's sector length stands even in slice mode.
    if (chcr_sync_mode(c.chcr) == 1 && bs) words = bs * (ba ? ba : 1u);
    a = DmaAsyncTransfer{};
    a.active = 1;
    a.total_words = a.words_left = words;
    // Kept because MADR moves during the load, while the capture and log calls at the end need the
    // original start.
    a.start_addr = start_address(c.madr);
    dma_cdrom_history_open(a.start_addr, words);
    // advance_cdrom returns early when no words are left, so an empty load has to be completed
    // here or it would stay busy.
    if (words == 0) {
        dma_cdrom_history_finish(c.madr, 1);
        a = DmaAsyncTransfer{};
        g_dma.delayed_complete[DMA_CH_CDROM] = DmaDelayedCompletion{};
        complete_transfer(DMA_CH_CDROM);
    }
}

void start_spu(uint32_t words) {
    DmaChannelRegs &c = g_dma.channels[DMA_CH_SPU];
    const bool to_spu = c.chcr & kChcrFromRam;
    const uint32_t start = start_address(c.madr);
    uint32_t address = start;
    for (uint32_t i = 0; i < words; ++i) {
        if (to_spu)
            spu_dma_write(psx_read_word(address));
        else
            psx_write_word(address, spu_dma_read());
        address = step_address(address, c.chcr);
    }
    // 8 and 11 are AUDIO_EVENT_DMA_TO_SPU and AUDIO_EVENT_DMA_FROM_SPU; extra carries the start
    // address, not the end.
    audio_trace_event(to_spu ? 8 : 11, int32_t(words), start);
    c.madr = address;
    // 512 words hold the completion back 24,576 cycles. The 64-bit product lets a huge count
    // saturate instead of wrapping to a short wait.
    const uint64_t delay = uint64_t(words) * kSpuCyclesPerWord;
    complete_later(DMA_CH_SPU, words, delay > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(delay));
}

void start_pio(uint32_t words) {
    DmaChannelRegs &c = g_dma.channels[DMA_CH_PIO];
    uint32_t address = start_address(c.madr);
    // No device is attached: words going out are read and dropped, words coming in are zeros, and
    // the completion follows without a delay.
    for (uint32_t i = 0; i < words; ++i) {
        if (c.chcr & kChcrFromRam)
            (void)psx_read_word(address);
        else
            psx_write_word(address, 0);
        address = step_address(address, c.chcr);
    }
    c.madr = address;
    complete_transfer(DMA_CH_PIO);
}

// An empty ordering table, whatever the mode and direction bits: going
// down from the start, each entry links to the one below it, the last holds
// the end marker.
void start_otc() {
    DmaChannelRegs &c = g_dma.channels[DMA_CH_OTC];
    const uint32_t bs = bcr_bs(c.bcr);
    const uint32_t words = bs ? bs : 0x10000u;
    uint32_t address = start_address(c.madr);
    for (uint32_t i = 0; i < words; ++i) {
        // Three words from 0x1000 store 0x0FFC at 0x1000, 0x0FF8 at 0x0FFC and the end marker at
        // 0x0FF8.
        const uint32_t entry = i + 1 == words ? GPU_LL_END_MARKER : ((address - 4u) & 0xFFFFFFu);
        psx_write_word(address, entry);
        address = (address - 4u) & g_psx_ram_mask & 0x7FFFFFu;
    }
    // Unlike the other block transfers, this one leaves MADR as the guest wrote it.
    complete_transfer(DMA_CH_OTC);
}

void try_execute(int ch) {
    DmaChannelRegs &c = g_dma.channels[ch];
    // A channel made busy while DPCR disables it does not start here, and since a DPCR write
    // starts nothing, it needs another CHCR write once enabled.
    if (!(c.chcr & kChcrBusy) || !dma_channel_enabled(ch)) return;
    const uint32_t dicr_on_entry = dicr_read_form(g_dma.dicr), i_stat_on_entry = i_stat;
    // The trigger is used up by the start, while busy stays set until the transfer completes or is
    // dropped.
    c.chcr &= ~kChcrTrigger;
    const uint32_t words = start_word_count(ch);
    dma_trace_start(ch, words, dicr_on_entry, i_stat_on_entry);
    event_ring_record_aux(5, ch, c.chcr);
    event_ring_record_aux(9, ch + 1, start_word_count(ch));

    const uint32_t sync = chcr_sync_mode(c.chcr);
    const bool linked_list = ch == DMA_CH_GPU && sync == 2;
    // Slice mode multiplies two guest values and the CD-ROM length may come from the drive, so
    // these are checked before a word moves. Other counts cannot pass 65,536, and a linked list
    // does not take its length from BCR.
    if (!linked_list && (sync == 1 || (ch == DMA_CH_CDROM && bcr_bs(c.bcr) == 0)) &&
        words > DMA_MAX_TRANSFER_WORDS) {
        char message[160];
        std::snprintf(message, sizeof message,
                      "DMA ch%d insane transfer length 0x%X words (MADR=0x%08X BCR=0x%08X CHCR=0x%08X)", ch,
                      words, c.madr, c.bcr, c.chcr);
        psx_fatal_halt(message);
    }

    g_dma_cur_bcr = c.bcr;
    // The last store is taken as the one that started the channel, and is saved per channel for
    // the steps that follow later.
    s_dma_ch_initiator_pc[ch] = g_dma_initiator_pc = g_debug_last_store_pc;
    g_dma_cur_ch = ch;
    g_dma_exec_depth++;
    g_dma_cur_madr = c.madr;
    switch (ch) {
    case DMA_CH_MDEC_IN:
    case DMA_CH_MDEC_OUT: start_mdec(ch, words); break;
    case DMA_CH_GPU: start_gpu(); break;
    case DMA_CH_CDROM: start_cdrom(); break;
    case DMA_CH_SPU: start_spu(words); break;
    case DMA_CH_PIO: start_pio(words); break;
    default: start_otc(); break;
    }
    g_dma_exec_depth--;
    g_dma_cur_ch = -1;
}

// A CHCR write with the busy bit clear stops what runs on the channel; no
// flag or interrupt results.
void cancel_async_transfer(int ch) {
    switch (ch) {
    case DMA_CH_MDEC_IN:
    case DMA_CH_MDEC_OUT: g_dma.mdec_async[ch] = DmaAsyncTransfer{}; break;
    case DMA_CH_CDROM:
        // The history is closed with 0 here and with 1 when a load completes, even if no load was
        // active.
        dma_cdrom_history_finish(g_dma.channels[ch].madr, 0);
        g_dma.cdrom_async = DmaAsyncTransfer{};
        break;
    case DMA_CH_GPU:
        if (g_dma.gpu_linked_list.active) {
            // Statistics and the end of the list come before the cancel, while the walker still
            // holds its position.
            dma_ot_stats_walk_cancelled(&g_dma.gpu_linked_list, g_dma.channels[ch].chcr);
            gpu_ws_end_linked_list();
            dma_gpu_ll_cancel(&g_dma.gpu_linked_list);
        }
        break;
    default: break;
    }
    // A cancelled SPU or GPU block has already moved its words; dropping the wait only keeps its
    // flag and interrupt from coming.
    g_dma.delayed_complete[ch] = DmaDelayedCompletion{};
}

void write_chcr(int ch, uint32_t value, uint32_t lanes) {
    DmaChannelRegs &c = g_dma.channels[ch];
    c.chcr = (c.chcr & ~lanes) | (value & lanes);
    // A partial write that misses the busy bit changes the other bits but neither starts nor
    // cancels anything.
    if (!(lanes & kChcrBusy)) return;
    if (c.chcr & kChcrBusy)
        try_execute(ch);
    else
        cancel_async_transfer(ch);
}

// ---- stepping ---------------------------------------------------------------------

void end_mdec(int ch, uint32_t address) {
    DmaAsyncTransfer &a = g_dma.mdec_async[ch];
    // The report needs total_words, so it comes before the slot is cleared.
    if (ch == DMA_CH_MDEC_IN)
        mdec_debug_dma_in_end(address, a.total_words);
    else
        mdec_debug_dma_out_end(address);
    a = DmaAsyncTransfer{};
    complete_transfer(ch);
}

inline bool mdec_ready(int ch) { return ch == DMA_CH_MDEC_IN ? mdec_dma_write_ready() : mdec_dma_read_ready(); }
inline bool mdec_wrong_direction(int ch, uint32_t chcr) {
    return ch == DMA_CH_MDEC_IN ? !(chcr & kChcrFromRam) : (chcr & kChcrFromRam) != 0;
}

void advance_mdec_channel(int ch, uint32_t cycles) {
    DmaAsyncTransfer &a = g_dma.mdec_async[ch];
    DmaChannelRegs &c = g_dma.channels[ch];
    // A paused channel keeps its progress, and the cycles that pass meanwhile are not credited.
    if (!(c.chcr & kChcrBusy) || !dma_channel_enabled(ch)) return;
    if (mdec_wrong_direction(ch, c.chcr)) {
        end_mdec(ch, start_address(c.madr));  // completes without data
        return;
    }
    if (!mdec_ready(ch)) return;  // nothing banked while the MDEC waits
    const uint32_t cost = ch == DMA_CH_MDEC_IN ? kMdecInCost : kMdecOutCost;
    uint32_t limit;
    const uint32_t credit = a.credit + cycles;
    // An unsigned sum smaller than one of its parts has wrapped, so the credit is held at its
    // maximum.
    if (credit < a.credit) {
        a.credit = 0xFFFFFFFFu;
        limit = 0xFFFFFFFFu / cost;
    } else {
        a.credit = credit;
        if (credit < cost) return;
        // MDEC output with 10 cycles banked and 20 new ones has 30: two words for 28, with 2 left
        // for the next call.
        limit = credit / cost;
    }
    publish(ch);
    const uint32_t most = min_u32(a.words_left, limit);
    uint32_t address = start_address(c.madr), moved = 0;
    if (ch == DMA_CH_MDEC_OUT) {
        // Readiness is tested again for each word because the MDEC can run dry before the budget
        // is spent.
        while (moved < most && mdec_dma_read_ready()) {
            g_dma_cur_madr = address;
            psx_write_word(address, mdec_dma_read_word());
            address = step_address(address, c.chcr);
            ++moved;
        }
    } else if (!(c.chcr & kChcrStepDown)) {
        // Upward input goes in runs straight from RAM, never past its end.
        const uint8_t *ram = memory_get_ram_ptr();
        while (moved < most && mdec_dma_write_ready()) {
            // In 2 MiB of RAM a run from 0x1FFFF0 is cut to 4 words; the address then wraps to 0
            // and the loop goes on from there.
            const uint32_t run = min_u32(most - moved, (g_psx_ram_size - address) / 4u);
            uint32_t taken = mdec_dma_write_words(reinterpret_cast<const uint32_t *>(ram + address), run);
            // Ready but taking nothing would otherwise repeat this loop forever.
            if (taken == 0) break;
            if (taken > run) taken = run;
            moved += taken;
            address = (address + 4u * taken) & g_psx_ram_mask & 0x7FFFFFu;
        }
    } else {
        while (moved < most && mdec_dma_write_ready()) {
            mdec_dma_write_word(psx_read_word(address));
            address = step_address(address, c.chcr);
            ++moved;
        }
    }
    if (moved == 0) return;
    // MADR is both what the guest reads as progress and where the next call resumes.
    c.madr = address;
    a.credit -= moved * cost;
    a.words_left -= moved;
    if (a.words_left == 0) end_mdec(ch, address);
}

void advance_cdrom(uint32_t cycles) {
    DmaAsyncTransfer &a = g_dma.cdrom_async;
    DmaChannelRegs &c = g_dma.channels[DMA_CH_CDROM];
    if (!a.active || !(c.chcr & kChcrBusy) || !dma_channel_enabled(DMA_CH_CDROM) || (c.chcr & kChcrFromRam) ||
        !cdrom_dma_ready())
        return;
    // One word per cycle; cycles not spent while data was there stay banked.
    uint32_t budget = cycles + a.credit;
    // A wrapped sum becomes the largest budget instead of a tiny one.
    if (budget < cycles) budget = 0xFFFFFFFFu;
    a.credit = budget;
    publish(DMA_CH_CDROM);
    // True only until the first word moves, so the capture is told of the range before the load
    // overwrites it.
    if (a.words_left == a.total_words && budget > 0 && cd_reported(a.start_addr))
        overlay_capture_before_dma(a.start_addr, cd_clip_length(a.start_addr, a.total_words));
    if (a.words_left == 0 || budget == 0) return;
    uint32_t address = start_address(c.madr), moved = 0;
    while (cdrom_dma_ready()) {
        const uint32_t word = cdrom_dma_read();
        g_dma_cur_madr = address;
        psx_write_word(address, word);
        dma_cdrom_history_push(word);
        dirty_ram_mark_executable_range(address, 4);  // loaded words may be code
        address = step_address(address, c.chcr);
        --a.words_left;
        // The budget and the length are tested after the move; both are known to be nonzero on
        // entry to the loop.
        if (++moved == budget || a.words_left == 0) break;
    }
    if (moved == 0) return;
    a.credit -= moved;
    c.madr = address;
    if (a.words_left) return;
    dma_cdrom_history_finish(address, 1);
    // A downward load ends below its start, so start and length would not describe the bytes it
    // wrote.
    if (!(c.chcr & kChcrStepDown) && a.total_words > 0 && cd_reported(a.start_addr)) {
        const uint32_t length = cd_clip_length(a.start_addr, a.total_words);
        dma_cd_log_record(a.start_addr, length);
        overlay_capture_on_dma(a.start_addr, length, memory_get_ram_ptr() + a.start_addr);
    }
    // The slot is emptied before completing, so the channel is free for a new load once busy goes
    // off.
    a = DmaAsyncTransfer{};
    g_dma.delayed_complete[DMA_CH_CDROM] = DmaDelayedCompletion{};
    complete_transfer(DMA_CH_CDROM);
}

// ---- register decoding --------------------------------------------------------------

// Channel n's block: MADR, BCR, CHCR, and a fourth word that reads 0 and
// ignores writes. -1 outside the channel blocks.
inline int channel_of(uint32_t address, uint32_t *offset) {
    // Base + 0x28 is channel 2 with offset 8, its CHCR.
    if (address < DMA_REG_BASE || address >= DMA_REG_BASE + 16u * DMA_CHANNELS) return -1;
    *offset = (address - DMA_REG_BASE) & 0xFu;
    return int((address - DMA_REG_BASE) >> 4);
}

uint32_t *channel_reg(int ch, uint32_t offset) {
    DmaChannelRegs &c = g_dma.channels[ch];
    switch (offset) {
    case 0x0: return &c.madr;
    case 0x4: return &c.bcr;
    case 0x8: return &c.chcr;
    default: return nullptr;
    }
}

void write_register(uint32_t address, uint32_t value, uint32_t lanes) {
    // Drops the segment bits and the byte offset, so 0x9F8010F0 and 0xBF8010F0 both decode as
    // 0x1F8010F0.
    const uint32_t a = address & 0x1FFFFFFCu;
    if (a == DMA_REG_DPCR) {
        g_dma.dpcr = (g_dma.dpcr & ~lanes) | (value & lanes);  // enabling starts nothing
        return;
    }
    if (a == DMA_REG_DICR) {
        write_dicr(value, lanes);
        return;
    }
    uint32_t offset = 0;
    const int ch = channel_of(a, &offset);
    if (ch < 0) {
        g_io_openbus_writes++;
        return;
    }
    // CHCR is kept out of the plain store below because writing it can start or cancel a transfer.
    if (offset == 0x8) {
        write_chcr(ch, value, lanes);
        return;
    }
    // MADR is stored as written, and start_address masks it when a transfer uses it.
    if (uint32_t *reg = channel_reg(ch, offset)) *reg = (*reg & ~lanes) | (value & lanes);
}

// The cycles until a completion, counting every channel or only those whose
// DICR enable and the master enable are set.
uint32_t cycles_to_completion(bool deliverable_only) {
    auto counts = [&](int ch) {
        return !deliverable_only || ((g_dma.dicr & (1u << (16 + ch))) && (g_dma.dicr & kDicrMasterEnable));
    };
    auto words_due = [](const DmaAsyncTransfer &a) {
        // Takes each word as one cycle. An MDEC output word costs 14, so there the answer is an
        // early bound: 100 words with 10 banked give 90.
        return a.credit >= a.words_left ? 0u : a.words_left - a.credit;
    };
    uint32_t e = 0xFFFFFFFFu;
    for (int ch = DMA_CH_MDEC_IN; ch <= DMA_CH_MDEC_OUT; ++ch) {
        const DmaAsyncTransfer &a = g_dma.mdec_async[ch];
        if (a.active && a.words_left && counts(ch)) e = min_u32(e, words_due(a));
    }
    const DmaAsyncTransfer &cd = g_dma.cdrom_async;
    if (cd.active && cd.words_left && counts(DMA_CH_CDROM)) e = min_u32(e, words_due(cd));
    // The walker supplies its own estimate, and DICR alone decides whether it counts.
    if (counts(DMA_CH_GPU)) e = min_u32(e, dma_gpu_ll_cycles_to_event(&g_dma.gpu_linked_list));
    for (int ch = 0; ch < DMA_CHANNELS; ++ch) {
        const DmaDelayedCompletion &d = g_dma.delayed_complete[ch];
        if (d.pending && counts(ch)) e = min_u32(e, d.cycles_left);
    }
    return e;
}

}  // namespace

extern "C" {

void dma_init(void) {
    // Drops running transfers, waits and banked cycles together with the registers.
    g_dma = DmaState{};
    g_dma.dpcr = DMA_DPCR_RESET;
    g_dma.dicr = 0;
    std::memset(s_dma_ch_initiator_pc, 0, sizeof s_dma_ch_initiator_pc);
    dma_diag_reset();
}

uint32_t dma_read(uint32_t address) {
    const uint32_t a = address & 0x1FFFFFFCu;
    if (a == DMA_REG_DPCR) return g_dma.dpcr;
    if (a == DMA_REG_DICR) return dicr_read_form(g_dma.dicr);
    uint32_t offset = 0;
    const int ch = channel_of(a, &offset);
    if (ch < 0) {
        g_io_openbus_reads++;
        return 0;
    }
    if (ch == DMA_CH_GPU && offset == 0x8) dma_ot_stats_chcr_read(g_dma.gpu_linked_list.active != 0);
    const uint32_t *reg = channel_reg(ch, offset);
    return reg ? *reg : 0u;
}

void dma_write(uint32_t address, uint32_t value) { write_register(address, value, 0xFFFFFFFFu); }

void dma_write_masked(uint32_t address, uint32_t lane_value, uint32_t lane_mask) {
    write_register(address, lane_value, lane_mask);
}

void dma_advance(uint32_t cycles) {
    if (cycles == 0) return;
    g_dma_exec_depth++;
    if (g_dma.mdec_async[0].active) advance_mdec_channel(DMA_CH_MDEC_IN, cycles);
    if (g_dma.mdec_async[1].active) advance_mdec_channel(DMA_CH_MDEC_OUT, cycles);
    GpuLinkedListWalker &w = g_dma.gpu_linked_list;
    // The walk pauses while the channel is disabled or not busy and resumes from the walker's own
    // position.
    if (w.active && (g_dma.channels[DMA_CH_GPU].chcr & kChcrBusy) && dma_channel_enabled(DMA_CH_GPU)) {
        publish(DMA_CH_GPU);
        g_dma_cur_madr = w.cur_addr;
        dma_gpu_ll_advance(&w, cycles, &gpu_ll_ops, nullptr);
    }
    advance_cdrom(cycles);
    // These countdowns run on even when DPCR disables the channel, unlike the data moves above.
    for (int ch = 0; ch < DMA_CHANNELS; ++ch) {
        DmaDelayedCompletion &d = g_dma.delayed_complete[ch];
        if (!d.pending) continue;
        if (d.cycles_left <= cycles) {
            // Emptied before completing, so one wait gives one completion.
            d = DmaDelayedCompletion{};
            complete_transfer(ch);
        } else {
            d.cycles_left -= cycles;
        }
    }
    g_dma_exec_depth--;
    g_dma_cur_ch = -1;
}

// Finds the next moment at which dma_advance has work, which may be a single word and not a
// completion. 0xFFFFFFFF means nothing is due.
uint32_t dma_cycles_to_internal_event(void) {
    uint32_t e = 0xFFFFFFFFu;
    for (int ch = DMA_CH_MDEC_IN; ch <= DMA_CH_MDEC_OUT; ++ch) {
        const DmaAsyncTransfer &a = g_dma.mdec_async[ch];
        const uint32_t chcr = g_dma.channels[ch].chcr;
        if (!a.active || !a.words_left || !(chcr & kChcrBusy) || !dma_channel_enabled(ch)) continue;
        if (mdec_wrong_direction(ch, chcr)) {
            // Such a channel ends on its next step whatever its length.
            e = min_u32(e, 1);
        } else if (mdec_ready(ch)) {
            const uint32_t cost = ch == DMA_CH_MDEC_IN ? kMdecInCost : kMdecOutCost;
            // MDEC output with 4 cycles banked needs 10 more for a word. A channel whose MDEC side
            // is not ready adds nothing here.
            e = min_u32(e, a.credit < cost ? cost - a.credit : 1u);
        }
    }
    const DmaAsyncTransfer &cd = g_dma.cdrom_async;
    const uint32_t cd_chcr = g_dma.channels[DMA_CH_CDROM].chcr;
    if (cd.active && cd.words_left && (cd_chcr & kChcrBusy) && dma_channel_enabled(DMA_CH_CDROM) &&
        ((cd_chcr & kChcrFromRam) || cdrom_dma_ready()))
        e = min_u32(e, 1);
    if ((g_dma.channels[DMA_CH_GPU].chcr & kChcrBusy) && dma_channel_enabled(DMA_CH_GPU))
        e = min_u32(e, dma_gpu_ll_cycles_to_event(&g_dma.gpu_linked_list));
    for (const DmaDelayedCompletion &d : g_dma.delayed_complete)
        if (d.pending) e = min_u32(e, d.cycles_left);
    return e;
}

uint32_t dma_cycles_to_irq(uint32_t irq_mask) {
    if (!(irq_mask & (1u << PSX_IRQ_DMA))) return 0xFFFFFFFFu;
    // Counts channels whose completion DICR would not flag, so the answer can be earlier than any
    // interrupt.
    return cycles_to_completion(false);
}

uint32_t dma_cycles_to_deliverable_irq(uint32_t irq_mask) {
    if (!(irq_mask & (1u << PSX_IRQ_DMA))) return 0xFFFFFFFFu;
    // Leaves out channels without their DICR enable or the master enable, since completing those
    // sets no flag.
    return cycles_to_completion(true);
}

int dma_cdrom_transfer_active(void) {
    // A load paused by DPCR or by a cleared busy bit reports 0 even though its slot is still
    // active.
    return g_dma.cdrom_async.active && (g_dma.channels[DMA_CH_CDROM].chcr & kChcrBusy) &&
           dma_channel_enabled(DMA_CH_CDROM);
}

int dma_gpu_linked_list_active(void) { return g_dma.gpu_linked_list.active != 0; }
uint32_t dma_get_dpcr(void) { return g_dma.dpcr; }
uint32_t dma_get_dicr(void) { return dicr_read_form(g_dma.dicr); }

}  // extern "C"
