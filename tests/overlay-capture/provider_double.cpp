// The recording code provider and the rest of the background compiler's
// interface that the runtime links.
#include "host/host_frame_neighbours.h"
#include "tests/overlay-capture/provider_double.h"

ProviderDouble g_provider;

namespace {
int configured() { return 1; }
int request() {
    ++g_provider.requests;
    return g_provider.accept;
}
int busy() { return g_provider.busy; }
const CodeProvider kProvider = {"recording", configured, request, busy, nullptr};
}  // namespace

extern "C" const CodeProvider *code_provider_active(void) { return &kProvider; }
extern "C" const char *autocompile_degraded_reason(void) { return nullptr; }
extern "C" int autocompile_toolchain_available(void) { return 0; }
extern "C" void autocompile_shutdown(void) {}
