// Stand-in for the dispatcher's shared state until the dispatcher exists:
// no loop runs, no call bails.
#include "core/psx_bios_backend.h"

extern "C" {

int g_psx_dispatch_depth = 0;
int g_psx_call_bail = 0;
uint64_t g_psx_bail_first = 0;
uint64_t g_psx_bail_resolved = 0;
uint64_t g_psx_bail_flattened = 0;
uint64_t g_psx_bail_anomaly = 0;

}
