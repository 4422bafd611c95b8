/* Guest-thread fibers: cooperative user contexts on the main thread, and
 * the table of BIOS threads that run on them in host-fiber mode.
 *
 * A fiber is a user context (getcontext/makecontext/swapcontext) with a
 * malloc'ed stack of its own; exactly one runs at a time and all emulator
 * state is shared. The host thread becomes the main fiber on first use.
 * Under AddressSanitizer every switch is announced to it, so it follows
 * the stack change.
 *
 * Guest long jumps never cross fibers: a jump always lands in the fiber
 * that armed its buffer (the exception buffer names its owner fiber), and
 * these frames hold plain C state only. */
#ifndef PSX_CORE_PSX_FIBER_H
#define PSX_CORE_PSX_FIBER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;
typedef struct PsxFiber PsxFiber;

/* A fiber's stack is never smaller than this. */
#define PSX_FIBER_MIN_STACK 8192u

/* The running fiber, making the host thread the main fiber on first call;
 * null only when its record cannot be made. */
PsxFiber *psx_fiber_convert_thread(void);
/* The running fiber; null before the host thread was converted. */
PsxFiber *psx_fiber_current(void);
/* A new fiber that will run entry(arg) on a stack of stack_bytes (at least
 * PSX_FIBER_MIN_STACK); null when memory or the context cannot be had. An
 * entry function that returns aborts the process. */
PsxFiber *psx_fiber_create(size_t stack_bytes, void (*entry)(void *), void *arg);
/* Runs `to` until something switches back; nothing when to is null or
 * already running. */
void psx_fiber_switch(PsxFiber *to);
/* 1 for the host thread's own fiber. */
int psx_fiber_is_main(const PsxFiber *fiber);
/* Frees a fiber that is neither running nor the main fiber (others are
 * ignored). */
void psx_fiber_destroy(PsxFiber *fiber);

/* PSX_FIBER_STACK_KB in bytes: 1,024 KiB when unset or empty, at least
 * 256 KiB; read once. */
size_t psx_fiber_stack_bytes(void);

/* ------------------------------------------ BIOS threads on host fibers */

/* Slots of the host-fiber thread table. */
#define PSX_HOST_THREAD_SLOTS 32

/* ChangeThread from TCB cur to TCB next in host-fiber mode (both valid and
 * different): switches to next's fiber, creating it on first use, and
 * returns once a switch comes back to cur's fiber; the result is the one
 * psx_syscall gives its caller. */
int psx_fiber_change_thread(CPUState *cpu, uint32_t cur, uint32_t next);

/* Slots in use (diagnostics and tests). */
int psx_host_threads_in_use(void);
/* Forgets every slot and frees the fibers they own, except the running one
 * (before a new boot). */
void psx_host_threads_reset(void);

#ifdef __cplusplus
}
#endif

#endif
