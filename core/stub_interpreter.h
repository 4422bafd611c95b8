/* Entry points of an older stepping interpreter with breakpoints and an
 * instruction trace. Nothing calls them; they do nothing (interp_break_add
 * answers -1, the others that answer anything 0). The interpreter that runs
 * guest code is core/dirty_ram_interp.h's. */
#ifndef PSX_CORE_STUB_INTERPRETER_H
#define PSX_CORE_STUB_INTERPRETER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;

void interp_init(void);
int interp_step(CPUState *cpu);
int interp_run(CPUState *cpu, uint32_t max_steps);
int interp_hit_breakpoint(uint32_t pc);
int interp_break_add(uint32_t pc);
int interp_break_remove(uint32_t pc);
void interp_break_clear_all(void);
void interp_trace_enable(int on);
int interp_trace_count(void);
int interp_trace_get(int index, uint32_t *pc, uint32_t *insn);

#ifdef __cplusplus
}
#endif

#endif
