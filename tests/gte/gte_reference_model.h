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

// The division of H by SZ3 as the model computes it; sets *overflow.
int64_t divide(int64_t h, int64_t sz3, bool *overflow);

// The seed table entry i (0..256) from its closed form.
int64_t division_seed(int64_t i);

} // namespace gte_ref
