// What the debug server reads of the SPU: the summary, voice and global
// records, and the SPU event ring (key on and off, block ends, loops,
// address interrupts), 1,048,576 records stamped with the host frame.

#include "core/psx_neighbours.h"
#include "devices/spu_state.h"

namespace {

// Slots are picked by masking the sequence number with SPU_EVENT_RING - 1, which acts as a modulo
// only while the ring size is a power of two (1,048,576 is 2 to the 20th).
SpuEvent s_events[SPU_EVENT_RING];
// The number the next event gets, and so also the count recorded since the last reset; it runs on
// past the ring size, and only the slot index wraps.
uint64_t s_event_seq = 0;

uint32_t active_mask() {
    uint32_t mask = 0;
    for (int v = 0; v < SPU_VOICES; ++v) mask |= uint32_t(g_spu.voices[v].active != 0) << v;
    return mask;
}

// Per-voice flags span two 16-bit registers: voices 0-15 in the one at offset, the rest from bit 0
// of the one at offset + 2.
uint32_t reg_pair(uint32_t offset) { return spu_reg(offset) | uint32_t(spu_reg(offset + 2)) << 16; }

// A main volume in register units: the sweep level halved while sweeping,
// else the 15-bit register value sign-extended.
int16_t main_volume_units(uint32_t offset, const SpuSweep &sweep) {
    const uint16_t reg = spu_reg(offset);
    if (reg & kVolSweep) return int16_t(sweep.level / 2);
    // The left shift drops bit 15 and moves bit 14 into the sign: 0x3FFF gives 16383, 0x4000 gives
    // -16384.
    return int16_t(uint16_t(reg << 1)) >> 1;
}

}  // namespace

void spu_event_record(int kind, int voice, uint32_t value) {
    SpuEvent &e = s_events[s_event_seq & (SPU_EVENT_RING - 1)];
    // Clears what the overwritten event left, so an event without a voice shows zero pitch, ADSR
    // and volumes.
    e = SpuEvent{};
    e.seq = s_event_seq;
    e.frame = uint32_t(s_frame_count);
    e.kind = uint8_t(kind);
    e.voice = uint8_t(voice);
    e.value = value;
    // A voice number of SPU_VOICES or more skips the register copies. The others are read now, so
    // they show the registers as they stood at the event.
    if (voice < SPU_VOICES) {
        e.pitch = spu_voice_reg(voice, kVoicePitch);
        e.adsr = spu_voice_reg(voice, kVoiceAdsrLo) | uint32_t(spu_voice_reg(voice, kVoiceAdsrHi)) << 16;
        e.vol_l = spu_voice_reg(voice, kVoiceVolL);
        e.vol_r = spu_voice_reg(voice, kVoiceVolR);
    }
    ++s_event_seq;
}

extern "C" {

void spu_debug_info(SpuDebugInfo *out) {
    if (!out) return;
    *out = SpuDebugInfo{};
    out->spucnt = spu_reg(kSpucnt);
    out->active_mask = active_mask();
    out->main_vol_l = main_volume_units(kMainVolL, g_spu.main_sweep[0]);
    out->main_vol_r = main_volume_units(kMainVolR, g_spu.main_sweep[1]);
    out->cd_vol_l = spu_reg(kCdVolL);
    out->cd_vol_r = spu_reg(kCdVolR);
    out->key_on_count = g_spu.key_on_count;
    out->frames_rendered = g_spu_stats.frames_rendered;
    out->frames_with_sound = g_spu_stats.frames_with_sound;
    out->last_peak = g_spu_stats.last_peak;
    out->peak = g_spu_stats.peak;
    out->cd_ring_frames = g_spu_cd.frames;
    out->cd_pushed = g_spu_cd.pushed;
    out->cd_overflow = g_spu_cd.overflow;
    out->cd_underflow = g_spu_cd.underflow;
}

void spu_get_voice_state(int voice, SpuVoiceState *out) {
    if (!out) return;
    *out = SpuVoiceState{};
    // The record is already zeroed, so an unknown voice reads as all zeros.
    if (voice < 0 || voice >= SPU_VOICES) return;
    const SpuVoice &v = g_spu.voices[voice];
    out->active = v.active != 0;
    out->vol_l = spu_voice_reg(voice, kVoiceVolL);
    out->vol_r = spu_voice_reg(voice, kVoiceVolR);
    out->pitch = spu_voice_reg(voice, kVoicePitch);
    out->start = spu_voice_reg(voice, kVoiceStart);
    out->adsr_lo = spu_voice_reg(voice, kVoiceAdsrLo);
    out->adsr_hi = spu_voice_reg(voice, kVoiceAdsrHi);
    out->repeat = spu_voice_reg(voice, kVoiceRepeat);
    out->current_addr = v.cur_addr;
    out->repeat_addr = v.repeat_addr;
    // Sample index in the high byte, block flags in the low one: index 5 with flags 3 gives
    // 0x0503.
    out->index_flags = uint16_t(v.index * 256 + v.flags);
    out->pitch_counter = uint16_t(v.pitch_counter);
    out->envelope = v.env_level;
    out->phase = v.phase;
    // Needs the raw register copied to vol_l above, together with the sweep state.
    out->vol_l_now = spu_volume_now(out->vol_l, g_spu.voice_sweep[voice][0]);
    out->vol_r_now = spu_volume_now(out->vol_r, g_spu.voice_sweep[voice][1]);
}

void spu_get_global_state(SpuGlobalState *out) {
    if (!out) return;
    *out = SpuGlobalState{};
    out->spucnt = spu_reg(kSpucnt);
    // Raw register values, unlike the sweep-aware volumes of spu_debug_info.
    out->main_vol_l = spu_reg(kMainVolL);
    out->main_vol_r = spu_reg(kMainVolR);
    out->kon_latch = g_spu.kon_latch;
    out->koff_latch = g_spu.koff_latch;
    out->pitch_mod = reg_pair(kPitchMod);
    out->noise_mask = reg_pair(kNoiseMode);
    out->reverb_mask = reg_pair(kReverbIn);
    out->endx = g_spu.endx_latch;
    out->active_mask = active_mask();
    out->irq_flag = g_spu.irq_flag;
    out->reverb_enable = (spu_reg(kSpucnt) & kCntReverbWrite) ? 1 : 0;
    // The register counts 8-byte units: 0x0200 means byte address 0x1000.
    out->irq_addr = uint32_t(spu_reg(kIrqAddr)) * 8u;
    out->reverb_base = spu_reverb_base();
    out->reverb_pos = g_spu.rev_cur;
    out->capture_pos = g_spu.capture_pos;
    out->noise = g_spu.noise_lfsr;
    for (int v = 0; v < SPU_VOICES; ++v) {
        out->sweep_l_mask |= uint32_t((spu_voice_reg(v, kVoiceVolL) & kVolSweep) != 0) << v;
        out->sweep_r_mask |= uint32_t((spu_voice_reg(v, kVoiceVolR) & kVolSweep) != 0) << v;
    }
    // Bit 0 is the left main volume, bit 1 the right; both sweeping gives 3.
    out->main_sweep = uint8_t(((spu_reg(kMainVolL) & kVolSweep) ? 1u : 0u) | ((spu_reg(kMainVolR) & kVolSweep) ? 2u : 0u));
}

uint64_t spu_event_total(void) { return s_event_seq; }

// Copies the newest events, oldest first, and returns how many; out needs room for count records.
uint32_t spu_event_get(SpuEvent *out, uint32_t count) {
    if (!out || count == 0) return 0;
    uint64_t n = count;
    if (n > s_event_seq) n = s_event_seq;
    if (n > SPU_EVENT_RING) n = SPU_EVENT_RING;
    const uint64_t first = s_event_seq - n;
    // With 1,048,579 events recorded and 10 asked for, first is 1,048,569: seven come from the
    // ring's end, then three from slots 0-2.
    for (uint64_t i = 0; i < n; ++i) out[i] = s_events[(first + i) & (SPU_EVENT_RING - 1)];
    return uint32_t(n);
}

// Only the sequence restarts: a read never reaches past the events recorded
// since, and each record overwrites its whole slot, so the 32 MiB ring stays
// untouched (and unpaged) until events fill it.
void spu_event_reset(void) { s_event_seq = 0; }

}  // extern "C"
