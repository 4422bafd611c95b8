// A deliberately plain model of the GTE for the tests: every register held
// as a 64-bit integer, every rule spelled out step by step. It shares no code
// with devices/gte.cpp, so the two agreeing bit for bit means something.
#pragma once

#include <cstdint>

namespace gte_ref {

// Runs one command on a register file given as its 64 words (data, then
// control), which need not be canonical, and leaves the 64 canonical words
// the command produces. Returns false for an opcode the GTE does not have
// (the words are then untouched).
bool execute(uint32_t data[32], uint32_t ctrl[32], uint32_t command);

// The widescreen squash of RTPS and RTPT: the projected X (IR1 times the
// quotient) becomes X * num / den, truncated toward zero, before OFX is
// added. 1:1 (the console's own rule) unless set.
void set_screen_x_scale(int64_t num, int64_t den);

// The 16.16 screen X and Y (offset added, before saturation) behind SXY0,
// SXY1 and SXY2 as the model's projections left them: an RTPT fills all
// three, an RTPS shifts them and fills the last.
void last_screen_positions(int64_t x[3], int64_t y[3]);

// The division of H by SZ3 as the model computes it; sets *overflow.
int64_t divide(int64_t h, int64_t sz3, bool *overflow);

// The seed table entry i (0..256) from its closed form.
int64_t division_seed(int64_t i);

} // namespace gte_ref
