// The SPU's float shadow mix: its switch, the tap buffer that spu_render
// records into, the Catmull-Rom mix, and the hand-over to the verifier.
#include "devices/spu_shadow.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/audio_shadow.h"
#include "devices/spu_neighbours.h"

namespace {

constexpr int kTapFrames = SPU_SHADOW_TAP_FRAMES;
constexpr float kFullScale = 32768.0f;

SpuShadowFrame s_shadow_tap[kTapFrames];
int s_shadow_tap_frame = 0;    // frames recorded by the current or last call
bool s_shadow_tap_on = false;  // the current call is recording

int s_configured = 0;
int s_decision = -1;  // -1: not decided yet

ShadowVerifier s_verifier;
SpuShadowInfo s_info;
float s_mix[2 * kTapFrames];

// PSX_AUDIO_SHADOW: on for 1, On, True, Yes (the first character, in
// either case), but not for "off".
bool env_on(const char *value) {
    const char c = value[0];
    if (c == '\0' || std::strchr("1OTYoty", c) == nullptr) return false;
    return !((c == 'O' || c == 'o') && (value[1] == 'F' || value[1] == 'f'));
}

// The Catmull-Rom cubic through p1 (t = 0) and p2 (t = 1).
inline float cubic(float p0, float p1, float p2, float p3, float t) {
    return (((1.5f * p1 - 0.5f * p0 - 1.5f * p2 + 0.5f * p3) * t + (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3)) * t +
            (0.5f * p2 - 0.5f * p0)) * t + p1;
}

int16_t to_sample(float v) {
    const float scaled = std::trunc(v * kFullScale);
    return int16_t(scaled <= -32768.0f ? -32768 : scaled >= 32767.0f ? 32767 : int(scaled));
}

}  // namespace

extern "C" {

void spu_shadow_set_enabled(int flag) {
    s_configured = flag != 0;
    s_decision = -1;
}

int spu_shadow_enabled(void) {
    if (s_decision < 0) {
        const char *env = std::getenv("PSX_AUDIO_SHADOW");
        s_decision = env ? int(env_on(env)) : s_configured;
    }
    return s_decision;
}

int spu_shadow_reset(void) {
    shadow_verifier_init(&s_verifier);
    s_info = SpuShadowInfo{};
    s_info.enabled = uint32_t(spu_shadow_enabled());
    s_info.gain = 1.0f;
    s_shadow_tap_frame = 0;
    s_shadow_tap_on = false;
    return s_decision;
}

SpuShadowFrame *spu_shadow_tap_begin(int frames) {
    if (frames <= 0) return nullptr;
    if (frames > kTapFrames) frames = kTapFrames;
    std::memset(s_shadow_tap, 0, sizeof(SpuShadowFrame) * size_t(frames));
    s_shadow_tap_frame = frames;
    s_shadow_tap_on = true;
    return s_shadow_tap;
}

const SpuShadowFrame *spu_shadow_tap_buffer(void) { return s_shadow_tap; }

int spu_shadow_tap_count(void) { return s_shadow_tap_frame; }

void spu_shadow_get_info(SpuShadowInfo *out) {
    if (out) *out = s_info;
}

float spu_shadow_cubic(float p0, float p1, float p2, float p3, float t) { return cubic(p0, p1, p2, p3, t); }

// Each present voice: its value times envelope / 32,768, into the sums
// times its halved volumes / 16,384; the sums times the halved main volumes
// / 16,384 and the gain, at full scale. A noise voice contributes its ADPCM
// block; there is no reverb and no CD audio.
void spu_shadow_mix(const SpuShadowFrame *frames, int count, float gain, float *out) {
    constexpr float kEnvelope = 1.0f / 32768.0f, kVolume = 1.0f / 16384.0f;
    for (int j = 0; j < count; ++j) {
        const SpuShadowFrame &f = frames[j];
        float left = 0.0f, right = 0.0f;
        if (f.spu_enabled) {
            for (const SpuShadowTap &t : f.voices) {
                if (!t.present) continue;
                const float value = cubic(t.s[0], t.s[1], t.s[2], t.s[3], t.pitch) *
                                    (float(t.envelope) * kEnvelope);
                left += value * (float(t.vol_l) * kVolume);
                right += value * (float(t.vol_r) * kVolume);
            }
            left = left * (float(f.main_l) * kVolume) * gain / kFullScale;
            right = right * (float(f.main_r) * kVolume) * gain / kFullScale;
        }
        out[2 * j] = left;
        out[2 * j + 1] = right;
    }
}

void spu_shadow_process(int16_t *frames, int count) {
    if (!frames || count <= 0 || !spu_shadow_enabled() || !s_shadow_tap_on) return;
    s_shadow_tap_on = false;
    const int n = s_shadow_tap_frame < count ? s_shadow_tap_frame : count;
    if (n <= 0) return;

    const bool was_trusted = s_verifier.trusted;
    spu_shadow_mix(s_shadow_tap, n, s_verifier.gain, s_mix);
    for (int j = 0; j < n; ++j)
        shadow_verifier_judge(&s_verifier, float(frames[2 * j]) / kFullScale, float(frames[2 * j + 1]) / kFullScale,
                              s_mix[2 * j], s_mix[2 * j + 1]);

    s_info.enabled = 1;
    s_info.trusted = s_verifier.trusted;
    s_info.degradations = int64_t(s_verifier.degradations);
    s_info.last_correlation = s_verifier.last_correlation;
    s_info.last_ratio = s_verifier.last_ratio;
    s_info.gain = s_verifier.gain;
    if (was_trusted && !s_verifier.trusted && s_verifier.reason[0]) {
        std::memcpy(s_info.reason, s_verifier.reason, sizeof s_info.reason);
        std::fprintf(stderr, "[spu_shadow] DEGRADED: reverting to canon SPU mix — %s\n", s_verifier.reason);
        std::fflush(stderr);
        s_verifier.reason[0] = '\0';
    }

    if (s_verifier.trusted)
        for (int i = 0; i < 2 * n; ++i) frames[i] = to_sample(s_mix[i]);
}

}  // extern "C"
