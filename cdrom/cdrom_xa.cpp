// XA-ADPCM audio: the real-time audio sectors the read stream meets while
// the mode has the XA-ADPCM bit are decoded, resampled to 44,100 Hz,
// scaled by the CD-audio volumes and pushed into the SPU's CD-audio input,
// a sector at a time; such a sector is then not delivered as data.
//
// A Mode 2 Form 2 audio sector carries 18 sound groups of 128 bytes from
// byte 24. A group holds the headers of its 8 sound units in bytes 4-11
// (shift in the low nibble, filter above it) and, in bytes 16-127, 28
// words of four bytes: unit u's sample j is a nibble of byte u / 2 of word
// j, the low one for even u. Each 4-bit sample is shifted up and added to
// a prediction from the last two decoded samples of its channel. Mono
// plays the units in order; stereo takes even units for the left channel
// and odd ones for the right. The coding byte of the subheader gives the
// rate (bits 2-3: 37,800 or 18,900 Hz), the sample size (bits 4-5: only
// 4-bit) and stereo (bit 0).
#include <algorithm>
#include <cstring>

#include "cdrom/cdrom_neighbours.h"
#include "cdrom/cdrom_state.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// No stream: histories 0, identity 0xFF.
constexpr CdromXaDecoder kDecoderReset = {0, 0xFF, 0xFF, 0xFF, {0, 0}, {0, 0}};

} // namespace

CdromXaDecoder g_cdrom_xa = kDecoderReset;

namespace {

CdromDrive &s = g_cdrom;
CdromXaDecoder &xa = g_cdrom_xa;

// Submode bits that make a sector real-time audio.
constexpr uint8_t kSubmodeAudio = 0x04;
constexpr uint8_t kSubmodeRealTime = 0x40;
constexpr uint8_t kAudioSubmode = kSubmodeRealTime | kSubmodeAudio;

constexpr int kGroups = 18;
constexpr int kGroupBytes = 128;
constexpr int kUnits = 8;
constexpr int kUnitSamples = 28;
constexpr int kGroupsOffset = 24;
constexpr int kMonoFrames = kGroups * kUnits * kUnitSamples;  // 4,032
constexpr int kOutputRate = 44100;
constexpr int kMaxOutputFrames = 9408;  // a mono sector at 18,900 Hz
// The second silence scan (after resampling and volume) is told apart.
constexpr uint32_t kResampledTag = 0x10000000;

// Prediction filters: sample += (prev1 * positive + prev2 * negative + 32) >> 6.
// The header's filter field has three bits; only four filters exist and
// the field is masked to two.
constexpr int32_t kFilterPositive[4] = {0, 60, 115, 98};
constexpr int32_t kFilterNegative[4] = {0, 0, -52, -55};

// One sector's frames (left, right), decoded and then resampled: fixed
// buffers, so a sector allocates nothing. The vector resampler reads a
// frame past a sector of 4,032 and writes one past the longest output.
constexpr int kSlackFrames = 4;
alignas(16) int16_t s_source[2 * (kMonoFrames + kSlackFrames)];
alignas(16) int16_t s_output[2 * (kMaxOutputFrames + kSlackFrames)];

int16_t clamp16(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }

// One channel's decoder over a sound unit: its shift and filter from the
// header, where its nibbles lie, and the channel's last two samples.
struct Channel {
    int32_t p1, p2;  // prev1, prev2
    int shift;
    int32_t k0, k1;
    const uint8_t *data;  // byte u / 2 of the unit's first word
    int nibble_shift;     // brings the unit's nibble into the top of a byte

    void start(const uint8_t *group, int u) {
        const uint8_t header = group[4 + u];
        const int filter = (header >> 4) & 3;
        shift = std::max(12 - (header & 0x0F), 0);
        k0 = kFilterPositive[filter];
        k1 = kFilterNegative[filter];
        data = group + 16 + u / 2;
        nibble_shift = (u & 1) ? 0 : 4;
    }
    // Sample j of the unit.
    int32_t next(int j) {
        const int32_t n = int8_t(uint8_t(data[4 * j] << nibble_shift)) >> 4;  // sign-extended
        const int32_t v = clamp16((n << shift) + ((p1 * k0 + p2 * k1 + 32) >> 6));
        p2 = p1;
        p1 = v;
        return v;
    }
};

// The sector's sound groups into s_source; the frames decoded. Each
// sample depends on the two before it in its channel, so stereo decodes a
// left and a right unit side by side, two chains at once.
int decode_sector(const uint8_t *raw, bool stereo) {
    int16_t *out = s_source;
    Channel l{xa.hist_l[0], xa.hist_l[1], 0, 0, 0, nullptr, 0};
    Channel r{xa.hist_r[0], xa.hist_r[1], 0, 0, 0, nullptr, 0};
    for (int g = 0; g < kGroups; ++g) {
        const uint8_t *group = raw + kGroupsOffset + g * kGroupBytes;
        if (stereo) {
            // Units 2k and 2k + 1: 28 frames, left and right.
            for (int k = 0; k < kUnits / 2; ++k) {
                l.start(group, 2 * k);
                r.start(group, 2 * k + 1);
                for (int j = 0; j < kUnitSamples; ++j) {
                    out[2 * j] = int16_t(l.next(j));
                    out[2 * j + 1] = int16_t(r.next(j));
                }
                out += 2 * kUnitSamples;
            }
        } else {
            for (int u = 0; u < kUnits; ++u) {
                l.start(group, u);
                for (int j = 0; j < kUnitSamples; ++j) {
                    const uint32_t v = uint16_t(l.next(j));
                    const uint32_t frame = v | v << 16;  // the same sample left and right
                    std::memcpy(out + 2 * j, &frame, 4);
                }
                out += 2 * kUnitSamples;
            }
            r.p1 = l.p1;
            r.p2 = l.p2;
        }
    }
    xa.hist_l[0] = l.p1;
    xa.hist_l[1] = l.p2;
    xa.hist_r[0] = r.p1;
    xa.hist_r[1] = r.p2;
    return int(out - s_source) / 2;
}

// Linear interpolation from `rate` to 44,100 Hz within the sector, with no
// state carried between sectors: output m lies at phase p (advancing by
// the rate, wrapping at 44,100) between source frames i and i + 1 (the
// last frame standing in for the one after it), and is s[i] + (s[i + 1] -
// s[i]) * p / 44,100, truncated toward zero. Both rates and 44,100 are
// multiples of 6,300, so the phase counts sevenths, which keeps the product
// in 32 bits with the same quotient; and every 7 outputs the pattern of
// phases repeats, `Step` source frames on (6 at 37,800 Hz, 3 at 18,900).
constexpr int kSevenths = kOutputRate / 6300;

// A mono sector's frames carry the same sample left and right: only the
// left one is interpolated, and copied.
template <bool Mono>
inline void interpolate(const int16_t *a, const int16_t *b, int phase, int16_t *out) {
    out[0] = int16_t(a[0] + (int32_t(b[0]) - a[0]) * phase / kSevenths);
    out[1] = Mono ? out[0] : int16_t(a[1] + (int32_t(b[1]) - a[1]) * phase / kSevenths);
}

#if defined(__SSE2__)

// Four outputs at once: a and b hold the taps' frames as 32-bit lanes,
// each channel sign-extended from its half. The product (b - a) * phase
// stays below 2^19 and is exact in a float; times the float nearest 1/7,
// which lies above it, the quotient is off by less than 2^-7 and never
// falls below an exact integer one, while any other lies at least 1/7 from
// an integer: truncation gives the integer division's result (checked for
// every product the sector can hold).
static_assert(double(1.0f / 7.0f) > 1.0 / 7.0, "the float seventh rounds up");
template <bool Mono>
inline __m128i interpolate4(__m128i a, __m128i b, __m128 phases) {
    const __m128 seventh = _mm_set1_ps(1.0f / float(kSevenths));
    auto channel = [&](__m128i x, __m128i y) {
        const __m128 d = _mm_cvtepi32_ps(_mm_sub_epi32(y, x));
        return _mm_add_epi32(x, _mm_cvttps_epi32(_mm_mul_ps(_mm_mul_ps(d, phases), seventh)));
    };
    const __m128i left = channel(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
    const __m128i right = Mono ? left : channel(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
    return _mm_or_si128(_mm_slli_epi32(right, 16), _mm_and_si128(left, _mm_set1_epi32(0xFFFF)));
}

// One pattern of 7 outputs from frames i.. as 32-bit lanes (left in the
// low half): the taps of outputs 0-3 and 4-6 picked out of them.
template <int Step, bool Mono>
void pattern_sse2(const int16_t *s, int16_t *out) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));  // frames 0-3
    __m128i a_lo, b_lo, a_hi, b_hi;
    if constexpr (Step == 6) {
        // Taps 0, 0, 1, 2, 3, 4, 5 with phases 0, 6, 5, 4, 3, 2, 1.
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 8));  // frames 4-7
        a_lo = _mm_shuffle_epi32(x, _MM_SHUFFLE(2, 1, 0, 0));
        b_lo = _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 2, 1, 1));
        a_hi = _mm_or_si128(_mm_srli_si128(x, 12), _mm_slli_si128(y, 4));
        b_hi = y;
    } else {
        // Taps 0, 0, 0, 1, 1, 2, 2 with phases 0, 3, 6, 2, 5, 1, 4.
        a_lo = _mm_shuffle_epi32(x, _MM_SHUFFLE(1, 0, 0, 0));
        b_lo = _mm_shuffle_epi32(x, _MM_SHUFFLE(2, 1, 1, 1));
        a_hi = _mm_shuffle_epi32(x, _MM_SHUFFLE(2, 2, 2, 1));
        b_hi = _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 3, 3, 2));
    }
    const __m128 p_lo = Step == 6 ? _mm_setr_ps(0, 6, 5, 4) : _mm_setr_ps(0, 3, 6, 2);
    const __m128 p_hi = Step == 6 ? _mm_setr_ps(3, 2, 1, 0) : _mm_setr_ps(5, 1, 4, 0);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), interpolate4<Mono>(a_lo, b_lo, p_lo));
    // The fourth lane is the next pattern's first output, or past the end.
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), interpolate4<Mono>(a_hi, b_hi, p_hi));
}

#endif

template <int Step, bool Mono>
int resample(const int16_t *src, int frames) {
    int i = 0, m = 0;
    // Whole patterns while every tap's next frame lies inside the sector.
    for (; i + Step < frames && m + kSevenths <= kMaxOutputFrames; i += Step, m += kSevenths) {
#if defined(__SSE2__)
        pattern_sse2<Step, Mono>(src + 2 * i, s_output + 2 * m);
#else
        for (int t = 0; t < kSevenths; ++t) {
            const int at = t * Step / kSevenths, phase = t * Step % kSevenths;
            interpolate<Mono>(src + 2 * (i + at), src + 2 * (i + at + 1), phase, s_output + 2 * (m + t));
        }
#endif
    }
    // The rest one output at a time, the last frame holding.
    for (int phase = 0; i < frames && m < kMaxOutputFrames; ++m) {
        interpolate<Mono>(src + 2 * i, src + 2 * std::min(i + 1, frames - 1), phase, s_output + 2 * m);
        phase += Step;
        if (phase >= kSevenths) {
            phase -= kSevenths;
            ++i;
        }
    }
    return m;
}

int resample(const int16_t *src, int frames, int rate, bool stereo) {
    constexpr int k37800 = 37800 / 6300, k18900 = 18900 / 6300;
    if (rate == 37800) return stereo ? resample<k37800, false>(src, frames) : resample<k37800, true>(src, frames);
    return stereo ? resample<k18900, false>(src, frames) : resample<k18900, true>(src, frames);
}

// The coding byte's rate in Hz; 0 for one the decoder cannot play (the two
// reserved rates, 8-bit samples).
int rate_of(uint8_t coding) {
    if (coding & 0x30) return 0;
    switch ((coding >> 2) & 3) {
    case 0: return 37800;
    case 1: return 18900;
    default: return 0;
    }
}

// A sector's file, channel and coding for its trace records:
// file << 16 | channel << 8 | coding.
uint32_t identity_of(const CdromSectorHeader &h) {
    return uint32_t(h.file) << 16 | uint32_t(h.channel) << 8 | h.coding;
}

} // namespace

void cdrom_xa_reset() { xa = kDecoderReset; }

int cdrom_maybe_deliver_xa_audio(const uint8_t *raw, int32_t lba, const CdromSectorHeader &h) {
    if (!raw || !(s.mode_reg & kModeXaAdpcm) || s.cd_muted || h.raw_mode != 2 ||
        (h.submode & kAudioSubmode) != kAudioSubmode)
        return 0;
    if ((s.mode_reg & kModeXaFilter) && (h.file != s.filter_file || h.channel != s.filter_channel)) {
        cdrom_trace_record(kTraceXaSkipped, uint32_t(lba), identity_of(h), 0);
        return 0;
    }
    const int rate = rate_of(h.coding);
    if (rate == 0) {
        cdrom_trace_record(kTraceXaRefused, uint32_t(lba), identity_of(h), 0);
        return 0;
    }
    if (!xa.stream_active || h.file != xa.stream_file || h.channel != xa.stream_channel ||
        h.coding != xa.stream_coding) {
        xa.hist_l[0] = xa.hist_l[1] = xa.hist_r[0] = xa.hist_r[1] = 0;
        xa.stream_file = h.file;
        xa.stream_channel = h.channel;
        xa.stream_coding = h.coding;
        xa.stream_active = 1;
    }

    const bool stereo = (h.coding & 1) != 0;
    const int decoded = decode_sector(raw, stereo);
    cdrom_audio_note_silence(s_source, decoded, lba, 0);
    const int frames = resample(s_source, decoded, rate, stereo);
    cdrom_audio_apply_volume(s_output, frames, g_cdrom_volumes.decode);
    cdrom_audio_note_silence(s_output, frames, lba, kResampledTag);
    spu_cd_audio_push(s_output, frames);
    // The frame count / 32 in the low byte (at most 255: 18,900 Hz mono
    // gives 294).
    cdrom_trace_record(kTraceXaPlayed, uint32_t(lba), identity_of(h) << 8 | uint32_t(std::min(frames / 32, 0xFF)), 0);
    return 1;
}

extern "C" int cdrom_xa_stream_active(void) { return xa.stream_active; }
