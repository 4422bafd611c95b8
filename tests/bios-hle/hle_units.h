// The hand-written translated units of the BIOS high-level emulation tests:
// a BIOS image ("HB") with both anchors whose translated functions stand
// for the kernel's call tables, the boot shell and an event handler, the
// same image without anchors ("HN"), and a game unit whose one function
// stands for the translation of the vertical-blank query. What each
// function saw is left in hb_obs.
#pragma once

#include <stdint.h>

#include "core/psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HB_SHELL_ENTRY 0x80030000u    /* shell_entry_phys 0x30000: v0 = HB_SHELL_RESULT, back to ra */
#define HB_EVENT_RETURN 0x80001720u   /* deliver_event_ret */
#define HB_HANDLER 0xBFC02000u        /* an event handler: counts in HB_HANDLER_COUNT, v0 = 0x1111, back to ra */
#define HB_HANDLER_COUNT 0x80100000u  /* guest word the handler increments */
#define HB_BIOS_RESULT 0x7E57u        /* v0 of the translated A0h/B0h/C0h tables */
#define HB_SHELL_RESULT 0x5E11u

/* The game unit's one translated function: the query function's own
 * translation (v0 = HG_QUERY_RESULT, back to ra). */
#define HG_QUERY_FUNC 0x80180840u /* on an instruction-cache line */
#define HG_QUERY_RESULT 0x600Du

typedef struct HbObs {
    int table_runs[3];       /* the translated A0h, B0h, C0h tables */
    int shell_runs;
    int handler_runs;
    uint32_t handler_ra;     /* ra, phase and sp the handler was entered with */
    int handler_phase;
    uint32_t handler_sp;
    uint64_t handler_cycles; /* cycles the handler's own code charged, all runs */
    int query_runs;          /* the translated query function */
} HbObs;

extern HbObs hb_obs;
void hb_reset(void);

extern const PsxBiosBackend HB_backend;
extern const PsxBiosBackend HN_backend;

#ifdef __cplusplus
}
#endif
