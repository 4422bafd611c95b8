/* Command handlers of the debug server's guest-code families, for the
 * command table (debug/debug_commands.cpp): the function entry and exit
 * rings, the function-entry trace and the call-focus ring
 * (debug/fn_trace_commands.cpp); dispatch statistics and the
 * unknown-dispatch log (debug/dispatch_commands.cpp); the commands that
 * hand a request to another module and wrap its JSON answer
 * (debug/pass_through_commands.cpp); the PC probe, the cycle watch, the
 * probe trace and the register and call watches
 * (debug/code_probe_commands.cpp). Each takes the request's id and line.
 * C linkage. */
#ifndef PSX_DEBUG_CODE_COMMANDS_H
#define PSX_DEBUG_CODE_COMMANDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The common keys of the entry and exit range dumps: seq_lo (default
 * total - 1,048,576, or 0), seq_hi (total), addr_lo (left as the caller
 * set it), addr_hi (0xFFFFFFFF), count (256, clamped to 1..2,048). */
void fn_dump_parse(const char *request, uint64_t total, uint64_t *seq_lo, uint64_t *seq_hi, uint32_t *addr_lo,
                   uint32_t *addr_hi, int *count);

/* The dispatch lookup table (nothing fills it: 0 marks an empty slot). */
#define DEBUG_DISPATCH_UNIQUE 4096u
extern uint32_t s_dispatch_unique[DEBUG_DISPATCH_UNIQUE];
/* Whether addr is in that table (bounded probing; 0 is never found). */
int dispatch_unique_contains(uint32_t addr);

/* A callee writing JSON text into buffer (size bytes) and answering its
 * length as snprintf does. */
typedef int (*DebugJsonCallee)(char *buffer, int size, void *context);
/* The reply {"id":N,"ok":true,"<key>":<text>} with the callee's text
 * inserted unchanged; when it answered 0 or less, or size or more (its
 * text cut), the value is null and "truncated":true follows. buffer is the
 * caller's. */
void debug_pass_through_reply(int id, const char *key, DebugJsonCallee callee, void *context, char *buffer,
                              int size);

/* The probe trace ring (no recorder fills it). */
#define DEBUG_PROBE_TRACE_RECORDS 65536u
typedef struct DebugProbeRecord {
    uint64_t seq;
    uint32_t pc, func, store_pc, byte_seq, ra, sp, v0, v1, a0, a1, a2, a3, sr, epc, istat, imask, frame;
    uint8_t in_exc;
} DebugProbeRecord;
extern DebugProbeRecord s_probe_trace[DEBUG_PROBE_TRACE_RECORDS];
extern uint64_t s_probe_trace_seq;

/* The cycle watch's recording step for an arrival at target (the dirty
 * break's entry point takes it first); nothing while disarmed. */
void debug_server_cyc_watch_step(uint32_t target);

void cmd_fn_filter(int id, const char *request);
void cmd_fn_disable(int id, const char *request);
void cmd_fn_clear(int id, const char *request);
void cmd_fn_stats(int id, const char *request);
void cmd_fn_entry_dump(int id, const char *request);
void cmd_fn_entry_tail(int id, const char *request);
void cmd_fn_exit_dump(int id, const char *request);
void cmd_fntrace_arm(int id, const char *request);
void cmd_fntrace_arm_clear(int id, const char *request);
void cmd_fntrace_armed(int id, const char *request);
void cmd_fntrace_clear(int id, const char *request);
void cmd_fntrace_dump(int id, const char *request);
void cmd_call_focus_dump(int id, const char *request);
void cmd_call_focus_stats(int id, const char *request);
void cmd_call_focus_reset(int id, const char *request);

void cmd_dispatch_stats(int id, const char *request);
void cmd_dispatch_check(int id, const char *request);
void cmd_dispatch_tail(int id, const char *request);
void cmd_unknown_dispatch_log(int id, const char *request);

void cmd_xlate(int id, const char *request);
void cmd_lockstep(int id, const char *request);
void cmd_lockstep_func(int id, const char *request);
void cmd_synth_recurse(int id, const char *request);
void cmd_stack_profile(int id, const char *request);
void cmd_ce_profile(int id, const char *request);
void cmd_a0_history(int id, const char *request);
void cmd_c0_history(int id, const char *request);
void cmd_idle_skip(int id, const char *request);

void cmd_pc_probe_arm(int id, const char *request);
void cmd_pc_probe_dump(int id, const char *request);
void cmd_pc_probe_clear(int id, const char *request);
void cmd_cyc_watch(int id, const char *request);
void cmd_cyc_watch_dump(int id, const char *request);
void cmd_cyc_watch_clear(int id, const char *request);
void cmd_xprobe(int id, const char *request);
void cmd_xprobe_arm(int id, const char *request);
void cmd_xprobe_watch(int id, const char *request);
void cmd_probe_trace(int id, const char *request);
void cmd_probe_clear(int id, const char *request);
void cmd_s3_smear_watch(int id, const char *request);
void cmd_ra_load_watch(int id, const char *request);
void cmd_callret_watch(int id, const char *request);

#ifdef __cplusplus
}
#endif

#endif
