// The compile backend: the configured name, overridden by
// PSX_OVERLAY_BACKEND, resolved to gcc or tcc; and the code provider's
// set-up, which resolves the backend once more.
#include <cstdlib>
#include <cstring>

#include "overlays/autocompile.h"

namespace {

int s_active_backend = 0;

// The request a name makes; -1 for a name that is none of them.
int request_of(const char *name) {
    if (std::strcmp(name, "gcc") == 0) return OVERLAY_BACKEND_GCC;
    if (std::strcmp(name, "tcc") == 0) return OVERLAY_BACKEND_TCC;
    if (std::strcmp(name, "auto-no-gcc") == 0) return OVERLAY_BACKEND_AUTO_NO_GCC;
    if (std::strcmp(name, "auto") == 0) return OVERLAY_BACKEND_AUTO;
    return -1;
}

}  // namespace

extern "C" {

int overlay_backend_resolve(const char *configured, int gcc_toolchain) {
    int request = OVERLAY_BACKEND_AUTO;
    if (configured && *configured) {
        const int named = request_of(configured);
        if (named >= 0) request = named;
    }
    const char *env = std::getenv("PSX_OVERLAY_BACKEND");
    if (env && *env) {
        const int named = request_of(env);
        if (named >= 0) request = named;
    }
    int chosen;
    switch (request) {
    case OVERLAY_BACKEND_GCC: chosen = OVERLAY_BACKEND_GCC; break;
    case OVERLAY_BACKEND_TCC:
    case OVERLAY_BACKEND_AUTO_NO_GCC: chosen = OVERLAY_BACKEND_TCC; break;
    default: chosen = gcc_toolchain ? OVERLAY_BACKEND_GCC : OVERLAY_BACKEND_TCC; break;
    }
    s_active_backend = chosen;
    return chosen;
}

const char *overlay_backend_name(int backend) {
    switch (backend) {
    case OVERLAY_BACKEND_GCC: return "gcc";
    case OVERLAY_BACKEND_TCC: return "tcc";
    case OVERLAY_BACKEND_AUTO_NO_GCC: return "auto-no-gcc";
    default: return "auto";
    }
}

int overlay_backend_active(void) { return s_active_backend; }

// The active provider starts out as the autocompile provider and is never
// anything else (code_provider.cpp), so only the backend is left to do.
void code_provider_init(const char *configured_backend, int gcc_toolchain) {
    (void)overlay_backend_resolve(configured_backend, gcc_toolchain);
}

}  // extern "C"
