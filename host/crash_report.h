/* Crash, exit and last-run reports.
 *
 * Every way the process ends leaves "psx_last_run_report.json" in the
 * current directory: a normal exit (reason "atexit"), a soft exit by signal
 * (SIGINT, SIGTERM, SIGUSR1: exit status 0, reason "atexit", the signal as
 * the exit origin), a crash signal (SIGSEGV, SIGABRT: reason "signal_N",
 * then the process dies of that signal) or a fatal guest condition
 * (psx_fatal_halt: the fatal reason, exit status 1).
 *
 * The soft-exit handler never exits inside the signal handler (that would
 * run the exit handlers, such as the memory-card flush, inside a signal): it
 * records the origin and a pending exit, and the run leaves through exit(0)
 * at its next poll point (psx_soft_exit_poll). A second soft signal before
 * that restores the default action and ends the process at once.
 *
 * Nothing on these paths allocates: the report is built in a static 8 MiB
 * buffer, and an append that does not fit is skipped whole. */
#ifndef PSX_HOST_CRASH_REPORT_H
#define PSX_HOST_CRASH_REPORT_H

#include <stdint.h>

#include "core/psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The first fatal reason of the run; null while the run is healthy. */
extern const char *g_psx_fatal_reason;

/* SIGSEGV and SIGABRT -> psx_signal_handler; SIGINT, SIGTERM and SIGUSR1 ->
 * psx_soft_exit_handler; psx_atexit_handler registered with atexit. Called
 * at the very start of main. */
void psx_crash_trace_install_handlers(void);

void psx_soft_exit_handler(int sig);
void psx_signal_handler(int sig);
void psx_atexit_handler(void);

/* A soft exit was requested by signal; the poll leaves through exit(0)
 * when it was, after the runtime's orderly shutdown when one is set (so
 * that a run stopped from the terminal keeps what its shutdown saves, the
 * final overlay capture among it). The interrupt controller's polls, the
 * headless runner's loop and the host frame call the poll; the launcher's
 * frame loop takes a pending exit as its window's close request, and the
 * start-up's poll after the launcher's answer leaves. */
int psx_soft_exit_pending(void);
void psx_soft_exit_poll(void);
/* The shutdown the poll runs before it exits, once (null for none): set
 * when the console is up, cleared when the shutdown starts. */
void psx_soft_exit_set_shutdown(void (*shutdown)(void));

/* Records what started the exit (a static text); null is ignored. */
void psx_crash_trace_set_exit_origin(const char *origin);
const char *psx_crash_trace_exit_origin(void);

/* Builds and writes the report with the given reason. */
void psx_crash_trace_dump(const char *reason);

/* Copies up to length bytes of guest memory at address (scratchpad or main
 * RAM, clipped at their ends) without side effects; returns the count. */
uint32_t crash_peek_guest(uint32_t address, uint8_t *dst, uint32_t length);

/* The memory both reports show around where the guest was, in this order:
 * "ra" (64 bytes from ra - 32), "s0" (48 bytes from s0 - 16), "jal_target"
 * (64 bytes at the target of a J or JAL just before ra's delay slot; address
 * and length 0 when there is none) and "overlay_80165000" (64 bytes). ra
 * and s0 have their low two bits cleared, and are 0 without a CPU. */
typedef struct CrashRamPeek {
    const char *name;
    uint32_t address;
    uint32_t length;
} CrashRamPeek;
#define CRASH_RAM_PEEKS 4
void crash_ram_peeks_plan(const CPUState *cpu, CrashRamPeek out[CRASH_RAM_PEEKS]);

/* psx_fatal_halt is declared in core/psx_runtime.h. */

#ifdef __cplusplus
}
#endif

#endif
