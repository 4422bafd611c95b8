// Stand-in for the widescreen configuration until it exists: no widescreen
// setting is configured.
#include <cstdint>

extern "C" {

// The precise (PGXP) NCLIP setting of [widescreen].
int ws_precise_nclip_cfg = 0;

// The GTE's count of vertices projected per frame (a scene signal) is not
// kept.
void psx_ws_note_gte_project(unsigned) {}

}
