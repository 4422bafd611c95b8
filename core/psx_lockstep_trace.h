// The lockstep unit's shared half (core/psx_lockstep_trace.cpp): the
// access trace with the bus hooks over it and the shadow check's owner,
// and the flags of the checks it must know about. The bus and the
// interrupt controller reach only that object; the checks
// (core/psx_lockstep.cpp), with the interpreter their replays run, come
// into a link only where something calls them.
#pragma once

#include <cstdint>

#include "core/psx_lockstep.h"

namespace psx_ls {

constexpr uint8_t kRead = 0, kWrite = 1;

struct Record {
    uint8_t kind;  // kRead, kWrite
    uint8_t width; // bytes
    uint32_t address;
    uint32_t value;
};
static_assert(sizeof(Record) == 12, "a trace record is 12 bytes");

struct Mismatch {
    uint32_t kind;  // LS_MISMATCH_*, 0 none
    uint32_t pc, address, expected, actual;
};

struct Trace {
    Record records[LS_TRACE_RECORDS];
    uint32_t count, position;
    bool overflow, unreplayable, mismatch, exhausted;
    Mismatch first;
    uint32_t exhausted_pc, exhausted_address;  // where the replay first ran past the end
};
extern Trace s_trace;
extern uint32_t s_ls_cur_pc;  // the pc the replaying interpreter is at

// The shadow check: 0 no owner, 1 shadow recording, 2 shadow replay.
extern int s_shadow_owner;
extern bool s_shadow_saw_exception;

// Set by the checks: a per-function check is active (and an exception was
// entered meanwhile), a per-block recording is open.
extern bool s_func_active, s_func_irq_seen, s_block_recording;

void trace_reset();
void trace_rewind();
bool replaying_or_recording();

}  // namespace psx_ls
