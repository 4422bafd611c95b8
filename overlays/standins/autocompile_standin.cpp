// Stand-in for the background overlay compiler until it exists: never
// degraded.
#include "host/crash_report_sources.h"

extern "C" const char *autocompile_degraded_reason(void) { return nullptr; }
