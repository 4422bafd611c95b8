// Frame pacing smoothing: the 60 FPS smoothing of repeated frames and the
// two-frame blend.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/cpu_frame.h"
#include "host/startup_globals.h"

namespace {

constexpr uint64_t kFingerprintBasis = 0x14650FB0739D0383ull;
constexpr uint64_t kFingerprintPrime = 0x100000001B3ull;
// Up to this many pixels every pixel is sampled; above, about 4,096.
constexpr size_t kEveryPixelMax = 8191;
// A sample whose three colour bytes differ by more than this in sum
// changed strongly.
constexpr uint32_t kStrongChange = 320;
// A mean summed difference up to this is still one scene.
constexpr uint64_t kMeanChangeMax = 360;
constexpr size_t kBlendMaxPixels = 327680;

size_t sample_stride(size_t n) { return n <= kEveryPixelMax ? 1 : n >> 12; }

// Per channel (a + b) / 2 without carries between channels; opaque.
inline uint32_t average(uint32_t a, uint32_t b) {
    return 0xFF000000u | (((a >> 1) & 0x7F7F7Fu) + ((b >> 1) & 0x7F7F7Fu));
}

inline uint32_t channel_difference(uint32_t a, uint32_t b) {
    uint32_t sum = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        sum += uint32_t(d < 0 ? -d : d);
    }
    return sum;
}

// Whether the change from the stored frame is gradual motion rather than a
// scene cut: at most three quarters of the samples changed strongly, or
// the mean change is small.
bool gradual_change(const uint32_t *p, const uint32_t *stored, size_t n) {
    const size_t stride = sample_stride(n);
    uint64_t strong = 0, total = 0, samples = 0;
    for (size_t i = 0; i < n; i += stride) {
        const uint32_t d = channel_difference(p[i], stored[i]);
        strong += d > kStrongChange;
        total += d;
        ++samples;
    }
    return 3 * samples >= 4 * strong || kMeanChangeMax * samples >= total;
}

void store_frame(Smooth60State &st, const uint32_t *p, size_t n) {
    st.pixels.resize(n);
    std::memcpy(st.pixels.data(), p, n * 4);
}

uint32_t s_prev_buf[kBlendMaxPixels];
size_t s_prev_px = 0;
int s_blend_config = -1;  // PSX_FRAME_BLEND: -1 not read yet

}  // namespace

uint64_t smooth_60_fingerprint(const uint32_t *p, size_t n) {
    uint64_t f = kFingerprintBasis;
    const size_t stride = sample_stride(n);
    for (size_t i = 0; i < n; i += stride) f = (f ^ p[i]) * kFingerprintPrime;
    return (uint64_t(n) ^ f) * kFingerprintPrime;
}

void smooth_60_reset() {
    Smooth60State &st = g_smooth_60_state;
    st.pixels.clear();
    st.fingerprint = 0;
    st.width = st.height = 0;
    st.valid = st.repeat = st.announced = 0;
}

void smooth_60_present(uint32_t *p, uint32_t w, uint32_t h, int eligible) {
    Smooth60State &st = g_smooth_60_state;
    const size_t n = size_t(w) * size_t(h);
    if (!eligible || !g_smooth_60fps || !p || n == 0) {
        if (st.valid || n == 0) smooth_60_reset();
        return;
    }
    const uint64_t f = smooth_60_fingerprint(p, n);
    if (!st.valid || st.width != w || st.height != h) {
        store_frame(st, p, n);
        st.fingerprint = f;
        st.width = w;
        st.height = h;
        st.valid = 1;
        st.repeat = 0;
        return;
    }
    if (f == st.fingerprint && std::memcmp(p, st.pixels.data(), n * 4) == 0) {
        st.repeat = 1;  // the game showed this frame twice
        return;
    }
    if (st.repeat) {
        st.repeat = 0;
        if (gradual_change(p, st.pixels.data(), n)) {
            st.fingerprint = f;
            if (!st.announced) {
                std::printf("tolvane: 60 FPS smoothing active (guest timing preserved)\n");
                st.announced = 1;
            }
            uint32_t *stored = st.pixels.data();
            for (size_t i = 0; i < n; ++i) {
                const uint32_t fresh = p[i];
                p[i] = average(fresh, stored[i]);
                stored[i] = fresh;
            }
            return;
        }
    }
    st.fingerprint = f;
    store_frame(st, p, n);
}

void frame_blend_apply(uint32_t *p, size_t n) {
    if (s_blend_config < 0) {
        const char *v = std::getenv("PSX_FRAME_BLEND");
        s_blend_config = v && v[0] == '1' ? 1 : 0;
    }
    if (!s_blend_config || !p || n > kBlendMaxPixels) return;
    if (n != s_prev_px) {
        std::memcpy(s_prev_buf, p, n * 4);
        s_prev_px = n;
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const uint32_t fresh = p[i];
        p[i] = average(fresh, s_prev_buf[i]);
        s_prev_buf[i] = fresh;
    }
}

void frame_blend_reset() {
    s_prev_px = 0;
    s_blend_config = -1;
}
