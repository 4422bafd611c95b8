// Stand-in for the parts of the debug server that do not exist yet: the
// RAM read-watch hook and the execution profile.
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "host/crash_report_sources.h"

extern "C" {

void debug_server_trace_ram_read_watch(uint32_t, uint32_t, const uint8_t *) {}
int ce_profile_json(char *, int) { return 0; }

}
