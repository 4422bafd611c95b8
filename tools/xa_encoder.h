// XA-ADPCM sound for test discs: the 2,324 user bytes of a Mode 2 Form 2
// audio sector, 18 sound groups of 128 bytes and 20 zero bytes.
//
// A group's bytes 0-15 are the headers of its 8 sound units (bytes 4-11
// for units 0-7; bytes 0-3 repeat units 0-3 and 12-15 units 4-7), each a
// range in the low nibble (the decoder's shift is 12 - range) and a filter
// above it; bytes 16-127 are 28 words of four bytes, unit u's sample j in
// byte u / 2 of word j, the low nibble for even u. Stereo sectors put the
// left channel in even units and the right in odd ones: 2,016 frames a
// sector; mono sectors play the units in order: 4,032 samples.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kXaSectorBytes = 2324;  // the Form 2 user data
constexpr int kXaGroups = 18;
constexpr int kXaGroupBytes = 128;
constexpr int kXaUnitSamples = 28;
constexpr int kXaStereoFrames = 2016;  // a stereo sector's frames
constexpr int kXaMonoSamples = 4032;   // a mono sector's samples

// The coding byte of the subheader: bit 0 stereo, bits 2-3 the rate (0:
// 37,800 Hz, 1: 18,900 Hz), bits 4-5 the sample size (0: 4-bit).
constexpr uint8_t kXaCodingStereo = 0x01;
constexpr uint8_t kXaCoding18900 = 0x04;

// The rate in Hz of a coding byte the players play (37,800 or 18,900); 0
// for a reserved rate or 8-bit samples.
int xa_coding_rate(uint8_t coding);

// One sector of samples (stereo: 2,016 frames, left and right interleaved;
// mono: 4,032 samples) encoded with filter 0, which predicts nothing, so
// each unit stands alone: each unit takes the smallest shift at which all
// its samples, rounded, fit in 4 bits.
void xa_encode_sector(const int16_t *samples, bool stereo, uint8_t out[kXaSectorBytes]);

// Samples first .. first + count - 1 of a sine of `hz` at `rate` Hz and
// `amplitude`, rounded.
void xa_tone(double hz, int rate, double amplitude, uint64_t first, int count, int16_t *out);

// 18 sound groups of bytes from a xorshift32 generator (state must not be
// 0): any headers, filters 0-7 and ranges 0-15 included; the 20 bytes after
// them zero.
void xa_random_sector(uint32_t &state, uint8_t out[kXaSectorBytes]);
