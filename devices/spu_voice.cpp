// The voices: key on and key off, block fetch and ADPCM decoding, Gaussian
// interpolation, the ADSR envelope and the pitch counter.
#include <cstring>

#include "devices/spu_neighbours.h"
#include "devices/spu_state.h"

// The SPU's Gaussian interpolation table, 512 signed 16-bit weights, as
// published in Martin Korth's "Nocash PSX Specifications" (psx-spx), chapter
// "SPU ADPCM Pitch", section "Gaussian Interpolation". For every position
// i the four weights g[255 - i], g[511 - i], g[256 + i] and g[i] add up to
// 0x7F7F-0x7F81.
const int16_t k_spu_gauss[512] = {
    -0x001, -0x001, -0x001, -0x001, -0x001, -0x001, -0x001, -0x001,
    -0x001, -0x001, -0x001, -0x001, -0x001, -0x001, -0x001, -0x001,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0001,
    0x0001, 0x0001, 0x0001, 0x0002, 0x0002, 0x0002, 0x0003, 0x0003,
    0x0003, 0x0004, 0x0004, 0x0005, 0x0005, 0x0006, 0x0007, 0x0007,
    0x0008, 0x0009, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E,
    0x000F, 0x0010, 0x0011, 0x0012, 0x0013, 0x0015, 0x0016, 0x0018,
    0x0019, 0x001B, 0x001C, 0x001E, 0x0020, 0x0021, 0x0023, 0x0025,
    0x0027, 0x0029, 0x002C, 0x002E, 0x0030, 0x0033, 0x0035, 0x0038,
    0x003A, 0x003D, 0x0040, 0x0043, 0x0046, 0x0049, 0x004D, 0x0050,
    0x0054, 0x0057, 0x005B, 0x005F, 0x0063, 0x0067, 0x006B, 0x006F,
    0x0074, 0x0078, 0x007D, 0x0082, 0x0087, 0x008C, 0x0091, 0x0096,
    0x009C, 0x00A1, 0x00A7, 0x00AD, 0x00B3, 0x00BA, 0x00C0, 0x00C7,
    0x00CD, 0x00D4, 0x00DB, 0x00E3, 0x00EA, 0x00F2, 0x00FA, 0x0101,
    0x010A, 0x0112, 0x011B, 0x0123, 0x012C, 0x0135, 0x013F, 0x0148,
    0x0152, 0x015C, 0x0166, 0x0171, 0x017B, 0x0186, 0x0191, 0x019C,
    0x01A8, 0x01B4, 0x01C0, 0x01CC, 0x01D9, 0x01E5, 0x01F2, 0x0200,
    0x020D, 0x021B, 0x0229, 0x0237, 0x0246, 0x0255, 0x0264, 0x0273,
    0x0283, 0x0293, 0x02A3, 0x02B4, 0x02C4, 0x02D6, 0x02E7, 0x02F9,
    0x030B, 0x031D, 0x0330, 0x0343, 0x0356, 0x036A, 0x037E, 0x0392,
    0x03A7, 0x03BC, 0x03D1, 0x03E7, 0x03FC, 0x0413, 0x042A, 0x0441,
    0x0458, 0x0470, 0x0488, 0x04A0, 0x04B9, 0x04D2, 0x04EC, 0x0506,
    0x0520, 0x053B, 0x0556, 0x0572, 0x058E, 0x05AA, 0x05C7, 0x05E4,
    0x0601, 0x061F, 0x063E, 0x065C, 0x067C, 0x069B, 0x06BB, 0x06DC,
    0x06FD, 0x071E, 0x0740, 0x0762, 0x0784, 0x07A7, 0x07CB, 0x07EF,
    0x0813, 0x0838, 0x085D, 0x0883, 0x08A9, 0x08D0, 0x08F7, 0x091E,
    0x0946, 0x096F, 0x0998, 0x09C1, 0x09EB, 0x0A16, 0x0A40, 0x0A6C,
    0x0A98, 0x0AC4, 0x0AF1, 0x0B1E, 0x0B4C, 0x0B7A, 0x0BA9, 0x0BD8,
    0x0C07, 0x0C38, 0x0C68, 0x0C99, 0x0CCB, 0x0CFD, 0x0D30, 0x0D63,
    0x0D97, 0x0DCB, 0x0E00, 0x0E35, 0x0E6B, 0x0EA1, 0x0ED7, 0x0F0F,
    0x0F46, 0x0F7F, 0x0FB7, 0x0FF1, 0x102A, 0x1065, 0x109F, 0x10DB,
    0x1116, 0x1153, 0x118F, 0x11CD, 0x120B, 0x1249, 0x1288, 0x12C7,
    0x1307, 0x1347, 0x1388, 0x13C9, 0x140B, 0x144D, 0x1490, 0x14D4,
    0x1517, 0x155C, 0x15A0, 0x15E6, 0x162C, 0x1672, 0x16B9, 0x1700,
    0x1747, 0x1790, 0x17D8, 0x1821, 0x186B, 0x18B5, 0x1900, 0x194B,
    0x1996, 0x19E2, 0x1A2E, 0x1A7B, 0x1AC8, 0x1B16, 0x1B64, 0x1BB3,
    0x1C02, 0x1C51, 0x1CA1, 0x1CF1, 0x1D42, 0x1D93, 0x1DE5, 0x1E37,
    0x1E89, 0x1EDC, 0x1F2F, 0x1F82, 0x1FD6, 0x202A, 0x207F, 0x20D4,
    0x2129, 0x217F, 0x21D5, 0x222C, 0x2282, 0x22DA, 0x2331, 0x2389,
    0x23E1, 0x2439, 0x2492, 0x24EB, 0x2545, 0x259E, 0x25F8, 0x2653,
    0x26AD, 0x2708, 0x2763, 0x27BE, 0x281A, 0x2876, 0x28D2, 0x292E,
    0x298B, 0x29E7, 0x2A44, 0x2AA1, 0x2AFF, 0x2B5C, 0x2BBA, 0x2C18,
    0x2C76, 0x2CD4, 0x2D33, 0x2D91, 0x2DF0, 0x2E4F, 0x2EAE, 0x2F0D,
    0x2F6C, 0x2FCC, 0x302B, 0x308B, 0x30EA, 0x314A, 0x31AA, 0x3209,
    0x3269, 0x32C9, 0x3329, 0x3389, 0x33E9, 0x3449, 0x34A9, 0x3509,
    0x3569, 0x35C9, 0x3629, 0x3689, 0x36E8, 0x3748, 0x37A8, 0x3807,
    0x3867, 0x38C6, 0x3926, 0x3985, 0x39E4, 0x3A43, 0x3AA2, 0x3B00,
    0x3B5F, 0x3BBD, 0x3C1B, 0x3C79, 0x3CD7, 0x3D35, 0x3D92, 0x3DEF,
    0x3E4C, 0x3EA9, 0x3F05, 0x3F62, 0x3FBD, 0x4019, 0x4074, 0x40D0,
    0x412A, 0x4185, 0x41DF, 0x4239, 0x4292, 0x42EB, 0x4344, 0x439C,
    0x43F4, 0x444C, 0x44A3, 0x44FA, 0x4550, 0x45A6, 0x45FC, 0x4651,
    0x46A6, 0x46FA, 0x474E, 0x47A1, 0x47F4, 0x4846, 0x4898, 0x48E9,
    0x493A, 0x498A, 0x49D9, 0x4A29, 0x4A77, 0x4AC5, 0x4B13, 0x4B5F,
    0x4BAC, 0x4BF7, 0x4C42, 0x4C8D, 0x4CD7, 0x4D20, 0x4D68, 0x4DB0,
    0x4DF7, 0x4E3E, 0x4E84, 0x4EC9, 0x4F0E, 0x4F52, 0x4F95, 0x4FD7,
    0x5019, 0x505A, 0x509A, 0x50DA, 0x5118, 0x5156, 0x5194, 0x51D0,
    0x520C, 0x5247, 0x5281, 0x52BA, 0x52F3, 0x532A, 0x5361, 0x5397,
    0x53CC, 0x5401, 0x5434, 0x5467, 0x5499, 0x54CA, 0x54FA, 0x5529,
    0x5558, 0x5585, 0x55B2, 0x55DE, 0x5609, 0x5632, 0x565B, 0x5684,
    0x56AB, 0x56D1, 0x56F6, 0x571B, 0x573E, 0x5761, 0x5782, 0x57A3,
    0x57C3, 0x57E2, 0x57FF, 0x581C, 0x5838, 0x5853, 0x586D, 0x5886,
    0x589E, 0x58B5, 0x58CB, 0x58E0, 0x58F4, 0x5907, 0x5919, 0x592A,
    0x593A, 0x5949, 0x5958, 0x5965, 0x5971, 0x597C, 0x5986, 0x598F,
    0x5997, 0x599E, 0x59A4, 0x59A9, 0x59AD, 0x59B0, 0x59B2, 0x59B3,
};

namespace {

// ADPCM filters 0-4: the weights (in 1/64) of the last and the second-last
// decoded sample; filters 5-15 act as filter 0.
constexpr int32_t kFilterLast[16] = {0, 60, 115, 98, 122};
constexpr int32_t kFilterSecond[16] = {0, 0, -52, -55, -60};

// Block flags (header byte 1).
constexpr uint8_t kLoopEnd = 1u << 0;
constexpr uint8_t kLoopRepeat = 1u << 1;
constexpr uint8_t kLoopStart = 1u << 2;

// A block is 16 bytes: shift and filter, flags, then 28 four-bit samples,
// low nibble first. The previous block's last three samples stay in front
// for interpolation; the filter history carries across blocks.
void decode_block(SpuVoice &voice, const uint8_t *block) {
    uint32_t shift = block[0] & 0xFu;
    if (shift > 12) shift = 12;
    const uint32_t filter = block[0] >> 4;
    const int32_t f0 = kFilterLast[filter], f1 = kFilterSecond[filter];
    std::memmove(voice.hist, voice.hist + 28, 3 * sizeof voice.hist[0]);
    int32_t s1 = voice.adpcm_s1, s2 = voice.adpcm_s2;
    for (int i = 0; i < 28; ++i) {
        const uint32_t nibble = (block[2 + i / 2] >> ((i & 1) * 4)) & 0xFu;
        const int32_t value = int32_t(nibble << 28) >> 28;
        const int32_t s = spu_clamp16(((value * 4096) >> shift) + ((f0 * s1 + f1 * s2 + 32) >> 6));
        voice.hist[3 + i] = int16_t(s);
        s2 = s1;
        s1 = s;
    }
    voice.adpcm_s1 = int16_t(s1);
    voice.adpcm_s2 = int16_t(s2);
}

// The block just played decides where the voice goes: a loop end jumps to
// the repeat address (and without the repeat flag silences the voice); then
// the next block is decoded.
void fetch_block(int v, SpuVoice &voice) {
    if (voice.flags & kLoopEnd) {
        const uint32_t ended = (voice.cur_addr - 16u) % SPU_RAM_BYTES;
        voice.cur_addr = voice.repeat_addr;
        if (voice.flags & kLoopRepeat) {
            spu_event_record(SPU_EVENT_LOOP, v, voice.repeat_addr);
        } else {
            spu_event_record(SPU_EVENT_BLOCK_END, v, ended);
            voice.phase = kRelease;
            voice.env_level = 0;
            voice.env_counter = 0;
        }
    }
    uint32_t block = voice.cur_addr % SPU_RAM_BYTES;
    if (block > SPU_RAM_BYTES - 16u) block = 0;
    spu_irq_check(block, 16);
    decode_block(voice, g_spu_ram + block);
    const uint8_t flags = g_spu_ram[block + 1];
    if (flags & kLoopStart) {
        voice.repeat_addr = block;
        g_spu.regs[(16u * v + kVoiceRepeat) >> 1] = uint16_t(block / 8u);
    }
    if (flags & kLoopEnd) g_spu.endx_latch |= 1u << v;  // when the block starts, not when it ends
    voice.flags = flags;
    voice.index = 0;
    voice.cur_addr = block + 16u;
}

// One sample of the envelope from the ADSR registers (low: bit 15 attack
// exponential, 8-14 attack rate, 4-7 decay shift, 0-3 sustain level; high:
// bit 15 sustain exponential, 14 sustain decreasing, 6-12 sustain rate,
// 5 release exponential, 0-4 release shift).
void envelope_step(int v, SpuVoice &voice) {
    const uint16_t lo = spu_voice_reg(v, kVoiceAdsrLo), hi = spu_voice_reg(v, kVoiceAdsrHi);
    int32_t level = voice.env_level;
    switch (voice.phase) {
    case kAttack:
        if (level != 0x7FFF) {
            level = spu_env_advance(level, voice.env_counter, (lo >> 8) & 0x7Fu, false, lo & 0x8000u);
            break;
        }
        voice.phase = kDecay;  // and a decay step in the same sample
        [[fallthrough]];
    case kDecay:
        level = spu_env_advance(level, voice.env_counter, ((lo >> 4) & 0xFu) * 4u, true, true);
        if (level < int32_t(((lo & 0xFu) + 1u) * 0x800u)) voice.phase = kSustain;
        break;
    case kSustain:
        level = spu_env_advance(level, voice.env_counter, (hi >> 6) & 0x7Fu, hi & 0x4000u, hi & 0x8000u);
        break;
    default:  // release; shift 31 holds the level
        if ((hi & 0x1Fu) != 31) level = spu_env_advance(level, voice.env_counter, (hi & 0x1Fu) * 4u, true, hi & 0x20u);
        if (level == 0) voice.active = 0;
        break;
    }
    voice.env_level = uint16_t(level);
}

// The block's sample j, the index clamped to the block.
inline int16_t block_sample(const SpuVoice &voice, int j) { return voice.hist[3 + (j < 0 ? 0 : j > 27 ? 27 : j)]; }

}  // namespace

int32_t spu_voice_next(int v, SpuShadowTap *tap) {
    SpuVoice &voice = g_spu.voices[v];
    if (!voice.active) return 0;
    if (voice.index >= 28) fetch_block(v, voice);

    const uint32_t noise = spu_reg(kNoiseMode) | uint32_t(spu_reg(kNoiseMode + 2)) << 16;
    int32_t sample;
    if ((noise >> v) & 1u) {
        sample = int16_t(g_spu.noise_lfsr);
    } else {
        // The four samples ending at the index, weighted by the pitch
        // counter's fraction bits 4-11.
        const int16_t *s = voice.hist + voice.index;
        const uint32_t i = (voice.pitch_counter >> 4) & 0xFFu;
        sample = (k_spu_gauss[255 - i] * s[0] + k_spu_gauss[511 - i] * s[1] + k_spu_gauss[256 + i] * s[2] +
                  k_spu_gauss[i] * s[3]) >> 15;
    }
    const int32_t out = spu_clamp16((sample * int32_t(voice.env_level)) >> 15);
    if (tap) {
        const int i = voice.index;
        for (int k = 0; k < 4; ++k) tap->s[k] = block_sample(voice, i - 1 + k);
        tap->pitch = float(voice.pitch_counter) / 4096.0f;
        tap->envelope = voice.env_level;
        tap->present = 1;
    }

    envelope_step(v, voice);
    voice.pitch_counter += spu_voice_reg(v, kVoicePitch) & 0x3FFFu;
    while (voice.pitch_counter >= 4096u && voice.index < 28) {
        voice.pitch_counter -= 4096u;
        ++voice.index;
    }
    return out;
}

void spu_key_on(uint32_t mask, int first) {
    for (int b = 0; mask >> b; ++b) {
        if (!((mask >> b) & 1u)) continue;
        const int v = first + b;
        SpuVoice &voice = g_spu.voices[v];
        voice = SpuVoice{};
        voice.active = 1;
        voice.index = 28;
        voice.phase = kAttack;
        voice.repeat_addr = (uint32_t(spu_voice_reg(v, kVoiceRepeat)) * 8u) & ~15u;
        voice.cur_addr = (uint32_t(spu_voice_reg(v, kVoiceStart)) * 8u) & ~15u;
        g_spu.endx_latch &= ~(1u << v);
        ++g_spu.key_on_count;
        spu_event_record(SPU_EVENT_KEY_ON, v, voice.cur_addr);
    }
}

void spu_key_off(uint32_t mask, int first) {
    for (int b = 0; mask >> b; ++b) {
        const int v = first + b;
        SpuVoice &voice = g_spu.voices[v];
        if (!((mask >> b) & 1u) || !voice.active) continue;
        voice.phase = kRelease;
        voice.env_counter = 0;
        spu_event_record(SPU_EVENT_KEY_OFF, v, voice.cur_addr);
    }
}
