// The link-time doubles of doubles.h.
#include "doubles.h"

#include <cstdint>

namespace ws_test {
int g_display_width_override = -1;
int g_in_backdrop_override = -1;
}  // namespace ws_test

extern "C" {
uint32_t __real_gpu_display_width_now(void);
int __real_psx_ws_prim_in_backdrop(void);

uint32_t __wrap_gpu_display_width_now(void) {
    const int v = ws_test::g_display_width_override;
    // Only negative values fall through to the real function: an override of 0 is returned as 0,
    // so a test can report a zero width, not just replace one.
    return v >= 0 ? uint32_t(v) : __real_gpu_display_width_now();
}

int __wrap_psx_ws_prim_in_backdrop(void) {
    const int v = ws_test::g_in_backdrop_override;
    return v >= 0 ? v : __real_psx_ws_prim_in_backdrop();
}
}
