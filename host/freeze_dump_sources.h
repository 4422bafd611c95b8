/* What the freeze dump reads of the debug server: its send counters and
 * its eight ring writers (debug/freeze_dumps.cpp). Each writer puts
 * one ring into the open dump file as a JSON array of at most max_entries
 * entries ("[]" when it holds nothing; nothing when the file is null). All
 * C linkage. */
#ifndef PSX_HOST_FREEZE_DUMP_SOURCES_H
#define PSX_HOST_FREEZE_DUMP_SOURCES_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

uint64_t debug_server_get_tcp_stall_ms(void); /* milliseconds spent in blocking sends */
uint32_t debug_server_get_tcp_drops(void);    /* clients dropped */

void debug_server_freeze_dump_wtrace_all_json(FILE *file, uint32_t max_entries);
void debug_server_freeze_dump_wtrace_json(FILE *file, uint32_t max_entries);
void debug_server_freeze_dump_frame_history_json(FILE *file, uint32_t max_entries);
void debug_server_freeze_dump_sio_pc_json(FILE *file, uint32_t max_entries);
void debug_server_freeze_dump_thread_trace_json(FILE *file, uint32_t max_entries);
void debug_server_freeze_dump_restore_trace_json(FILE *file, uint32_t max_entries);
void debug_server_freeze_dump_fn_entry_json(FILE *file, uint32_t max_entries);
void debug_server_freeze_dump_dirty_block_json(FILE *file, uint32_t max_entries);

#ifdef __cplusplus
}
#endif

#endif
