// A recording fake of the drive's diagnostic records, which do not exist
// yet: trace records are kept (kind, address, value) so the tests can see
// what the audio paths noted; the other records are not needed here.
#include "audio_world.h"

#include <cstring>

#include "devices/dma_neighbours.h"

namespace audiotest {
std::vector<TraceRecord> g_trace;
}

void cdrom_trace_record(uint8_t kind, uint32_t address, uint32_t value, uint8_t) {
    audiotest::g_trace.push_back({kind, address, value});
}
void cdrom_command_history_record(uint8_t, uint8_t, const uint8_t *, int) {}
void cdrom_timing_note_int1_presented() {}
void cdrom_timing_note_stream_start(uint32_t) {}
void cdrom_timing_open(uint64_t, int32_t) {}
void cdrom_timing_note(uint8_t) {}
void cdrom_timing_note_deferred_lost() {}
void cdrom_sector_history_record(int32_t, int32_t, uint8_t, uint8_t, const uint8_t *) {}
void cdrom_diag_reset() { audiotest::g_trace.clear(); }

extern "C" void cdrom_debug_snapshot(CdromDebugSnapshot *out) {
    if (out) std::memset(out, 0, sizeof *out);
}
