// The recording code provider in place of the autocompile provider
// (overlays/code_provider.cpp, which the linker then leaves out).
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
