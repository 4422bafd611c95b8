/* Ordering-table hints: the guest addresses of ordering tables that a
 * game-specific probe notes while a batch is drawn, kept for the debugger.
 * A note is taken only for a word-aligned address in the 32 KiB window at
 * 0x800F0000. Nothing in the runtime calls these today. All C linkage. */
#ifndef PSX_DEBUG_QV_INTRO_OT_H
#define PSX_DEBUG_QV_INTRO_OT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Tags: the 32-bit values whose bytes in memory order read the name. */
#define QV_OT_TAG_CODE 0x45444F43u /* "CODE" */
#define QV_OT_TAG_GLOW 0x574F4C47u /* "GLOW" */
#define QV_OT_TAG_BOX 0x5F584F42u  /* "BOX_" */

void psx_qv_note_wood_batch_ot(uint32_t ot);
/* The plain hint, and the tag's own hint for a known tag. */
void psx_qv_note_wood_batch_ot_tagged(uint32_t ot, uint32_t tag);
/* The CODE hint, else GLOW, else BOX_, else the plain hint (0: none). */
uint32_t psx_qv_wood_batch_ot(void);
void psx_qv_note_sibling_ot_hint(uint32_t ot);
uint32_t psx_qv_sibling_ot_hint(void);
/* Every hint 0 again. */
void psx_qv_ot_reset(void);

#ifdef __cplusplus
}
#endif

#endif
