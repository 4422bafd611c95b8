// The SPU's frame loop: voices, CD audio, captures, noise and reverb mixed
// into 44,100 Hz stereo under the main volume, with the statistics, the
// audio taps and the float shadow's hand-off.
#include "devices/spu_neighbours.h"
#include "devices/spu_state.h"
#include "devices/spu_voice.h"

namespace {

constexpr int kTapFrames = SPU_SHADOW_TAP_FRAMES;

// The voice mix of a call's first 2,048 frames (audio tap 3), and silence
// for the frames after them.
int16_t s_voice_mix[2 * kTapFrames];
const int16_t s_silence[2 * kTapFrames] = {};

// The noise generator: a 16-bit shift register clocked when its timer runs
// out; SPUCNT bits 8-9 set the timer's step, bits 10-13 its reload.
void noise_step(uint16_t cnt) {
    const uint32_t reload = 0x20000u >> ((cnt >> 10) & 0xFu);
    int64_t timer = int64_t(g_spu.noise_timer) - (((cnt >> 8) & 3u) + 4u);
    if (timer < 0) {
        const uint32_t n = g_spu.noise_lfsr;
        const uint32_t bit = ~((n >> 15) ^ (n >> 12) ^ (n >> 11) ^ (n >> 10)) & 1u;
        g_spu.noise_lfsr = uint16_t((n << 1) | bit);
        timer += reload;
        if (timer < 0) timer += reload;
    }
    g_spu.noise_timer = int32_t(timer);
}

// The capture areas: CD left at 0x000, CD right at 0x400, voice 1 at 0x800
// and voice 3 at 0xC00, one sample a frame each.
void capture(int16_t cd_l, int16_t cd_r, int32_t voice1, int32_t voice3) {
    const uint32_t p = g_spu.capture_pos;
    spu_ram_write16(0x000u + p, cd_l);
    spu_ram_write16(0x400u + p, cd_r);
    spu_ram_write16(0x800u + p, int16_t(voice1));
    spu_ram_write16(0xC00u + p, int16_t(voice3));
    g_spu.capture_pos = (p + 2u) & 0x3FFu;
}

// A sum under the main volume: clamped, scaled and saturated again.
inline int16_t main_out(int64_t sum, int16_t volume) {
    return spu_clamp16((int32_t(spu_clamp16(sum)) * volume) >> 15);
}

inline uint32_t magnitude(int16_t v) { return v < 0 ? uint32_t(-int32_t(v)) : uint32_t(v); }

void tap_voice_mix(int count) {
    const int kept = count < kTapFrames ? count : kTapFrames;
    audio_trace_pcm(3, s_voice_mix, kept);
    for (int done = kept; done < count; done += kTapFrames)
        audio_trace_pcm(3, s_silence, count - done < kTapFrames ? count - done : kTapFrames);
}

}  // namespace

extern "C" void spu_render(int16_t *frames, int count) {
    if (!frames || count <= 0) return;

    // Sampled once for the whole call.
    const uint16_t cnt = spu_reg(kSpucnt);
    const bool enabled = cnt & kCntEnable;
    const bool cd_on = cnt & kCntCdEnable, cd_reverb = cd_on && (cnt & kCntCdReverb);
    const bool reverb_write = cnt & kCntReverbWrite;
    const int32_t cd_vol_l = int16_t(spu_reg(kCdVolL)), cd_vol_r = int16_t(spu_reg(kCdVolR));
    const uint32_t reverb_mask = spu_reg(kReverbIn) | uint32_t(spu_reg(kReverbIn + 2)) << 16;

    SpuShadowFrame *tap = nullptr;
    bool voices = false;
    if (spu_shadow_enabled()) {
        tap = spu_shadow_tap_begin(count < kTapFrames ? count : kTapFrames);
        voices = true;  // the shadow mix wants every frame's records
    }
    for (const SpuVoice &v : g_spu.voices) voices |= v.active != 0;

    uint32_t peak = 0;
    uint64_t with_sound = 0;
    for (int j = 0; j < count; ++j) {
        int16_t *out = frames + 2 * j;
        const uint16_t main_reg_l = spu_reg(kMainVolL), main_reg_r = spu_reg(kMainVolR);
        const int16_t main_l = spu_volume_now(main_reg_l, g_spu.main_sweep[0]);
        const int16_t main_r = spu_volume_now(main_reg_r, g_spu.main_sweep[1]);
        SpuShadowFrame *shadow = (tap && j < kTapFrames) ? tap + j : nullptr;
        if (shadow) {
            shadow->main_l = int16_t(main_l / 2);
            shadow->main_r = int16_t(main_r / 2);
            shadow->spu_enabled = enabled;
        }
        if (!enabled) {  // everything stands still
            out[0] = out[1] = 0;
            continue;
        }
        if (main_reg_l & kVolSweep) spu_sweep_step(g_spu.main_sweep[0], main_reg_l);
        if (main_reg_r & kVolSweep) spu_sweep_step(g_spu.main_sweep[1], main_reg_r);

        int32_t sum_l = 0, sum_r = 0, rev_l = 0, rev_r = 0, voice1 = 0, voice3 = 0;
        if (voices) {
            const uint32_t noise = spu_reg(kNoiseMode) | uint32_t(spu_reg(kNoiseMode + 2)) << 16;
            for (int v = 0; v < SPU_VOICES; ++v) {
                const uint16_t rl = spu_voice_reg(v, kVoiceVolL), rr = spu_voice_reg(v, kVoiceVolR);
                if (rl & kVolSweep) spu_sweep_step(g_spu.voice_sweep[v][0], rl);
                if (rr & kVolSweep) spu_sweep_step(g_spu.voice_sweep[v][1], rr);
            }
            for (int v = 0; v < SPU_VOICES; ++v) {
                const int32_t o = spu_voice_next(v, (noise >> v) & 1u, shadow ? &shadow->voices[v] : nullptr);
                const int32_t vl = spu_volume_now(spu_voice_reg(v, kVoiceVolL), g_spu.voice_sweep[v][0]);
                const int32_t vr = spu_volume_now(spu_voice_reg(v, kVoiceVolR), g_spu.voice_sweep[v][1]);
                if (shadow) {
                    shadow->voices[v].vol_l = int16_t(vl / 2);
                    shadow->voices[v].vol_r = int16_t(vr / 2);
                }
                if (v == 1) voice1 = o;
                if (v == 3) voice3 = o;
                if (o == 0) continue;
                const int32_t l = (o * vl) >> 15, r = (o * vr) >> 15;
                sum_l += l;
                sum_r += r;
                if ((reverb_mask >> v) & 1u) {
                    rev_l += l;
                    rev_r += r;
                }
            }
        }
        if (j < kTapFrames) {
            s_voice_mix[2 * j] = spu_clamp16(sum_l);
            s_voice_mix[2 * j + 1] = spu_clamp16(sum_r);
        }

        // CD audio: a frame is taken whenever the ring has one, and feeds
        // the captures even with CD audio off.
        int16_t cd_l = 0, cd_r = 0;
        if (spu_cd_audio_take(cd_l, cd_r)) {
            if (cd_on) {
                const int32_t l = (cd_l * cd_vol_l) >> 15, r = (cd_r * cd_vol_r) >> 15;
                sum_l += l;
                sum_r += r;
                if (cd_reverb) {
                    rev_l += l;
                    rev_r += r;
                }
            }
        } else if (cd_on && g_spu_cd.pushed) {
            ++g_spu_cd.underflow;
        }

        capture(cd_l, cd_r, voice1, voice3);
        noise_step(cnt);
        int32_t add_l = 0, add_r = 0;
        spu_reverb_frame(rev_l, rev_r, reverb_write, add_l, add_r);

        out[0] = main_out(int64_t(sum_l) + add_l, main_l);
        out[1] = main_out(int64_t(sum_r) + add_r, main_r);
        with_sound += (out[0] | out[1]) != 0;
        const uint32_t m = magnitude(out[0]) > magnitude(out[1]) ? magnitude(out[0]) : magnitude(out[1]);
        if (m > peak) peak = m;
    }

    if (enabled) tap_voice_mix(count);
    g_spu_stats.frames_rendered += uint64_t(count);
    g_spu_stats.frames_with_sound += with_sound;
    g_spu_stats.last_peak = peak;
    if (peak > g_spu_stats.peak) g_spu_stats.peak = peak;
    spu_shadow_process(frames, count);
    audio_trace_pcm(0, frames, count);
}
