/* Command handlers of the debug server's general and memory families, for
 * the command table (debug/debug_commands.cpp): liveness, quit, registers,
 * guest memory, input, savestates, turbo, options, phase and pacing views
 * (debug/run_commands.cpp); watchpoints and trace range lists
 * (debug/watch_commands.cpp); the write and MMIO store dumps, stats and
 * resets (debug/store_dumps.cpp). Each takes the request's id and line.
 * C linkage. */
#ifndef PSX_DEBUG_MEMORY_COMMANDS_H
#define PSX_DEBUG_MEMORY_COMMANDS_H

#ifdef __cplusplus
extern "C" {
#endif

/* quit only marks the request; the poll ends the run once the reply went
 * out. */
int debug_server_quit_requested(void);
void debug_server_quit_forget(void);
/* The status a quit ends the run with: the one set here (a runner that
 * already knows its run's outcome sets it), 1 after a fatal halt. */
void debug_server_quit_status_set(int status);
int debug_server_quit_status(void);

/* The watch check (no caller) and the write-trace hook (empty). */
void debug_server_check_watchpoints(void);
void debug_server_trace_write_check(void);

void cmd_ping(int id, const char *request);
void cmd_quit(int id, const char *request);
void cmd_pause(int id, const char *request);
void cmd_continue(int id, const char *request);
void cmd_step(int id, const char *request);
void cmd_run_to_frame(int id, const char *request);
void cmd_get_registers(int id, const char *request);
void cmd_read_ram(int id, const char *request);
void cmd_write_ram(int id, const char *request);
void cmd_mem_words(int id, const char *request);
void cmd_set_input(int id, const char *request);
void cmd_press(int id, const char *request);
void cmd_clear_input(int id, const char *request);
void cmd_input_route_clear(int id, const char *request);
void cmd_input_route_append(int id, const char *request);
void cmd_input_route_start(int id, const char *request);
void cmd_input_route_stop(int id, const char *request);
void cmd_input_route_status(int id, const char *request);
void cmd_savestate(int id, const char *request);
void cmd_savestate_status(int id, const char *request);
void cmd_turbo(int id, const char *request);
void cmd_turbo_state(int id, const char *request);
void cmd_game_options(int id, const char *request);
void cmd_phase_profile(int id, const char *request);
void cmd_phase_hot(int id, const char *request);
void cmd_pace_state(int id, const char *request);

void cmd_watch(int id, const char *request);
void cmd_unwatch(int id, const char *request);
void cmd_wtrace_add(int id, const char *request);
void cmd_wtrace_range(int id, const char *request);
void cmd_wtrace_del(int id, const char *request);
void cmd_wtrace_disarm_all(int id, const char *request);
void cmd_wtrace_ranges(int id, const char *request);
void cmd_rtrace_arm(int id, const char *request);
void cmd_rtrace_ranges(int id, const char *request);

void cmd_wtrace_stats(int id, const char *request);
void cmd_wtrace_dump(int id, const char *request);
void cmd_wtrace_clear(int id, const char *request);
void cmd_wtrace_all_dump(int id, const char *request);
void cmd_wtrace_all_stats(int id, const char *request);
void cmd_wtrace_all_reset(int id, const char *request);
void cmd_wtrace_boot_dump(int id, const char *request);
void cmd_wtrace_boot_summary(int id, const char *request);
void cmd_wtrace_boot_stats(int id, const char *request);
void cmd_wtrace_boot_clear(int id, const char *request);
void cmd_wtrace_trans_dump(int id, const char *request);
void cmd_wtrace_trans_stats(int id, const char *request);
void cmd_wtrace_trans_reset(int id, const char *request);
void cmd_rtrace_stats(int id, const char *request);
void cmd_rtrace_dump(int id, const char *request);
void cmd_rtrace_clear(int id, const char *request);
void cmd_mmio_dump(int id, const char *request);
void cmd_mmio_clear(int id, const char *request);

#ifdef __cplusplus
}
#endif

#endif
