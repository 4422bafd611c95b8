// Stand-in for the debug server and its diagnostics until they exist: the
// globals it keeps for the execution core, hooks that record nothing, empty
// rings and a server that is not running.
#include <cstdio>

#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "devices/memcard_neighbours.h"
#include "host/bringup_neighbours.h"
#include "devices/sio_neighbours.h"
#include "host/crash_report_sources.h"
#include "host/freeze_dump_sources.h"
#include "host/host_frame_neighbours.h"
#include "host/present_neighbours.h"

extern "C" {

uint32_t g_debug_last_store_pc = 0;
uint32_t g_debug_current_func_addr = 0;
uint32_t g_psx_last_fn_entry = 0;
uint64_t g_dispatch_static_hits = 0;
CPUState *debug_cpu_ptr = nullptr;
uint32_t g_psx_recursion_func = 0;
uint32_t g_psx_recent_fn_i = 0;
uint32_t g_psx_recent_fn[64] = {};

void debug_server_log_probe(uint32_t, CPUState *) {}
void event_ring_record(int, int) {}
void event_ring_record_aux(int, int, uint32_t) {}
void device_trace_note(int, int) {}

void debug_server_trace_dispatch(uint32_t) {}
void debug_server_trace_mmio_write(void) {}
uint32_t debug_server_trace_mmio_read(uint32_t, uint32_t value, int) { return value; }
int g_ram_read_watch_active = 0;
void debug_server_trace_ram_read_watch(uint32_t, uint32_t, const uint8_t *) {}
// The registered CPU record is kept: the bus reads it for the GP0 source.
void debug_server_set_cpu(CPUState *cpu) { debug_cpu_ptr = cpu; }
int g_parity_trace_armed = 0;
int parity_trace_is_armed(void) { return g_parity_trace_armed; }
void parity_trace_record(int, uint32_t, uint32_t, uint32_t, uint32_t, ParityReadFn, CPUState *) {}
void parity_trace_note_write(uint32_t, uint32_t, uint32_t) {}
void card_data_writes_check(uint32_t, uint32_t, uint32_t) {}
void card_data_writes_arm(uint8_t, int32_t, int32_t, int32_t) {}
void card_read_summary_record(int32_t, uint8_t, uint16_t, uint8_t, int32_t, const uint8_t *) {}
void debug_server_log_sio_write(uint32_t, uint32_t, int) {}
void debug_server_log_thread_event(int, CPUState *, uint32_t, uint32_t, uint32_t) {}
void debug_server_log_restore_event(int, uint32_t, int) {}
void psx_unknown_dispatch_record(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}

uint64_t crash_trace_dispatch_seq_get(void) { return 0; }
uint32_t crash_trace_dispatch_ring_get(unsigned) { return 0; }
uint64_t crash_trace_unknown_seq_get(void) { return 0; }
void crash_trace_unknown_get(PsxUnknownDispatchRecord *out, unsigned) {
    if (out) *out = PsxUnknownDispatchRecord{};
}
int ce_profile_json(char *, int) { return 0; }

void debug_server_get_status(int *listening, int *port, int *listen_error) {
    if (listening) *listening = 0;
    if (port) *port = 4370;
    if (listen_error) *listen_error = 0;
}
void debug_server_poll(void) {}
// No latency ring is kept.
long latency_ring_mark(unsigned) { return 0; }
void latency_ring_frame_begin(void) {}
void latency_ring_restamp_input(void) {}
void latency_ring_set_present_mode(int) {}
void latency_ring_set_backend(const char *) {}
// No trace ring is kept, so arming one records nothing; the server never
// started, so it has nothing to shut down.
void parity_trace_config(uint32_t, uint32_t, int, int, const uint32_t *, int) {}
void parity_trace_arm(int) {}
void device_trace_arm(int) {}
void debug_server_shutdown(void) {}
void debug_server_wait_if_paused(void) {}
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
// No freeze point is set.
uint32_t g_insn_freeze_addr = 0;
uint32_t g_insn_freeze_count = 0;
uint32_t g_insn_freeze_nth = 0;

}
