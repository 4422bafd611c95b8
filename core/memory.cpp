// The memory map and bus: storage, address decoding, the I/O fan-out, the
// guest callbacks with their hooks, host stores, store guards and the
// render-pass store path.
//
// The guest callbacks sit under every memory access of translated code and
// can be crossed by a guest longjmp (an I/O access services devices): plain
// C style only, and the common case (no hook, aligned RAM) stays inline.
#include "core/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/data_shards.h"
#include "core/dirty_ram_interp.h"
#include "core/fntrace.h"
#include "core/interrupts.h"
#include "core/psx_bios_backend.h"
#include "core/psx_cycles.h"
#include "core/psx_icache.h"
#include "core/psx_lockstep.h"
#include "core/psx_neighbours.h"
#include "core/timers.h"

// The attribute forces the templated paths into each callback whatever their size. The slow halves
// carry noinline instead, so the rare cases add one call and no bulk to every guest access.
#define PSX_INLINE inline __attribute__((always_inline))
#define PSX_LIKELY(x) __builtin_expect(!!(x), 1)

namespace {

alignas(64) uint8_t ram[PSX_RAM_8MB];  // always 8 MiB of storage; the active size is used
alignas(64) uint8_t scratchpad[PSX_SCRATCHPAD_BYTES];
alignas(64) uint8_t bios_rom[PSX_BIOS_ROM_BYTES];
uint32_t mem_ctrl[16];     // 0x1F801000-0x1F80103F, stored and read back
uint32_t ram_size_reg = 0; // 0x1F801060, stored and read back (no effect on the mirroring)
uint32_t cache_ctrl = 0;   // 0xFFFE0130
// Null until memory_set_sr_ptr is called, and cache isolation is off while it is null. The
// register is read through this pointer at every store, so the pointee has to outlive its
// registration.
uint32_t *sr_ptr = nullptr;
uint32_t s_bios_checksum = 0;

// It keeps accesses that come back through the callbacks while one recorded access is being
// carried out from being recorded as accesses of their own.
int s_ls_op_active = 0;  // a recorded access is in progress
// -1 means the environment has not been consulted yet; afterwards it holds 0 or 1 for the rest of
// the process.
int s_card_evcb_protect = -1;

PsxImaskTraceEntry s_imask_trace[PSX_IMASK_TRACE_ENTRIES];
// The next slot to overwrite, which wraps at the ring size, while the count below it keeps
// growing.
uint32_t s_imask_trace_next = 0;
uint64_t s_imask_trace_count = 0;
uint64_t s_imask_bit7_set = 0;
uint64_t s_imask_bit7_clear = 0;

constexpr uint32_t kSrIsolateCache = 1u << 16;
// Bit 16 is clear here, so a reader that follows the pointer without a null test sees isolation as
// off.
constexpr uint32_t kNoSr = 0;  // what the inline store path reads while no SR is set
constexpr uint32_t kScph1001Crc = 0x37157331u;

PSX_INLINE uint32_t ld32(const uint8_t *p) {
    uint32_t v;
    // memcpy makes the load legal at any alignment and for any underlying type. The bytes are
    // taken in host order, so the guest's little-endian layout depends on a little-endian host.
    std::memcpy(&v, p, 4);
    return v;
}

// Narrow loads are zero-extended to 32 bits, so sign extension is left to whoever asked for the
// value.
template <int W>
PSX_INLINE uint32_t load(const uint8_t *p) {
    if (W == 4) return ld32(p);
    if (W == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    return *p;
}

template <int W>
PSX_INLINE void store(uint8_t *p, uint32_t v) {
    if (W == 4) {
        std::memcpy(p, &v, 4);
    } else if (W == 2) {
        uint16_t h = (uint16_t)v;
        std::memcpy(p, &h, 2);
    } else {
        *p = (uint8_t)v;
    }
}

template <int W>
constexpr uint32_t width_mask() {
    return W == 4 ? 0xFFFFFFFFu : W == 2 ? 0xFFFFu : 0xFFu;
}

// The bits a narrow access covers: bits 8*(a&3).. for a byte, 16*((a>>1)&1)..
// for a halfword.
template <int W>
PSX_INLINE uint32_t lane_shift(uint32_t p) {
    return W == 4 ? 0 : W == 2 ? 16 * ((p >> 1) & 1) : 8 * (p & 3);
}
template <int W>
PSX_INLINE uint32_t lane_mask(uint32_t p) {
    return width_mask<W>() << lane_shift<W>(p);
}
template <int W>
PSX_INLINE uint32_t lane_value(uint32_t v, uint32_t p) {
    return (v & width_mask<W>()) << lane_shift<W>(p);
}
template <int W>
PSX_INLINE uint32_t lane_of(uint32_t reg, uint32_t p) {
    return (reg >> lane_shift<W>(p)) & width_mask<W>();
}
// Replaces one lane and keeps the others. With reg 0x11223344, a byte 0xAB and p & 3 equal to 2,
// the shift is 16 and the mask 0x00FF0000, which gives 0x11AB3344; lane_of at the same p then
// reads 0xAB back.
template <int W>
PSX_INLINE uint32_t merge_lane(uint32_t reg, uint32_t v, uint32_t p) {
    return (reg & ~lane_mask<W>(p)) | lane_value<W>(v, p);
}

// The RAM word at a physical address inside RAM (word-aligned).
PSX_INLINE uint32_t ram_word(uint32_t phys) { return ld32(ram + ((phys & g_psx_ram_mask) & ~3u)); }

PSX_INLINE bool in_exception() { return psx_get_in_exception() != 0; }

// ------------------------------------------------------------------- I/O

uint32_t io_open_read() {
    ++g_io_openbus_reads;
    return 0;
}

void io_open_write() { ++g_io_openbus_writes; }

// The ranges are tested in rising order and the first one checks no lower bound, so p must be at
// least 0x1F801000: below that, the subtraction wraps and indexes outside mem_ctrl. Ports with no
// match at this width fall to the open-bus answer at the end.
template <int W>
uint32_t io_read_value(uint32_t p) {
    if (p < 0x1F801040u) return lane_of<W>(mem_ctrl[(p - 0x1F801000u) >> 2], p);
    if (p < 0x1F801060u) {  // serial port
        if (W == 4) return sio_read(p);
        if (W == 2) return sio_read(p) & 0xFFFFu;
        // A byte read at 0x1F80104A thus gives bits 0-7 of what the port answers for 0x1F801048,
        // where lane_of would have given bits 16-23.
        if (p < 0x1F801050u) return sio_read(p & ~3u) & 0xFFu;  // rounded down, not shifted
        return io_open_read();
    }
    if (p < 0x1F801064u) return lane_of<W>(ram_size_reg, p);
    if (p >= 0x1F801070u && p < 0x1F801074u) {
        // The serial port is ticked before i_stat is sampled, so a change the tick makes to i_stat
        // shows in this very read.
        sio_tick(0);
        return lane_of<W>(i_stat, p);
    }
    if (p >= 0x1F801074u && p < 0x1F801078u) return lane_of<W>(i_mask, p);
    if (p >= 0x1F801080u && p < 0x1F801100u) {
        // The device sees word addresses here: a narrow read fetches the whole register and cuts
        // its lane out, so it has the same device effects as a word read.
        if (W == 4) return dma_read(p);
        return lane_of<W>(dma_read(p & ~3u), p);
    }
    if (p >= 0x1F801100u && p < 0x1F801130u) {
        // Byte reads do not reach the timers, although byte writes do, through the merge in
        // io_write_value.
        if (W == 1) return io_open_read();
        return timers_read(p) & width_mask<W>();
    }
    if (p >= 0x1F801800u && p < 0x1F801804u) {
        if (W == 2) return io_open_read();
        return cdrom_read(p);
    }
    // The two GPU ports answer word reads; narrower ones match no later range and end as open-bus
    // reads.
    if (W == 4 && p == 0x1F801810u) return gpu_read_gpuread();
    if (W == 4 && p == 0x1F801814u) return gpu_read_gpustat();
    if (p >= 0x1F801820u && p < 0x1F801828u) {
        if (W == 4) return mdec_read(p);
        return lane_of<W>(mdec_read(p & ~3u), p);
    }
    if (p >= 0x1F801C00u && p < 0x1F802000u) {
        if (W == 1) return io_open_read();
        // The SPU sits on a 16-bit bus: a word access is two halfword
        // accesses, the low half first.
        if (W == 4) return (spu_read(p) & 0xFFFFu) | ((spu_read(p + 2) & 0xFFFFu) << 16);
        return spu_read(p) & width_mask<W>();
    }
    if (p >= 0x1F802000u && p < 0x1F803000u) {  // expansion 2: only halfwords count
        // A halfword access is counted as open bus; bytes and words also read 0 but leave the
        // counter alone.
        if (W == 2) return io_open_read();
        return 0;
    }
    return io_open_read();
}

template <int W>
uint32_t io_read(uint32_t p) {
    // Devices are synchronised before the register is looked at, so the value belongs to the
    // current moment and not to the last time they were serviced. The trace comes last because it
    // needs the value.
    psx_devices_mmio_sync();
    ++g_mmio_access_count;
    // The watch value is added without a test: 0 leaves the total unchanged and 1 counts the
    // access, with no branch on this path.
    g_shadow_mmio_hits += (uint64_t)(int64_t)g_shadow_mmio_watch;
    uint32_t v = io_read_value<W>(p);
    debug_server_trace_mmio_read(p, v, W);
    return v;
}

// I_STAT is acknowledged: a bit written 0 inside the lane is cleared, a bit
// written 1 stays, nothing is ever set.
void istat_acknowledge(uint32_t lane_v, uint32_t lane_m) {
    uint32_t old = i_stat;
    // With i_stat at 0x005, a byte store of 0xFE to 0x1F801070 has mask 0xFF, so the bits to clear
    // are 0x001 and 0x004 remains. Bits outside the lane are absent from the mask, so a byte store
    // to the low half cannot acknowledge bits 8-10.
    i_stat = old & ~((~lane_v) & lane_m & 0x7FFu);
    if ((old & 1u) && !(i_stat & 1u)) ++g_vblank_ack_count;
    // Cause depends on the pending interrupts, so it is refreshed as soon as i_stat has changed.
    psx_irq_refresh_cause_ip2();
}

// The source address handed to the GPU with a CPU store to GP0: the I/O
// address, except inside the retail BIOS's word-copy loop at 0x80050B1C,
// whose source word came from RAM at r4 - 4.
uint32_t gp0_source() {
    const CPUState *cpu = debug_cpu_ptr;
    // The store address alone does not prove that the BIOS loop is running, since other code may
    // be loaded there. The instruction word in RAM must therefore also equal its ROM original,
    // 0x18000 lower at 0x38B1C. With r4 at 0x80100004, the source comes out as 0x100000.
    if (cpu && g_debug_last_store_pc == 0x80050B1Cu && psx_bios_image.crc32 == kScph1001Crc &&
        ram_word(0x50B1Cu) == memory_bios_rom_word(0x38B1Cu))
        return (cpu->gpr[4] - 4u) & g_psx_ram_mask & 0x7FFFFCu;
    return 0x1F801810u;
}

template <int W>
void io_write_value(uint32_t p, uint32_t v) {
    if (p < 0x1F801040u) {
        uint32_t &reg = mem_ctrl[(p - 0x1F801000u) >> 2];
        // A narrow store changes its own lane and leaves the register's other bytes as they were,
        // which is what a later narrow or word read expects.
        reg = W == 4 ? v : merge_lane<W>(reg, v, p);
        return;
    }
    if (p < 0x1F801060u) {
        // Bytes go to the word-aligned port, matching the rounding of byte reads. The width is
        // passed along because the address no longer tells it.
        sio_write(W == 1 ? (p & ~3u) : p, v, W);
        return;
    }
    if (p < 0x1F801064u) {
        ram_size_reg = W == 4 ? v : merge_lane<W>(ram_size_reg, v, p);
        return;
    }
    if (p >= 0x1F801070u && p < 0x1F801074u) {
        istat_acknowledge(lane_value<W>(v, p), lane_mask<W>(p));
        return;
    }
    if (p >= 0x1F801074u && p < 0x1F801078u) {
        // The width goes on in bits (8, 16 or 32), the unit the trace ring stores.
        interrupt_write_mask_masked(lane_value<W>(v, p), lane_mask<W>(p), W * 8);
        return;
    }
    if (p >= 0x1F801080u && p < 0x1F801100u) {
        if (W == 4) {
            dma_write(p, v);
        } else {
            // The lane and its mask are handed over instead of a merged word, so the DMA code can
            // tell written bits from untouched ones. A merge would write back bits just read,
            // which matters in a register where writing a 1 has a meaning.
            dma_write_masked(p & ~3u, lane_value<W>(v, p), lane_mask<W>(p));
        }
        return;
    }
    if (p >= 0x1F801100u && p < 0x1F801130u) {
        if (W == 4) {
            timers_write(p, v);
        } else if (W == 2) {
            timers_write(p, v & 0xFFFFu);
        } else {
            uint32_t base = p & ~3u;
            // A byte store becomes a full register read followed by a full register write, so it
            // has whatever side effects the two timer calls have.
            timers_write(base, merge_lane<W>(timers_read(base), v, p));
        }
        return;
    }
    if (p >= 0x1F801800u && p < 0x1F801804u) {
        if (W == 2) {
            io_open_write();
        } else {
            cdrom_write(p, v);
        }
        return;
    }
    if (W == 4 && p == 0x1F801810u) {
        // The source address is set first so that it already describes this word when the GPU
        // receives it.
        gpu_set_gp0_source(gp0_source());
        gpu_write_gp0(v);
        return;
    }
    if (W == 4 && p == 0x1F801814u) {
        gpu_write_gp1(v);
        return;
    }
    if (p >= 0x1F801820u && p < 0x1F801828u) {
        if (W == 4) {
            mdec_write(p, v);
        } else {
            uint32_t base = p & ~3u;
            // As for the timers, a narrow store reads the port once before it writes the merged
            // word.
            mdec_write(base, merge_lane<W>(mdec_read(base), v, p));
        }
        return;
    }
    if (p >= 0x1F801C00u && p < 0x1F802000u) {
        if (W == 1) {
            io_open_write();
        } else if (W == 4) {  // two halfword accesses, as for reads
            spu_write(p, v & 0xFFFFu);
            spu_write(p + 2, v >> 16);
        } else {
            spu_write(p, v);
        }
        return;
    }
    if (p >= 0x1F802000u && p < 0x1F803000u) {  // expansion 2: only halfwords count
        if (W == 2) io_open_write();
        return;
    }
    // Narrow stores to the two GPU ports also end here and are counted.
    io_open_write();
}

template <int W>
void io_write(uint32_t p, uint32_t v) {
    // The two device calls must enclose the write: the first brings the devices up to date under
    // the old register values, the second tells them that a register may have changed. Swapping
    // them would let elapsed time be accounted under the new setting.
    psx_devices_mmio_sync();
    ++g_mmio_access_count;
    g_shadow_mmio_hits += (uint64_t)(int64_t)g_shadow_mmio_watch;
    debug_server_trace_mmio_write();
    io_write_value<W>(p, v);
    psx_devices_mmio_written();
}

// ---------------------------------------------------------------- reads

template <int W>
uint32_t raw_read(uint32_t a);

// A misaligned access (only host code makes one) reads byte by byte, each
// byte decoded at its own address.
template <int W>
uint32_t read_split(uint32_t a) {
    uint32_t v = 0;
    // With 2 MiB of RAM, a word read at 0x801FFFFE takes its bytes from offsets 0x1FFFFE,
    // 0x1FFFFF, 0 and 1. A word read at 0x1F8003FE takes two bytes from the scratchpad and two
    // zeros from the gap behind it.
    for (int i = 0; i < W; ++i) v |= raw_read<1>(a + (uint32_t)i) << (8 * i);
    return v;
}

// Takes the physical addresses that have a bit of 0x1F800000 set, which raw_read has already
// separated from RAM. The tests climb the map and each relies on the ones above it having failed,
// so they cannot be reordered freely.
template <int W>
__attribute__((noinline)) uint32_t region_read(uint32_t p) {
    if (p < 0x01000000u) {  // the mod GPU-DMA pool
        uint32_t used = mod_gpu_dma_memory_used, off = p - PSX_MOD_GPU_POOL_PHYS;
        // The last byte must lie inside the used part: with 0x10 bytes in use, a word at offset
        // 0xC is read and one at 0x10 gives 0. A used size above the pool's capacity turns the
        // whole pool off.
        if (used <= PSX_MOD_GPU_POOL_BYTES && off + W <= used) return load<W>(mod_gpu_dma_memory + off);
        return 0;
    }
    if (p < PSX_MOD_POOL_PHYS) return 0;
    if (p < PSX_SCRATCHPAD_PHYS) {  // the 1 MiB mod pool: all ones past its used part
        uint32_t off = p - PSX_MOD_POOL_PHYS;
        if (off + W <= mod_memory_used) return load<W>(mod_memory + off);
        return width_mask<W>();
    }
    if (p < PSX_SCRATCHPAD_PHYS + PSX_SCRATCHPAD_BYTES) return load<W>(scratchpad + (p - PSX_SCRATCHPAD_PHYS));
    if (p < 0x1F801000u) return 0;
    if (p < 0x1F804000u) {
        ++g_psx_out_of_line_epoch;  // a device register: its read may act
        return io_read<W>(p);
    }
    if (p < PSX_BIOS_ROM_PHYS) return 0;
    if (p < PSX_BIOS_ROM_PHYS + PSX_BIOS_ROM_BYTES) return load<W>(bios_rom + (p - PSX_BIOS_ROM_PHYS));
    return 0;
}

__attribute__((noinline)) uint32_t kseg2_read(uint32_t a, int width) {
    // The cache-control register answers word reads at its exact address. A narrower read there
    // counts as ignored and gives 0, like the rest of the segment.
    if (width == 4 && a == PSX_CACHE_CTRL_ADDR) return cache_ctrl;
    ++g_kseg2_ignored_reads;
    return 0;
}

template <int W>
PSX_INLINE uint32_t ram_read(uint32_t a) {
    // The mask removes the segment bits and folds the mirrors in one step: with a 2 MiB mask of
    // 0x1FFFFF, 0x80200010 becomes offset 0x10.
    uint32_t p = a & g_psx_ram_mask;  // the RAM window: none of the bits 0x1F800000 set
    uint32_t v = load<W>(ram + p);
    if (W == 4 && g_ram_read_watch_active) {
        ++g_psx_out_of_line_epoch;
        debug_server_trace_ram_read_watch(p, v, ram);
    }
    return v;
}

template <int W>
uint32_t raw_read(uint32_t a) {
    // The order of the tests matters. KSEG2 has to be ruled out before the RAM test, because an
    // address such as 0xC0000000 has none of the bits 0x1F800000 set and would otherwise read RAM.
    if (W > 1 && (a & (W - 1))) return read_split<W>(a);
    if (a >= 0xC0000000u) return kseg2_read(a, W);
    if (!(a & 0x1F800000u)) return ram_read<W>(a);
    return region_read<W>(a & 0x1FFFFFFFu);
}

template <int W>
__attribute__((noinline)) uint32_t hooked_read(uint32_t a) {
    ++g_psx_out_of_line_epoch;
    // In mode 2 the hook supplies the value and no memory or device is touched, so this must come
    // before everything that reads or records.
    if (g_ls_mode == 2) return ls_read_hook(a, W, 0);
    if (g_ds_recording && !g_dma_exec_depth && !in_exception()) ds_note_read(a, W);
    // In mode 1 the real read is made first and its value is passed to the hook, whose answer
    // replaces it. Nested accesses, suppressed ones and DMA take the plain read at the end, and a
    // read made in an exception skips the hook.
    if (g_ls_mode == 1 && !s_ls_op_active && !g_ls_suppress_record && !g_dma_exec_depth) {
        s_ls_op_active = 1;
        uint32_t v = raw_read<W>(a);
        s_ls_op_active = 0;
        if (!in_exception()) v = ls_read_hook(a, W, v);
        return v;
    }
    return raw_read<W>(a);
}

template <int W>
PSX_INLINE uint32_t guest_read(uint32_t a) {
    if (PSX_LIKELY((g_ls_mode | g_ds_recording) == 0)) {
        // One mask tests both the region and the alignment. For a word the mask is 0x1F800003, so
        // 0x80010000 stays on the inline path while 0x80010002 goes to raw_read and is split
        // there.
        if (PSX_LIKELY(a < 0xC0000000u && !(a & (0x1F800000u | (W - 1))))) return ram_read<W>(a);
        return raw_read<W>(a);
    }
    return hooked_read<W>(a);
}

// ---------------------------------------------------------------- writes

template <int W>
void raw_write(uint32_t a, uint32_t v);

template <int W>
void write_split(uint32_t a, uint32_t v) {
    // The low byte goes first, and raw_write_aligned trims the bits above each byte. Each byte is
    // a store of its own, so a misaligned word raises g_guest_store_count by four.
    for (int i = 0; i < W; ++i) raw_write<1>(a + (uint32_t)i, v >> (8 * i));
}

// Cache isolation: the store reaches the instruction cache's tags (and, in
// the cache's scratchpad-test mode, the scratchpad), nothing else.
template <int W>
__attribute__((noinline)) void isolated_store(uint32_t a, uint32_t v) {
    // A store that goes to the cache instead of memory cannot be reproduced from the record, so
    // the recording is told before the cache changes.
    if (g_ls_mode == 1) ls_shadow_record_unreplayable();
    psx_icache_isc_store(cache_ctrl, a, v);
    // Bit 7 must be set and bit 0 clear for the scratchpad to take the bytes. The offset wraps at
    // 1 KiB per byte, so a word at offset 0x3FE fills 0x3FE, 0x3FF, 0 and 1.
    if ((cache_ctrl & 0x81u) == 0x80u) {
        for (int i = 0; i < W; ++i) scratchpad[(a + (uint32_t)i) & 0x3FFu] = (uint8_t)(v >> (8 * i));
    }
}

PSX_INLINE bool isolation_captures() {
    // Isolation applies to the CPU's own stores. DMA transfers and host stores go through to
    // memory even while the SR bit is set.
    return sr_ptr && (*sr_ptr & kSrIsolateCache) && !g_dma_exec_depth && !g_host_store_depth;
}

bool card_evcb_protect_on() {
    // The variable is looked up on the first call and the answer kept, so later changes to the
    // environment have no effect. A value that starts with 1 turns the protection on; anything
    // else, or no value, leaves it off.
    if (s_card_evcb_protect < 0) {
        const char *v = std::getenv("PSX_KESP_CARD_EVCB_PROTECT");
        s_card_evcb_protect = v && v[0] == '1';
    }
    return s_card_evcb_protect == 1;
}

// The values accepted in the word that follows the guarded one, as part of recognising an event
// control block.
bool card_evcb_type_word(uint32_t w) { return w == 4 || w == 0x100 || w == 0x200 || w == 0x2000 || w == 0x8000; }

// The store guards of word stores into RAM once the game runs: stray BIOS
// stores over the low vectors and over an armed memory-card event control
// block are dropped; stores to 0x79D44 are recorded. True = dropped.
__attribute__((noinline)) bool word_store_guarded(uint32_t p, uint32_t v) {
    // Before the game starts the BIOS still sets up these same words itself, so nothing is dropped
    // or recorded.
    if (!fntrace_is_game_started()) return false;
    uint32_t pc = g_debug_last_store_pc;
    if (p == 0x79D44u) {
        PsxD44Record &r = g_d44_ring[g_d44_seq & 31];
        r.seq = g_d44_seq++;
        r.value = v;
        // Read here because ram_store has not yet written the new value. This part records and
        // then falls through: it does not drop the store.
        r.previous = ram_word(p);
        r.store_pc = pc;
        r.dma_depth = (uint32_t)g_dma_exec_depth;
        r.dma_channel = (uint32_t)g_dma_cur_ch;
        r.dma_madr = g_dma_cur_madr;
        r.dma_bcr = g_dma_cur_bcr;
        r.frame = (uint32_t)s_frame_count;
    }
    // A match on the store's address is backed by two further checks where the code asks for them:
    // the BIOS image has the known checksum, and the instruction in RAM still equals its ROM
    // original.
    bool retail = psx_bios_image.crc32 == kScph1001Crc;
    if (p < 0x10u) {
        if (pc == 0x00000F00u && retail && ram_word(0xF00u) == memory_bios_rom_word(0x10A00u)) return true;
        if (p == 0) {
            // The first six addresses are enough on their own. The other four lie in code copied
            // from ROM, 0x18000 above its ROM offset, so 0x56EB4 is compared with ROM 0x3EEB4 and
            // the store is dropped when the words agree.
            switch (pc) {
            case 0x80012434u: case 0x800125ACu: case 0xBFC04E90u:
            case 0xBFC04EF0u: case 0xBFC05164u: case 0xBFC0D634u:
                return true;
            case 0x80056EB4u: case 0x800585E4u: case 0x80058788u: case 0x80059C50u: {
                uint32_t site = pc & 0x1FFFFFFFu;
                return retail && ram_word(site) == memory_bios_rom_word(site - 0x18000u);
            }
            default:
                break;
            }
        }
    }
    // Drops a change from 0x4000 to 0x2000 when the surrounding words look like the card's block:
    // 0xF0000011 before it, an accepted type after it and 0x2000 at p + 8. The test p > 3 keeps p
    // - 4 from wrapping below zero.
    if (v == 0x2000u && pc == 0x00001CE4u && p > 3 && card_evcb_protect_on() && retail &&
        ram_word(0x1CE4u) == memory_bios_rom_word(0x117E4u) && p + 8 <= 0x7FFFFFu && ram_word(p - 4) == 0xF0000011u &&
        ram_word(p) == 0x4000u && ram_word(p + 8) == 0x2000u && card_evcb_type_word(ram_word(p + 4)))
        return true;
    return false;
}

template <int W>
PSX_INLINE void ram_store(uint32_t p, uint32_t v) {
    // A cheap filter in front of the out-of-line guard. It has to admit every case
    // word_store_guarded handles, so a new guard there has no effect until its address or value is
    // let through here as well.
    if (W == 4 && (p < 0x10u || p == 0x79D44u || (v == 0x2000u && g_debug_last_store_pc == 0x1CE4u)) &&
        word_store_guarded(p, v))
        return;
    // A store made by DMA is attributed to the instruction that started the transfer, when that is
    // known, because the last CPU store has nothing to do with it.
    uint32_t writer = (g_dma_exec_depth && g_dma_initiator_pc) ? g_dma_initiator_pc : g_debug_last_store_pc;
    // The three notes run while RAM still holds the old bytes, so moving the store above them
    // would change what they can observe. A guarded store has returned already and leaves no note.
    parity_trace_note_write(p, W, writer);
    card_data_writes_check(p, v, W);
    dirty_ram_note_store(p, W, v);
    store<W>(ram + p, v);
}

template <int W>
__attribute__((noinline)) void region_write(uint32_t p, uint32_t v) {
    // The decoding matches region_read, so a store and a later load of the same address agree on
    // where the bytes live. Stores past the used part of a pool are dropped.
    if (p < 0x01000000u) {
        uint32_t used = mod_gpu_dma_memory_used, off = p - PSX_MOD_GPU_POOL_PHYS;
        if (used <= PSX_MOD_GPU_POOL_BYTES && off + W <= used) store<W>(mod_gpu_dma_memory + off, v);
        return;
    }
    if (p < PSX_MOD_POOL_PHYS) return;
    if (p < PSX_SCRATCHPAD_PHYS) {
        uint32_t off = p - PSX_MOD_POOL_PHYS;
        if (off + W <= mod_memory_used) store<W>(mod_memory + off, v);
        return;
    }
    if (p < PSX_SCRATCHPAD_PHYS + PSX_SCRATCHPAD_BYTES) {
        store<W>(scratchpad + (p - PSX_SCRATCHPAD_PHYS), v);
        return;
    }
    if (p < 0x1F801000u) return;
    if (p < 0x1F804000u) {
        ++g_psx_out_of_line_epoch;
        io_write<W>(p, v);
    }
    // the BIOS ROM and everything above: dropped
}

__attribute__((noinline)) void kseg2_write(uint32_t a, uint32_t v, int width) {
    // As for reads, a word store at the exact address is required; a narrower one is counted as
    // ignored and leaves cache_ctrl unchanged.
    if (width == 4 && a == PSX_CACHE_CTRL_ADDR) {
        cache_ctrl = v;
        return;
    }
    ++g_kseg2_ignored_writes;
}

template <int W>
PSX_INLINE void raw_write_aligned(uint32_t a, uint32_t v) {
    // Trimming first means that the guards, notes and devices below see no stray bits above the
    // access width.
    v &= width_mask<W>();
    // Counted before any decoding, so isolated, ignored and guarded stores are included.
    ++g_guest_store_count;
    // Tested before the address is decoded: while isolation captures, even a store to an I/O port
    // or to the cache-control address goes to isolated_store and not to its register.
    if (isolation_captures()) {
        isolated_store<W>(a, v);
        return;
    }
    if (a >= 0xC0000000u) {
        kseg2_write(a, v, W);
        return;
    }
    if (PSX_LIKELY(!(a & 0x1F800000u))) {
        ram_store<W>(a & g_psx_ram_mask, v);
        return;
    }
    region_write<W>(a & 0x1FFFFFFFu, v);
}

template <int W>
void raw_write(uint32_t a, uint32_t v) {
    if (W > 1 && (a & (W - 1))) {
        write_split<W>(a, v);
        return;
    }
    raw_write_aligned<W>(a, v);
}

template <int W>
__attribute__((noinline)) void hooked_write(uint32_t a, uint32_t v) {
    ++g_psx_out_of_line_epoch;
    // A non-null pointer alone is enough to bring a store here. The pending cycles are flushed
    // before the store takes effect, whichever branch below then handles it.
    if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
    // The branches are in order of priority: a render pass takes the store whole, then mode 2
    // hands it to its hook, and neither reaches raw_write from here.
    if (g_psx_render_pass_active) {
        render_pass_store(a, v, W);
        return;
    }
    if (g_ls_mode == 2) {
        ls_write_hook(a, W, v);
        return;
    }
    // CPU stores are noted with address and width, outside exceptions; a store made by DMA is
    // noted without its address.
    if (g_ds_recording) {
        if (!g_dma_exec_depth) {
            if (!in_exception()) ds_note_write(a, W);
        } else {
            ds_note_dma_write();
        }
    }
    if (g_ls_mode == 1 && !s_ls_op_active && !g_ls_suppress_record && !g_dma_exec_depth) {
        // Unlike the read hook, this one runs before the access, while memory still holds the old
        // bytes. The flag is raised after it, around the real store.
        if (!in_exception()) ls_write_hook(a, W, v);
        s_ls_op_active = 1;
        raw_write<W>(a, v);
        s_ls_op_active = 0;
        return;
    }
    raw_write<W>(a, v);
}

template <int W>
PSX_INLINE void guest_write(uint32_t a, uint32_t v) {
    // The modes are combined into one test so that the common store pays for a single branch. A
    // new mode that must see stores has to be added here, or its hook is bypassed.
    if (PSX_LIKELY(!(g_ls_mode | g_ds_recording | g_psx_render_pass_active) && !g_overlay_flush_pending_cycles)) {
        if (PSX_LIKELY(!(a & (W - 1)))) {
            raw_write_aligned<W>(a, v);
        } else {
            write_split<W>(a, v);
        }
        return;
    }
    hooked_write<W>(a, v);
}

}  // namespace

extern "C" {

uint8_t *g_psx_ram = ram;

uint32_t i_stat = 0;
uint32_t i_mask = 0;
int g_host_store_depth = 0;

uint64_t g_guest_store_count = 0;
uint64_t g_kseg2_ignored_reads = 0;
uint64_t g_kseg2_ignored_writes = 0;
uint64_t g_io_openbus_reads = 0;
uint64_t g_io_openbus_writes = 0;
uint64_t g_mmio_access_count = 0;
uint64_t g_vblank_ack_count = 0;
int g_shadow_mmio_watch = 0;
uint64_t g_shadow_mmio_hits = 0;
uint64_t g_render_pass_dropped_writes[6] = {};
PsxD44Record g_d44_ring[32] = {};
uint64_t g_d44_seq = 0;

uint32_t psx_read_word(uint32_t address) { return guest_read<4>(address); }
uint32_t psx_read_half(uint32_t address) { return guest_read<2>(address); }
uint32_t psx_read_byte(uint32_t address) { return guest_read<1>(address); }
void psx_write_word(uint32_t address, uint32_t value) { guest_write<4>(address, value); }
void psx_write_half(uint32_t address, uint32_t value) { guest_write<2>(address, value); }
void psx_write_byte(uint32_t address, uint32_t value) { guest_write<1>(address, value); }

// What translated code's inline store path reads (core/psx_runtime.h): it
// takes the plain RAM and scratchpad stores of guest_write itself.
PsxStoreQuick g_psx_store_quick = {0,
                                   &kNoSr,
                                   &g_overlay_flush_pending_cycles,
                                   &g_guest_store_count,
                                   scratchpad,
                                   0,
                                   0,
                                   g_dirty_ram_exec_page_bitmap,
                                   overlay_watch_bitmap,
                                   psx_write_word,
                                   psx_write_half,
                                   psx_write_byte};

uint32_t psx_guest_read_word(uint32_t address) { return guest_read<4>(address); }
uint32_t psx_guest_read_half(uint32_t address) { return guest_read<2>(address); }
uint32_t psx_guest_read_byte(uint32_t address) { return guest_read<1>(address); }

uint32_t psx_read_word_raw(uint32_t address) { return raw_read<4>(address); }
uint32_t psx_read_half_raw(uint32_t address) { return raw_read<2>(address); }
uint32_t psx_read_byte_raw(uint32_t address) { return raw_read<1>(address); }
void psx_write_word_raw(uint32_t address, uint32_t value) { raw_write<4>(address, value); }
void psx_write_half_raw(uint32_t address, uint32_t value) { raw_write<2>(address, value); }
void psx_write_byte_raw(uint32_t address, uint32_t value) { raw_write<1>(address, value); }

void psx_host_write_word(uint32_t address, uint32_t value) {
    // A depth and not a flag, so a host store made while another is in progress does not lower the
    // protection of the outer one. The guest hooks still apply to the store.
    ++g_host_store_depth;
    guest_write<4>(address, value);
    --g_host_store_depth;
}

void psx_host_write_half(uint32_t address, uint32_t value) {
    ++g_host_store_depth;
    guest_write<2>(address, value);
    --g_host_store_depth;
}

void psx_host_write_byte(uint32_t address, uint32_t value) {
    ++g_host_store_depth;
    guest_write<1>(address, value);
    --g_host_store_depth;
}

// This enters the fan-out directly, without region decoding, so the caller must pass an address in
// the I/O window. A misaligned word becomes four separate byte accesses, each with its own device
// synchronisation and count.
void mmio_write32(uint32_t address, uint32_t value) {
    uint32_t p = address & 0x1FFFFFFFu;
    if (p & 3u) {
        for (uint32_t i = 0; i < 4; ++i) io_write<1>(p + i, value >> (8 * i));
        return;
    }
    io_write<4>(p, value);
}

void mmio_write16(uint32_t address, uint32_t value) {
    uint32_t p = address & 0x1FFFFFFFu;
    if (p & 1u) {
        io_write<1>(p, value);
        io_write<1>(p + 1, value >> 8);
        return;
    }
    io_write<2>(p, value);
}

void render_pass_mmio_write(uint32_t address, uint32_t value, uint32_t width) {
    // A width other than 1, 2 or 4 does nothing.
    if (width == 4) {
        mmio_write32(address, value);
    } else if (width == 2) {
        mmio_write16(address, value);
    } else if (width == 1) {
        io_write<1>(address & 0x1FFFFFFFu, value);
    }
}

void render_pass_store(uint32_t address, uint32_t value, int width) {
    RenderPassStoreTarget target = {ram, g_psx_ram_size, scratchpad, PSX_SCRATCHPAD_BYTES, 0, render_pass_mmio_write};
    // An isolated store updates the cache first, and the flag then tells render_pass_store_to
    // about it. That function is still called, so the result can be classed like the others.
    if (isolation_captures()) {
        target.isolated = 1;
        if (width == 4) {
            isolated_store<4>(address, value);
        } else if (width == 2) {
            isolated_store<2>(address, value);
        } else {
            isolated_store<1>(address, value);
        }
    }
    int r = render_pass_store_to(&target, address, value, (uint32_t)width);
    // Results 0 to 5 name the class of a dropped store and index the counters; any other result is
    // not counted.
    if (r >= 0 && r < 6) ++g_render_pass_dropped_writes[r];
}

void interrupt_write_mask_masked(uint32_t lane_value, uint32_t lane_mask, int width) {
    uint32_t old = i_mask;
    // With i_mask at 0x70D, a byte store of 0x80 to 0x1F801074 keeps 0x700 and gives 0x780. Bits
    // above 10 are discarded.
    uint32_t now = ((old & ~lane_mask) | (lane_value & lane_mask)) & 0x7FFu;
    i_mask = now;
    PsxImaskTraceEntry &e = s_imask_trace[s_imask_trace_next];
    e.old_mask = old;
    e.new_mask = now;
    e.func_addr = g_debug_current_func_addr;
    e.store_pc = g_debug_last_store_pc;
    e.width = (uint8_t)width;
    // These two flags mark changes: in the example above bit 7 goes from 0 to 1 and bit7_set is 1,
    // while storing the same mask again sets neither.
    e.bit7_set = !(old & 0x80u) && (now & 0x80u);
    e.bit7_cleared = (old & 0x80u) && !(now & 0x80u);
    e.in_exception = in_exception() ? 1 : 0;
    s_imask_bit7_set += e.bit7_set;
    s_imask_bit7_clear += e.bit7_cleared;
    s_imask_trace_next = (s_imask_trace_next + 1) % PSX_IMASK_TRACE_ENTRIES;
    ++s_imask_trace_count;
    // i_mask already holds the new value here, so the serial port and the Cause refresh both work
    // from the mask now in force.
    sio_card_handoff_on_imask(old, now);
    psx_irq_refresh_cause_ip2();
}

void memory_reset_cpu(CPUState *cpu) {
    // The clear has to come first, since it would wipe the callbacks and reset values set below.
    std::memset(cpu, 0, sizeof *cpu);
    cpu->pending_load_reg = PSX_NO_REG;
    cpu->read_word = psx_read_word;
    cpu->write_word = psx_write_word;
    cpu->read_half = psx_read_half;
    cpu->write_half = psx_write_half;
    cpu->read_byte = psx_read_byte;
    cpu->write_byte = psx_write_byte;
    cpu->pc = PSX_RESET_PC;
    cpu->cop0[PSX_COP0_SR] = PSX_RESET_SR;
}

void memory_init(const char *bios_path) {
    // The size request is applied before the resets, so those that depend on the RAM size see the
    // final one. The clear below covers all 8 MiB of storage whatever size is active.
    psx_ram_apply_size_request();
    std::memset(ram, 0, sizeof ram);
    std::memset(scratchpad, 0, sizeof scratchpad);
    std::memset(mem_ctrl, 0, sizeof mem_ctrl);
    ram_size_reg = 0;
    i_stat = 0;
    i_mask = 0;
    dirty_ram_reset_for_boot();
    psx_kernel_bless_reset_for_boot();

    // A null path takes the same fatal exit as a file that cannot be opened, and this text stands
    // in for its name in the message.
    const char *path = bios_path ? bios_path : "(none)";
    std::FILE *f = bios_path ? std::fopen(bios_path, "rb") : nullptr;
    if (!f) {
        std::fprintf(stderr, "FATAL: cannot open BIOS file: %s\n", path);
        std::exit(1);
    }
    size_t got = std::fread(bios_rom, 1, sizeof bios_rom, f);
    std::fclose(f);
    // A short image would leave part of the ROM undefined for the guest, so the process ends
    // instead of going on with it.
    if (got != sizeof bios_rom) {
        std::fprintf(stderr, "FATAL: BIOS file %s is %zu bytes (expected %d)\n", path, got, (int)sizeof bios_rom);
        std::exit(1);
    }
    // The sum of the image's 131,072 words, wrapping at 32 bits. It is not the CRC that the retail
    // checks compare.
    uint32_t sum = 0;
    for (uint32_t off = 0; off < sizeof bios_rom; off += 4) sum += ld32(bios_rom + off);
    s_bios_checksum = sum;
}

uint8_t *memory_get_ram_ptr(void) { return g_psx_ram; }
uint32_t memory_get_ram_bytes(void) { return g_psx_ram_size; }
uint8_t *memory_get_scratchpad_ptr(void) { return scratchpad; }
const uint8_t *memory_get_bios_rom_ptr(void) { return bios_rom; }
// Written straight into storage, so neither the store guards nor the code tracking see it.
void memory_clear_low_boot_scratch(void) { std::memset(ram, 0, 16); }
void memory_set_sr_ptr(uint32_t *sr) {
    // Both pointers must change together, or the inline stores and those made here would disagree
    // about isolation. Null becomes kNoSr for the inline side, while this side tests for null
    // itself.
    sr_ptr = sr;
    g_psx_store_quick.sr = sr ? sr : &kNoSr;
}
uint32_t memory_get_sr(void) { return sr_ptr ? *sr_ptr : 0; }
uint32_t memory_get_bios_checksum(void) { return s_bios_checksum; }
uint32_t memory_get_cache_ctrl(void) { return cache_ctrl; }

uint32_t memory_bios_rom_word(uint32_t offset) {
    // The last offset accepted is 0x7FFFC. Comparing against the size minus 4 avoids adding to
    // offset, which could wrap. Accepted offsets are rounded down to a word.
    if (offset > PSX_BIOS_ROM_BYTES - 4) return 0;
    return ld32(bios_rom + (offset & ~3u));
}

uint32_t memory_peek_ram_word(uint32_t address) {
    // Addresses outside the RAM window answer 0, which cannot be told apart from a RAM word that
    // holds 0.
    if (address >= 0xC0000000u || (address & 0x1F800000u)) return 0;
    return ram_word(address);
}

uint32_t memory_peek_guest(uint32_t address, uint8_t *dst, uint32_t length) {
    if (!dst) return 0;
    uint32_t done = 0;
    // Each pass decodes the current address afresh and copies the longest contiguous run, so a
    // range may cross RAM mirrors. Reading storage directly keeps hooks, counters and devices out
    // of it.
    while (done < length) {
        const uint32_t a = address + done;
        if (a < address) break;  // past the top of the address space
        const uint32_t p = a & 0x1FFFFFFFu;
        const uint8_t *src;
        uint32_t room;
        if (a < 0xC0000000u && !(a & 0x1F800000u)) {
            const uint32_t off = p & g_psx_ram_mask;
            if (off >= g_psx_ram_size) break;
            src = ram + off;
            room = g_psx_ram_size - off;
            // A mirror ends at the next 8 MiB boundary of the window.
            const uint32_t window = 0x00800000u - (p & 0x007FFFFFu);
            // With 2 MiB of RAM, 0x20 bytes from physical 0x7FFFF0 start at offset 0x1FFFF0 and 16
            // bytes are copied. The next address, 0x800000, is outside the window, so the loop
            // ends and the answer is 16.
            if (window < room) room = window;
        } else if (a < 0xC0000000u && p >= PSX_SCRATCHPAD_PHYS && p < PSX_SCRATCHPAD_PHYS + PSX_SCRATCHPAD_BYTES) {
            src = scratchpad + (p - PSX_SCRATCHPAD_PHYS);
            room = PSX_SCRATCHPAD_PHYS + PSX_SCRATCHPAD_BYTES - p;
        } else if (a < 0xC0000000u && p >= PSX_BIOS_ROM_PHYS && p < PSX_BIOS_ROM_PHYS + PSX_BIOS_ROM_BYTES) {
            src = bios_rom + (p - PSX_BIOS_ROM_PHYS);
            room = PSX_BIOS_ROM_PHYS + PSX_BIOS_ROM_BYTES - p;
        } else {
            break;
        }
        uint32_t n = length - done < room ? length - done : room;
        if (a + n < a) n = 0u - a;  // stops at the top of the address space
        if (n == 0) break;
        std::memcpy(dst + done, src, n);
        done += n;
    }
    return done;
}

uint64_t memory_get_imask_bit7_set_count(void) { return s_imask_bit7_set; }
uint64_t memory_get_imask_bit7_clear_count(void) { return s_imask_bit7_clear; }

const PsxImaskTraceEntry *memory_get_imask_trace(uint32_t *index, uint64_t *count) {
    // Either pointer may be null. The ring returned is the live one: once count reaches 4,096 the
    // oldest entry is at index, and before that it is at 0.
    if (index) *index = s_imask_trace_next;
    if (count) *count = s_imask_trace_count;
    return s_imask_trace;
}

}  // extern "C"
