// The GPU linked-list walker: one header or payload word per step, one
// guest cycle per step, driven by the caller's operations table.
#include "devices/dma_gpu_ll.h"

#include <cstring>

namespace {

uint32_t resolve(const GpuLinkedListOps *ops, void *ctx, uint32_t address) {
    return ops->resolve_address ? ops->resolve_address(ctx, address) : address;
}

int begin_node(const GpuLinkedListOps *ops, void *ctx, uint32_t node, uint32_t words) {
    return ops->begin_node ? (ops->begin_node(ctx, node, words) != 0) : 1;
}

// The walk ends: normally on the end marker, or on the limit (also taken
// for a phase that cannot occur).
void finish(GpuLinkedListWalker *w, const GpuLinkedListOps *ops, void *ctx, bool by_limit) {
    w->countdown = 0;
    w->active = 0;
    w->phase = GPU_LL_IDLE;
    if (by_limit) w->stopped_by_limit = 1;
    if (ops->complete) ops->complete(ctx, w->stopped_by_limit != 0);
}

void step_header(GpuLinkedListWalker *w, const GpuLinkedListOps *ops, void *ctx) {
    if (w->nodes >= w->node_limit) {
        finish(w, ops, ctx, true);
        return;
    }
    w->cur_addr = resolve(ops, ctx, w->cur_addr);
    const uint32_t header = ops->read_word(ctx, w->cur_addr);
    if (ops->observe_header) ops->observe_header(ctx, w->cur_addr, header);
    w->nodes++;
    w->words_total++;
    w->node_words = header >> 24;
    w->word_index = 0;
    w->next_addr = header & GPU_LL_END_MARKER;
    if (w->node_words) {
        // The node begins at no cost, within the same call.
        w->phase = GPU_LL_BEGIN_NODE;
        w->emit_payload = 1;
        w->countdown = 0;
        return;
    }
    // An empty node: an ordering-table slot.
    w->ot_rank = w->ot_rank == -1 ? 0 : w->ot_rank + 1;
    w->emit_payload = uint8_t(begin_node(ops, ctx, w->cur_addr, 0));
    if (w->next_addr == GPU_LL_END_MARKER) {
        finish(w, ops, ctx, false);
        return;
    }
    w->cur_addr = resolve(ops, ctx, w->next_addr);
    w->countdown = 1;
}

void step_begin_node(GpuLinkedListWalker *w, const GpuLinkedListOps *ops, void *ctx) {
    w->emit_payload = uint8_t(begin_node(ops, ctx, w->cur_addr, w->node_words));
    w->phase = GPU_LL_PAYLOAD;
    w->countdown = 1;
}

void step_payload(GpuLinkedListWalker *w, const GpuLinkedListOps *ops, void *ctx) {
    const uint32_t address = resolve(ops, ctx, w->cur_addr + 4u * w->word_index + 4u);
    if (w->emit_payload) {
        const uint32_t word = ops->read_word(ctx, address);
        if (ops->emit_word) ops->emit_word(ctx, address, word);
    }
    w->word_index++;
    w->words_total++;
    // At or past the node's end (past only for a restored walker whose
    // index was already at the end): the next header, or the end.
    if (w->word_index >= w->node_words) {
        if (w->next_addr == GPU_LL_END_MARKER) {
            finish(w, ops, ctx, false);
            return;
        }
        w->phase = GPU_LL_HEADER;
        w->cur_addr = resolve(ops, ctx, w->next_addr);
    }
    w->countdown = 1;
}

}  // namespace

extern "C" {

void dma_gpu_ll_start(GpuLinkedListWalker *walker, uint32_t start, uint32_t node_limit) {
    std::memset(walker, 0, sizeof *walker);
    walker->active = 1;
    walker->phase = GPU_LL_HEADER;
    walker->countdown = 1;
    walker->node_limit = node_limit;
    walker->ot_rank = -1;
    walker->start_addr = walker->cur_addr = start;
}

void dma_gpu_ll_cancel(GpuLinkedListWalker *walker) { std::memset(walker, 0, sizeof *walker); }

uint32_t dma_gpu_ll_cycles_to_event(const GpuLinkedListWalker *walker) {
    if (!walker->active) return 0xFFFFFFFFu;
    return walker->countdown ? walker->countdown : 1u;
}

void dma_gpu_ll_advance(GpuLinkedListWalker *w, uint32_t cycles, const GpuLinkedListOps *ops, void *ctx) {
    if (!w->active || cycles == 0 || !ops || !ops->read_word) return;
    if (cycles < w->countdown) {
        w->countdown -= cycles;
        return;
    }
    cycles -= w->countdown;
    w->countdown = 0;
    for (;;) {
        switch (w->phase) {
        case GPU_LL_HEADER: step_header(w, ops, ctx); break;
        case GPU_LL_BEGIN_NODE: step_begin_node(w, ops, ctx); break;
        case GPU_LL_PAYLOAD: step_payload(w, ops, ctx); break;
        default: finish(w, ops, ctx, true); break;
        }
        // An operation may have cancelled the walk meanwhile.
        if (!w->active) return;
        if (w->countdown == 0) continue;  // the free begin step
        if (cycles == 0) return;
        cycles -= 1;
        w->countdown = 0;
    }
}

}  // extern "C"
