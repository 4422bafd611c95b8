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
// changes.
#include <cstring>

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

// What the controller itself can never hold: a DICR with bits 7-14 or 31
// stored, flags other than 0 and 1, a transfer with more words left than it
// had, a walker whose phase does not match its activity or whose position
// lies at or past the end of its node.
bool valid(const DmaState &s) {
    if (s.dicr & ~(kDicrWritable | kDicrFlags)) return false;
    const DmaAsyncTransfer *async[] = {&s.mdec_async[0], &s.mdec_async[1], &s.cdrom_async};
    for (const DmaAsyncTransfer *a : async)
        if (!flag(a->active) || !flag(a->started) || a->words_left > a->total_words) return false;
    const GpuLinkedListWalker &w = s.gpu_linked_list;
    if (!flag(w.active) || !flag(w.emit_payload) || !flag(w.stopped_by_limit)) return false;
    if (w.phase > GPU_LL_PAYLOAD || (w.active != 0) != (w.phase != GPU_LL_IDLE)) return false;
    if (w.word_index > w.node_words || w.node_words > 0xFFu || w.next_addr > GPU_LL_END_MARKER) return false;
    // A node is begun only with payload, and a payload step always has a
    // word left to send.
    if (w.phase == GPU_LL_BEGIN_NODE && (w.node_words == 0 || w.word_index != 0)) return false;
    if (w.phase == GPU_LL_PAYLOAD && w.word_index >= w.node_words) return false;
    if (w.ot_rank < -1) return false;
    if (w.active && w.nodes > w.node_limit) return false;
    for (const DmaDelayedCompletion &d : s.delayed_complete)
        if (!flag(d.pending)) return false;
    return true;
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
    if (!data || length != DMA_SNAPSHOT_BYTES) return 0;
    DmaState next = g_dma;
    Cursor c;
    c.in = data;
    visit(c, next);
    if (!valid(next)) return 0;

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

}  // extern "C"
