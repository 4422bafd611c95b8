/* BIOS backends and the dispatcher: the dispatcher's shared state. */
#ifndef PSX_CORE_PSX_BIOS_BACKEND_H
#define PSX_CORE_PSX_BIOS_BACKEND_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Nesting depth of dispatcher loops. */
extern int g_psx_dispatch_depth;
/* A host-initiated guest call did not come back the way it went in. */
extern int g_psx_call_bail;
/* Call-bail counters. */
extern uint64_t g_psx_bail_first;
extern uint64_t g_psx_bail_resolved;
extern uint64_t g_psx_bail_flattened;
extern uint64_t g_psx_bail_anomaly;

#ifdef __cplusplus
}
#endif

#endif
