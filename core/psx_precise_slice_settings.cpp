// The precise-slice settings, read once into their caches
// (core/psx_precise_slice.h), and the slice flag the clock and the
// dispatchers consult. Apart from the slice itself, so that what only
// reads the flags links without the interpreter.
#include <cstdlib>

#include "core/psx_precise_slice.h"
#include "core/psx_runtime.h"

namespace {

bool env_on(const char *name) {
    const char *v = std::getenv(name);
    return v && v[0] == '1';
}

}  // namespace

extern "C" {

int g_psx_precise_slice = 0;
int g_precise_mode = 0;
int g_psx_precise_always = 0;
uint32_t g_psx_precise_margin = 0;

void psx_precise_slice_init_from_env(void) {
    g_psx_precise_slice = env_on("PSX_PRECISE_SLICE") ? 1 : 0;
    g_psx_precise_always = env_on("PSX_PRECISE_ALWAYS") ? 1 : 0;
    const char *v = std::getenv("PSX_PRECISE_MARGIN");
    long long m = v ? std::strtoll(v, nullptr, 10) : 0;
    if (m < 0) m = 0;
    if (m > 0xFFFFFFFFll) m = 0xFFFFFFFFll;
    g_psx_precise_margin = (uint32_t)m;
}

}  // extern "C"
