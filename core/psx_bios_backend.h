/* BIOS backends and the dispatcher.
 *
 * One backend per translated BIOS image: its image record, dispatch table,
 * RAM-kernel bookkeeping and dispatcher loop (core/psx_tables.h holds the
 * layouts). The registry (psx_bios_registry.cpp) holds up to eight
 * backends, seeded from the compiled-in list; exactly one is active, and
 * psx_dispatch / psx_dispatch_call forward to it.
 *
 * The dispatcher loop (psx_bios_backend.cpp, psx_dispatch_impl in
 * core/psx_runtime.h) runs translated functions one after another: each
 * leaves the next guest address in pc. It follows the BIOS call trampolines
 * at 0xA0/0xB0/0xC0 itself, maps ROM and RAM-kernel keys, finds BIOS code
 * by binary search in the image's sorted table, and hands game code,
 * modified RAM code and anything untranslated to the mixed dispatch.
 *
 * Loops nest on one stack (interrupts taken in translated code, syscalls,
 * host-initiated calls, fibers); g_psx_dispatch_depth tells the outermost.
 * Guest longjmps cross these frames: plain C state only. */
#ifndef PSX_CORE_PSX_BIOS_BACKEND_H
#define PSX_CORE_PSX_BIOS_BACKEND_H

#include <stdint.h>

#include "core/psx_tables.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ----------------------------------------------------------- the registry */

#define PSX_BIOS_REGISTRY_SLOTS 8

extern const PsxBiosBackend *psx_bios_registry[PSX_BIOS_REGISTRY_SLOTS];
extern uint32_t psx_bios_registry_count;
extern const PsxBiosBackend *psx_bios_active;

/* Published copies of the active backend (zero / null while none). */
extern PsxBiosImage psx_bios_image;
extern const PsxKernelBody *psx_bios_kernel_bodies;
extern uint32_t psx_bios_kernel_body_count;
extern const PsxKernelPatchRange *psx_bios_kernel_patch_ranges;
extern uint32_t psx_bios_kernel_patch_range_count;

/* Seeds the registry from the compiled-in list (runs as a static
 * constructor; every registry function seeds first when it has not run). */
void psx_bios_registry_ctor(void);
/* 1 when appended or already registered; 0 for a null backend or image, or
 * when every slot is taken. */
int psx_bios_register(const PsxBiosBackend *backend);
const PsxBiosBackend *psx_bios_find(const char *image_id);
/* The first backend whose image is the one kept beside the program. */
const PsxBiosBackend *psx_bios_bundled(void);
/* 1 when a registered image needs the player's own dump. */
int psx_bios_has_selectable(void);
uint32_t psx_bios_registry_seeded_count(void);
/* Makes the backend active and publishes its image and kernel tables;
 * 0 for a null backend or image. */
int psx_bios_activate(const PsxBiosBackend *backend);

/* --------------------------------------------------------- the dispatcher */

/* Runs guest code from target until it stops; nothing without an active
 * backend. */
void psx_dispatch(CPUState *cpu, uint32_t target);
/* A host-initiated guest call: runs until pc comes back to return_pc with
 * the starting stack pointer. */
void psx_dispatch_call(CPUState *cpu, uint32_t target, uint32_t return_pc);

/* A host's watch on the dispatcher: sees every target before it runs and
 * answers the target to run (the same one unless it redirects). The headless
 * runner sets it; it stays null in the program. */
typedef uint32_t (*PsxDispatchObserver)(CPUState *cpu, uint32_t target);
extern PsxDispatchObserver g_psx_dispatch_observer;

/* What an observer leaves alone, published by its owner and kept true at
 * every change of what it watches: a target whose physical address lies in
 * [lo, hi) while the cycle count is below until is answered unchanged with
 * nothing done, so a dispatch may skip the call. It holds only for the
 * observer it names (another one set in front sees every target); all zero:
 * none. */
typedef struct PsxDispatchObserverQuiet {
    PsxDispatchObserver observer;
    uint32_t lo, hi;
    uint64_t until;
} PsxDispatchObserverQuiet;
extern PsxDispatchObserverQuiet g_psx_dispatch_observer_quiet;

/* Whether the observer must see target at cycle now. */
static inline __attribute__((always_inline)) int psx_dispatch_observer_wanted(uint32_t target, uint64_t now) {
    const PsxDispatchObserver o = g_psx_dispatch_observer;
    if (!o) return 0;
    const PsxDispatchObserverQuiet *q = &g_psx_dispatch_observer_quiet;
    const uint32_t phys = target & 0x1FFFFFFFu;
    return !(o == q->observer && phys - q->lo < q->hi - q->lo && now < q->until);
}

/* Whether the dispatcher gives every address of a physical range to the
 * mixed dispatch as it is, with nothing of its own to run there: no BIOS
 * call trampoline, no shell window or shell entry, no row of the table of
 * the dispatcher loop that ran last. 0 until a loop has run. The answer
 * holds while psx_dispatch_routes_gen stays the same (it moves when a loop
 * with other parameters runs). */
int psx_dispatch_routes_to_mixed(uint32_t phys, uint32_t length);
extern uint32_t psx_dispatch_routes_gen;

/* The observer has seen target already (a round trip the mixed dispatch
 * made in place, which the observer redirected there): the dispatcher's
 * next dispatch of target does not show it to the observer again. */
void psx_dispatch_observed(uint32_t target);

/* Nesting depth of dispatcher loops. */
extern int g_psx_dispatch_depth;
/* Functions run from a dispatch table. */
extern uint64_t g_dispatch_static_hits;
/* A host-initiated guest call did not come back the way it went in. */
extern int g_psx_call_bail;
/* Call-bail counters. */
extern uint64_t g_psx_bail_first;
extern uint64_t g_psx_bail_resolved;
extern uint64_t g_psx_bail_flattened;
extern uint64_t g_psx_bail_anomaly;

#ifdef __cplusplus
}
#endif

#endif
