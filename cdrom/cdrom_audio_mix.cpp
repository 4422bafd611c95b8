// What XA and CD-DA audio share on the way to the SPU: the CD-audio volume
// matrix, the left channel's peak that CD-DA reports, and the silence
// notes. The matrix and the peak run over whole sectors four frames at a
// time with SSE2 where the compiler has it; the rest, and every other
// target, take the per-frame formulas, whose results the vector code
// matches exactly.
#include <algorithm>
#include <cstdlib>

#include "cdrom/cdrom_neighbours.h"
#include "cdrom/cdrom_state.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint8_t kUnity[4] = {0x80, 0x00, 0x00, 0x80};
constexpr int kSilenceRun = 64;          // a reported run is longer than 63 frames
constexpr int32_t kMaxRunLength = 16383; // 14 bits
constexpr int kAudioEventSilence = 9;

int16_t clamp16(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }

// Each product shifted on its own (arithmetically), then summed and clamped.
void volume_frame(int16_t *f, const uint8_t v[4]) {
    const int32_t l = f[0], r = f[1];
    f[0] = clamp16(((v[0] * l) >> 7) + ((v[2] * r) >> 7));
    f[1] = clamp16(((v[1] * l) >> 7) + ((v[3] * r) >> 7));
}

uint16_t magnitude(int16_t v) { return uint16_t(std::min(std::abs(int32_t(v)), 0x7FFF)); }

#if defined(__SSE2__)

// Four frames [L0 R0 L1 R1 L2 R2 L3 R3]: with x the frames and y the same
// with each pair swapped, the left outputs are x*LL + y*RL and the right
// ones y*LR + x*RR, so lanes alternate coefficients; each 32-bit product
// is built from the low and high halves of the 16-bit multiply, shifted,
// summed, and packed back with signed saturation (the clamp).
int volume_sse2(int16_t *frames, int count, const uint8_t v[4]) {
    const __m128i cx = _mm_setr_epi16(v[0], v[3], v[0], v[3], v[0], v[3], v[0], v[3]);
    const __m128i cy = _mm_setr_epi16(v[2], v[1], v[2], v[1], v[2], v[1], v[2], v[1]);
    int done = 0;
    for (; done + 4 <= count; done += 4) {
        __m128i *p = reinterpret_cast<__m128i *>(frames + 2 * done);
        const __m128i x = _mm_loadu_si128(p);
        const __m128i y = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xB1), 0xB1);
        const __m128i xl = _mm_mullo_epi16(x, cx), xh = _mm_mulhi_epi16(x, cx);
        const __m128i yl = _mm_mullo_epi16(y, cy), yh = _mm_mulhi_epi16(y, cy);
        const __m128i lo = _mm_add_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(xl, xh), 7),
                                         _mm_srai_epi32(_mm_unpacklo_epi16(yl, yh), 7));
        const __m128i hi = _mm_add_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(xl, xh), 7),
                                         _mm_srai_epi32(_mm_unpackhi_epi16(yl, yh), 7));
        _mm_storeu_si128(p, _mm_packs_epi32(lo, hi));
    }
    return done;
}

// The left lanes' magnitudes as max(x, 0 - x) with a saturating negate,
// which caps -32,768 at 32,767; the right lanes masked to 0.
int peak_sse2(const int16_t *frames, int count, uint16_t &peak) {
    const __m128i left = _mm_set1_epi32(0x0000FFFF);
    const __m128i zero = _mm_setzero_si128();
    __m128i best = zero;
    int done = 0;
    for (; done + 4 <= count; done += 4) {
        const __m128i x = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(frames + 2 * done)), left);
        best = _mm_max_epi16(best, _mm_max_epi16(x, _mm_subs_epi16(zero, x)));
    }
    best = _mm_max_epi16(best, _mm_srli_si128(best, 8));
    best = _mm_max_epi16(best, _mm_srli_si128(best, 4));
    best = _mm_max_epi16(best, _mm_srli_si128(best, 2));
    peak = uint16_t(_mm_cvtsi128_si32(best) & 0xFFFF);
    return done;
}

#endif

bool silent(const int16_t *frames, int i) { return frames[2 * i] == 0 && frames[2 * i + 1] == 0; }

// The first frame from i on that is silent (or, with `silence` false, that
// is not); count when there is none. Blocks of four frames that hold no
// such frame are passed over whole.
int next_frame(const int16_t *frames, int i, int count, bool silence) {
    for (;; ++i) {
#if defined(__SSE2__)
        const int none = silence ? 0 : 0xFFFF;  // the compare mask of a block without one
        while (i + 4 <= count &&
               _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(frames + 2 * i)),
                                                 _mm_setzero_si128())) == none)
            i += 4;
#endif
        if (i >= count || silent(frames, i) == silence) return i;
    }
}

void note_run(int32_t lba, int start, int length, uint32_t tag) {
    if (length < kSilenceRun) return;
    audio_trace_event(kAudioEventSilence, lba,
                      (uint32_t(std::min(length, kMaxRunLength)) | uint32_t(start) << 14) + tag);
}

} // namespace

void cdrom_audio_apply_volume(int16_t *frames, int count, const uint8_t volume[4]) {
    if (!frames || count <= 0) return;
    if (std::equal(volume, volume + 4, kUnity)) return;
    int done = 0;
#if defined(__SSE2__)
    done = volume_sse2(frames, count, volume);
#endif
    for (int i = done; i < count; ++i) volume_frame(frames + 2 * i, volume);
}

uint16_t cdrom_audio_left_peak(const int16_t *frames, int count) {
    if (!frames || count <= 0) return 0;
    uint16_t peak = 0;
    int done = 0;
#if defined(__SSE2__)
    done = peak_sse2(frames, count, peak);
#endif
    for (int i = done; i < count; ++i) peak = std::max(peak, magnitude(frames[2 * i]));
    return peak;
}

void cdrom_audio_note_silence(const int16_t *frames, int count, int32_t lba, uint32_t tag) {
    if (!frames) return;
    for (int i = 0; i < count;) {
        i = next_frame(frames, i, count, true);
        if (i >= count) break;
        const int start = i;
        i = next_frame(frames, i, count, false);
        note_run(lba, start, i - start, tag);
    }
}
