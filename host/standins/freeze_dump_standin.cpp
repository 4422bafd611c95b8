// Stand-in for the freeze dumps until that module exists: no dump written.
#include "host/crash_report_sources.h"

extern "C" void freeze_heartbeat_fatal_dump(const char *) {}
