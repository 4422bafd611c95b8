// Stand-in for the host's runtime diagnostics until they exist: no stack
// profile.
#include "host/crash_report_sources.h"

extern "C" int stack_profile_json(char *, int) { return 0; }
