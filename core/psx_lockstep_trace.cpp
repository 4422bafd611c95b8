// Lockstep record and replay, the shared half: the access trace and the
// bus hooks over it, the shadow check's owner protocol, exception notes and
// the suppression count (core/psx_lockstep_trace.h). The bus calls the
// hooks under every guest access while a mode is set.
//
// Plain C state only: a longjmp out of a handler can cross the hooks.
#include "core/psx_lockstep_trace.h"

#include "core/psx_runtime.h"

namespace psx_ls {

// One buffer serves both directions: in mode 1 the hooks append guest accesses to it, in mode 2
// they consume the same records in order and compare. Starting a recording resets it, starting a
// replay only rewinds it.
Trace s_trace;
uint32_t s_ls_cur_pc = 0;
int s_shadow_owner = 0;
bool s_shadow_saw_exception = false;
bool s_func_active = false, s_func_irq_seen = false, s_block_recording = false;

// The old records stay in the array; count 0 puts them out of reach, since trace_next stops at
// count.
void trace_reset() {
    s_trace.count = 0;
    s_trace.position = 0;
    s_trace.overflow = s_trace.unreplayable = s_trace.mismatch = s_trace.exhausted = false;
    s_trace.first = Mismatch{0, 0, 0, 0, 0};
    s_trace.exhausted_pc = s_trace.exhausted_address = 0;
}

// Keeps count, overflow and unreplayable, which describe the recording, so one trace can be
// replayed repeatedly.
void trace_rewind() {
    s_trace.position = 0;
    s_trace.mismatch = s_trace.exhausted = false;
    s_trace.first = Mismatch{0, 0, 0, 0, 0};
}

bool replaying_or_recording() { return g_ls_mode != 0 || g_ls_replay_active != 0; }

}  // namespace psx_ls

namespace {

using namespace psx_ls;

void trace_append(uint8_t kind, int width, uint32_t address, uint32_t value) {
    // A full trace drops further accesses; the flag makes the record end return 0 and the replay
    // begin refuse.
    if (s_trace.count >= LS_TRACE_RECORDS) {
        s_trace.overflow = true;
        return;
    }
    s_trace.records[s_trace.count++] = Record{kind, (uint8_t)width, address, value};
}

void note_mismatch(uint32_t kind, uint32_t address, uint32_t expected, uint32_t actual) {
    // Only the first divergence is kept, with the pc where it arose.
    if (s_trace.mismatch) return;
    s_trace.mismatch = true;
    s_trace.first = Mismatch{kind, s_ls_cur_pc, address, expected, actual};
}

// The next record of the replay, or null past the end (noted once).
const Record *trace_next(uint32_t address) {
    if (s_trace.position >= s_trace.count) {
        if (!s_trace.exhausted) {
            s_trace.exhausted = true;
            s_trace.exhausted_pc = s_ls_cur_pc;
            s_trace.exhausted_address = address;
        }
        return nullptr;
    }
    return &s_trace.records[s_trace.position++];
}

}  // namespace

extern "C" {

int g_ls_mode = 0;
int g_ls_replay_active = 0;
int g_ls_suppress_record = 0;
int g_ls_dirty_observe = 0;

// ------------------------------------------------------------ bus hooks

uint32_t ls_read_hook(uint32_t address, int width, uint32_t value) {
    // Recording hands the bus's value back unchanged; replay ignores it and answers from the
    // trace.
    if (g_ls_mode == 1) {
        trace_append(kRead, width, address, value);
        return value;
    }
    if (g_ls_mode != 2) return value;
    const Record *r = trace_next(address);
    if (!r) return 0;
    if (r->kind == kRead && r->width == width && r->address == address) return r->value;
    // The record is consumed even when it does not fit. Expected is the replay's address and
    // actual the recorded one, so they are equal when only the kind or width differs: a 4-byte
    // read at 0x100 against a 2-byte record at 0x100 notes 0x100 twice.
    note_mismatch(LS_MISMATCH_READ_ADDR, address, address, r->address);
    return 0;
}

void ls_write_hook(uint32_t address, int width, uint32_t value) {
    if (g_ls_mode == 1) {
        trace_append(kWrite, width, address, value);
        return;
    }
    if (g_ls_mode != 2) return;
    const Record *r = trace_next(address);
    if (!r) return;
    if (r->kind == kWrite && r->width == width && r->address == address) {
        if (r->value != value) note_mismatch(LS_MISMATCH_WRITE_VALUE, address, value, r->value);
        return;
    }
    note_mismatch(LS_MISMATCH_WRITE_ADDR, address, address, r->address);
}

// ------------------------------------------------------- the shadow check

int ls_shadow_record_begin(void) {
    if (s_shadow_owner || replaying_or_recording() || s_func_active || s_block_recording) return 0;
    trace_reset();
    s_shadow_saw_exception = false;
    s_shadow_owner = 1;
    g_ls_mode = 1;
    return 1;
}

int ls_shadow_record_end(uint32_t *count, int *saw_exception) {
    // Returning here leaves the outputs untouched, while a 0 from the last line comes after they
    // are filled and the owner is released.
    if (s_shadow_owner != 1) return 0;
    g_ls_mode = 0;
    s_shadow_owner = 0;
    if (count) *count = s_trace.count;
    if (saw_exception) *saw_exception = s_shadow_saw_exception ? 1 : 0;
    return !s_trace.overflow && !s_trace.unreplayable;
}

void ls_shadow_record_unreplayable(void) {
    if (s_shadow_owner == 1) s_trace.unreplayable = true;
}

int ls_shadow_replay_begin(void) {
    if (s_shadow_owner || replaying_or_recording() || s_trace.overflow || s_trace.unreplayable) return 0;
    trace_rewind();
    s_shadow_owner = 2;
    g_ls_mode = 2;
    g_ls_replay_active = 1;
    return 1;
}

int ls_shadow_replay_end(uint32_t *position, uint32_t *kind, uint32_t *pc, uint32_t *address, uint32_t *expected,
                         uint32_t *actual) {
    if (s_shadow_owner != 2) return 0;
    // All three tests are needed. With 5 records, a replay making 4 accesses sets no flag but
    // stops at position 4; one making 6 also ends at position 5, and only exhausted tells. In both
    // cases kind can still be 0.
    const int matched = !s_trace.mismatch && !s_trace.exhausted && s_trace.position == s_trace.count;
    g_ls_mode = 0;
    g_ls_replay_active = 0;
    s_shadow_owner = 0;
    const Mismatch &m = s_trace.first;
    if (position) *position = s_trace.position;
    if (kind) *kind = m.kind;
    if (pc) *pc = m.pc;
    if (address) *address = m.address;
    if (expected) *expected = m.expected;
    if (actual) *actual = m.actual;
    return matched;
}

// Drops either phase without a result; the trace itself is left as it was.
void ls_shadow_abort(void) {
    g_ls_mode = 0;
    g_ls_replay_active = 0;
    s_shadow_owner = 0;
    s_shadow_saw_exception = false;
}

// An exception does not stop the recording; ls_shadow_record_end reports it to the caller.
void ls_note_exception_entry(void) {
    if (s_func_active) s_func_irq_seen = true;
    if (s_shadow_owner == 1) s_shadow_saw_exception = true;
}

void ls_suppress_begin(void) { ++g_ls_suppress_record; }

void ls_suppress_end(void) {
    // The count nests, and the floor at 0 keeps an unpaired end from cancelling a later begin.
    if (g_ls_suppress_record > 0) --g_ls_suppress_record;
}

}  // extern "C"
