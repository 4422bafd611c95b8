// Dispatches per second through the dispatcher loop: BIOS keys found by
// binary search in a table the size of the retail image's (13,012 rows), and
// game keys found through the game index (by way of the mixed dispatch,
// which runs translated game code first while it is unchanged). Every translated
// function here is one instruction long and names a random next target, so
// the figures are the loop's own cost per dispatch: the function trace
// hook, the classification, the key mapping, the lookup and the call.
//
// The program carries its own translated units in place of the generated
// ones.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "core/dirty_ram_interp.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_game_dispatch.h"
#include "core/psx_runtime.h"

namespace {

constexpr uint32_t kBiosRows = 13012;
constexpr uint32_t kChainMask = (1u << 16) - 1;
uint32_t s_chain[kChainMask + 1];
uint64_t s_remaining = 0;
uint32_t s_position = 0;

// One instruction, then on to the next target of the chain (0 ends it).
void chain_step(CPUState *cpu) {
    ++g_psx_cyc_bb_defer;
    cpu->pc = 0;
    psx_cyc_step(cpu, 1u);
    uint32_t next = 0;
    if (s_remaining) {
        --s_remaining;
        next = s_chain[s_position++ & kChainMask];
    }
    psx_cyc_batch_flush();
    psx_check_interrupts_at(cpu, next);
    cpu->pc = next;
    psx_cyc_bb_defer_end();
}

PsxDispatchEntry s_table[kBiosRows];
PsxDispatcherParams s_params;
const PsxBiosImage s_image = {0x500, 0x8500, 0x10000, 0x30000, 0, 0x80000, 0, 0, "", "BENCH", 0};
void bench_dispatch(CPUState *cpu, uint32_t target) { psx_dispatch_impl(&s_params, cpu, target, 0); }
void bench_dispatch_call(CPUState *cpu, uint32_t target, uint32_t ret) {
    psx_dispatch_impl(&s_params, cpu, target, ret);
}
const PsxBiosBackend s_backend = {&s_image, bench_dispatch, bench_dispatch_call, nullptr, 0, nullptr, 0};

// BIOS ROM keys spread over the image, translated for KSEG1 where the BIOS
// runs, leaving out the ROM the kernel is copied from (those addresses
// dispatch as RAM-kernel keys) and the shell's (it runs from RAM).
void build_bios_table() {
    uint32_t key = 0x1FC00000u;
    for (uint32_t i = 0; i < kBiosRows; ++i, key += 0x10u) {
        if (key == 0x1FC10000u) key = 0x1FC43000u;
        s_table[i] = {key, chain_step};
    }
    s_params = {s_table, kBiosRows, 0x500, 0x8500, 0x1FC10000, 0x1FC18000, 0x30000, 0x5B000, 0x1FC18000, 0, nullptr};
}

template <typename F>
double seconds(F &&run) {
    auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double dispatches_per_second(CPUState *cpu, const std::vector<uint32_t> &targets, uint64_t count) {
    for (uint32_t i = 0; i <= kChainMask; ++i) s_chain[i] = targets[i % targets.size()];
    s_position = 1;
    s_remaining = count - 1;
    double t = seconds([&] { psx_dispatch(cpu, s_chain[0]); });
    return (double)count / t;
}

}  // namespace

// The game unit: 64 translated entries from 0x80180834, one per word.
#define R4(f, b) f(b) f((b) + 1) f((b) + 2) f((b) + 3)
#define R16(f, b) R4(f, b) R4(f, (b) + 4) R4(f, (b) + 8) R4(f, (b) + 12)
#define R64(f, b) R16(f, b) R16(f, (b) + 16) R16(f, (b) + 32) R16(f, (b) + 48)
#define ROW(i) {0x80180834u + 4u * (i), 0u, (i), 1u, chain_step},
#define SLOT(i) (uint16_t)((i) + 1),
#define RANGE(i) {0x80180834u + 4u * (i), 4u},

extern "C" {

const PsxBiosBackend *const psx_bios_builtin_registry[1] = {&s_backend};
const uint32_t psx_bios_builtin_registry_count = 1;

const PsxGameDispatchEntry k_psx_game_dispatch[64] = {R64(ROW, 0u)};
const uint32_t k_psx_game_dispatch_count = 64;
const uint16_t k_psx_game_dispatch_index[64] = {R64(SLOT, 0u)};
const uint32_t k_psx_game_dispatch_index_count = 64;
const PsxGameCodeRange k_psx_game_code_ranges[64] = {R64(RANGE, 0u)};
const uint32_t k_psx_game_code_range_count = 64;
const uint32_t k_psx_game_text_lo = 0x180000u;
const uint32_t k_psx_game_text_hi = 0x18AFFFu;
const uint32_t k_psx_game_index_base = 0x80180834u;

}  // extern "C"

int main() {
    build_bios_table();
    psx_bios_activate(&s_backend);
    static CPUState cpu;
    memory_reset_cpu(&cpu);
    cpu.gpr[29] = 0x801FFF00u;
    std::mt19937 rng(12345);
    const uint64_t count = 20000000;

    std::vector<uint32_t> bios;
    for (uint32_t i = 0; i <= kChainMask; ++i) bios.push_back(0xA0000000u | s_table[rng() % kBiosRows].key);
    double bios_rate = dispatches_per_second(&cpu, bios, count);
    std::printf("BIOS keys  (%u-row table, random order): %7.2f M dispatches/s  (%5.1f ns each)\n", kBiosRows,
                bios_rate / 1e6, 1e9 / bios_rate);

    // The executable's text registered and unchanged since load.
    static std::vector<uint8_t> text(0xB000);
    std::memcpy(text.data(), memory_get_ram_ptr() + 0x180000, text.size());
    g_text_image_lo = 0x180000;
    g_overlay_region_floor = 0x200000;
    dirty_ram_register_text_image(0x180000, text.data(), (uint32_t)text.size());
    std::vector<uint32_t> game;
    for (uint32_t i = 0; i <= kChainMask; ++i) game.push_back(k_psx_game_dispatch[rng() % 64].guest_addr);
    double game_rate = dispatches_per_second(&cpu, game, count);
    std::printf("game keys  (game index, random order):    %7.2f M dispatches/s  (%5.1f ns each)\n",
                game_rate / 1e6, 1e9 / game_rate);

    // The check translated game code makes before falling straight into the
    // next function.
    volatile int sink = 0;
    double t = seconds([&] {
        int ok = 0;
        for (uint64_t i = 0; i < count; ++i) ok += psx_game_text_native_ok(game[i & kChainMask]);
        sink = ok;
    });
    std::printf("psx_game_text_native_ok (direct fall-through):  %7.2f M checks/s  (%5.1f ns each)\n",
                (double)count / t / 1e6, t * 1e9 / (double)count);
    return sink == 0;
}
