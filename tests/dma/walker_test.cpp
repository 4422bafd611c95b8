// The linked-list walker on its own, with a table of recording operations
// over a small word map: what it reads, reports and emits, and at which
// cycle.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "devices/dma_gpu_ll.h"

namespace {

struct Call {
    std::string op;
    uint32_t a, b;
    uint64_t cycle;  // the world's cycle when the call was made
    bool operator==(const Call &o) const { return op == o.op && a == o.a && b == o.b && cycle == o.cycle; }
};

std::ostream &operator<<(std::ostream &os, const Call &c) {
    return os << c.op << "(0x" << std::hex << c.a << ", 0x" << c.b << std::dec << ") @" << c.cycle;
}

// Guest memory as a word map, the calls made, and the cycle the test has
// advanced to (so each call carries the cycle it happened in).
struct World {
    std::map<uint32_t, uint32_t> mem;
    std::vector<Call> calls;
    uint64_t cycle = 0;
    int completes = 0;
    int last_limit = -1;
    uint32_t resolve_mask = 0xFFFFFFFFu;
    bool skip_payload = false;
    GpuLinkedListWalker *cancel_on_emit = nullptr;
};

uint32_t w_resolve(void *ctx, uint32_t a) { return a & static_cast<World *>(ctx)->resolve_mask; }
uint32_t w_read(void *ctx, uint32_t a) {
    World *w = static_cast<World *>(ctx);
    w->calls.push_back({"read", a, 0, w->cycle});
    auto it = w->mem.find(a);
    return it == w->mem.end() ? 0u : it->second;
}
void w_observe(void *ctx, uint32_t node, uint32_t header) {
    World *w = static_cast<World *>(ctx);
    w->calls.push_back({"header", node, header, w->cycle});
}
int w_begin(void *ctx, uint32_t node, uint32_t words) {
    World *w = static_cast<World *>(ctx);
    w->calls.push_back({"begin", node, words, w->cycle});
    return w->skip_payload ? 0 : 1;
}
void w_emit(void *ctx, uint32_t a, uint32_t word) {
    World *w = static_cast<World *>(ctx);
    w->calls.push_back({"emit", a, word, w->cycle});
    if (w->cancel_on_emit) dma_gpu_ll_cancel(w->cancel_on_emit);
}
void w_complete(void *ctx, int by_limit) {
    World *w = static_cast<World *>(ctx);
    w->calls.push_back({"complete", uint32_t(by_limit), 0, w->cycle});
    w->completes++;
    w->last_limit = by_limit;
}

const GpuLinkedListOps kOps = {nullptr, w_read, w_observe, w_begin, w_emit, w_complete};

class Walker : public ::testing::Test {
protected:
    World world;
    GpuLinkedListWalker w{};

    // One cycle at a time, as the device service may step it.
    void tick(int cycles) {
        for (int i = 0; i < cycles; ++i) {
            world.cycle++;
            dma_gpu_ll_advance(&w, 1, &kOps, &world);
        }
    }
    std::vector<Call> only(const char *op) const {
        std::vector<Call> out;
        for (const Call &c : world.calls)
            if (c.op == op) out.push_back(c);
        return out;
    }
};

TEST_F(Walker, StartState) {
    dma_gpu_ll_start(&w, 0x1230, 77);
    EXPECT_EQ(w.active, 1);
    EXPECT_EQ(w.phase, GPU_LL_HEADER);
    EXPECT_EQ(w.countdown, 1u);
    EXPECT_EQ(w.node_limit, 77u);
    EXPECT_EQ(w.ot_rank, -1);
    EXPECT_EQ(w.start_addr, 0x1230u);
    EXPECT_EQ(w.cur_addr, 0x1230u);
    EXPECT_EQ(dma_gpu_ll_cycles_to_event(&w), 1u);
}

// One empty node ending the list: one header read, the node begun with 0
// words, the rank at 0, the end after one cycle.
TEST_F(Walker, EmptyList) {
    world.mem[0x100] = 0x00FFFFFFu;
    dma_gpu_ll_start(&w, 0x100, 16);
    tick(1);
    const std::vector<Call> expected = {
        {"read", 0x100, 0, 1}, {"header", 0x100, 0x00FFFFFF, 1}, {"begin", 0x100, 0, 1}, {"complete", 0, 0, 1}};
    EXPECT_EQ(world.calls, expected);
    EXPECT_EQ(w.active, 0);
    EXPECT_EQ(w.phase, GPU_LL_IDLE);
    EXPECT_EQ(w.ot_rank, 0);
    EXPECT_EQ(w.nodes, 1u);
    EXPECT_EQ(w.words_total, 1u);
    EXPECT_EQ(w.stopped_by_limit, 0);
    EXPECT_EQ(dma_gpu_ll_cycles_to_event(&w), 0xFFFFFFFFu);
}

// A three-word packet: the words go out in address order one cycle apart,
// the next header comes one cycle after the last word.
TEST_F(Walker, ThreeWordPacket) {
    world.mem[0x200] = 0x03000300u;
    world.mem[0x204] = 0x20AAAAAAu;
    world.mem[0x208] = 0x00100010u;
    world.mem[0x20C] = 0x00200020u;
    world.mem[0x300] = 0x00FFFFFFu;
    dma_gpu_ll_start(&w, 0x200, 16);
    tick(6);
    const std::vector<Call> headers = {{"header", 0x200, 0x03000300u, 1}, {"header", 0x300, 0x00FFFFFFu, 5}};
    const std::vector<Call> begins = {{"begin", 0x200, 3, 1}, {"begin", 0x300, 0, 5}};
    const std::vector<Call> emits = {
        {"emit", 0x204, 0x20AAAAAAu, 2}, {"emit", 0x208, 0x00100010u, 3}, {"emit", 0x20C, 0x00200020u, 4}};
    EXPECT_EQ(only("header"), headers);
    EXPECT_EQ(only("begin"), begins);
    EXPECT_EQ(only("emit"), emits);
    ASSERT_EQ(world.completes, 1);
    EXPECT_EQ(only("complete")[0].cycle, 5u);
    EXPECT_EQ(w.nodes, 2u);
    EXPECT_EQ(w.words_total, 5u);  // two headers, three words
    EXPECT_EQ(w.ot_rank, 0);       // the packet node is no ordering-table slot
}

// One call with many cycles does the same as single cycles.
TEST_F(Walker, OneLargeStepEqualsSingleCycles) {
    world.mem[0x200] = 0x03000300u;
    world.mem[0x300] = 0x00FFFFFFu;
    dma_gpu_ll_start(&w, 0x200, 16);
    dma_gpu_ll_advance(&w, 4, &kOps, &world);
    EXPECT_EQ(only("emit").size(), 3u);
    EXPECT_EQ(w.active, 1);
    EXPECT_EQ(w.countdown, 1u);
    dma_gpu_ll_advance(&w, 1000, &kOps, &world);
    EXPECT_EQ(world.completes, 1);
}

// Bit 23 in the next address is an address like any other: only 0xFFFFFF
// ends the list.
TEST_F(Walker, FollowsNextAddresses) {
    world.mem[0x000010] = 0x00800000u;
    world.mem[0x800000] = 0x00FFFFFEu;
    world.mem[0xFFFFFE] = 0x00FFFFFFu;
    dma_gpu_ll_start(&w, 0x10, 16);
    tick(3);
    const std::vector<Call> headers = {{"header", 0x10, 0x00800000u, 1},
                                       {"header", 0x800000, 0x00FFFFFEu, 2},
                                       {"header", 0xFFFFFE, 0x00FFFFFFu, 3}};
    EXPECT_EQ(only("header"), headers);
    EXPECT_EQ(world.last_limit, 0);
    EXPECT_EQ(w.ot_rank, 2);  // three empty nodes: slots 0, 1, 2
}

// A list that loops stops after node_limit headers with complete(1).
TEST_F(Walker, CyclicListStopsAtTheLimit) {
    world.mem[0x400] = 0x01000500u;
    world.mem[0x404] = 0x00000000u;
    world.mem[0x500] = 0x00000400u;
    dma_gpu_ll_start(&w, 0x400, 4);
    dma_gpu_ll_advance(&w, 1000, &kOps, &world);
    EXPECT_EQ(only("header").size(), 4u);
    ASSERT_EQ(world.completes, 1);
    EXPECT_EQ(world.last_limit, 1);
    EXPECT_EQ(w.stopped_by_limit, 1);
    EXPECT_EQ(w.nodes, 4u);
    EXPECT_EQ(w.cur_addr, 0x400u);  // where it stopped
    EXPECT_EQ(w.active, 0);
    // headers 0x400, 0x500, 0x400, 0x500 and the two payload words: the
    // limit is found one cycle after the fourth header.
    EXPECT_EQ(w.words_total, 6u);
}

TEST_F(Walker, CyclicListLimitTiming) {
    world.mem[0x500] = 0x00000500u;  // an empty node pointing at itself
    dma_gpu_ll_start(&w, 0x500, 3);
    tick(3);
    EXPECT_EQ(world.completes, 0);
    tick(1);
    EXPECT_EQ(world.completes, 1);
    EXPECT_EQ(only("complete")[0].cycle, 4u);
}

TEST_F(Walker, FewerCyclesThanTheCountdownOnlyLowerIt) {
    world.mem[0x100] = 0x00FFFFFFu;
    dma_gpu_ll_start(&w, 0x100, 16);
    w.countdown = 5;
    dma_gpu_ll_advance(&w, 3, &kOps, &world);
    EXPECT_EQ(w.countdown, 2u);
    EXPECT_TRUE(world.calls.empty());
    dma_gpu_ll_advance(&w, 2, &kOps, &world);
    EXPECT_EQ(world.completes, 1);
}

TEST_F(Walker, CountdownZeroAnswersOne) {
    dma_gpu_ll_start(&w, 0x100, 16);
    w.countdown = 0;
    EXPECT_EQ(dma_gpu_ll_cycles_to_event(&w), 1u);
    w.countdown = 9;
    EXPECT_EQ(dma_gpu_ll_cycles_to_event(&w), 9u);
}

TEST_F(Walker, NothingWithoutCyclesTableOrReader) {
    world.mem[0x100] = 0x00FFFFFFu;
    dma_gpu_ll_start(&w, 0x100, 16);
    dma_gpu_ll_advance(&w, 0, &kOps, &world);
    dma_gpu_ll_advance(&w, 10, nullptr, &world);
    GpuLinkedListOps no_reader = kOps;
    no_reader.read_word = nullptr;
    dma_gpu_ll_advance(&w, 10, &no_reader, &world);
    EXPECT_TRUE(world.calls.empty());
    EXPECT_EQ(w.countdown, 1u);
    dma_gpu_ll_cancel(&w);
    dma_gpu_ll_advance(&w, 10, &kOps, &world);  // idle
    EXPECT_TRUE(world.calls.empty());
}

// The only required operation is read_word.
TEST_F(Walker, MinimalTable) {
    world.mem[0x100] = 0x01FFFFFFu;
    world.mem[0x104] = 0x12345678u;
    const GpuLinkedListOps minimal = {nullptr, w_read, nullptr, nullptr, nullptr, nullptr};
    dma_gpu_ll_start(&w, 0x100, 16);
    dma_gpu_ll_advance(&w, 10, &minimal, &world);
    EXPECT_EQ(w.active, 0);
    EXPECT_EQ(only("read").size(), 2u);  // the payload is read without begin_node
}

// A node whose begin answers 0 is stepped through without reading its words.
TEST_F(Walker, BeginNodeCanSkipThePayload) {
    world.mem[0x100] = 0x02FFFFFFu;
    world.skip_payload = true;
    dma_gpu_ll_start(&w, 0x100, 16);
    tick(3);
    EXPECT_EQ(only("read").size(), 1u);
    EXPECT_TRUE(only("emit").empty());
    EXPECT_EQ(world.completes, 1);
    EXPECT_EQ(w.words_total, 3u);
}

// Every address goes through the resolver: the header, each payload word
// and the next node (here a resolver that mirrors 64 KiB).
TEST_F(Walker, AddressesAreResolved) {
    world.resolve_mask = 0xFFFFu;
    world.mem[0x100] = 0x01010200u;
    world.mem[0x104] = 0xAAAAAAAAu;
    world.mem[0x200] = 0x00FFFFFFu;
    GpuLinkedListOps ops = kOps;
    ops.resolve_address = w_resolve;
    dma_gpu_ll_start(&w, 0x30100, 16);
    dma_gpu_ll_advance(&w, 100, &ops, &world);
    const std::vector<Call> reads = {{"read", 0x100, 0, 0}, {"read", 0x104, 0, 0}, {"read", 0x200, 0, 0}};
    EXPECT_EQ(only("read"), reads);
    const std::vector<Call> emits = {{"emit", 0x104, 0xAAAAAAAAu, 0}};
    EXPECT_EQ(only("emit"), emits);
    EXPECT_EQ(world.completes, 1);
}

// An operation that cancels the walk ends the call at once, with no
// completion.
TEST_F(Walker, CancelFromAnOperationStopsTheCall) {
    world.mem[0x100] = 0x03FFFFFFu;
    world.cancel_on_emit = &w;
    dma_gpu_ll_start(&w, 0x100, 16);
    dma_gpu_ll_advance(&w, 100, &kOps, &world);
    EXPECT_EQ(only("emit").size(), 1u);
    EXPECT_EQ(world.completes, 0);
    EXPECT_EQ(w.active, 0);
    EXPECT_EQ(w.nodes, 0u);  // every field zero
}

// A phase that cannot occur ends the walk as on the limit.
TEST_F(Walker, InvalidPhaseEndsAsOnTheLimit) {
    dma_gpu_ll_start(&w, 0x100, 16);
    w.phase = 7;
    dma_gpu_ll_advance(&w, 1, &kOps, &world);
    EXPECT_EQ(world.last_limit, 1);
    EXPECT_EQ(w.stopped_by_limit, 1);
    EXPECT_EQ(w.active, 0);
}

}  // namespace
