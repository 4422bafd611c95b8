// Stand-in for the interpreter's widescreen site analysis until it exists:
// no function around an interpreted instruction counts as a screen cull and
// no instruction is a backdrop site.
#include "core/interp_ws_sites.h"

extern "C" {

int ws_cull_site(uint32_t) { return 0; }
int ws_bltz_cull_site(uint32_t) { return 0; }
int ws_backdrop_preload_site(CPUState *, uint32_t, uint32_t) { return 0; }

}
