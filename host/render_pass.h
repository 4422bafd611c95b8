/* The checkpointed render pass: a mod runs a piece of guest code
 * speculatively (typically the game's drawing routine advanced to an
 * intermediate animation phase) so that the OpenGL renderer can capture
 * the picture as an extra frame between two real ones.
 *
 * The pass is undone completely: everything the guest code can touch is
 * saved before it and restored after it (CPU state, RAM, scratchpad,
 * instruction cache, interrupt controller, vblank phase, root counters,
 * DMA, GPU registers and the host's bookkeeping of nested guest
 * execution), guest time does not advance, no device is serviced, and a
 * guest-cycle watchdog (8,000,000 cycles; PSX_RENDER_PASS_WATCHDOG lowers
 * it) abandons a pass that runs too long by a long jump back here. During
 * the pass guest stores go through render_pass_store_to: the guest may
 * draw, acknowledge and mask interrupts, and write RAM and scratchpad; the
 * SPU, CD-ROM, root counters and other DMA channels are shielded from it.
 *
 * A pass that writes VRAM outside its rectangle or trips the watchdog is a
 * fault; eight of them disable passes until render_pass_reset_session.
 * Main thread only, between guest operations; passes never nest. Nothing
 * in this program plans or runs a pass yet: the entry points are the mod
 * API's. */
#ifndef PSX_HOST_RENDER_PASS_H
#define PSX_HOST_RENDER_PASS_H

#include <stdint.h>

#include "core/psx_neighbours.h"

#ifdef __cplusplus
extern "C" {
#endif

/* psx_mod_render_pass_status's answers. */
enum {
    RENDER_PASS_OK = 0,
    RENDER_PASS_RENDERER_UNSUITABLE = 1, /* renderer or blending not in a suitable mode */
    RENDER_PASS_RENDERER_REFUSED = 2,    /* dual CPU authority, forced refusal, high-resolution window */
    RENDER_PASS_DISABLED = 3,            /* eight faults this session */
    RENDER_PASS_SESSION_BUSY = 4,        /* netplay, a resimulation, rewind open, load/store shadow */
    RENDER_PASS_FAST_FORWARD = 5,        /* the presentation fast-forwards */
    RENDER_PASS_NOT_NOW = 6              /* a pass runs, an exception handler, a GPU linked list */
};

/* A mod's request: size at least 16, tag 1 to 65,535 (handed to the
 * callback and, on success, to the renderer as the image's tag), and the
 * pass rectangle in VRAM pixels (width and height non-zero). */
typedef struct RenderPassRequest {
    uint32_t size;
    uint32_t tag;
    uint16_t x, y, width, height;
} RenderPassRequest;

/* Runs guest code through the usual guest-call mechanism; non-zero when
 * the pass did what it meant to. */
typedef int (*RenderPassCallback)(CPUState *cpu, void *user, uint32_t tag);

typedef struct RenderPassStats {
    uint64_t plans_granted;
    uint64_t phases_planned;
    uint64_t plan_candidates;
    uint64_t plans_refused;     /* candidates existed but none fitted */
    uint64_t passes_completed;
    uint64_t faults;
    uint64_t callbacks_failed;
    uint64_t watchdog_overruns;
    uint64_t vram_writes_outside; /* outside the pass rectangle */
    uint64_t restored_exit_aborts; /* aborts that had to repair nested host scopes */
    uint64_t verifications;
    uint64_t verify_mismatches;
    uint64_t dropped_writes[6]; /* guest stores dropped, by RenderPassStoreTarget class */
    double last_ms;
    double avg_ms;
    double avg_setup_ms;
    double avg_guest_ms;
    double avg_end_ms;
    double avg_restore_ms;
    uint64_t last_guest_cycles;
    int32_t disabled;       /* for this session */
    int32_t watchdog_fired; /* during the pass now ending */
} RenderPassStats;

/* 0 when a pass may run now, else the reason (RENDER_PASS_*, or the
 * renderer's own refusal code). */
int psx_mod_render_pass_status(void);

/* Asks the renderer for the phases (16.16 fractions of the span) of the
 * presents falling within period (1 to 8) guest frames starting lead (at
 * most 8) guest frames after the current interval; up to capacity of them
 * into phases. A non-zero count opens a generation for the next pass. */
uint32_t psx_mod_render_pass_plan(uint32_t period, uint32_t lead, uint32_t *phases, uint32_t capacity);

/* Runs callback as one checkpointed pass: 1 when it completed and the
 * renderer received its image, else 0 (everything restored either way). */
int psx_mod_render_pass(CPUState *cpu, const RenderPassRequest *request, RenderPassCallback callback, void *user);

/* The counters, the dropped stores taken from g_render_pass_dropped_writes
 * (a null pointer is ignored). */
void render_pass_get_stats(RenderPassStats *out);
/* Zeroes the counters and the dropped stores, closes the open generation,
 * forgets the last restore and enables passes again. */
void render_pass_reset_session(void);

/* One guest store made during a pass (the memory system's pass store
 * path): -1 when performed into the target's RAM or scratchpad or
 * forwarded to its MMIO function, else the class it was dropped under. */
int render_pass_store_to(const RenderPassStoreTarget *target, uint32_t address, uint32_t value, uint32_t size);
/* The same classification of a physical I/O address without performing
 * anything: -1 forwarded, else the class. */
int render_pass_mmio_class(uint32_t physical_address, uint32_t value, uint32_t size);

/* The verification hash of the machine's state: registers (not the pc),
 * RAM, scratchpad, instruction cache, interrupt controller, vblank phase,
 * clock, root counters, DMA, GPU registers, then the SPU, CD-ROM, MDEC and
 * serial-port snapshots. */
uint64_t state_hash(const CPUState *cpu);

#ifdef __cplusplus
}
#endif

#endif
