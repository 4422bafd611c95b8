// Link-time doubles of this binary (tests/ws-frame/CMakeLists.txt wraps
// the functions): each answers the real function's value until a test
// sets its override, and again after it clears it (-1).
#pragma once

namespace ws_test {

// gpu_display_width_now: a display that reports no width, which the
// display registers never give.
extern int g_display_width_override;
// psx_ws_prim_in_backdrop: every primitive a backdrop (or none), whatever
// the backdrop rules of the widescreen machinery say.
extern int g_in_backdrop_override;

}  // namespace ws_test
