// Stand-in for warm CD routes until they exist: no route is registered, so
// a Setloc matches nothing.
#include "cdrom/cdrom_state.h"

void cdrom_warm_routes_on_setloc(int32_t) {}
void cdrom_warm_routes_reset() {}
