// The dirty break (a one-shot break on a window of dispatch targets, with
// the capture of its last hit) and the instruction-log freeze commands:
// the freeze point, its status, the freeze-on-target setting, the gate
// window and the snapshot. The switches are the core's globals.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "core/dirty_ram_interp.h"
#include "core/fntrace.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "debug/code_commands.h"
#include "debug/command_keys.h"
#include "debug/kernel_commands.h"

namespace {

// Two debug aids sit side by side here and share no state. The dirty break keeps its window, armed
// flag, hit count and last capture in statics: a command arms it, the check made for a dispatch
// target fires and disarms it, and the state command reads the capture back. The freeze commands
// hold nothing of their own; they set or print the core's globals, and setting a freeze address or
// target also clears the frozen flag.
constexpr uint32_t kPhysical = 0x1FFFFFFFu;

int s_dirty_break_active = 0;
uint32_t s_dirty_break_lo = 0, s_dirty_break_hi = 0;
// Counts hits over all armings: neither arming nor clearing resets it, so a client compares it
// before and after.
uint64_t s_dirty_break_hits = 0;
uint32_t s_dirty_break_target = 0, s_dirty_break_ra = 0, s_dirty_break_a0 = 0, s_dirty_break_a1 = 0,
         s_dirty_break_a2 = 0, s_dirty_break_a3 = 0, s_dirty_break_sp = 0, s_dirty_break_frame = 0;

const char *const kRegNames[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                   "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                   "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

}  // namespace

extern "C" {

// Returns 1 for the dispatch that hits the armed window, 0 otherwise. The cycle-watch step runs
// first for every target, armed or not, so the early return must stay below it. Addresses are
// compared whole: with lo 0x80010000 and hi 0x80010010, target 0x8001000C hits and 0x80010010 does
// not.
int debug_server_dirty_break_maybe_pause(uint32_t target, const CPUState *cpu) {
    debug_server_cyc_watch_step(target);
    if (!s_dirty_break_active || target < s_dirty_break_lo || target >= s_dirty_break_hi) return 0;
    ++s_dirty_break_hits;
    // Disarming here makes the break one-shot: later dispatches in the window leave the capture
    // alone until it is armed again.
    s_dirty_break_active = 0;
    s_dirty_break_target = target;
    // By MIPS register number, 31 is ra, 4 to 7 are a0 to a3 and 29 is sp. Without a CPU state the
    // capture holds zeros.
    s_dirty_break_ra = cpu ? cpu->gpr[31] : 0;
    s_dirty_break_a0 = cpu ? cpu->gpr[4] : 0;
    s_dirty_break_a1 = cpu ? cpu->gpr[5] : 0;
    s_dirty_break_a2 = cpu ? cpu->gpr[6] : 0;
    s_dirty_break_a3 = cpu ? cpu->gpr[7] : 0;
    s_dirty_break_sp = cpu ? cpu->gpr[29] : 0;
    s_dirty_break_frame = uint32_t(s_frame_count);
    return 1;
}

void cmd_dirty_break_range(int id, const char *request) {
    uint32_t lo = 0, hi = 0;
    if (!command_hex_key(request, "lo", &lo)) return command_reply_error(id, "missing lo");
    if (!command_hex_key(request, "hi", &hi)) return command_reply_error(id, "missing hi");
    // All checks come before the first static is written, so a refused request leaves an earlier
    // break as it was.
    if (lo >= hi) return command_reply_error(id, "invalid range");
    s_dirty_break_lo = lo;
    s_dirty_break_hi = hi;
    s_dirty_break_target = s_dirty_break_ra = s_dirty_break_a0 = s_dirty_break_a1 = 0;
    s_dirty_break_a2 = s_dirty_break_a3 = s_dirty_break_sp = s_dirty_break_frame = 0;
    s_dirty_break_active = 1;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"active\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, lo, hi);
}

void cmd_dirty_break_clear(int id, const char *) {
    s_dirty_break_active = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

void cmd_dirty_break_state(int id, const char *) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"active\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"hits\":%llu,"
                          "\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
                          "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"sp\":\"0x%08X\",\"frame\":%u,\"paused\":false}",
                          id, s_dirty_break_active ? "true" : "false", s_dirty_break_lo, s_dirty_break_hi,
                          (unsigned long long)s_dirty_break_hits, s_dirty_break_target, s_dirty_break_ra,
                          s_dirty_break_a0, s_dirty_break_a1, s_dirty_break_a2, s_dirty_break_a3, s_dirty_break_sp,
                          s_dirty_break_frame);
}

void cmd_dirty_insn_gate(int id, const char *request) {
    command_hex_key(request, "lo", &g_insn_gate_lo);
    command_hex_key(request, "hi", &g_insn_gate_hi);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"gate_lo\":\"0x%08X\",\"gate_hi\":\"0x%08X\"}\n", id,
                          g_insn_gate_lo, g_insn_gate_hi);
}

void cmd_insn_freeze(int id, const char *request) {
    uint32_t addr = 0;
    // The mask drops the segment bits, so 0x80012340 and 0xA0012340 both give 0x00012340. Without
    // addr the former address stays, but nth falls back to 1 and the count restarts.
    if (command_hex_key(request, "addr", &addr)) g_insn_freeze_addr = addr & kPhysical;
    g_insn_freeze_nth = uint32_t(json_get_int(request, "nth", 1));
    g_insn_freeze_count = 0;
    g_insn_log_frozen = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_addr\":\"0x%08X\",\"nth\":%u}\n", id, g_insn_freeze_addr,
                          g_insn_freeze_nth);
}

void cmd_insn_freeze_status(int id, const char *) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_addr\":\"0x%08X\",\"nth\":%u,\"count\":%u,\"frozen\":%d,"
                          "\"insn_log_seq\":%llu}\n",
                          id, g_insn_freeze_addr, g_insn_freeze_nth, g_insn_freeze_count, g_insn_log_frozen ? 1 : 0,
                          (unsigned long long)g_dirty_ram_insn_log_seq);
}

void cmd_insn_freeze_target(int id, const char *request) {
    // Stored as given, without the physical mask. The valid flag is dropped below so that an old
    // snapshot cannot pass for one of the new target.
    command_hex_key(request, "target", &g_insn_freeze_on_target);
    g_insn_log_frozen = 0;
    g_freeze_snap_valid = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_on_target\":\"0x%08X\"}\n", id, g_insn_freeze_on_target);
}

void cmd_insn_freeze_snapshot(int id, const char *) {
    std::string regs;
    char one[48];
    // The registers are printed whether or not a snapshot was taken, so a reader must check valid
    // first.
    for (int i = 0; i < 32; ++i) {
        std::snprintf(one, sizeof one, "%s\"%s\":\"0x%08X\"", i ? "," : "", kRegNames[i], g_freeze_snap_gpr[i]);
        regs += one;
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"valid\":%u,\"pc\":\"0x%08X\",\"insn\":\"0x%08X\","
                          "\"tcb\":\"0x%08X\",\"target\":\"0x%08X\",\"regs\":{%s}}\n",
                          id, g_freeze_snap_valid, g_freeze_snap_pc, g_freeze_snap_insn, g_freeze_snap_tcb,
                          g_insn_freeze_on_target, regs.c_str());
}

}  // extern "C"
