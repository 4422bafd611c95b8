// The SPU's registers, the sound RAM transfer port and DMA channel 4, and
// the address interrupt.
#include <cstring>

#include "core/interrupts.h"
#include "devices/spu.h"
#include "devices/spu_neighbours.h"
#include "devices/spu_state.h"

// Register writes go into the register file, while what changes afterwards (sweep levels, key
// latches, the interrupt flag, the transfer address) is kept in g_spu, and reads combine the two.
// The data port and DMA share one transfer address, so each carries on where the other stopped.
SpuState g_spu;
SpuStats g_spu_stats;
uint8_t g_spu_ram[SPU_RAM_BYTES];

namespace {

// Interrupt 9: the flag latches until SPUCNT is written with bit 6 clear.
void raise_irq(uint32_t address) {
    g_spu.irq_flag = 1;
    psx_irq_raise(PSX_IRQ_SPU, 0);
    spu_event_record(SPU_EVENT_IRQ, 0xFF, address);
}

// Transfers store and load only what lies wholly below the end of RAM.
inline bool inside(uint32_t address, uint32_t length) {
    // The first test keeps the subtraction from wrapping. At 0x7FFFE two bytes remain, so a
    // halfword fits and a word does not.
    return address < SPU_RAM_BYTES && SPU_RAM_BYTES - address >= length;
}

inline uint32_t advance(uint32_t address, uint32_t by) { return (address + by) % SPU_RAM_BYTES; }

// A volume register write: a fixed volume sets the level at once; any write
// starts the sweep counter again.
void write_volume(SpuSweep &sweep, uint16_t value) {
    // The register holds half the level: 0x3FFF gives 0x7FFE, and 0x4000 gives -0x8000. With the
    // sweep bit set the level stays, so the sweep starts from the current volume.
    if (!(value & kVolSweep)) sweep.level = int16_t(uint16_t(value << 1));
    sweep.counter = 0;
}

uint16_t read_volume(uint16_t reg, const SpuSweep &sweep) {
    return (reg & kVolSweep) ? uint16_t(sweep.level) : reg;
}

uint16_t spustat() {
    const uint16_t cnt = spu_reg(kSpucnt);
    // Bit 11 is set while the capture position is in the upper half of its buffer: 0x200 shifted
    // by 2 is 0x800.
    return uint16_t((cnt & 0x3Fu) | (g_spu.irq_flag ? 0x40u : 0u) | ((cnt & kCntStatBit5) << 2) |
                    ((g_spu.capture_pos & 0x200u) << 2));
}

void write_transfer_data(uint16_t value) {
    const uint32_t a = g_spu.transfer_addr;
    spu_irq_check(a, 2);
    if (inside(a, 2)) {
        g_spu_ram[a] = uint8_t(value);
        g_spu_ram[a + 1] = uint8_t(value >> 8);
    }
    // The address moves on even when nothing was stored, and wraps at the end of RAM: 0x7FFFE goes
    // to 0.
    g_spu.transfer_addr = advance(a, 2);
}

}  // namespace

// The interrupt address counts units of 8 bytes, so any touched unit matches: 4 bytes at 0x1006
// reach 0x1009 and hit units 0x200 and 0x201. The length must be at least 1, as the last byte is
// found by subtracting 1. No enable bit is tested here.
void spu_irq_hit_check(uint32_t address, uint32_t length) {
    const uint32_t unit = spu_reg(kIrqAddr);
    const uint64_t first = address / 8u, last = (uint64_t(address) + length - 1u) / 8u;
    if (unit >= first && unit <= last) raise_irq(address);
}

extern "C" {

void spu_init(void) {
    std::memset(g_spu_ram, 0, sizeof g_spu_ram);
    g_spu = SpuState{};
    g_spu_stats = SpuStats{};
    spu_event_reset();
    spu_cd_audio_reset();
    spu_shadow_reset();
}

uint32_t spu_read(uint32_t address) {
    const uint32_t off = (address - SPU_REG_BASE) & ~1u;
    if (address < SPU_REG_BASE || off >= kVolumeWindow) return 0;
    if (off >= kRegWindow) {  // the voices' volumes in effect
        // Each voice has four bytes, left then right: offset 0x206 is voice 1, right.
        const int v = int((off - kRegWindow) / 4u), right = (off & 2u) ? 1 : 0;
        return uint16_t(spu_volume_now(spu_voice_reg(v, right ? kVoiceVolR : kVoiceVolL), g_spu.voice_sweep[v][right]));
    }
    const uint16_t reg = spu_reg(off);
    if (off < 0x180u) {
        const int v = int(off / 16u);
        switch (off & 0xFu) {
        case kVoiceVolL: return read_volume(reg, g_spu.voice_sweep[v][0]);
        case kVoiceVolR: return read_volume(reg, g_spu.voice_sweep[v][1]);
        case kVoiceEnvelope: return g_spu.voices[v].env_level;
        default: return reg;
        }
    }
    switch (off) {
    case kMainVolL: return read_volume(reg, g_spu.main_sweep[0]);
    case kMainVolR: return read_volume(reg, g_spu.main_sweep[1]);
    case kEndx: return g_spu.endx_latch & 0xFFFFu;
    case kEndx + 2: return g_spu.endx_latch >> 16;
    case kSpustat: return spustat();
    case kMainNowL: return uint16_t(spu_volume_now(spu_reg(kMainVolL), g_spu.main_sweep[0]));
    case kMainNowR: return uint16_t(spu_volume_now(spu_reg(kMainVolR), g_spu.main_sweep[1]));
    default: return reg;
    }
}

void spu_write(uint32_t address, uint32_t value) {
    const uint32_t off = (address - SPU_REG_BASE) & ~1u;
    if (address < SPU_REG_BASE || off >= kRegWindow) return;
    const uint16_t v16 = uint16_t(value);
    audio_trace_event(1, int32_t(address), v16);
    // Stored before the switch because spu_irq_hit_check takes the interrupt address from the
    // register file and must find the new one.
    spu_reg_ref(off) = v16;

    if (off < 0x180u) {
        const int v = int(off / 16u);
        switch (off & 0xFu) {
        case kVoiceVolL: write_volume(g_spu.voice_sweep[v][0], v16); break;
        case kVoiceVolR: write_volume(g_spu.voice_sweep[v][1], v16); break;
        // Rounded down to a 16-byte block: 0x0201 gives 0x1008, then 0x1000.
        case kVoiceRepeat: g_spu.voices[v].repeat_addr = (uint32_t(v16) * 8u) & ~15u; break;
        default: break;
        }
        return;
    }
    switch (off) {
    case kMainVolL: write_volume(g_spu.main_sweep[0], v16); break;
    case kMainVolR: write_volume(g_spu.main_sweep[1], v16); break;
    case kKeyOn:
        g_spu.kon_latch = (g_spu.kon_latch & 0xFF0000u) | v16;
        spu_key_on(v16, 0);
        break;
    case kKeyOn + 2:
        // Only 8 bits count here, for voices 16 to 23; the lower half of the latch is kept.
        g_spu.kon_latch = (g_spu.kon_latch & 0xFFFFu) | (uint32_t(v16 & 0xFFu) << 16);
        spu_key_on(v16 & 0xFFu, 16);
        break;
    case kKeyOff:
        g_spu.koff_latch = (g_spu.koff_latch & 0xFF0000u) | v16;
        spu_key_off(v16, 0);
        break;
    case kKeyOff + 2:
        g_spu.koff_latch = (g_spu.koff_latch & 0xFFFFu) | (uint32_t(v16 & 0xFFu) << 16);
        spu_key_off(v16 & 0xFFu, 16);
        break;
    case kReverbBase: g_spu.rev_cur = uint32_t(v16) * 8u; break;
    // A new interrupt address is compared at once with the current transfer address, without
    // waiting for a transfer.
    case kIrqAddr: spu_irq_check(g_spu.transfer_addr, 2); break;
    case kTransferAddr:
        // The highest value, 0xFFFF, gives 0x7FFF8, still inside RAM. Transfers advance only this
        // copy, so the register reads back as written.
        g_spu.transfer_addr = uint32_t(v16) * 8u;
        spu_irq_check(g_spu.transfer_addr, 2);
        break;
    case kTransferData: write_transfer_data(v16); break;
    case kSpucnt:
        if (!(v16 & kCntIrqEnable)) g_spu.irq_flag = 0;
        else spu_irq_check(g_spu.transfer_addr, 2);
        break;
    default: break;
    }
}

uint32_t spu_ctrl_read(void) { return spu_reg(kSpucnt); }

void spu_dma_write(uint32_t word) {
    const uint32_t a = g_spu.transfer_addr;
    spu_irq_check(a, 4);
    // After a halfword write the address may not be a multiple of 4, which memcpy allows. At
    // 0x7FFFE the whole word is dropped and the address becomes 2.
    if (inside(a, 4)) std::memcpy(g_spu_ram + a, &word, 4);
    g_spu.transfer_addr = advance(a, 4);
}

uint32_t spu_dma_read(void) {
    const uint32_t a = g_spu.transfer_addr;
    spu_irq_check(a, 4);
    // A word that does not fit wholly in RAM reads as 0.
    uint32_t word = 0;
    if (inside(a, 4)) std::memcpy(&word, g_spu_ram + a, 4);
    g_spu.transfer_addr = advance(a, 4);
    return word;
}

int spu_dma_ready(void) { return 1; }

uint8_t *spu_get_ram_ptr(void) { return g_spu_ram; }
const uint8_t *spu_get_ram(void) { return g_spu_ram; }
uint32_t spu_get_ram_bytes(void) { return SPU_RAM_BYTES; }

// Unlike a DMA read, this neither checks the interrupt address nor moves the transfer address.
uint32_t spu_ram_peek(uint32_t address, uint8_t *out, uint32_t length) {
    if (!out || address >= SPU_RAM_BYTES) return 0;
    const uint32_t n = length < SPU_RAM_BYTES - address ? length : SPU_RAM_BYTES - address;
    std::memcpy(out, g_spu_ram + address, n);
    return n;
}

}  // extern "C"
