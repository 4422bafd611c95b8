// Stand-in for the netplay interface until it exists. This build has no
// netplay library, so it answers offline.
#include "core/psx_neighbours.h"

extern "C" {

int psx_netplay_active(void) { return 0; }
int psx_netplay_is_resimulating(void) { return 0; }

}
