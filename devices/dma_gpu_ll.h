/* The GPU linked-list walker: sends an ordering table (DMA channel 2 in
 * linked-list mode) to GP0 as guest time passes instead of all at once.
 *
 * A list is a chain of nodes in guest memory: a header word (payload word
 * count in bits 24-31, next node's address in bits 0-23) followed by that
 * many GP0 words. The list ends at a header whose bits 0-23 are exactly
 * 0xFFFFFF; any other address (bit 23 set or not) is followed. Each header
 * and each payload word costs one guest cycle; beginning a node with
 * payload is free. A walk that reaches its node limit (a looping list)
 * stops and reports it.
 *
 * The walker holds no buffers and knows nothing of the bus or the GPU: the
 * caller's table of operations reads memory and takes the words. Emulation
 * thread only. */
#ifndef PSX_DEVICES_DMA_GPU_LL_H
#define PSX_DEVICES_DMA_GPU_LL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The end marker in bits 0-23 of a header. */
#define GPU_LL_END_MARKER 0x00FFFFFFu

/* Phases: read the next header, begin the node, send payload words. */
enum { GPU_LL_IDLE = 0, GPU_LL_HEADER = 1, GPU_LL_BEGIN_NODE = 2, GPU_LL_PAYLOAD = 3 };

/* All fields zero when idle (after a cancel; a walk that ended keeps its
 * counts and addresses with active, phase and countdown 0). */
typedef struct GpuLinkedListWalker {
    uint8_t active;           /* a walk is in flight */
    uint8_t phase;            /* GPU_LL_* */
    uint8_t emit_payload;     /* the current node's payload is read and sent */
    uint8_t stopped_by_limit; /* ended on the node limit or an invalid phase */
    uint32_t start_addr;      /* first node */
    uint32_t cur_addr;        /* current node (resolved) */
    uint32_t next_addr;       /* bits 0-23 of the current header */
    uint32_t node_words;      /* payload words of the current node */
    uint32_t word_index;      /* of those, already handled */
    uint32_t countdown;       /* guest cycles before the next step */
    uint32_t nodes;           /* headers read in this walk */
    uint32_t node_limit;      /* headers allowed in this walk */
    uint32_t words_total;     /* headers plus payload words handled */
    int32_t ot_rank;          /* last empty node passed (ordering-table slot), -1 before one */
} GpuLinkedListWalker;

/* The caller's operations; each takes the caller's context first. Only
 * read_word is required: without resolve_address an address is used as
 * is, without begin_node every payload is sent, the others are skipped. */
typedef struct GpuLinkedListOps {
    uint32_t (*resolve_address)(void *context, uint32_t address);
    uint32_t (*read_word)(void *context, uint32_t address);
    void (*observe_header)(void *context, uint32_t node_address, uint32_t header);
    /* Non-zero: send this node's payload. */
    int (*begin_node)(void *context, uint32_t node_address, uint32_t payload_words);
    void (*emit_word)(void *context, uint32_t word_address, uint32_t word);
    void (*complete)(void *context, int stopped_by_limit);
} GpuLinkedListOps;

/* Starts a walk at start (the first header is read one cycle later). */
void dma_gpu_ll_start(GpuLinkedListWalker *walker, uint32_t start, uint32_t node_limit);
/* Stops a walk without calling complete: every field zero. */
void dma_gpu_ll_cancel(GpuLinkedListWalker *walker);
/* 0xFFFFFFFF when idle, else the countdown (at least 1). */
uint32_t dma_gpu_ll_cycles_to_event(const GpuLinkedListWalker *walker);
/* Runs the steps that cycles pay for. Nothing when idle, for 0 cycles, or
 * without a table or its read_word. */
void dma_gpu_ll_advance(GpuLinkedListWalker *walker, uint32_t cycles, const GpuLinkedListOps *ops,
                        void *context);

#ifdef __cplusplus
}
#endif

#endif
