// The C11 translated unit's entry points, for the C++ tests.
#pragma once

#include <stddef.h>

#include "core/psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

void func_80010000(CPUState *cpu);
/* Non-zero for every runtime entry point and global the header declares. */
int c_unit_entry_points(void);
/* CPUState field offsets (in declaration order) and its size, as C sees them. */
size_t c_unit_cpustate_layout(size_t *offsets, size_t count);

#ifdef __cplusplus
}
#endif
