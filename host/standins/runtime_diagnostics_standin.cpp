// Stand-in for the host's runtime diagnostics until they exist: no stack
// profile, no FPS readout to restart, no post-load probe to arm.
#include "host/crash_report_sources.h"
#include "host/host_services_neighbours.h"

extern "C" int stack_profile_json(char *, int) { return 0; }
extern "C" void fps_readout_restart(void) {}
extern "C" void post_load_probe_arm(void) {}
