/* Which diagnostics need to see every guest store to RAM. The inline store
 * path of translated code skips the bus's store hooks while
 * PSX_STORE_OBSERVED_DEBUG is clear in g_psx_store_quick.observers
 * (core/psx_runtime.h); this module owns that bit and keeps it set while
 * any of its users needs the hooks. Emulation thread only. C linkage. */
#ifndef PSX_DEBUG_STORE_OBSERVER_H
#define PSX_DEBUG_STORE_OBSERVER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DEBUG_STORE_USER_CARD_WATCH 0x1u /* the card data-write watch while armed */
#define DEBUG_STORE_USER_PARITY 0x2u     /* the parity trace while armed */

/* Adds (on non-zero) or removes a user; the bit follows "any user". */
void debug_store_observer_set(uint32_t user, int on);
/* The users now. */
uint32_t debug_store_observer_users(void);

#ifdef __cplusplus
}
#endif

#endif
