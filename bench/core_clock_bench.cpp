// Cost of the inline cycle helpers that every translated instruction runs:
// psx_cyc_step inside a translated block, and a RAM word load through
// psx_cyc_load_word with the load-delay model on. Blocks of 16 instructions
// end with the block-end flush, as translated code does.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/psx_cycles.h"
#include "core/psx_icache.h"

namespace {

// Times three loops over the same number of blocks: the block-end work alone, blocks of cycle
// steps and blocks of RAM word loads. Each block raises the defer count, does its work, flushes
// the batch and then ends the deferral, in that order. main first gives the helpers a RAM buffer
// and resets the clock and instruction cache. The flush time is printed on its own and is not
// subtracted from the other two.
constexpr long kBlocks = 4000000;
// Must match the number of psx_cyc_step calls written out in steps, since main divides that loop's
// time by it as well.
constexpr int kPerBlock = 16;

// Emits no instruction, but makes the compiler assume memory has changed, so the counters cannot
// be kept in registers or merged across blocks.
inline void barrier() { asm volatile("" ::: "memory"); }

// The calls are written out so that each mask is a constant at its call; eight masks, used twice,
// make up the block.
__attribute__((noinline)) void steps(CPUState *cpu) {
    for (long b = 0; b < kBlocks; ++b) {
        ++g_psx_cyc_bb_defer;
        psx_cyc_step(cpu, (1u << 8) | (1u << 9));
        psx_cyc_step(cpu, (1u << 9) | (1u << 10));
        psx_cyc_step(cpu, 1u << 2);
        psx_cyc_step(cpu, 1u);
        psx_cyc_step(cpu, (1u << 4) | (1u << 5));
        psx_cyc_step(cpu, 1u << 31);
        psx_cyc_step(cpu, (1u << 16) | (1u << 17));
        psx_cyc_step(cpu, 0);
        psx_cyc_step(cpu, (1u << 8) | (1u << 9));
        psx_cyc_step(cpu, (1u << 9) | (1u << 10));
        psx_cyc_step(cpu, 1u << 2);
        psx_cyc_step(cpu, 1u);
        psx_cyc_step(cpu, (1u << 4) | (1u << 5));
        psx_cyc_step(cpu, 1u << 31);
        psx_cyc_step(cpu, (1u << 16) | (1u << 17));
        psx_cyc_step(cpu, 0);
        psx_cyc_batch_flush();
        psx_cyc_bb_defer_end();
        barrier();
    }
}

__attribute__((noinline)) uint32_t loads(CPUState *cpu) {
    uint32_t sum = 0;
    uint32_t addr = 0x80010000;
    for (long b = 0; b < kBlocks; ++b) {
        ++g_psx_cyc_bb_defer;
        for (int i = 0; i < kPerBlock; ++i) {
            // The target register runs from 8 to 15, so a block loads each of the eight twice.
            sum += psx_cyc_load_word(cpu, addr, 8 + (i & 7), 1u << 4);
            // Wraps within 64 KB: after 0x8001FFFC the sum's low bits are 0 and the address
            // returns to 0x80010000.
            addr = 0x80010000 + ((addr + 4) & 0xFFFC);
        }
        psx_cyc_batch_flush();
        psx_cyc_bb_defer_end();
        barrier();
    }
    return sum;
}

__attribute__((noinline)) void flushes_only(CPUState *cpu) {
    for (long b = 0; b < kBlocks; ++b) {
        ++g_psx_cyc_bb_defer;
        psx_cyc_batch_flush();
        psx_cyc_bb_defer_end();
        barrier();
    }
    (void)cpu;
}

template <typename F>
double seconds(F &&f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main() {
    static std::vector<uint8_t> ram(0x200000);
    for (size_t i = 0; i < ram.size(); ++i) ram[i] = (uint8_t)i;
    g_psx_ram = ram.data();
    // The mask is the buffer's size less one, so the two must change together and the size must
    // stay a power of two.
    g_psx_ram_mask = 0x1FFFFF;
    psx_cycles_reset_for_boot();
    psx_icache_reset();

    CPUState cpu;
    std::memset(&cpu, 0, sizeof cpu);
    // Has to follow the memset, which would overwrite it.
    cpu.pending_load_reg = PSX_NO_REG;

    const double n = (double)kBlocks * kPerBlock;
    double t_flush = seconds([&] { flushes_only(&cpu); });
    double t_steps = seconds([&] { steps(&cpu); });
    // Read before the loads run, so the printed clock covers only the first two loops.
    uint64_t clock_after_steps = psx_cycle_count;
    uint32_t sum = 0;
    double t_loads = seconds([&] { sum = loads(&cpu); });

    std::printf("core clock helpers (%ld blocks of %d instructions, block-end flush included)\n", kBlocks, kPerBlock);
    std::printf("  block-end flush alone:     %6.2f ns per block\n", t_flush * 1e9 / kBlocks);
    std::printf("  psx_cyc_step:              %6.2f ns per instruction\n", t_steps * 1e9 / n);
    std::printf("  psx_cyc_load_word (RAM):   %6.2f ns per load\n", t_loads * 1e9 / n);
    std::printf("  (guest clock %llu, checksum %08x)\n", (unsigned long long)clock_after_steps, sum);
    return 0;
}
