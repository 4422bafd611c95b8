// The debug-code tests' world: the debug-memory world's dispatch and
// parser, the function rings allocated as server start does and emptied
// with the function-entry trace, its targets, the unknown-dispatch log and
// the watches of this family; records appended to the rings as a recorder
// would write them.
#pragma once

#include <string>
#include <vector>

#include "core/dirty_ram_interp.h"
#include "core/fntrace.h"
#include "debug/code_commands.h"
#include "debug/debug_server.h"
#include "tests/debug-memory/memory_world.h"

namespace code_world {

using memory_world::ask;
using memory_world::dispatch;
using memory_world::parse;

// The whole reply (every piece) parsed as one value.
inline JsonValue ask_whole(const std::string &line) { return parse(dispatch(line)); }

inline std::string cmd(const std::string &name, const std::string &keys = "") {
    return "{\"cmd\":\"" + name + "\"" + (keys.empty() ? "" : ",") + keys + "}";
}

inline uint32_t hex(const JsonValue &v) { return uint32_t(std::strtoul(v.text.c_str(), nullptr, 16)); }

inline std::vector<double> numbers(const JsonValue &list, const char *key) {
    std::vector<double> out;
    for (const JsonValue &e : list.items) out.push_back(e[key].number);
    return out;
}

inline void reset_code() {
    fntrace_arm_clear();
    fntrace_clear();
    std::memset(g_fntrace_ring, 0, 64 * sizeof(FntraceEntry));
    psx_unknown_dispatch_reset();
    g_callret_lo = g_callret_hi = 0;
    g_callret_seq = 0;
    g_s3_smear_lo = g_s3_smear_hi = g_s3_smear_excl = 0;
    g_ra_load_watch = 0;
    s_probe_trace_seq = 0;
    s_cyc_watch_armed = 0;
}

inline DebugFnEntryRecord &entry_append(uint32_t func, uint32_t frame) {
    const uint64_t s = s_fn_entry_seq++;
    DebugFnEntryRecord &r = s_fn_entry[s & (DEBUG_FN_RECORDS - 1)];
    r = DebugFnEntryRecord{};
    r.seq = s;
    r.func = func;
    r.frame = frame;
    return r;
}

inline DebugFnExitRecord &exit_append(uint32_t func, uint32_t v0) {
    const uint64_t s = s_fn_exit_seq++;
    DebugFnExitRecord &r = s_fn_exit[s & (DEBUG_FN_RECORDS - 1)];
    r = DebugFnExitRecord{};
    r.seq = s;
    r.func = func;
    r.v0 = v0;
    return r;
}

inline DebugCallFocusRecord &focus_append(uint32_t func, uint32_t frame) {
    const uint64_t s = s_call_focus_seq++;
    DebugCallFocusRecord &r = s_call_focus[s & (DEBUG_CALL_FOCUS_RECORDS - 1)];
    r = DebugCallFocusRecord{};
    r.seq = s;
    r.func = func;
    r.frame = frame;
    return r;
}

inline FntraceEntry &fntrace_append(uint32_t target, uint32_t a0, uint32_t frame) {
    FntraceEntry &r = g_fntrace_ring[g_fntrace_seq++ & (FNTRACE_RING - 1)];
    r = FntraceEntry{};
    r.target = target;
    r.a0 = a0;
    r.frame = frame;
    return r;
}

}  // namespace code_world
