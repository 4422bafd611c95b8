// Stand-in for the drive's diagnostic records until they exist: the trace,
// command and sector histories and the timing records record nothing, and
// the state record reads as zeros.
#include <cstring>

#include "cdrom/cdrom_state.h"
#include "devices/dma_neighbours.h"

void cdrom_trace_record(uint8_t, uint32_t, uint32_t, uint8_t) {}
void cdrom_command_history_record(uint8_t, uint8_t, const uint8_t *, int) {}
void cdrom_timing_note_int1_presented() {}
void cdrom_timing_note_stream_start(uint32_t) {}
void cdrom_timing_open(uint64_t, int32_t) {}
void cdrom_timing_note(uint8_t) {}
void cdrom_timing_note_deferred_lost() {}
void cdrom_sector_history_record(int32_t, int32_t, uint8_t, uint8_t, const uint8_t *) {}
void cdrom_diag_reset() {}

extern "C" void cdrom_debug_snapshot(CdromDebugSnapshot *out) {
    if (out) std::memset(out, 0, sizeof *out);
}
