// State digests (state/state_digest.h).
#include "state/state_digest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cdrom/cdrom.h"
#include "core/crc32.h"
#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_runtime.h"
#include "core/timers.h"
#include "devices/dma.h"
#include "devices/mdec.h"
#include "devices/sio.h"
#include "devices/spu.h"
#include "gpu/gpu.h"

// Registers, the clock, cache tags, bitmap words and digests are CRC'd as
// they sit in memory, which is their little-endian form on this host.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "digests read words in place");

namespace {

constexpr uint32_t kScratchpadBytes = 1024;

// A device snapshot's bytes: grown by reallocation, never shrunk or freed.
struct Scratch {
    uint8_t *data;
    // Allocated size, which can exceed the current snapshot; the number of valid bytes is the size
    // that snapshot_into reports.
    uint32_t capacity;
};

Scratch s_sio_parts_buf;  // netplay_sio_digest_parts
Scratch s_sio_buf;        // netplay_sio_digest
// These digests can share one buffer because each finishes its CRC and returns only the value
// before another refills it. A pointer into the buffer is good only until its next use.
Scratch s_shared_buf;     // SPU, MDEC, DMA
Scratch s_gpu_buf;
Scratch s_cdrom_buf;

// Caches the environment lookup, so a change to the variable after the first SPU digest has no
// effect.
int s_spu_regs_only = -1;  // PSX_RB_SPU_DIG_REGS_ONLY; -1 = not read

// The device's snapshot written afresh into the scratch buffer; null when
// it is empty or the buffer cannot grow.
const uint8_t *snapshot_into(Scratch &s, uint32_t (*size_of)(void), void (*write)(uint8_t *), uint32_t *size) {
    *size = size_of();
    // Null with size 0 means an empty snapshot; null with a nonzero size means the buffer could
    // not grow. netplay_av_digest relies on the difference.
    if (*size == 0) return nullptr;
    if (*size > s.capacity) {
        // The result goes to a separate pointer because a failed realloc leaves the old block
        // allocated. Data and capacity then still match, and a later snapshot that fits can use
        // them.
        void *grown = std::realloc(s.data, *size);
        if (!grown) return nullptr;
        s.data = static_cast<uint8_t *>(grown);
        s.capacity = *size;
    }
    write(s.data);
    return s.data;
}

// CRC-32 of a device's snapshot; 0 when it is empty or cannot be held.
uint32_t device_digest(Scratch &s, uint32_t (*size_of)(void), void (*write)(uint8_t *)) {
    uint32_t size = 0;
    const uint8_t *bytes = snapshot_into(s, size_of, write, &size);
    return bytes ? crc32_compute(bytes, size) : 0;
}

// CRC-32 of digests taken as little-endian words.
uint32_t words_digest(const uint32_t *words, size_t count) { return crc32_compute(words, count * sizeof *words); }

// Pieces chained through crc32_update from 0xFFFFFFFF and finished here give the CRC of their
// concatenation. A register that was fed nothing finishes as 0.
uint32_t crc_finish(uint32_t reg) { return reg ^ 0xFFFFFFFFu; }

// Values such as "yes" or "01" keep sound RAM in. Two runs being compared need the same setting,
// or their SPU digests, and the aux and baseline digests built on them, are not comparable.
bool spu_regs_only() {
    if (s_spu_regs_only < 0) {
        const char *v = std::getenv("PSX_RB_SPU_DIG_REGS_ONLY");
        s_spu_regs_only = v && std::strcmp(v, "1") == 0 ? 1 : 0;
        if (s_spu_regs_only)
            std::fprintf(stderr,
                         "tolvane: rb SPU digest REGS-ONLY (PSX_RB_SPU_DIG_REGS_ONLY=1 — skip SPU RAM in spu/aux)\n");
    }
    return s_spu_regs_only == 1;
}

// Hashes chosen fields one at a time, so padding and other members of the record cannot affect the
// value. The field order is part of the result.
uint32_t cpu_digest(const CPUState *cpu) {
    uint32_t reg = 0xFFFFFFFFu;
    reg = crc32_update(reg, cpu->gpr, sizeof cpu->gpr);
    reg = crc32_update(reg, &cpu->pc, sizeof cpu->pc);
    reg = crc32_update(reg, &cpu->hi, sizeof cpu->hi);
    reg = crc32_update(reg, &cpu->lo, sizeof cpu->lo);
    // Takes 12 bytes from the SR entry on, relying on Cause and EPC being the next two array
    // entries.
    reg = crc32_update(reg, &cpu->cop0[PSX_COP0_SR], 3 * sizeof(uint32_t));  // SR, Cause, EPC
    reg = crc32_update(reg, cpu->gte_data, sizeof cpu->gte_data);
    reg = crc32_update(reg, cpu->gte_ctrl, sizeof cpu->gte_ctrl);
    return crc_finish(reg);
}

// The clock as it stands: a digest never commits the open cycle batch, it
// may be taken inside the device service.
uint32_t clock_digest() {
    // Zeroed first so that bytes the writer might leave untouched hash as zeros, not as leftover
    // stack contents.
    uint8_t irq[INTERRUPTS_SNAPSHOT_BYTES] = {};  // I_STAT, I_MASK, cycles since vblank
    interrupts_snapshot_write(irq, sizeof irq);
    uint32_t reg = crc32_update(0xFFFFFFFFu, &psx_cycle_count, sizeof psx_cycle_count);
    reg = crc32_update(reg, irq, sizeof irq);
    reg = crc32_update(reg, g_psx_icache_tv, sizeof g_psx_icache_tv);
    return crc_finish(reg);
}

uint32_t timers_digest() {
    uint8_t section[TIMERS_SNAPSHOT_BYTES];
    if (!timers_snapshot_write(section, sizeof section)) return 0;
    return crc32_compute(section, sizeof section);
}

uint32_t ram_digest() {
    const uint8_t *ram = memory_get_ram_ptr();
    const uint32_t size = memory_get_ram_bytes();
    return ram && size ? crc32_compute(ram, size) : 0;
}

// Each word passes through the accessor, yet the result equals one CRC over the words laid end to
// end.
uint32_t dirty_digest() {
    const uint32_t count = dirty_ram_get_bitmap_word_count();
    if (count == 0) return 0;
    uint32_t reg = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t word = dirty_ram_get_bitmap_word(i);
        reg = crc32_update(reg, &word, sizeof word);
    }
    return crc_finish(reg);
}

}  // namespace

extern "C" {

void netplay_core_digest_parts(const CPUState *cpu, NetplayCoreDigest *out) {
    if (!out) return;
    std::memset(out, 0, sizeof *out);
    if (!cpu) return;
    out->cpu = cpu_digest(cpu);
    out->clk = clock_digest();
    out->tim = timers_digest();
    out->ram = ram_digest();
    out->dirty = dirty_digest();
    // A part that is 0 for lack of data still takes its four bytes, so the others keep their
    // places in the 20 hashed bytes.
    const uint32_t five[5] = {out->cpu, out->clk, out->tim, out->ram, out->dirty};
    out->core = words_digest(five, 5);
}

uint32_t netplay_core_digest(const CPUState *cpu) {
    NetplayCoreDigest d;
    netplay_core_digest_parts(cpu, &d);
    return d.core;
}

uint32_t netplay_master_digest(const CPUState *cpu) {
    // Without this check a null cpu would give the CRC of a zero core word and the CD-ROM digest
    // instead of 0.
    if (!cpu) return 0;
    const uint32_t parts[2] = {netplay_core_digest(cpu), netplay_cdrom_digest()};
    return words_digest(parts, 2);
}

uint32_t netplay_cdrom_digest(void) { return device_digest(s_cdrom_buf, cdrom_snapshot_bytes, cdrom_snapshot_write); }

uint32_t netplay_av_digest(void) {
    uint32_t size = 0;
    const uint8_t *gpu = snapshot_into(s_gpu_buf, gpu_snapshot_bytes, gpu_snapshot_write, &size);
    // Only a failed allocation stops here; an empty GPU snapshot goes on to hash VRAM alone.
    if (size && !gpu) return 0;
    uint32_t reg = 0xFFFFFFFFu;
    if (gpu) reg = crc32_update(reg, gpu, size);
    if (const uint16_t *vram = gpu_get_vram()) reg = crc32_update(reg, vram, gpu_get_vram_bytes());
    return crc_finish(reg);
}

uint32_t netplay_spu_regs_digest(void) { return device_digest(s_shared_buf, spu_snapshot_bytes, spu_snapshot_write); }

uint32_t netplay_spu_digest(void) {
    const uint32_t regs = netplay_spu_regs_digest();
    const uint8_t *sound_ram = spu_get_ram();
    // Even without sound RAM the result is the CRC of the register digest's four bytes, not the
    // register digest itself.
    if (spu_regs_only() || !sound_ram) return words_digest(&regs, 1);
    const uint32_t reg = crc32_update(0xFFFFFFFFu, &regs, sizeof regs);
    return crc_finish(crc32_update(reg, sound_ram, spu_get_ram_bytes()));
}

uint32_t netplay_mdec_digest(void) { return device_digest(s_shared_buf, mdec_snapshot_bytes, mdec_snapshot_write); }

uint32_t netplay_aux_digest(void) {
    // The braced list is evaluated left to right, so the SPU digest is complete before the MDEC
    // snapshot overwrites the shared buffer.
    const uint32_t parts[2] = {netplay_spu_digest(), netplay_mdec_digest()};
    return words_digest(parts, 2);
}

uint32_t netplay_spad_digest(void) {
    const uint8_t *spad = memory_get_scratchpad_ptr();
    return spad ? crc32_compute(spad, kScratchpadBytes) : 0;
}

uint32_t netplay_dma_digest(void) { return device_digest(s_shared_buf, dma_snapshot_bytes, dma_snapshot_write); }

uint32_t netplay_sio_digest(void) {
    uint32_t size = 0;
    const uint8_t *bytes = snapshot_into(s_sio_buf, sio_snapshot_bytes, sio_snapshot_write, &size);
    if (!bytes) return 0;
    uint32_t ends[5];
    sio_snapshot_section_ends(ends);
    // With ends 8, 20, 20, 36, 40 and size 40, the first 36 bytes are hashed; with size 44 the
    // ends do not fit and all 44 are.
    const bool fits = ends[4] == size && ends[3] <= size;
    return crc32_compute(bytes, fits ? ends[3] : size);
}

void netplay_sio_digest_parts(uint32_t out[5]) {
    if (!out) return;
    std::memset(out, 0, 5 * sizeof(uint32_t));
    uint32_t size = 0;
    const uint8_t *bytes = snapshot_into(s_sio_parts_buf, sio_snapshot_bytes, sio_snapshot_write, &size);
    if (!bytes) return;
    uint32_t ends[5];
    sio_snapshot_section_ends(ends);
    if (ends[4] != size) return;
    // Ascending ends whose last equals the size keep each section inside the buffer and its length
    // from wrapping below zero. Equal ends are allowed: 8, 20, 20, 36, 40 gives lengths 8, 12, 0,
    // 16 and 4.
    for (int i = 1; i < 5; ++i)
        if (ends[i] < ends[i - 1]) return;
    uint32_t start = 0;
    for (int i = 0; i < 5; ++i) {
        out[i] = crc32_compute(bytes + start, ends[i] - start);
        start = ends[i];
    }
}

uint32_t netplay_baseline_ext_digest(void) {
    // The serial-port value leaves out that snapshot's fifth sub-section, so a difference confined
    // to it does not show here.
    const uint32_t parts[5] = {netplay_aux_digest(), netplay_cdrom_digest(), netplay_spad_digest(),
                               netplay_dma_digest(), netplay_sio_digest()};
    return words_digest(parts, 5);
}

}  // extern "C"
