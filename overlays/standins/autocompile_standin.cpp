// Stand-in for the background overlay compiler until it exists: never
// degraded, no toolchain of its own, nothing to stop at shutdown, and a
// code provider with no command, which starts no run and has nothing to
// collect.
#include "core/psx_neighbours.h"
#include "host/bringup_neighbours.h"
#include "host/crash_report_sources.h"
#include "host/host_frame_neighbours.h"

namespace {
int no_command(void) { return 0; }
constexpr CodeProvider kProvider = {"gcc", no_command, no_command, no_command, nullptr};
}  // namespace

extern "C" const CodeProvider *code_provider_active(void) { return &kProvider; }

extern "C" const char *autocompile_degraded_reason(void) { return nullptr; }
extern "C" int autocompile_toolchain_available(void) { return 0; }
extern "C" void autocompile_shutdown(void) {}
