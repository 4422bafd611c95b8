// Stand-in for the netplay interface until it exists. This build has no
// netplay library, so it answers offline.
#include "core/psx_neighbours.h"

extern "C" {

int psx_netplay_active(void) { return 0; }
int psx_netplay_is_resimulating(void) { return 0; }
void psx_netplay_poll_snap(CPUState *, uint32_t) {}
int psx_netplay_rb_recover_null_pc(CPUState *, uint32_t *) { return 0; }
uint32_t psx_netplay_rb_sticky_bb_pc(void) { return 0; }

}
