/* The native overlay dispatch's own state and entry points beyond those
 * the core calls (core/psx_neighbours.h): the dispatch proper, the native
 * call ring, the active-call stack, its counters and the continuation
 * probe. Main thread, inside guest execution. */
#ifndef PSX_OVERLAYS_OVERLAY_DISPATCH_H
#define PSX_OVERLAYS_OVERLAY_DISPATCH_H

#include <stdint.h>

#include "core/psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The dispatch of a target: 1 when it ran (cpu->pc holds where execution
 * continues), 0 when the caller must run it another way. */
int overlay_loader_dispatch_seg(CPUState *cpu, uint32_t target);

/* Native execution allowed; the blocklist (overlays/overlay_loader.h). */
uint32_t overlay_loader_native_inprogress(void);

/* One native call: written when it starts, returned set when it ends. */
typedef struct OverlayNativeCall {
    uint32_t entry;    /* the candidate's entry, or the target of a range candidate */
    uint32_t crc;      /* the candidate's expected CRC */
    uint32_t frame;    /* low 32 bits of the frame count */
    uint64_t seq;      /* from 1 */
    uint32_t returned;
} OverlayNativeCall;
/* The record of call number seq while the ring (16,384) still holds it. */
const OverlayNativeCall *overlay_native_call(uint64_t seq);
uint64_t overlay_native_calls_total(void);

/* The active-call stack: candidate indexes of the native calls running,
 * outermost first (at most 64; a call made while it is full is not
 * recorded and pops nothing). enter makes the entry the one in progress
 * and answers the previous one, which leave puts back. */
uint32_t overlay_active_enter(int index, uint32_t entry);
void overlay_active_leave(uint32_t previous);
int overlay_active_depth(void);
int overlay_active_at(int i);

typedef struct OverlayDispatchCounters {
    uint64_t would_run_native;     /* valid candidates refused: native off or blocked */
    uint64_t diffgate_interp;      /* refused by the shadow-comparison gate */
    uint64_t segment_native;       /* targets outside KSEG0 run natively */
    uint64_t segment_alias_interp; /* ... and left to the interpreter */
    uint64_t selfmod;              /* candidates blacklisted by stores into their code */
} OverlayDispatchCounters;
extern OverlayDispatchCounters g_overlay_dispatch_counters;

/* The hot counters (kept while g_overlay_native_hot_enabled): native runs
 * counted per slot, a slot keeping the last entry hashed to it. count
 * answers slot i's count and entry (0 outside the slots); clear zeroes
 * every count. */
#define OVERLAY_HOT_SLOTS 256
uint64_t overlay_hot_count(int slot, uint32_t *entry);
void overlay_hot_clear(void);

/* PSX_OVERLAY_UNIT_DEFER (read once): native calls from the interpreter
 * run as one unit. */
int overlay_unit_defer_enabled(void);

/* The continuation probe: what the last range dispatch of pc found. */
typedef struct OverlayCpsProbe {
    uint32_t pc;         /* physical; 0: none watched */
    uint64_t seen;       /* range dispatches of pc */
    uint32_t entry;      /* the entry of the candidate found, 0: none */
    int containing;      /* non-blacklisted candidates holding the address */
    int candidate;       /* the one found, -1: none */
    int range_count;
    int matched;
    uint8_t outcome;     /* 0 none found, 1 no match, 2 ran, 3 device-touched, 4 native off or blocked, 5 shadow gate */
} OverlayCpsProbe;
extern OverlayCpsProbe g_overlay_cps_probe;

#ifdef __cplusplus
}
#endif

#endif
