// A voice's sample, once a frame for every voice, inlined into the SPU's
// frame loop: Gaussian interpolation of the four samples ending at the
// sample index (or the noise generator), the envelope, the ADSR step and
// the pitch counter. Part of the SPU's own files (devices/spu_state.h).
#pragma once

#include <cstring>

#include "devices/spu_neighbours.h"
#include "devices/spu_state.h"

// Fetches and decodes the voice's next block (spu_voice.cpp).
void spu_voice_fetch_block(int v, SpuVoice &voice);

// One sample of the envelope from the ADSR registers (low: bit 15 attack
// exponential, 8-14 attack rate, 4-7 decay shift, 0-3 sustain level; high:
// bit 15 sustain exponential, 14 sustain decreasing, 6-12 sustain rate,
// 5 release exponential, 0-4 release shift).
inline void spu_envelope_step(int v, SpuVoice &voice) {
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
inline int16_t spu_block_sample(const SpuVoice &voice, int j) { return voice.hist[3 + (j < 0 ? 0 : j > 27 ? 27 : j)]; }

// The voice's output for this sample (after its envelope, before its
// volumes; the noise generator's value in noise mode), then its envelope
// and pitch step; 0 for an inactive voice. With a tap the voice's record for
// the shadow mix is written.
inline int32_t spu_voice_next(int v, bool noise, SpuShadowTap *tap) {
    SpuVoice &voice = g_spu.voices[v];
    if (!voice.active) return 0;
    if (voice.index >= 28) spu_voice_fetch_block(v, voice);

    int32_t sample;
    if (noise) {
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
        if (i >= 1 && i <= 25) {  // s[i-1] .. s[i+2] all inside the block
            std::memcpy(tap->s, voice.hist + 2 + i, sizeof tap->s);
        } else {
            for (int k = 0; k < 4; ++k) tap->s[k] = spu_block_sample(voice, i - 1 + k);
        }
        // The fraction only: after a block fetch the counter can still hold
        // whole samples left over from the last block.
        tap->pitch = float(voice.pitch_counter & 0xFFFu) / 4096.0f;
        tap->envelope = voice.env_level;
        tap->present = 1;
    }

    spu_envelope_step(v, voice);
    // Whole samples advance the index, which stops at 28; what is left over
    // stays in the counter for the next block.
    const uint32_t counter = voice.pitch_counter + (spu_voice_reg(v, kVoicePitch) & 0x3FFFu);
    const uint32_t whole = counter >> 12, room = uint32_t(28 - voice.index);
    if (whole <= room) {
        voice.index += int32_t(whole);
        voice.pitch_counter = counter & 0xFFFu;
    } else {
        voice.index = 28;
        voice.pitch_counter = counter - (room << 12);
    }
    return out;
}
