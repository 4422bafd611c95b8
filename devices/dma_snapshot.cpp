// The DMA controller's snapshot record: 253 little-endian bytes, no header
// (machine snapshot section 12; the state digests hash the same bytes).
//
//   0   84  channels 0-6: MADR, BCR, CHCR
//   84   4  DPCR
//   88   4  DICR as stored
//   92  18  MDEC in, 110 18 MDEC out, 128 18 CD-ROM: active, started (u8),
//           total_words, words_left, credit, start_addr (u32)
//   146 44  the walker: active, phase, emit_payload, stopped_by_limit (u8),
//           start_addr, cur_addr, next_addr, node_words, word_index,
//           countdown, nodes, node_limit, words_total, ot_rank (u32)
//   190 63  delayed completions 0-6: pending (u8), words, cycles_left (u32)
//
// A record is read whole into a copy and checked before anything live
// changes; a refused record leaves its reason for dma_snapshot_refusal.
#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "devices/dma.h"
#include "devices/dma_neighbours.h"
#include "devices/dma_state.h"

namespace {

// A cursor over the record: the same visit writes and reads it.
struct Cursor {
    uint8_t *out = nullptr;
    const uint8_t *in = nullptr;
    uint32_t pos = 0;

    template <class T>
    void field(T &value) {
        static_assert(sizeof(T) == 1 || sizeof(T) == 4, "the record holds bytes and words");
        if (out) {
            const uint32_t v = uint32_t(value);
            for (uint32_t i = 0; i < sizeof(T); ++i) out[pos + i] = uint8_t(v >> (8 * i));
        } else if (in) {
            uint32_t v = 0;
            for (uint32_t i = 0; i < sizeof(T); ++i) v |= uint32_t(in[pos + i]) << (8 * i);
            value = T(v);
        }
        pos += sizeof(T);
    }
};

void visit_async(Cursor &c, DmaAsyncTransfer &a) {
    c.field(a.active);
    c.field(a.started);
    c.field(a.total_words);
    c.field(a.words_left);
    c.field(a.credit);
    c.field(a.start_addr);
}

void visit(Cursor &c, DmaState &s) {
    for (DmaChannelRegs &ch : s.channels) {
        c.field(ch.madr);
        c.field(ch.bcr);
        c.field(ch.chcr);
    }
    c.field(s.dpcr);
    c.field(s.dicr);
    visit_async(c, s.mdec_async[0]);
    visit_async(c, s.mdec_async[1]);
    visit_async(c, s.cdrom_async);
    GpuLinkedListWalker &w = s.gpu_linked_list;
    c.field(w.active);
    c.field(w.phase);
    c.field(w.emit_payload);
    c.field(w.stopped_by_limit);
    c.field(w.start_addr);
    c.field(w.cur_addr);
    c.field(w.next_addr);
    c.field(w.node_words);
    c.field(w.word_index);
    c.field(w.countdown);
    c.field(w.nodes);
    c.field(w.node_limit);
    c.field(w.words_total);
    c.field(w.ot_rank);
    for (DmaDelayedCompletion &d : s.delayed_complete) {
        c.field(d.pending);
        c.field(d.words);
        c.field(d.cycles_left);
    }
}

inline bool flag(uint8_t v) { return v <= 1; }

// The reason of the last refusal, formatted here; null after a restore.
char s_refusal_text[160];
const char *s_refusal = nullptr;

template <class... Args>
const char *say(const char *format, Args... args) {
    std::snprintf(s_refusal_text, sizeof s_refusal_text, format, args...);
    return s_refusal_text;
}

// What the controller itself can never hold, as the reason for refusing the
// record, or null when it holds nothing of the kind.
//
// Field by field: a DICR with bits 7-14 or 31 stored, flags other than 0
// and 1, a transfer with more words left than it had, a walker whose phase
// does not match its activity or whose position lies at or past the end of
// its node.
//
// Across fields:
// - An MDEC or CD-ROM transfer ends (and goes inactive) when its last word
//   moves, so an active one has words left; one without would hold its
//   channel busy for good.
// - The MDEC channels drop their transfer whenever their busy bit is
//   cleared and complete only by ending it, so an active MDEC transfer has
//   its channel busy. (The walk and the CD-ROM transfer do not keep this
//   rule: a GPU block start over a running walk, or a CD-ROM start from
//   RAM over a running transfer, clears the busy bit and leaves the
//   transfer paused until the guest sets it again.)
// - The CD-ROM transfer's start is a word address masked into RAM; the end
//   of a load measures its length from it and hands overlay capture a
//   pointer at it.
// - A walk is always started with the controller's node limit, its only
//   guard against a list that loops.
const char *check(const DmaState &s) {
    if (s.dicr & ~(kDicrWritable | kDicrFlags))
        return say("DICR 0x%08X has bits stored that a write never stores (7-14, 31)", s.dicr);

    static const char *const kAsyncName[] = {"MDEC-in", "MDEC-out", "CD-ROM"};
    const DmaAsyncTransfer *async[] = {&s.mdec_async[0], &s.mdec_async[1], &s.cdrom_async};
    for (int i = 0; i < 3; ++i) {
        const DmaAsyncTransfer &a = *async[i];
        if (!flag(a.active) || !flag(a.started))
            return say("the %s transfer's active or started flag is neither 0 nor 1", kAsyncName[i]);
        if (a.words_left > a.total_words)
            return say("the %s transfer has %u words left of %u", kAsyncName[i], a.words_left, a.total_words);
        if (a.active && a.words_left == 0)
            return say("the %s transfer is active with no words left", kAsyncName[i]);
    }
    for (int ch = DMA_CH_MDEC_IN; ch <= DMA_CH_MDEC_OUT; ++ch)
        if (s.mdec_async[ch].active && !(s.channels[ch].chcr & kChcrBusy))
            return say("the %s transfer is active but channel %d's CHCR 0x%08X is not busy", kAsyncName[ch], ch,
                       s.channels[ch].chcr);
    const DmaAsyncTransfer &cd = s.cdrom_async;
    if (cd.active && (cd.start_addr & ~(g_psx_ram_mask & 0x7FFFFCu)))
        return say("the CD-ROM transfer starts at 0x%08X, not a word address inside the %u KiB of RAM",
                   cd.start_addr, g_psx_ram_size / 1024u);

    const GpuLinkedListWalker &w = s.gpu_linked_list;
    if (!flag(w.active) || !flag(w.emit_payload) || !flag(w.stopped_by_limit))
        return "a walker flag is neither 0 nor 1";
    if (w.phase > GPU_LL_PAYLOAD) return say("the walker's phase %u is not one of 0-3", unsigned(w.phase));
    if ((w.active != 0) != (w.phase != GPU_LL_IDLE))
        return say("the walker is %s in phase %u", w.active ? "active" : "idle", unsigned(w.phase));
    if (w.node_words > 0xFFu) return say("the walker's node has %u payload words, above 255", w.node_words);
    if (w.word_index > w.node_words)
        return say("the walker has handled %u words of a %u-word node", w.word_index, w.node_words);
    if (w.next_addr > GPU_LL_END_MARKER)
        return say("the walker's next address 0x%08X has more than 24 bits", w.next_addr);
    // A node is begun only with payload, and a payload step always has a
    // word left to send.
    if (w.phase == GPU_LL_BEGIN_NODE && (w.node_words == 0 || w.word_index != 0))
        return "the walker begins a node that has no payload or has already sent words";
    if (w.phase == GPU_LL_PAYLOAD && w.word_index >= w.node_words)
        return "the walker is sending payload past the end of its node";
    if (w.ot_rank < -1) return say("the walker's ordering-table rank %d is below -1", int(w.ot_rank));
    if (w.active && w.node_limit != DMA_GPU_LL_NODE_LIMIT)
        return say("the walk's node limit is 0x%X, not the controller's 0x%X", w.node_limit,
                   DMA_GPU_LL_NODE_LIMIT);
    if (w.active && w.nodes > w.node_limit)
        return say("the walk has read %u headers, past its limit of %u", w.nodes, w.node_limit);

    for (int ch = 0; ch < DMA_CHANNELS; ++ch)
        if (!flag(s.delayed_complete[ch].pending))
            return say("channel %d's delayed completion flag is neither 0 nor 1", ch);
    return nullptr;
}

}  // namespace

extern "C" {

uint32_t dma_snapshot_bytes(void) { return DMA_SNAPSHOT_BYTES; }

void dma_snapshot_write(uint8_t *out) {
    if (!out) return;
    Cursor c;
    c.out = out;
    visit(c, g_dma);
}

int dma_snapshot_read(const uint8_t *data, uint32_t length) {
    if (!data) {
        s_refusal = "no record was given";
        return 0;
    }
    if (length != DMA_SNAPSHOT_BYTES) {
        s_refusal = say("the record is %u bytes, not %u", length, DMA_SNAPSHOT_BYTES);
        return 0;
    }
    DmaState next = g_dma;
    Cursor c;
    c.in = data;
    visit(c, next);
    if (const char *why = check(next)) {
        s_refusal = why;
        return 0;
    }
    s_refusal = nullptr;

    const bool was_walking = g_dma.gpu_linked_list.active != 0;
    g_dma = next;
    // A capture open for the transfer that ran before belongs to no
    // transfer of the restored machine.
    dma_cdrom_history_drop_open();
    if (was_walking) gpu_ws_end_linked_list();
    const GpuLinkedListWalker &w = g_dma.gpu_linked_list;
    if (w.active) {
        gpu_ws_begin_linked_list();
        gpu_ws_prepass_linked_list(w.start_addr);
        gpu_ws_restore_linked_list_rank(w.ot_rank);
    }
    return 1;
}

const char *dma_snapshot_refusal(void) { return s_refusal; }

}  // extern "C"
