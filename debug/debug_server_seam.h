/* Test-only hooks of the debug server: weak references the program leaves
 * unresolved (null), which a test binary defines to add command rows and to
 * shorten the busy wait, the send budget and the receive deadline. */
#ifndef PSX_DEBUG_DEBUG_SERVER_SEAM_H
#define PSX_DEBUG_DEBUG_SERVER_SEAM_H

#include "debug/debug_server_io.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DEBUG_LIMIT_BUSY_MS 0    /* the wait for the emulation thread, 30,000 */
#define DEBUG_LIMIT_BUDGET_MS 1  /* the send budget of one reply, 15,000 */
#define DEBUG_LIMIT_SEND_MS 2    /* one blocked send, 2,000 */
#define DEBUG_LIMIT_RECEIVE_MS 3 /* the request line's deadline, 2,000 */

/* Rows searched after the table's (null-ended), or null. */
const DebugCommand *debug_server_seam_rows(void) __attribute__((weak));
/* A limit in milliseconds, or def to keep it. */
int debug_server_seam_limit_ms(int which, int def) __attribute__((weak));

#ifdef __cplusplus
}
#endif

#endif
