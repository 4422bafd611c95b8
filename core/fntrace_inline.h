// fntrace_record's common path inline, for the mixed dispatch's round trips
// carried out in place (one for every instruction of untranslated clean
// text): the hooks and the dispatch tail here, each rare step (a stack-
// domain change, a flattened bail, the game-start test before the start,
// the function-entry trace while armed) out of line. fntrace.cpp takes the
// same body, so both are one hook. The state below is fntrace's own, lying
// here only for this body; no other module reads or writes it.
#ifndef PSX_CORE_FNTRACE_INLINE_H
#define PSX_CORE_FNTRACE_INLINE_H

#include <cstdint>

#include "core/fntrace.h"
#include "core/psx_bios_backend.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"

extern "C" {

extern uint32_t s_game_entry_phys;  // physical; 0 = not configured
extern int s_game_started;
extern uint32_t s_spdom_prev_sp;
extern uint64_t s_last_bail_flattened;
extern int s_arm_count, s_arm_record_all;
extern int s_fntrace_all_env;  // PSX_FNTRACE_ALL: -1 not read yet, 0 off, 1 on

// The rare steps, in fntrace.cpp.
void fntrace_note_sp_domain(uint32_t sp, uint32_t target, uint32_t ra);
void fntrace_note_bail_flattened(uint32_t sp, uint32_t target, uint32_t ra);
void fntrace_note_entry(CPUState *cpu, uint32_t target, int was_frozen);

}  // extern "C"

// Whether every gated step of the record has nothing to do: no mod plan,
// no text table, no parity trace, no flattened bail unnoted, the game-start
// test settled, no function-entry trace armed. Each of these moves only in
// out-of-line code (which moves g_psx_out_of_line_epoch).
inline __attribute__((always_inline)) bool fntrace_gates_off() {
    return !(g_mod_runtime_plan_pending | g_text_xlate_active | g_parity_trace_armed) &&
           g_psx_bail_flattened == s_last_bail_flattened && (s_game_started || s_game_entry_phys == 0) &&
           !(s_arm_record_all | s_arm_count | s_fntrace_all_env);
}

// The record of a dispatch to target at cycle now (psx_get_cycle_count()).
// kGatesOff: fntrace_gates_off() is known to hold, its steps are left out.
template <bool kGatesOff = false>
inline __attribute__((always_inline)) void fntrace_record_inline_at(CPUState *cpu, uint32_t target, uint64_t now) {
    if (!kGatesOff && g_mod_runtime_plan_pending) mod_runtime_on_dispatch(target);  // nothing to do without a plan

    const uint32_t ra = cpu->gpr[31], sp = cpu->gpr[29];
    FntraceDispatchTail &tail = g_disp_tail[g_disp_tail_seq & (FNTRACE_DISP_TAIL - 1)];
    tail.cycle = now;
    tail.target = target;
    tail.ra = ra;
    tail.sp = sp;
    ++g_disp_tail_seq;

    if (__builtin_expect((s_spdom_prev_sp ^ sp) > 0xFFFFu, 0)) fntrace_note_sp_domain(sp, target, ra);

    if (kGatesOff) {
        if ((target & 0x1FFFFFFFu) < 0x40u) g_insn_log_frozen = 1;
        return;
    }

    if (g_text_xlate_active) text_xlate_on_dispatch(cpu, target);  // nothing to do without a table

    if (g_parity_trace_armed) parity_trace_record(0, target, ra, sp, target, parity_rw_cb, cpu);

    if (__builtin_expect(g_psx_bail_flattened != s_last_bail_flattened, 0)) fntrace_note_bail_flattened(sp, target, ra);

    if (!s_game_started && s_game_entry_phys != 0) fntrace_maybe_mark_game_started(cpu, target);

    const int was_frozen = g_insn_log_frozen;
    if ((target & 0x1FFFFFFFu) < 0x40u) g_insn_log_frozen = 1;

    if (__builtin_expect(s_arm_record_all | s_arm_count | s_fntrace_all_env, 0))
        fntrace_note_entry(cpu, target, was_frozen);
}

inline __attribute__((always_inline)) void fntrace_record_inline(CPUState *cpu, uint32_t target) {
    fntrace_record_inline_at(cpu, target, psx_get_cycle_count());
}

#endif
