/* The gate of the block-end interrupt check in translated code.
 *
 * Most block ends find nothing to do: no interrupt deliverable, no handler
 * running, nothing deferred. Translated code takes that outcome inline after
 * a handful of plain loads (core/psx_runtime.h, psx_irq_check_flushed),
 * provided that nothing outside the CPU and the interrupt lines can change
 * it. Those conditions that no plain global of the clock already shows are
 * published here as bits of one word, each set by the module that owns the
 * condition while it holds and cleared when it ends; the check reads the
 * word with the render-pass flag and the idle-skip setting of the clock
 * (which tests and the host also write directly) and takes the full check
 * whenever any of them is nonzero.
 *
 * A netplay session must set PSX_IRQ_GATE_NETPLAY for as long as
 * psx_netplay_active() answers 1: its prelude runs inside the full check.
 * C11 and C++, no other include. */
#ifndef PSX_IRQ_GATE_H
#define PSX_IRQ_GATE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_IRQ_GATE_NETPLAY 0x1u /* a netplay session runs */

/* Defined with the clock (core/psx_cycles.cpp); 0 at start. */
extern uint32_t g_psx_irq_gate;

/* The same for the idle skipper's look, which the check takes inline where
 * the watched loop restarts (core/psx_runtime.h, psx_idle_quick_restart):
 * conditions that turn the look off and no plain global of the clock
 * shows. A self-check must set PSX_IDLE_GATE_SELFCHECK for as long as
 * psx_selfcheck_enabled() answers 1. Defined with the clock; 0 at start. */
#define PSX_IDLE_GATE_SELFCHECK 0x1u /* a self-check runs */
extern uint32_t g_psx_idle_gate;

static inline void psx_irq_idle_gate_set(uint32_t bit, int on) {
    if (on) {
        g_psx_idle_gate |= bit;
    } else {
        g_psx_idle_gate &= ~bit;
    }
}

static inline void psx_irq_gate_set(uint32_t bit, int on) {
    if (on) {
        g_psx_irq_gate |= bit;
    } else {
        g_psx_irq_gate &= ~bit;
    }
}

#ifdef __cplusplus
}
#endif

#endif
