// Stand-in for warm CD routes until they exist: no route is registered, so
// a Setloc matches nothing and no route paces or holds the stream.
#include "cdrom/cdrom_state.h"

void cdrom_warm_routes_on_setloc(int32_t) {}
void cdrom_warm_routes_reset() {}
int32_t cdrom_warm_route_rate() { return 0; }
void cdrom_warm_route_note_wait(uint32_t) {}
void cdrom_warm_route_note_sector() {}
