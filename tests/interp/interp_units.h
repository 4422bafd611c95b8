// The hand-written translated units of the interpreter tests: a small BIOS
// image ("IB") whose functions follow the body protocol and stand for the
// guest's exception vector and interrupt handler, and a game unit with one
// translated function in this game's text window. What each function saw
// is left in ib_obs.
#pragma once

#include <stdint.h>

#include "core/psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

#define IB_BEV_VECTOR 0xBFC00180u /* records the exception and stops */
#define IB_IRQ_HANDLER 0xBFC01000u /* acknowledges every line and the software bits, RFE, back to EPC */
#define IB_RECORD_STOP 0xBFC07000u /* records the exception (reached from a RAM vector) and stops */
#define IB_RETURN_TO_RA 0xBFC02000u /* v1 = 0xCA11, back to ra */

/* The game unit's one translated function, and what it does. */
#define IG_CALLEE 0x80180834u
enum IgCalleeMode {
    IG_RETURN_TO_RA = 0, /* v0 = 0x600D, pc = ra (the usual translated return) */
    IG_STOP_CLEAN = 1,   /* v0 = 0x600D, pc = 0 with sp and ra kept */
    IG_STOP_WILD_SP = 2  /* sp -= 0x100, pc = 0 */
};

typedef struct IbObs {
    int bev_runs;
    int record_runs;
    int irq_runs;
    uint32_t epc, cause, badvaddr, sr;
    uint32_t irq_epc, irq_istat, irq_cause;
    int callee_runs;
    int bios_call_runs;
} IbObs;

extern IbObs ib_obs;
extern int ig_callee_mode;
/* When non-zero, the interrupt handler stores 1 at this guest address. */
extern uint32_t ib_irq_flag_addr;
void ib_reset(void);

extern const PsxBiosBackend IB_backend;

#ifdef __cplusplus
}
#endif
