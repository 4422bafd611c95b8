// The render pass's verification hash: FNV-1a over 64-bit little-endian
// words and single bytes of everything a pass saves and restores, and of
// the devices it shields (their snapshots), so that a pass that leaves any
// trace changes it.
#include <cstdlib>
#include <cstring>

#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_runtime.h"
#include "core/timers.h"
#include "devices/dma.h"
#include "devices/mdec.h"
#include "devices/sio.h"
#include "devices/spu.h"
#include "gpu/gpu.h"
#include "host/render_pass.h"
#include "host/render_pass_neighbours.h"

namespace {

constexpr uint64_t kFnvBasis = 0xCBF29CE484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

struct Hash {
    uint64_t h = kFnvBasis;

    void unit(uint64_t u) { h = (h ^ u) * kFnvPrime; }

    void byte_units(uint32_t v, int count) {
        for (int i = 0; i < count; ++i)
            unit((v >> (8 * i)) & 0xFFu);
    }

    // Whole 64-bit words, then the bytes left over.
    void block(const uint8_t *p, size_t n) {
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t w = 0;
            for (int b = 0; b < 8; ++b)
                w |= uint64_t(p[i + b]) << (8 * b);
            unit(w);
        }
        for (; i < n; ++i)
            unit(p[i]);
    }

    void words32(const uint32_t *v, size_t count) { // pairs as one word, low first
        for (size_t i = 0; i + 1 < count; i += 2)
            unit(uint64_t(v[i]) | uint64_t(v[i + 1]) << 32);
    }

    // A device snapshot serialised into a buffer of its own; skipped when
    // it is empty or its buffer cannot be had.
    void snapshot(uint32_t (*bytes)(void), void (*write)(uint8_t *)) {
        const uint32_t n = bytes();
        if (n == 0)
            return;
        uint8_t *buffer = static_cast<uint8_t *>(std::malloc(n));
        if (!buffer)
            return;
        write(buffer);
        block(buffer, n);
        std::free(buffer);
    }
};

} // namespace

extern "C" uint64_t state_hash(const CPUState *cpu) {
    Hash x;
    if (cpu) {
        x.words32(cpu->gpr, 32);
        x.byte_units(cpu->hi, 4);
        x.byte_units(cpu->lo, 4);
        x.words32(cpu->cop0, 32);
        x.words32(cpu->gte_data, 32);
        x.words32(cpu->gte_ctrl, 32);
    }
    x.block(memory_get_ram_ptr(), memory_get_ram_bytes());
    x.block(memory_get_scratchpad_ptr(), PSX_SCRATCHPAD_BYTES);
    x.words32(g_psx_icache_tv, PSX_ICACHE_WORDS);
    x.byte_units(i_stat, 4);
    x.byte_units(i_mask, 4);
    x.byte_units(interrupts_get_cycles_since_vblank(), 4);
    x.unit(psx_get_cycle_count());

    uint16_t counts[3], targets[3];
    uint32_t modes[3], toggles[3], fractions[3];
    timers_get_snapshot(counts, modes, targets, toggles, fractions);
    for (uint16_t v : counts)
        x.byte_units(v, 2);
    for (uint32_t v : modes)
        x.byte_units(v, 4);
    for (uint16_t v : targets)
        x.byte_units(v, 2);
    for (uint32_t v : toggles)
        x.byte_units(v, 4);
    for (uint32_t v : fractions)
        x.byte_units(v, 4);

    x.snapshot(dma_snapshot_bytes, dma_snapshot_write);
    x.unit(gpu_pass_state_hash());
    x.snapshot(spu_snapshot_bytes, spu_snapshot_write);
    x.snapshot(cdrom_snapshot_bytes, cdrom_snapshot_write);
    x.snapshot(mdec_snapshot_bytes, mdec_snapshot_write);
    x.snapshot(sio_snapshot_bytes, sio_snapshot_write);
    return x.h;
}
