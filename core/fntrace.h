/* Function trace and game-start detection.
 *
 * fntrace_record is the dispatcher's per-dispatch hook, called once for
 * every dispatch target before the dispatcher decides where it runs: the
 * mod runtime and the live text translation look at the target, a short
 * tail of recent dispatches and a record of stack-domain changes are kept,
 * the game's start is detected, and the optional function-entry trace is
 * fed (armed targets, or everything with PSX_FNTRACE_ALL).
 *
 * The game starts at the first dispatch to its boot entry (any segment), or
 * to translated game code that still matches its registered text image;
 * starting clears the image's baseline, zeroes RAM bytes 0-15, switches the
 * CD-ROM to the game's read speed and triggers the boot capture, in that
 * order. */
#ifndef PSX_CORE_FNTRACE_H
#define PSX_CORE_FNTRACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;

void fntrace_record(CPUState *cpu, uint32_t target);
/* The game's boot entry (stored physical; the game counts as not started). */
void fntrace_set_game_range(uint32_t entry);
/* The game-start test alone (the mixed dispatch calls it on entry). */
void fntrace_maybe_mark_game_started(CPUState *cpu, uint32_t target);
/* The start actions, unconditionally (once). */
void fntrace_mark_game_started(CPUState *cpu);
int fntrace_is_game_started(void);
/* A snapshot was loaded (the machine state loader calls it). Before the
 * game has started, game code later met away from the boot entry marks the
 * game started without the start actions. */
void fntrace_note_machine_restored(void);

/* Trace arming: 0 clears the list and record-all, 0xFFFFFFFF (-1) records
 * everything, other addresses are added (at most 32, no duplicates). */
#define FNTRACE_ARM_MAX 32
void fntrace_arm(uint32_t address);
void fntrace_arm_clear(void);
int fntrace_arm_count(void);
uint32_t fntrace_arm_get(int index); /* 0 out of range */
/* Arms from an environment variable: tokens separated by blanks, tabs,
 * CR, LF, commas and semicolons; "ALL" (any case) records everything,
 * numbers (base detection) arm as above, anything else is skipped. */
void fntrace_arm_from_env(const char *variable);
/* The function-entry trace's sequence back to 0. */
void fntrace_clear(void);

/* The rings (the debug server reads them). */
typedef struct FntraceDispatchTail {
    uint64_t cycle;
    uint32_t target, ra, sp;
} FntraceDispatchTail;
#define FNTRACE_DISP_TAIL 128u
extern FntraceDispatchTail g_disp_tail[FNTRACE_DISP_TAIL];
extern uint64_t g_disp_tail_seq;

typedef struct FntraceSpDomain {
    uint64_t seq;
    uint64_t cycle;
    uint32_t prev_sp, new_sp, target, ra, thread, frame;
} FntraceSpDomain;
#define FNTRACE_SPDOM_RING 512u
extern FntraceSpDomain g_spdom_ring[FNTRACE_SPDOM_RING];
extern uint64_t g_spdom_seq;

typedef struct FntraceEntry {
    uint32_t frame, target, ra, a0, a1, a2, a3, s3, sp;
} FntraceEntry;
#define FNTRACE_RING 4194304u
extern FntraceEntry g_fntrace_ring[FNTRACE_RING];
extern uint64_t g_fntrace_seq;

/* Freezes the instruction log and the function-entry trace (a dispatch
 * below physical 0x40 sets it). */
extern int g_insn_log_frozen;

/* The parity trace's helpers: frame and cycle, and its memory reader. */
uint32_t parity_host_frame(void);
uint64_t parity_host_cycle(void);
uint32_t parity_rw_cb(CPUState *cpu, uint32_t address);

#ifdef __cplusplus
}
#endif

#endif
