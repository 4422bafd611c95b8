/* Interrupt controller and exception delivery: I_STAT/I_MASK and the COP0
 * Cause bit they drive, the vertical-blank and SPU-sample scheduling, and
 * the delivery of interrupts at block ends (translated code reaches the
 * checks through core/psx_runtime.h). */
#ifndef PSX_CORE_INTERRUPTS_H
#define PSX_CORE_INTERRUPTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;

/* I_STAT |= 1 << bit and Cause.IP2 refreshed; source names the raiser for
 * the device trace. */
void psx_irq_raise(int bit, int source);

/* Cause bit 10 (IP2) anew from I_STAT AND I_MASK; called after every
 * I_STAT or I_MASK write. */
void psx_irq_refresh_cause_ip2(void);

/* The interrupt safe point without a resume address. */
void psx_check_interrupts(CPUState *cpu);
/* The safe point at a game function entry (skipped when a check already ran
 * at this cycle for the same pc). */
void psx_check_interrupts_dispatch_entry(CPUState *cpu, uint32_t pc);
/* Before dispatching: a pending RFE leaves the running handler by longjmp. */
void psx_rfe_escape_check(CPUState *cpu);

/* Non-zero while the guest runs inside an exception handler. */
int psx_get_in_exception(void);

/* Scheduled events, stepped by the device service. */
void interrupts_advance_cycles(uint32_t cycles);
void interrupts_service_scheduled_events(void);
uint32_t interrupts_cycles_to_vblank(void);
uint32_t psx_spu_sample_event_cycles_to_next(void);
void psx_spu_sample_event_service(void);

#ifdef __cplusplus
}
#endif

#endif
