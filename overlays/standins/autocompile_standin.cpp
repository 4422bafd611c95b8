// Stand-in for the background overlay compiler until it exists: never
// degraded, and no toolchain of its own; nothing to stop at shutdown.
#include "core/psx_neighbours.h"
#include "host/bringup_neighbours.h"
#include "host/crash_report_sources.h"

extern "C" const char *autocompile_degraded_reason(void) { return nullptr; }
extern "C" int autocompile_toolchain_available(void) { return 0; }
extern "C" void autocompile_shutdown(void) {}
