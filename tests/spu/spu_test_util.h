// The SPU tests' world: a freshly initialised SPU with the interrupt
// controller's I_STAT cleared; helpers for its registers, sound RAM,
// hand-made ADPCM blocks, rendering and the event ring.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/interrupts.h"
#include "core/memory.h"
#include "devices/spu.h"

namespace spu_test {

// Register offsets from 0x1F801C00.
constexpr uint32_t kVolL = 0x0, kVolR = 0x2, kPitch = 0x4, kStart = 0x6, kAdsrLo = 0x8, kAdsrHi = 0xA,
                   kEnvelope = 0xC, kRepeat = 0xE;
constexpr uint32_t kMainL = 0x180, kMainR = 0x182, kKeyOnLo = 0x188, kKeyOnHi = 0x18A, kKeyOffLo = 0x18C,
                   kKeyOffHi = 0x18E, kNoise = 0x194, kReverbIn = 0x198, kEndxLo = 0x19C, kEndxHi = 0x19E,
                   kMbase = 0x1A2, kIrqAddr = 0x1A4, kXferAddr = 0x1A6, kXferData = 0x1A8, kCnt = 0x1AA, kXferCtrl = 0x1AC,
                   kStat = 0x1AE, kCdVolL = 0x1B0, kCdVolR = 0x1B2, kMainNowL = 0x1B8, kMainNowR = 0x1BA;
constexpr uint32_t voice(int v, uint32_t offset) { return 16u * uint32_t(v) + offset; }

// SPUCNT bits.
constexpr uint16_t kEnable = 0x8000, kReverbWrite = 0x80, kIrqEnable = 0x40, kCdReverb = 0x4, kCdOn = 0x1;

inline void put(uint32_t offset, uint32_t value) { spu_write(SPU_REG_BASE + offset, value); }
inline uint16_t get(uint32_t offset) { return uint16_t(spu_read(SPU_REG_BASE + offset)); }

// ADPCM: header byte 0 (filter << 4 | shift), byte 1 the flags, then 28
// nibbles, low nibble first.
constexpr uint8_t kLoopEnd = 1, kLoopRepeat = 2, kLoopStart = 4;
using Nibbles = std::array<int, 28>;
inline std::array<uint8_t, 16> adpcm_block(int filter, int shift, uint8_t flags, const Nibbles &n) {
    std::array<uint8_t, 16> b{};
    b[0] = uint8_t(filter << 4 | shift);
    b[1] = flags;
    for (int i = 0; i < 28; ++i) b[2 + i / 2] |= uint8_t((n[i] & 0xF) << ((i & 1) * 4));
    return b;
}
inline void put_ram(uint32_t address, const void *bytes, size_t length) {
    std::memcpy(spu_get_ram_ptr() + address, bytes, length);
}
inline void put_block(uint32_t address, const std::array<uint8_t, 16> &b) { put_ram(address, b.data(), 16); }
inline int16_t ram16(uint32_t address) {
    int16_t v;
    std::memcpy(&v, spu_get_ram() + address, 2);
    return v;
}

inline std::vector<int16_t> render(int frames) {
    std::vector<int16_t> out(2 * size_t(frames), 0x5555);
    spu_render(out.data(), frames);
    return out;
}

inline std::vector<SpuEvent> events() {
    std::vector<SpuEvent> e(size_t(spu_event_total() < 4096 ? spu_event_total() : 4096));
    e.resize(spu_event_get(e.data(), uint32_t(e.size())));
    return e;
}

inline SpuVoiceState voice_state(int v) {
    SpuVoiceState s;
    spu_get_voice_state(v, &s);
    return s;
}

inline std::vector<uint8_t> snapshot() {
    std::vector<uint8_t> b(spu_snapshot_bytes(), 0xEE);
    spu_snapshot_write(b.data());
    return b;
}

// The 28 decoded samples of a voice's current block, from its snapshot
// record (voice records from byte 512, 106 bytes each, samples at +12).
inline std::array<int16_t, 28> decoded_samples(int v) {
    const std::vector<uint8_t> b = snapshot();
    const size_t at = 512 + 106 * size_t(v) + 12;
    std::array<int16_t, 28> s{};
    for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(b[at + 2 * i] | b[at + 2 * i + 1] << 8);
    return s;
}

inline bool irq9() { return (i_stat >> PSX_IRQ_SPU) & 1u; }

// A voice set up to play from start (bytes) at a pitch, full volume on both
// sides, with an envelope that goes straight to full and holds there
// (attack rate 0, decay shift 15 into sustain level 15, sustain rate 127).
inline void setup_voice(int v, uint32_t start, uint16_t pitch = 0x1000, uint32_t repeat = 0) {
    put(voice(v, kVolL), 0x3FFF);
    put(voice(v, kVolR), 0x3FFF);
    put(voice(v, kPitch), pitch);
    put(voice(v, kStart), start / 8);
    put(voice(v, kRepeat), repeat / 8);
    put(voice(v, kAdsrLo), 0x00FF);
    put(voice(v, kAdsrHi), 0x1FC0);
}
inline void key_on(int v) { put(v < 16 ? kKeyOnLo : kKeyOnHi, 1u << (v & 15)); }
inline void key_off(int v) { put(v < 16 ? kKeyOffLo : kKeyOffHi, 1u << (v & 15)); }

class SpuWorld : public ::testing::Test {
protected:
    void SetUp() override {
        spu_init();
        i_stat = 0;
    }
};

}  // namespace spu_test
