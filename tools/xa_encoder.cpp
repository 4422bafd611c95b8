// XA-ADPCM sound for test discs (tools/xa_encoder.h).
#include "tools/xa_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns 16-bit PCM into the 4-bit sound groups of an XA sector and makes test material: sine
// samples to encode, or sectors of pseudo-random bytes. xa_encode_sector gathers 28 samples per
// unit, quantise_unit picks their shift and nibbles, and put_unit packs these into the group.
// Nothing is kept between calls except the generator state, which the caller holds.
constexpr int kUnits = 8;
constexpr int kMaxShift = 12;  // range 0

// The unit's 28 samples quantised to 4 bits at the smallest shift that
// holds them all; its header (range 12 - shift, filter 0).
uint8_t quantise_unit(const int32_t *x, int8_t *nibbles) {
    int shift = 0;
    // Shift 12 is accepted untested. Example: a peak of 1000 gives 8 at shift 7, too big, and 4 at
    // shift 8, so the header is 4.
    for (; shift < kMaxShift; ++shift) {
        bool fits = true;
        for (int j = 0; j < kXaUnitSamples && fits; ++j) {
            const long q = std::lround(double(x[j]) / double(1 << shift));
            fits = q >= -8 && q <= 7;
        }
        if (fits) break;
    }
    // The clamp matters only at shift 12, where samples from 30720 up round to 8 and become 7.
    for (int j = 0; j < kXaUnitSamples; ++j)
        nibbles[j] = int8_t(std::clamp<long>(std::lround(double(x[j]) / double(1 << shift)), -8, 7));
    return uint8_t(kMaxShift - shift);
}

void put_unit(uint8_t *group, int unit, uint8_t header, const int8_t *nibbles) {
    group[4 + unit] = header;
    if (unit < 4) group[unit] = header;
    else group[8 + unit] = header;
    for (int j = 0; j < kXaUnitSamples; ++j) {
        uint8_t &b = group[16 + 4 * j + unit / 2];
        const uint8_t n = uint8_t(nibbles[j]) & 0x0F;
        // Two units share each byte, so the other one's nibble is kept.
        b = (unit & 1) ? uint8_t((b & 0x0F) | n << 4) : uint8_t((b & 0xF0) | n);
    }
}

} // namespace

int xa_coding_rate(uint8_t coding) {
    if (coding & 0x30) return 0;
    switch ((coding >> 2) & 3) {
    case 0: return 37800;
    case 1: return 18900;
    default: return 0;
    }
}

void xa_encode_sector(const int16_t *samples, bool stereo, uint8_t out[kXaSectorBytes]) {
    std::memset(out, 0, kXaSectorBytes);
    for (int g = 0; g < kXaGroups; ++g) {
        uint8_t *group = out + g * kXaGroupBytes;
        for (int u = 0; u < kUnits; ++u) {
            int32_t x[kXaUnitSamples];
            for (int j = 0; j < kXaUnitSamples; ++j) {
                // Stereo: units 2k and 2k + 1 are frames 28k.. of the group's
                // 112, left and right; mono: unit u is samples 28u.. of 224.
                const size_t at = stereo ? 2 * (size_t(g) * 112 + size_t(u / 2) * 28 + size_t(j)) + size_t(u & 1)
                                         : size_t(g) * 224 + size_t(u) * 28 + size_t(j);
                // Example: group 1, unit 3, j = 0 reads samples[281] in stereo and samples[308] in
                // mono.
                x[j] = samples[at];
            }
            int8_t nibbles[kXaUnitSamples];
            const uint8_t header = quantise_unit(x, nibbles);
            put_unit(group, u, header, nibbles);
        }
    }
}

void xa_tone(double hz, int rate, double amplitude, uint64_t first, int count, int16_t *out) {
    const double pi = std::acos(-1.0);
    for (int i = 0; i < count; ++i) {
        // Time comes from the absolute index, so a call whose first is the previous first + count
        // continues the wave without a phase jump.
        const double t = double(first + uint64_t(i)) / double(rate);
        out[i] = int16_t(std::lround(amplitude * std::sin(2 * pi * hz * t)));
    }
}

void xa_random_sector(uint32_t &state, uint8_t out[kXaSectorBytes]) {
    std::memset(out, 0, kXaSectorBytes);
    for (int i = 0; i < kXaGroups * kXaGroupBytes; ++i) {
        // Zero would map to itself and yield only zero bytes. The state advances once per byte, so
        // successive calls continue the sequence.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        out[i] = uint8_t(state >> 24);
    }
}
