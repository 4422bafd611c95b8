/* Command handlers of the debug server's run-comparison families, for the
 * command table (debug/debug_commands.cpp): the parity and device traces
 * (debug/trace_commands.cpp), the frame history and frame-read capture
 * (debug/frame_commands.cpp) and the freeze check (debug/freeze_check.cpp).
 * Each takes the request's id and line. C linkage. */
#ifndef PSX_DEBUG_TRACE_COMMANDS_H
#define PSX_DEBUG_TRACE_COMMANDS_H

#ifdef __cplusplus
extern "C" {
#endif

void cmd_parity_ctl(int id, const char *request);
void cmd_parity_dump(int id, const char *request);
void cmd_devtrace_ctl(int id, const char *request);
void cmd_devtrace_dump(int id, const char *request);

void cmd_frame(int id, const char *request);
void cmd_history(int id, const char *request);
void cmd_record_frame(int id, const char *request);
void cmd_record_frame_dump(int id, const char *request);
void cmd_record_reads_dump(int id, const char *request);
void cmd_frame_fingerprint(int id, const char *request);
void cmd_get_frame(int id, const char *request);
void cmd_frame_range(int id, const char *request);
void cmd_frame_timeseries(int id, const char *request);
void cmd_first_failure(int id, const char *request);
void cmd_read_frame_ram(int id, const char *request);
void cmd_set_snapshot(int id, const char *request);
void cmd_get_snapshots(int id, const char *request);
void cmd_capture_freeze(int id, const char *request);
void cmd_freeze_check(int id, const char *request);

#ifdef __cplusplus
}
#endif

#endif
