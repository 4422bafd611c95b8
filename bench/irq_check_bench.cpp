// Cost of the interrupt check that ends every translated block: its two
// fast paths (nothing pending; pending but masked by SR) and a whole
// delivery (exception entry, the handler run through the dispatcher, RFE
// and the long jump back), with a one-function handler of its own.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_cycles.h"

namespace {

constexpr long kChecks = 20000000;
constexpr long kDeliveries = 2000000;
constexpr uint32_t kResume = 0x80012340u;

inline void barrier() { asm volatile("" ::: "memory"); }

// The handler: acknowledge every line, rfe, jr k0 (k0 = EPC).
void handler(CPUState *cpu) {
    ++g_psx_cyc_bb_defer;
    cpu->pc = 0;
    psx_cyc_step(cpu, 1u << 26);
    cpu->write_word(0x1F801070u, 0);
    uint32_t sr = cpu->cop0[PSX_COP0_SR];
    cpu->cop0[PSX_COP0_SR] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
    psx_rfe_mark_escape();
    psx_cyc_batch_flush();
    psx_check_interrupts_at(cpu, cpu->cop0[PSX_COP0_EPC]);
    cpu->pc = cpu->cop0[PSX_COP0_EPC];
    psx_cyc_bb_defer_end();
}

const PsxDispatchEntry s_table[] = {{0x1FC01000u, handler}};
const PsxDispatcherParams s_params = {s_table, 1, 0x500, 0x600, 0x1FC10000, 0x1FC10100,
                                      0x30000, 0x30100, 0x1FC18000, 0, nullptr};
void bench_dispatch(CPUState *cpu, uint32_t target) { psx_dispatch_impl(&s_params, cpu, target, 0); }
void bench_dispatch_call(CPUState *cpu, uint32_t target, uint32_t ret) { psx_dispatch_impl(&s_params, cpu, target, ret); }
const PsxBiosImage s_image = {0x500, 0x600, 0x10000, 0x30000, 0, 0x80000, 0, 0, "", "BENCH", 1};
const PsxBiosBackend s_backend = {&s_image, bench_dispatch, bench_dispatch_call, nullptr, 0, nullptr, 0};

template <class F>
double seconds(F &&run) {
    auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

__attribute__((noinline)) void block_ends(CPUState *cpu, long n) {
    for (long i = 0; i < n; ++i) {
        ++g_psx_cyc_bb_defer;
        psx_cyc_step(cpu, 1u << 2);
        psx_cyc_batch_flush();
        psx_check_interrupts_at(cpu, kResume);
        psx_cyc_bb_defer_end();
        barrier();
    }
}

// The same block end without the check, for comparison.
__attribute__((noinline)) void bare_block_ends(CPUState *cpu, long n) {
    for (long i = 0; i < n; ++i) {
        ++g_psx_cyc_bb_defer;
        psx_cyc_step(cpu, 1u << 2);
        psx_cyc_batch_flush();
        psx_cyc_bb_defer_end();
        barrier();
    }
}

__attribute__((noinline)) void deliveries(CPUState *cpu, long n) {
    for (long i = 0; i < n; ++i) {
        ++g_psx_cyc_bb_defer;
        psx_cyc_charge(0x81);  // past the cooldown of the last delivery
        psx_irq_raise(PSX_IRQ_VBLANK, 0);
        psx_cyc_batch_flush();
        psx_check_interrupts_at(cpu, kResume);
        psx_cyc_bb_defer_end();
        barrier();
    }
}

}  // namespace

int main() {
    psx_ram_reset_size_request();
    psx_ram_apply_size_request();
    psx_cycles_reset_for_boot();
    interrupts_init();
    psx_bios_register(&s_backend);
    psx_bios_activate(&s_backend);

    static CPUState cpu;
    memory_reset_cpu(&cpu);
    psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
    psx_host_write_word(0x80000080u, 0x3C1ABFC0u);  // lui k0, 0xBFC0
    psx_host_write_word(0x80000084u, 0x275A1000u);  // addiu k0, k0, 0x1000

    cpu.cop0[PSX_COP0_SR] = 0x401u;
    i_mask = 1;
    i_stat = 0;
    double bare = seconds([&] { bare_block_ends(&cpu, kChecks); });
    double none = seconds([&] { block_ends(&cpu, kChecks); });

    cpu.cop0[PSX_COP0_SR] = 0x001u;  // IM2 clear: pending but masked
    i_stat = 1;
    double masked = seconds([&] { block_ends(&cpu, kChecks); });

    cpu.cop0[PSX_COP0_SR] = 0x401u;
    i_stat = 0;
    uint64_t before = g_irq_deliver_count;
    double deliver = seconds([&] { deliveries(&cpu, kDeliveries); });
    uint64_t delivered = g_irq_deliver_count - before;

    std::printf("block end without the check:         %6.2f ns\n", bare * 1e9 / kChecks);
    std::printf("interrupt check, nothing pending:    %6.2f ns per block end\n", none * 1e9 / kChecks);
    std::printf("interrupt check, pending but masked: %6.2f ns per block end\n", masked * 1e9 / kChecks);
    std::printf("delivery round trip (entry, handler, RFE, longjmp): %6.1f ns (%llu delivered)\n",
                deliver * 1e9 / (double)kDeliveries, (unsigned long long)delivered);
    return delivered == (uint64_t)kDeliveries ? 0 : 1;
}
