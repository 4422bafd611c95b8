/* Traps, unknown dispatch targets and call-bail records: the entry points
 * besides the ones translated code calls (core/psx_runtime.h). */
#ifndef PSX_CORE_TRAPS_H
#define PSX_CORE_TRAPS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Notes a host call that did not come back the way it went in. */
void psx_bail_record(uint32_t site_ra, uint32_t site_sp, uint32_t wild_pc, uint32_t guest_sp);

#ifdef __cplusplus
}
#endif

#endif
