// Stand-in for the parts of the debug server that do not exist yet: a
// server that is not running, the parity and device traces, the RAM
// read-watch hook and the freeze dumps' empty rings.
#include <cstdio>

#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "host/bringup_neighbours.h"
#include "host/crash_report_sources.h"
#include "host/freeze_dump_sources.h"

extern "C" {

void device_trace_note(int, int) {}

void debug_server_trace_ram_read_watch(uint32_t, uint32_t, const uint8_t *) {}
// The registered CPU record is kept: the bus reads it for the GP0 source.
void debug_server_set_cpu(CPUState *cpu) { debug_cpu_ptr = cpu; }
int g_parity_trace_armed = 0;
int parity_trace_is_armed(void) { return g_parity_trace_armed; }
void parity_trace_record(int, uint32_t, uint32_t, uint32_t, uint32_t, ParityReadFn, CPUState *) {}
void parity_trace_note_write(uint32_t, uint32_t, uint32_t) {}
int ce_profile_json(char *, int) { return 0; }

void debug_server_get_status(int *listening, int *port, int *listen_error) {
    if (listening) *listening = 0;
    if (port) *port = 4370;
    if (listen_error) *listen_error = 0;
}
void debug_server_poll(void) {}
// No trace ring is kept, so arming one records nothing; the server never
// started, so it has nothing to shut down.
void parity_trace_config(uint32_t, uint32_t, int, int, const uint32_t *, int) {}
void parity_trace_arm(int) {}
void device_trace_arm(int) {}
void debug_server_shutdown(void) {}
// No send has stalled and no client was dropped; the freeze dump's rings
// are empty.
uint64_t debug_server_get_tcp_stall_ms(void) { return 0; }
uint32_t debug_server_get_tcp_drops(void) { return 0; }
static void write_empty_ring(FILE *file) {
    if (file) std::fputs("[]", file);
}
void debug_server_freeze_dump_wtrace_all_json(FILE *file, uint32_t) { write_empty_ring(file); }
void debug_server_freeze_dump_wtrace_json(FILE *file, uint32_t) { write_empty_ring(file); }
void debug_server_freeze_dump_frame_history_json(FILE *file, uint32_t) { write_empty_ring(file); }
void debug_server_freeze_dump_sio_pc_json(FILE *file, uint32_t) { write_empty_ring(file); }
void debug_server_freeze_dump_thread_trace_json(FILE *file, uint32_t) { write_empty_ring(file); }
void debug_server_freeze_dump_restore_trace_json(FILE *file, uint32_t) { write_empty_ring(file); }
void debug_server_freeze_dump_fn_entry_json(FILE *file, uint32_t) { write_empty_ring(file); }
void debug_server_freeze_dump_dirty_block_json(FILE *file, uint32_t) { write_empty_ring(file); }

}
