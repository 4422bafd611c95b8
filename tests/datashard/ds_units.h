// The hand-written translated unit of the data-shard tests: a small BIOS
// image ("DS") whose interrupt handler notes when it ran, acknowledges every
// line and returns by RFE, so that the tests see where a replay takes an
// interrupt.
#pragma once

#include <stdint.h>

#include "core/psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DS_HANDLER 0xBFC01000u /* the RAM vector's target */

typedef struct DsHandlerObs {
    int runs;
    uint64_t clock; /* psx_get_cycle_count() at the last run's entry */
    uint32_t epc;
} DsHandlerObs;

extern DsHandlerObs ds_handler_obs;
extern const PsxBiosBackend DS_backend;

#ifdef __cplusplus
}
#endif
