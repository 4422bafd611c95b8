/* Command handlers of the debug server's overlay family, for the command
 * table (debug/debug_commands.cpp): the native overlay loader's reports and
 * switches (debug/overlay_loader_commands.cpp), the modified-RAM dump
 * (debug/overlay_dump_command.cpp), overlay capture, data shards and the
 * background compiler (debug/autocompile_commands.cpp), the event ring and
 * the load transitions (debug/event_ring_commands.cpp). Each takes the
 * request's id and line. C linkage. */
#ifndef PSX_DEBUG_OVERLAY_COMMANDS_H
#define PSX_DEBUG_OVERLAY_COMMANDS_H

#ifdef __cplusplus
extern "C" {
#endif

void cmd_overlay_loader_status(int id, const char *request);
void cmd_overlay_candidates(int id, const char *request);
void cmd_overlay_static_entries(int id, const char *request);
void cmd_overlay_native_ring(int id, const char *request);
void cmd_overlay_irq_suppress_on(int id, const char *request);
void cmd_overlay_irq_suppress_off(int id, const char *request);
void cmd_overlay_irq_ratelimit(int id, const char *request);
void cmd_overlay_native_event_granularity(int id, const char *request);
void cmd_overlay_diff_on(int id, const char *request);
void cmd_overlay_diff_off(int id, const char *request);
void cmd_overlay_shadow_dump(int id, const char *request);
void cmd_overlay_shadow_detail(int id, const char *request);
void cmd_overlay_fp_dump(int id, const char *request);
void cmd_overlay_native_on(int id, const char *request);
void cmd_overlay_native_off(int id, const char *request);
void cmd_overlay_native_block(int id, const char *request);
void cmd_overlay_cps_probe(int id, const char *request);
void cmd_overlay_rescan(int id, const char *request);

void cmd_overlay_dump(int id, const char *request);

void cmd_overlay_capture_dump(int id, const char *request);
void cmd_data_shards(int id, const char *request);
void cmd_autocompile_status(int id, const char *request);
void cmd_autocompile_run(int id, const char *request);

void cmd_load_transitions(int id, const char *request);
void cmd_event_ring_dump(int id, const char *request);
void cmd_event_ring_tail(int id, const char *request);
void cmd_event_ring_clear(int id, const char *request);

#ifdef __cplusplus
}
#endif

#endif
