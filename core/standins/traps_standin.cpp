// Stand-in for system calls, traps and unknown dispatch targets until those
// modules exist: a system call asks nothing of its caller, the traps do
// nothing, an unknown target leaves nothing to run next, and call bails are
// not recorded.
#include "core/psx_runtime.h"
#include "core/traps.h"

extern "C" {

int psx_syscall(CPUState *) { return 0; }
void psx_break(CPUState *, uint32_t, uint32_t) {}
void psx_arith_overflow(CPUState *) {}
void psx_unaligned_access(CPUState *, uint32_t, uint32_t) {}
void psx_unknown_dispatch(CPUState *cpu, uint32_t, uint32_t) { cpu->pc = 0; }
void psx_bail_record(uint32_t, uint32_t, uint32_t, uint32_t) {}

}
