// Stand-in for the parts of the debug server that do not exist yet: the
// execution profile.
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "host/crash_report_sources.h"

extern "C" {

int ce_profile_json(char *, int) { return 0; }

}
