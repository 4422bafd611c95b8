// Stand-in for the interrupt controller and exception delivery until that
// module exists: nothing is ever pending or delivered, no handler runs (so
// no RFE escape is ever pending), no Cause is registered, and neither
// vertical blank nor SPU sample events are scheduled.
#include "core/interrupts.h"
#include "core/psx_runtime.h"

extern "C" {

void psx_irq_raise(int, int) {}
void psx_irq_refresh_cause_ip2(void) {}
void psx_check_interrupts(CPUState *) {}
void psx_check_interrupts_at(CPUState *, uint32_t) {}
void psx_check_interrupts_dispatch_entry(CPUState *, uint32_t) {}
void psx_rfe_escape_check(CPUState *) {}
uint32_t psx_rfe_mark_escape(void) { return 0; }
void psx_restore_state_escape(void) {}
int psx_get_in_exception(void) { return 0; }

void interrupts_advance_cycles(uint32_t) {}
void interrupts_service_scheduled_events(void) {}
uint32_t interrupts_cycles_to_vblank(void) { return 0xFFFFFFFFu; }
uint32_t psx_spu_sample_event_cycles_to_next(void) { return 0xFFFFFFFFu; }
void psx_spu_sample_event_service(void) {}

}
