// Lockstep record and replay, the checks: the per-block and per-function
// checks with their interpreter replays over the access trace
// (core/psx_lockstep_trace.cpp), the debug-server controls and the two
// JSON writers.
//
// The checks run inside guest execution (a longjmp can cross them): plain C
// state only, every record a fixed static array.
#include "core/psx_lockstep.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/psx_neighbours.h"
#include "core/psx_ram_geometry.h"
#include "core/psx_lockstep_trace.h"
#include "core/psx_runtime.h"
#include "devices/pgxp.h"

namespace {

using namespace psx_ls;

constexpr uint32_t kBlockCap = 512;      // instructions a block's replay may run
constexpr uint32_t kCallCap = 250000;    // steps a call's replay may run
constexpr uint32_t kLowRam = 0x10000;    // the kernel area: never checked
constexpr int kJsonTraceRoom = 48;       // a trace entry is added only with this much room left

// A divergence and the trace records around it.
struct Divergence {
    int found, kind;
    uint32_t frame, at;  // the block, or the call's entry
    uint32_t pc, address, interp, compiled;
    int reg;
    uint32_t position;  // the diverging record in the whole trace
    Record trace[LS_DIVERGE_TRACE];
    uint32_t trace_first, trace_count;
};

// Per-block divergence kinds and their names.
enum { kBlkNone, kBlkReg, kBlkHi, kBlkLo, kBlkWriteVal, kBlkReadAddr, kBlkWriteAddr, kBlkExhausted, kBlkExtraOps,
       kBlkPathCap };
const char *const kBlockKinds[] = {"none",      "reg",        "hi",
                                   "lo",        "write-val",  "read-addr",
                                   "write-addr", "trace-exhausted", "compiled-extra-ops", "path-cap"};
// Per-function divergence kinds and their names.
enum { kFnNone, kFnGpr, kFnHi, kFnLo, kFnPc, kFnWriteVal, kFnReadAddr, kFnWriteAddr, kFnExhausted, kFnLeftover,
       kFnPathCap, kFnUnsupported };
const char *const kFuncKinds[] = {"none",      "gpr",       "hi",         "lo",
                                  "pc",        "write-val", "read-addr",  "write-addr",
                                  "trace-exhausted", "trace-leftover", "path-cap", "unsupported"};

struct BlockCheck {
    uint32_t lo, hi;  // frame window; hi 0: off
    int record_only;
    uint32_t block_pc;
    CPUState saved;
    Divergence div;
    uint64_t checked;
};
BlockCheck s_block;

struct FuncCheck {
    uint32_t lo, hi;
    int record_only;
    bool recording;
    uint32_t entry, frame, start_pc;
    CPUState saved;
    Divergence div;
    uint64_t checked, skipped_irq, skipped_overflow, skipped_unhandled, skipped_conflict, skipped_disabled;
    uint32_t trace_ops, replay_ops, steps;
};
FuncCheck s_func;
// ------------------------------------------------------------ replays

enum class Replay { kReached, kMismatch, kExhausted, kRefused, kCap };

// Instructions a replay never runs: their effects reach past the recorded
// accesses (system calls, BREAK, COP0 writes and RFE).
bool replay_safe(uint32_t insn) {
    const uint32_t op = insn >> 26;
    if (op == 0) return (insn & 63u) != 0x0Cu && (insn & 63u) != 0x0Du;
    if (op == 0x10) {
        const uint32_t rs = (insn >> 21) & 31u;
        return rs == 0 || rs == 2;  // MFC0, CFC0
    }
    return true;
}

bool control_transfer(uint32_t insn) {
    const uint32_t op = insn >> 26;
    return (op >= 1 && op <= 7) || (op == 0 && ((insn & 63u) == 8u || (insn & 63u) == 9u));
}

// The interpreter on cpu (a copy) from pc against the recorded trace, until
// it reaches stop_pc after at least one instruction, at most cap steps. The
// live interpreter's pending load, counters and precise geometry are left
// as they were.
Replay replay(CPUState *cpu, uint32_t pc, uint32_t stop_pc, uint32_t cap, uint32_t *pc_out, uint32_t *steps_out) {
    DirtyRamLdDelayState ld;
    dirty_ram_ld_delay_save(&ld);
    dirty_ram_ld_delay_discard();
    const uint64_t insns = g_dirty_ram_insns_run;
    const uint32_t store_pc = g_debug_last_store_pc;
    const int unsupported = g_unsupported_seen;
    pgxp_suppress_begin();  // the replay leaves the precise geometry alone
    trace_rewind();
    g_ls_mode = 2;
    g_ls_replay_active = 1;

    Replay out = Replay::kCap;
    uint32_t steps = 0;
    for (;;) {
        if (steps > 0 && pc == stop_pc) {
            out = Replay::kReached;
            break;
        }
        if (steps >= cap) break;
        const uint32_t insn = fetch_word(pc);
        if (!replay_safe(insn) || (control_transfer(insn) && !replay_safe(fetch_word(pc + 4u)))) {
            out = Replay::kRefused;
            break;
        }
        s_ls_cur_pc = pc;
        g_unsupported_seen = 0;
        uint32_t next = pc + 4u;
        const int transfer = exec_one_fetched(cpu, pc, insn, &next);
        if (transfer && g_unsupported_seen) {
            out = Replay::kRefused;
            break;
        }
        ++steps;
        if (s_trace.mismatch) {
            out = Replay::kMismatch;
            break;
        }
        if (s_trace.exhausted) {
            out = Replay::kExhausted;
            break;
        }
        pc = transfer ? cpu->pc : next;
    }

    g_ls_mode = 0;
    g_ls_replay_active = 0;
    pgxp_suppress_end();
    g_unsupported_seen = unsupported;
    g_debug_last_store_pc = store_pc;
    g_dirty_ram_insns_run = insns;
    dirty_ram_ld_delay_restore(&ld);
    *pc_out = pc;
    *steps_out = steps;
    return out;
}

// The divergence found: its fields and the trace records around the
// diverging one.
void record_divergence(Divergence &d, int kind, uint32_t at, uint32_t pc, uint32_t address, uint32_t interp,
                       uint32_t compiled, int reg, uint32_t position) {
    d.found = 1;
    d.kind = kind;
    d.frame = (uint32_t)s_frame_count;
    d.at = at;
    d.pc = pc;
    d.address = address;
    d.interp = interp;
    d.compiled = compiled;
    d.reg = reg;
    d.position = position;
    const uint32_t half = LS_DIVERGE_TRACE / 2;
    d.trace_first = position > half ? position - half : 0;
    if (d.trace_first > s_trace.count) d.trace_first = s_trace.count;
    d.trace_count = s_trace.count - d.trace_first;
    if (d.trace_count > LS_DIVERGE_TRACE) d.trace_count = LS_DIVERGE_TRACE;
    std::memcpy(d.trace, &s_trace.records[d.trace_first], d.trace_count * sizeof(Record));
}

// An access mismatch as a divergence of the given kind table's mapping.
void record_mismatch(Divergence &d, uint32_t at, const int kinds[4]) {
    const Mismatch &m = s_trace.first;
    record_divergence(d, kinds[m.kind & 3u], at, m.pc, m.address, m.expected, m.actual, -1,
                      s_trace.position ? s_trace.position - 1 : 0);
}

void record_exhausted(Divergence &d, int kind, uint32_t at) {
    record_divergence(d, kind, at, s_trace.exhausted_pc, s_trace.exhausted_address, 0, 0, -1, s_trace.count);
}

void record_leftover(Divergence &d, int kind, uint32_t at, uint32_t pc) {
    const Record &r = s_trace.records[s_trace.position];
    record_divergence(d, kind, at, pc, r.address, 0, r.value, -1, s_trace.position);
}

// ------------------------------------------------------ per-block check

// The block recorded since the last leader, replayed up to this one.
void finish_block(uint32_t leader) {
    s_block_recording = false;
    g_ls_mode = 0;
    if (s_block.record_only) {
        ++s_block.checked;
        return;
    }
    if (s_trace.overflow) return;
    static CPUState copy;
    copy = s_block.saved;
    uint32_t pc = 0, steps = 0;
    const Replay r = replay(&copy, s_block.block_pc, leader, kBlockCap, &pc, &steps);
    if (r == Replay::kRefused) return;  // no verdict on a block the replay cannot run
    ++s_block.checked;
    static const int kMap[4] = {kBlkNone, kBlkReadAddr, kBlkWriteAddr, kBlkWriteVal};
    Divergence &d = s_block.div;
    switch (r) {
    case Replay::kMismatch: record_mismatch(d, s_block.block_pc, kMap); break;
    case Replay::kExhausted: record_exhausted(d, kBlkExhausted, s_block.block_pc); break;
    case Replay::kCap:
        record_divergence(d, kBlkPathCap, s_block.block_pc, pc, 0, pc, leader, -1, s_trace.position);
        break;
    default:
        if (s_trace.position < s_trace.count) record_leftover(d, kBlkExtraOps, s_block.block_pc, pc);
        break;
    }
}

// ---------------------------------------------------- per-function check

// The translated call that ended at cpu->pc, replayed from its first
// leader and compared.
void compare_call(const CPUState *cpu) {
    const uint32_t end_pc = cpu->pc;
    static CPUState copy;
    copy = s_func.saved;
    uint32_t pc = 0, steps = 0;
    const Replay r = replay(&copy, s_func.start_pc, end_pc, kCallCap, &pc, &steps);
    s_func.trace_ops = s_trace.count;
    s_func.replay_ops = s_trace.position;
    s_func.steps = steps;
    ++s_func.checked;
    static const int kMap[4] = {kFnNone, kFnReadAddr, kFnWriteAddr, kFnWriteVal};
    Divergence &d = s_func.div;
    const uint32_t at = s_func.entry;
    switch (r) {
    case Replay::kRefused:
        record_divergence(d, kFnUnsupported, at, pc, 0, fetch_word(pc), 0, -1, s_trace.position);
        return;
    case Replay::kMismatch: record_mismatch(d, at, kMap); return;
    case Replay::kExhausted: record_exhausted(d, kFnExhausted, at); return;
    case Replay::kCap:
        // Every access agreed yet the replay never came to where the call
        // ended: the paths parted.
        if (s_trace.position == s_trace.count) {
            record_divergence(d, kFnPc, at, pc, 0, pc, end_pc, -1, s_trace.position);
        } else {
            record_divergence(d, kFnPathCap, at, pc, 0, pc, end_pc, -1, s_trace.position);
        }
        return;
    case Replay::kReached: break;
    }
    if (s_trace.position < s_trace.count) {
        record_leftover(d, kFnLeftover, at, pc);
        return;
    }
    for (int i = 0; i < 32; ++i) {
        if (copy.gpr[i] != cpu->gpr[i]) {
            record_divergence(d, kFnGpr, at, pc, 0, copy.gpr[i], cpu->gpr[i], i, s_trace.position);
            return;
        }
    }
    if (copy.hi != cpu->hi) {
        record_divergence(d, kFnHi, at, pc, 0, copy.hi, cpu->hi, -1, s_trace.position);
    } else if (copy.lo != cpu->lo) {
        record_divergence(d, kFnLo, at, pc, 0, copy.lo, cpu->lo, -1, s_trace.position);
    }
}

bool in_window(uint32_t lo, uint32_t hi) {
    const uint32_t frame = (uint32_t)s_frame_count;
    return frame >= lo && frame <= hi;
}

// A RAM address above the kernel area (physical).
bool checked_ram(uint32_t address) {
    const uint32_t phys = address & 0x1FFFFFFFu;
    return phys >= kLowRam && phys < g_psx_ram_size;
}

// ------------------------------------------------------------ JSON

struct Json {
    char *buffer;
    int size, length;
};

void json_put(Json &j, const char *format, ...) __attribute__((format(printf, 2, 3)));
void json_put(Json &j, const char *format, ...) {
    const int room = j.size - j.length;
    if (room <= 1) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(j.buffer + j.length, (size_t)room, format, args);
    va_end(args);
    if (n > 0) j.length += n < room ? n : room - 1;
}

// The divergence's trace records, "]}" after them.
void json_trace(Json &j, const Divergence &d) {
    for (uint32_t i = 0; i < d.trace_count && j.size - j.length >= kJsonTraceRoom; ++i) {
        const Record &r = d.trace[i];
        json_put(j, "%s\"%c%d:%08X=%08X\"", i ? "," : "", r.kind == kWrite ? 'W' : 'R', (int)r.width, r.address,
                 r.value);
    }
    json_put(j, "]}");
}

// The index of the diverging record among those listed, -1 when it is not
// one of them.
int div_index(const Divergence &d) {
    if (!d.found || d.position < d.trace_first || d.position >= d.trace_first + d.trace_count) return -1;
    return (int)(d.position - d.trace_first);
}

template <int N>
const char *kind_name(const char *const (&names)[N], int kind) {
    return kind >= 0 && kind < N ? names[kind] : "none";
}

}  // namespace

extern "C" {

// --------------------------------------------- per-function and per-block

void ls_func_enter(uint32_t target, CPUState *cpu) {
    if (s_func.hi == 0 || s_func.div.found || !cpu) return;
    if (replaying_or_recording() || s_func_active) {
        ++s_func.skipped_conflict;
        return;
    }
    if (psx_get_in_exception()) {
        ++s_func.skipped_irq;
        return;
    }
    if (!in_window(s_func.lo, s_func.hi)) {
        ++s_func.skipped_disabled;
        return;
    }
    if (!checked_ram(target)) return;
    s_func.entry = target;
    s_func.frame = (uint32_t)s_frame_count;
    s_func_irq_seen = false;
    s_func_active = true;
    s_func.recording = false;
}

void ls_func_exit(uint32_t target, CPUState *cpu, int ran) {
    if (!s_func_active) return;
    const bool recorded = s_func.recording;
    if (recorded) g_ls_mode = 0;
    s_func_active = false;
    s_func.recording = false;
    if (target != s_func.entry) {
        ++s_func.skipped_conflict;
    } else if (!recorded || !ran || !cpu) {
        ++s_func.skipped_unhandled;  // nothing recorded the call: no leader started it
    } else if (s_func_irq_seen) {
        ++s_func.skipped_irq;
    } else if (s_trace.overflow) {
        ++s_func.skipped_overflow;
    } else if (s_func.record_only) {
        ++s_func.checked;
    } else {
        compare_call(cpu);
    }
}

void ls_at_leader(uint32_t block_pc, CPUState *cpu) {
    // Handlers are not recorded (the bus leaves their accesses out), and the
    // leaders inside them are not the recorded code's.
    if (!cpu || psx_get_in_exception()) return;
    if (s_func_active) {
        if (!s_func.recording && !s_shadow_owner && !replaying_or_recording()) {
            s_func.saved = *cpu;
            s_func.start_pc = block_pc;
            trace_reset();
            g_ls_mode = 1;
            s_func.recording = true;
        }
        return;
    }
    if (s_block_recording) finish_block(block_pc);
    if (s_block.hi == 0 || s_block.div.found || g_ls_dirty_observe || !in_window(s_block.lo, s_block.hi)) return;
    if (!checked_ram(block_pc) || s_shadow_owner || replaying_or_recording()) return;
    s_block.saved = *cpu;
    s_block.block_pc = block_pc;
    trace_reset();
    g_ls_mode = 1;
    s_block_recording = true;
}

void ls_set_window(uint32_t lo, uint32_t hi) {
    s_block.lo = lo;
    s_block.hi = hi;
    if (hi == 0 && s_block_recording) {  // switched off: the open recording is dropped
        s_block_recording = false;
        g_ls_mode = 0;
    }
}

void ls_set_record_only(int flag) { s_block.record_only = flag ? 1 : 0; }

void ls_func_set_window(uint32_t lo, uint32_t hi) {
    s_func.lo = lo;
    s_func.hi = hi;
}

void ls_func_set_record_only(int flag) { s_func.record_only = flag ? 1 : 0; }

int ls_get_diverge_json(char *buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    Json j{buffer, size, 0};
    const Divergence &d = s_block.div;
    json_put(j,
             "{\"found\":%d,\"kind\":\"%s\",\"frame\":%u,\"block\":\"0x%08X\",\"pc\":\"0x%08X\",\"addr\":\"0x%08X\","
             "\"interp_expected\":\"0x%08X\",\"compiled_actual\":\"0x%08X\",\"reg\":%d,\"blocks_checked\":%llu,"
             "\"window\":[%u,%u],\"div_idx\":%d,\"trace\":[",
             d.found, kind_name(kBlockKinds, d.kind), d.frame, d.at, d.pc, d.address, d.interp, d.compiled, d.reg,
             (unsigned long long)s_block.checked, s_block.lo, s_block.hi, div_index(d));
    json_trace(j, d);
    return j.length;
}

int ls_get_func_json(char *buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    Json j{buffer, size, 0};
    const Divergence &d = s_func.div;
    json_put(j,
             "{\"found\":%d,\"kind\":\"%s\",\"frame\":%u,\"entry\":\"0x%08X\",\"pc\":\"0x%08X\",\"addr\":\"0x%08X\","
             "\"interp_expected\":\"0x%08X\",\"compiled_actual\":\"0x%08X\",\"reg\":%d,\"segments_checked\":%llu,"
             "\"skipped_irq\":%llu,\"skipped_overflow\":%llu,\"skipped_unhandled\":%llu,\"skipped_conflict\":%llu,"
             "\"skipped_disabled\":%llu,\"window\":[%u,%u],\"trace_ops\":%u,\"replay_ops\":%u,\"steps\":%u,"
             "\"div_idx\":%d,\"trace\":[",
             d.found, kind_name(kFuncKinds, d.kind), d.frame, d.at, d.pc, d.address, d.interp, d.compiled, d.reg,
             (unsigned long long)s_func.checked, (unsigned long long)s_func.skipped_irq,
             (unsigned long long)s_func.skipped_overflow, (unsigned long long)s_func.skipped_unhandled,
             (unsigned long long)s_func.skipped_conflict, (unsigned long long)s_func.skipped_disabled, s_func.lo,
             s_func.hi, s_func.trace_ops, s_func.replay_ops, s_func.steps, div_index(d));
    json_trace(j, d);
    return j.length;
}

void ls_reset(void) {
    trace_reset();
    s_ls_cur_pc = 0;
    s_shadow_owner = 0;
    s_shadow_saw_exception = false;
    std::memset(&s_block, 0, sizeof s_block);
    std::memset(&s_func, 0, sizeof s_func);
    s_func_active = s_func_irq_seen = s_block_recording = false;
    g_ls_mode = 0;
    g_ls_replay_active = 0;
    g_ls_suppress_record = 0;
    g_ls_dirty_observe = 0;
}

}  // extern "C"
