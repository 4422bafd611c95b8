/* Linked while the tree holds no translated BIOS image: no builtin BIOS
 * backend. A guest started without a backend has nothing to run and must say
 * so. */
#include "core/psx_tables.h"

#include <stddef.h>

/* C forbids zero-length arrays; one null entry with a count of 0 stands in. */
const PsxBiosBackend *const psx_bios_builtin_registry[1] = {NULL};
const uint32_t psx_bios_builtin_registry_count = 0;
