// The debug-kernel tests' world: the BIOS high-level layer's booted bus
// (a zero ROM, the HB image active, a registered CPU record), the debug
// dispatch run in process and parsed whole, and the interpreter's tables,
// logs, freeze settings and this family's rings brought to their start
// state; records appended to the rings as a recorder would write them.
#pragma once

#include <cstring>
#include <string>

#include "core/dirty_ram_interp.h"
#include "core/fntrace.h"
#include "core/guest_tty.h"
#include "core/psx_ram_geometry.h"
#include "core/psx_segment_miss.h"
#include "debug/debug_server_start.h"
#include "debug/kernel_commands.h"
#include "tests/bios-hle/hle_world.h"
#include "tests/debug-frames/frames_world.h"

namespace kernel_world {

using frames_world::dispatch;
using frames_world::parse;

// The whole reply (every piece) parsed as one value.
inline JsonValue ask(const std::string &line) { return parse(dispatch(line)); }

inline std::string cmd(const std::string &name, const std::string &keys = "") {
    return "{\"cmd\":\"" + name + "\",\"id\":7" + (keys.empty() ? "" : ",") + keys + "}";
}

inline uint32_t hex(const JsonValue &v) { return uint32_t(std::strtoul(v.text.c_str(), nullptr, 16)); }

inline void reset_kernel_state() {
    std::memset(g_dirty_ram_pc_table, 0, sizeof g_dirty_ram_pc_table);
    std::memset(dirty_ram_bitmap, 0, sizeof dirty_ram_bitmap);
    g_dirty_ram_block_log_seq = 0;
    g_dirty_ram_block_log = {};
    g_dirty_ram_insn_log_seq = 0;
    g_dirty_ram_insn_log = {};
    g_dirty_ram_flow_log_seq = 0;
    g_insn_freeze_addr = g_insn_freeze_count = g_insn_freeze_nth = 0;
    g_insn_log_frozen = 0;
    g_insn_freeze_on_target = 0;
    psx_segment_miss_reset();
    psx_guest_tty_reset();
    std::memset(s_bioscall_unique, 0, sizeof s_bioscall_unique);
    s_bioscall_unique_count = 0;
    s_bioscall_seq = 0;
    s_thread_trace_seq = s_sreg_trace_seq = s_restore_trace_seq = 0;
}

inline ThreadTraceEntry &thread_append(uint32_t kind, uint32_t current_tcb, uint32_t target_tcb, uint32_t frame) {
    const uint64_t s = s_thread_trace_seq++;
    ThreadTraceEntry &r = s_thread_trace[s % THREAD_TRACE_RECORDS];
    r = ThreadTraceEntry{};
    r.seq = s;
    r.kind = kind;
    r.current_tcb = current_tcb;
    r.target_tcb = target_tcb;
    r.frame = frame;
    return r;
}

inline SregTraceEntry &sreg_append(uint32_t tcb, uint32_t func, uint32_t s0, uint32_t frame) {
    const uint64_t s = s_sreg_trace_seq++;
    SregTraceEntry &r = s_sreg_trace[s % DEBUG_SREG_TRACE_RECORDS];
    r = SregTraceEntry{};
    r.seq = s;
    r.tcb = tcb;
    r.func = func;
    r.s0 = s0;
    r.frame = frame;
    return r;
}

inline RestoreTraceEntry &restore_append(uint32_t kind, uint32_t byte_seq) {
    const uint64_t s = s_restore_trace_seq++;
    RestoreTraceEntry &r = s_restore_trace[s % RESTORE_TRACE_RECORDS];
    r = RestoreTraceEntry{};
    r.seq = s;
    r.kind = kind;
    r.byte_seq = byte_seq;
    return r;
}

class KernelWorld : public hle::HleWorld {
protected:
    void SetUp() override {
        hle::HleWorld::SetUp();
        reset_kernel_state();
    }
    void TearDown() override {
        reset_kernel_state();
        hle::HleWorld::TearDown();
    }
};

}  // namespace kernel_world
