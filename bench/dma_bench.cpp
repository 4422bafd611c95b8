// DMA throughput: nanoseconds per word of an ordering-table clear, of a GPU
// block transfer and of a linked-list walk (both into the GPU core on the
// software backend, with cheap GP0 environment words), and of the walker
// alone with an operations table that only reads RAM. At one word per
// guest cycle a walk must beat 29.5 ns a word to keep up with the console.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "core/psx_runtime.h"
#include "devices/dma.h"
#include "devices/dma_gpu_ll.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"

namespace {

template <typename F>
double ns_per(uint64_t count, F &&body) {
    auto t0 = std::chrono::steady_clock::now();
    body();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return s * 1e9 / (double)count;
}

constexpr uint32_t kChcrBusy = 1u << 24;
constexpr uint32_t kOtBase = 0x10000u;
constexpr uint32_t kSlots = 4096;
constexpr uint32_t kPacketWords = 6;

void put(uint32_t phys, uint32_t v) { std::memcpy(memory_get_ram_ptr() + phys, &v, 4); }
uint32_t get(uint32_t phys) {
    uint32_t v;
    std::memcpy(&v, memory_get_ram_ptr() + phys, 4);
    return v;
}

// An ordering table of kSlots slots, each holding one packet of texture
// page words (GP0 E1h: state only, nothing drawn).
void build_list() {
    dma_write(DMA_REG_DPCR, 0x08888888u);
    dma_write(DMA_REG_BASE + 0x60, kOtBase + 4 * (kSlots - 1));
    dma_write(DMA_REG_BASE + 0x64, kSlots);
    dma_write(DMA_REG_BASE + 0x68, 0x11000002u);
    uint32_t at = 0x40000;
    for (uint32_t k = 0; k < kSlots; ++k, at += 4 * (kPacketWords + 1)) {
        const uint32_t slot = kOtBase + 4 * k;
        put(at, kPacketWords << 24 | (get(slot) & 0xFFFFFFu));
        for (uint32_t i = 1; i <= kPacketWords; ++i) put(at + 4 * i, 0xE1000000u | i);
        put(slot, at);
    }
}

uint32_t bench_read(void *, uint32_t address) { return get(address & 0x1FFFFCu); }

}  // namespace

int main() {
    gr_set_backend(0);
    gpu_init();
    dma_init();
    const uint32_t words_per_walk = kSlots * (kPacketWords + 2);
    const int walks = 200;

    const int clears = 200;
    double otc = ns_per(uint64_t(clears) * 65536, [&] {
        for (int i = 0; i < clears; ++i) {
            dma_write(DMA_REG_DPCR, 0x08888888u);
            dma_write(DMA_REG_BASE + 0x60, 0x8013FFFCu);
            dma_write(DMA_REG_BASE + 0x64, 0);
            dma_write(DMA_REG_BASE + 0x68, 0x11000002u);
        }
    });

    for (uint32_t i = 0; i < 0x10000; ++i) put(0x100000 + 4 * i, 0xE1000000u | (i & 0x7FF));
    const int blocks = 100;
    double block = ns_per(uint64_t(blocks) * 0x10000, [&] {
        for (int i = 0; i < blocks; ++i) {
            dma_write(DMA_REG_BASE + 0x20, 0x100000u);
            dma_write(DMA_REG_BASE + 0x24, 0x0000u);  // BS 0: 65,536 words
            dma_write(DMA_REG_BASE + 0x28, 0x01000001u);
            dma_advance(0x10000);
        }
    });

    build_list();
    double walk = ns_per(uint64_t(walks) * words_per_walk, [&] {
        for (int i = 0; i < walks; ++i) {
            dma_write(DMA_REG_BASE + 0x20, kOtBase + 4 * (kSlots - 1));
            dma_write(DMA_REG_BASE + 0x28, 0x01000401u);
            while (dma_read(DMA_REG_BASE + 0x28) & kChcrBusy) dma_advance(64);  // service-sized steps
        }
    });

    const GpuLinkedListOps read_only = {nullptr, bench_read, nullptr, nullptr, nullptr, nullptr};
    GpuLinkedListWalker w;
    double bare = ns_per(uint64_t(walks) * words_per_walk, [&] {
        for (int i = 0; i < walks; ++i) {
            dma_gpu_ll_start(&w, kOtBase + 4 * (kSlots - 1), DMA_GPU_LL_NODE_LIMIT);
            while (w.active) dma_gpu_ll_advance(&w, 64, &read_only, nullptr);
        }
    });

    std::printf("OTC clear:                        %6.2f ns/word\n", otc);
    std::printf("GPU block, RAM to GP0:            %6.2f ns/word\n", block);
    std::printf("linked-list walk into GP0:        %6.2f ns/word (%u words a walk)\n", walk, words_per_walk);
    std::printf("walker alone (reads only):        %6.2f ns/word\n", bare);
    std::printf("console rate, one word per cycle: %6.2f ns/word\n", 1e9 / 33868800.0);
    return 0;
}
