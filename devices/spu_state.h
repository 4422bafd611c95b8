// The SPU's state and what is shared by its source files (registers,
// transfers and the interrupt in spu.cpp, the voices in spu_voice.cpp and
// spu_voice.h, the frame loop in spu_render.cpp, the reverb in
// spu_reverb.cpp, the CD-audio ring in spu_cd_audio.cpp, the snapshot in
// spu_snapshot.cpp, the debug records and event ring in spu_debug.cpp). Not
// for other modules: they use devices/spu.h.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "devices/spu.h"

// ---- the register file: byte offsets from 0x1F801C00 ---------------------------------

constexpr uint32_t kVoiceVolL = 0x0, kVoiceVolR = 0x2, kVoicePitch = 0x4, kVoiceStart = 0x6;
constexpr uint32_t kVoiceAdsrLo = 0x8, kVoiceAdsrHi = 0xA, kVoiceEnvelope = 0xC, kVoiceRepeat = 0xE;
constexpr uint32_t kMainVolL = 0x180, kMainVolR = 0x182;
constexpr uint32_t kReverbOutL = 0x184, kReverbOutR = 0x186;
constexpr uint32_t kKeyOn = 0x188, kKeyOff = 0x18C, kPitchMod = 0x190, kNoiseMode = 0x194;
constexpr uint32_t kReverbIn = 0x198, kEndx = 0x19C;
constexpr uint32_t kReverbBase = 0x1A2, kIrqAddr = 0x1A4, kTransferAddr = 0x1A6, kTransferData = 0x1A8;
constexpr uint32_t kSpucnt = 0x1AA, kTransferCtrl = 0x1AC, kSpustat = 0x1AE;
constexpr uint32_t kCdVolL = 0x1B0, kCdVolR = 0x1B2, kMainNowL = 0x1B8, kMainNowR = 0x1BA;
constexpr uint32_t kReverbConfig = 0x1C0;
constexpr uint32_t kRegWindow = 0x200;    // the stored registers
constexpr uint32_t kVolumeWindow = 0x260; // + the read-only voice volumes, 4 bytes a voice

// SPUCNT bits.
constexpr uint16_t kCntCdEnable = 1u << 0;
constexpr uint16_t kCntCdReverb = 1u << 2;
constexpr uint16_t kCntStatBit5 = 1u << 5;
constexpr uint16_t kCntIrqEnable = 1u << 6;
constexpr uint16_t kCntReverbWrite = 1u << 7;
constexpr uint16_t kCntEnable = 1u << 15;

// Volume registers: bit 15 sweep mode, then bit 14 exponential, bit 13
// decreasing, bit 12 negative phase, bits 0-6 the rate.
constexpr uint16_t kVolSweep = 1u << 15;

enum SpuPhase : uint8_t { kAttack = 0, kDecay = 1, kSustain = 2, kRelease = 3 };

// One voice. Its samples sit in one row: the previous block's last three,
// then the current block's 28, so the four interpolation points ending at
// sample index i are hist[i .. i + 3].
struct SpuVoice {
    int32_t active;
    uint32_t cur_addr;    // the next block, bytes
    uint32_t repeat_addr; // bytes, a multiple of 16
    int16_t hist[31];
    int32_t index;         // 0-28; 28: the next block is due
    uint32_t pitch_counter; // 12-bit fraction
    int16_t adpcm_s1, adpcm_s2; // the last and second-last decoded samples
    uint8_t flags;         // of the current block
    uint16_t env_level;    // 0-0x7FFF
    int32_t env_counter;
    uint8_t phase;
};

struct SpuSweep {
    int16_t level;
    int32_t counter;
};

// Everything the snapshot holds.
struct SpuState {
    uint16_t regs[256];
    SpuVoice voices[SPU_VOICES];
    SpuSweep voice_sweep[SPU_VOICES][2]; // left, right
    SpuSweep main_sweep[2];
    uint32_t kon_latch, koff_latch, endx_latch; // 24 bits each
    uint16_t noise_lfsr;
    int32_t noise_timer;
    uint8_t irq_flag;
    uint32_t transfer_addr;
    uint32_t key_on_count;
    // Reverb: position in the work area, which frame of a pair comes next,
    // the first frame's held inputs and the last outputs.
    uint32_t rev_cur;
    uint8_t rev_phase;
    int32_t rev_in_hold_l, rev_in_hold_r;
    int32_t rev_out_l, rev_out_r;
    uint32_t capture_pos; // 0-0x3FE, even
};

struct SpuStats {
    uint64_t frames_rendered;
    uint64_t frames_with_sound;
    uint32_t peak;
    uint32_t last_peak;
};

extern SpuState g_spu;
extern SpuStats g_spu_stats;
extern uint8_t g_spu_ram[SPU_RAM_BYTES];

// The published 512-entry Gaussian interpolation table (spu_voice.cpp).
extern const int16_t k_spu_gauss[512];

inline uint16_t spu_reg(uint32_t offset) { return g_spu.regs[offset >> 1]; }
inline uint16_t &spu_reg_ref(uint32_t offset) { return g_spu.regs[offset >> 1]; }
inline uint16_t spu_voice_reg(int v, uint32_t offset) { return g_spu.regs[(16u * v + offset) >> 1]; }

inline int16_t spu_clamp16(int64_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// A volume register's value in effect: the sweep level in sweep mode, else
// the register times 2 as a signed 16-bit value.
inline int16_t spu_volume_now(uint16_t reg, const SpuSweep &sweep) {
    return (reg & kVolSweep) ? sweep.level : int16_t(uint16_t(reg << 1));
}

// ---- sound RAM and the address interrupt ------------------------------------------

// Raises interrupt 9 when the interrupt address's 8-byte unit lies among
// those of the access [address, address + length); the caller has checked
// that SPUCNT bit 6 is set and the flag is clear.
void spu_irq_hit_check(uint32_t address, uint32_t length);

inline void spu_irq_check(uint32_t address, uint32_t length) {
    if ((g_spu.regs[kSpucnt >> 1] & kCntIrqEnable) && !g_spu.irq_flag) spu_irq_hit_check(address, length);
}

// 16-bit accesses at an even address below 0x80000, with the interrupt check.
inline int16_t spu_ram_read16(uint32_t address) {
    spu_irq_check(address, 2);
    int16_t v;
    std::memcpy(&v, g_spu_ram + address, 2);
    return v;
}
inline void spu_ram_write16(uint32_t address, int16_t value) {
    spu_irq_check(address, 2);
    std::memcpy(g_spu_ram + address, &value, 2);
}

// ---- the envelope generator (ADSR phases and volume sweeps) ------------------------

// The generator's rates: rate r has shift r / 4 and step bits r mod 4; the
// step is 7 - bits up or -8 + bits down, scaled up by 2^(11 - shift) below
// shift 11, where the counter moves 0x8000 a sample; from shift 11 up the
// step stays and the counter slows to 0x8000 >> (shift - 11).
struct SpuEnvRate {
    int32_t step, inc;
    uint32_t shift;
};
constexpr std::array<std::array<SpuEnvRate, 128>, 2> spu_make_env_rates() {
    std::array<std::array<SpuEnvRate, 128>, 2> t{};
    for (int decrease = 0; decrease < 2; ++decrease)
        for (uint32_t rate = 0; rate < 128; ++rate) {
            const uint32_t shift = rate >> 2, bits = rate & 3u;
            int32_t step = decrease ? -8 + int32_t(bits) : 7 - int32_t(bits);
            int32_t inc = 0x8000;
            if (shift < 11) step *= 1 << (11 - shift);
            else inc = 0x8000 >> (shift - 11);
            t[decrease][rate] = SpuEnvRate{step, inc, shift};
        }
    return t;
}
inline constexpr std::array<std::array<SpuEnvRate, 128>, 2> k_spu_env_rates = spu_make_env_rates();

// One sample of the generator on level (0-0x7FFF) with its counter.
// Exponential decrease scales the step by the level; exponential increase
// runs four times slower from 0x6000 up. An increment that comes out 0
// counts as 1, but rate 127 never moves. When the counter reaches bit 15 it
// starts again from 0 and the level takes the step, saturating.
inline int32_t spu_env_advance(int32_t level, int32_t &counter, uint32_t rate, bool decrease, bool exponential) {
    if (rate >= 127) return level;
    const SpuEnvRate &r = k_spu_env_rates[decrease][rate];
    int32_t step = r.step, inc = r.inc;
    if (exponential) {
        if (decrease) {
            step = (step * level) >> 15;
        } else if (level >= 0x6000) {
            if (r.shift < 10) {
                step >>= 2;
            } else if (r.shift == 10) {
                step >>= 1;
                inc >>= 1;
            } else {
                inc >>= 2;
            }
        }
    }
    if (inc == 0) inc = 1;
    counter = int32_t(uint32_t(counter) + uint32_t(inc));
    if (counter & 0x8000) {
        counter = 0;
        level += step;
        level = level < 0 ? 0 : level > 0x7FFF ? 0x7FFF : level;
    }
    return level;
}

// One sample of a volume sweep driven by its register; in negative phase
// the generator runs on the magnitude and the level is its negation.
inline void spu_sweep_step(SpuSweep &s, uint16_t reg) {
    const bool negative = reg & 0x1000u;
    int32_t magnitude = negative ? -int32_t(s.level) : int32_t(s.level);
    magnitude = magnitude < 0 ? 0 : magnitude > 0x7FFF ? 0x7FFF : magnitude;
    magnitude = spu_env_advance(magnitude, s.counter, reg & 0x7Fu, reg & 0x2000u, reg & 0x4000u);
    s.level = int16_t(negative ? -magnitude : magnitude);
}

// ---- the voices (spu_voice.cpp; a voice's sample in spu_voice.h) -------------------

// Key on and key off of the voices whose bits are set (bit 0 = first).
void spu_key_on(uint32_t mask, int first);
void spu_key_off(uint32_t mask, int first);

// ---- the reverb (spu_reverb.cpp) ----------------------------------------------

// One frame of the reverb unit with this frame's inputs: answers what the
// reverb adds to the frame's mix (left, right).
void spu_reverb_frame(int32_t in_l, int32_t in_r, bool write, int32_t &add_l, int32_t &add_r);
// The work area's start in bytes.
inline uint32_t spu_reverb_base() { return uint32_t(spu_reg(kReverbBase)) * 8u; }

// ---- the CD-audio ring (spu_cd_audio.cpp) ------------------------------------------

struct SpuCdCounters {
    uint32_t frames; // in the ring
    uint64_t pushed, overflow, underflow;
};
extern SpuCdCounters g_spu_cd;
// Takes the oldest frame; false when the ring is empty.
bool spu_cd_audio_take(int16_t &left, int16_t &right);

// ---- the SPU event ring (spu_debug.cpp) ------------------------------------------

void spu_event_record(int kind, int voice, uint32_t value);
