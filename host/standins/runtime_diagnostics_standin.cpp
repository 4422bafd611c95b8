// Stand-in for the host's runtime diagnostics until they exist: no frame
// report, performance accounting, FPS readout or stack profile.
#include "host/crash_report_sources.h"
#include "host/host_frame_neighbours.h"

extern "C" {

int stack_profile_json(char *, int) { return 0; }
void runtime_diagnostics_frame(void) {}
void fps_readout_toggle(void) {}
int runtime_perf_enabled(void) { return 0; }
void runtime_perf_add(int, uint64_t) {}
void runtime_perf_frame_end(void) {}

}
