/* The determinism self-check: while the game runs it proves that the
 * machine repeats itself across a snapshot restore, the property rollback
 * and rewind rely on. With PSX_RB_SELFCHECK on it opens a window every so
 * often: a raw in-memory snapshot at a basic-block edge, the pads and a
 * set of state digests recorded for each of the following frames, then
 * warm-up replays and three counted replays from the snapshot with the
 * recorded input, compared frame by frame (replay 1 against the recording:
 * the restore drift; 2 against 1: the cold differences; 3 against 2: the
 * verdict). Optionally it drives the pads itself ("mash") and injects a
 * fault to show that the comparison catches one.
 *
 * A diagnostic: every line goes to standard error with the prefix
 * "tolvane: selfcheck ". It needs the deterministic guest scheduler (a
 * reload resumes the guest through psx_scheduler_resume_at, a long jump
 * out of the host frame or the interrupt check that called it) and turns
 * itself off for good when a netplay session runs. Shard loading of the
 * overlay loader stays frozen from a window's opening to its end.
 *
 * Settings, read once by psx_selfcheck_init (decimal, clamped):
 *   PSX_RB_SELFCHECK             on when non-empty and not starting with '0'
 *   PSX_RB_SELFCHECK_INTERVAL    frames between windows, 600 (120..1000000)
 *   PSX_RB_SELFCHECK_SPAN        frames per window, 32 (4..120)
 *   PSX_RB_SELFCHECK_FAULT       fault injection, off (non-zero: on)
 *   PSX_RB_SELFCHECK_PRIME       warm-up replays, 1 (at most 4)
 *   PSX_RB_SELFCHECK_MASH        pseudo-random presses, off (non-zero: on)
 *   PSX_RB_SELFCHECK_MASH_RATE   percent of draws that press, 75 (1..100)
 *   PSX_RB_SELFCHECK_MASH_SEED   generator seed, 12648430 (1..0xFFFFFFFF)
 *
 * Main thread only. C linkage. */
#ifndef PSX_STATE_SELFCHECK_H
#define PSX_STATE_SELFCHECK_H

#include <stddef.h>
#include <stdint.h>

#include "state/netplay.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;

#define SELFCHECK_PAD_SLOTS 8
#define SELFCHECK_MAX_SPAN 120

/* The phases. */
enum {
    SELFCHECK_OFF = 0,
    SELFCHECK_ARMED = 1,        /* waiting for the next window */
    SELFCHECK_SNAP_PENDING = 2, /* waiting for a basic-block edge */
    SELFCHECK_RECORDING = 3,
    SELFCHECK_LOAD_PENDING = 4,
    SELFCHECK_REPLAYING = 5
};

/* One frame end: the pads of slots 0..7 (valid = present), then sixteen
 * digests: the core record (cpu taken with pc 0, clk, tim, ram, dirty,
 * core), av, aux, cd, spad, dma, and the serial port's five parts. */
typedef struct SelfCheckFrame {
    NetplayPadRecord pads[SELFCHECK_PAD_SLOTS];
    uint32_t cpu, clk, tim, ram, dirty, core;
    uint32_t av, aux, cd, spad, dma;
    uint32_t sio_r, sio_p, sio_m, sio_t, sio_tail;
} SelfCheckFrame;

/* ---- the callers' interface ------------------------------------------------------------ */

/* Start-up, after the savestates are configured: reads the settings and
 * arms the check (phase 1, first window at frame boundary 900), or leaves
 * it off. Idle skipping is forced off while the check is on. */
void psx_selfcheck_init(CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc);
/* The host frame, at the end of every offline frame once the pads are in;
 * hold non-zero keeps a new window from opening. */
void psx_selfcheck_finish_frame(int hold);
/* The interrupt check's safe-point poll: the window's snapshot, or a
 * reload (which does not return). */
void psx_selfcheck_poll(CPUState *cpu, uint32_t pc);
/* Right after the host frame's present: the reload that waits for it
 * (which does not return). */
void psx_selfcheck_flush_load(void);
/* Pad sampling, for every pad it stores into the serial port: staged for
 * the recording while a window waits for its snapshot or records. */
void psx_selfcheck_note_pad(int slot, uint16_t buttons, uint8_t left_x, uint8_t left_y, uint8_t right_x,
                            uint8_t right_y, int analog);
/* 1 and this frame's mash word when mashing and armed, waiting or
 * recording; else 0. */
int psx_selfcheck_mash_override(uint16_t *word);

/* Phase not 0. */
int psx_selfcheck_enabled(void);
/* Phase 2 to 5. */
int psx_selfcheck_defer_present(void);
/* Phase 3 to 5: the host frame and the render pass leave out side effects
 * of their own. */
int psx_selfcheck_resim_active(void);
/* Phase 4 or 5: the pads come from the recording, nothing is sampled. */
int psx_selfcheck_replay_input(void);
/* Phase 3 to 5: no late re-sample of the pads. */
int psx_selfcheck_input_locked(void);

/* ---- the comparison's helpers --------------------------------------------------------- */

/* The sixteen digests of the machine now, cpu's copy taken with pc 0; the
 * pads are left as they are. */
void psx_selfcheck_frame_take(const CPUState *cpu, SelfCheckFrame *out);
/* The names of the compared digests that differ, in the order cpu, clk,
 * tim, ram, dirty, av, aux, cd, spad, dma, sioR, sioP, sioM, sioT, joined
 * by ",", into out (cut to size; may be null); returns their number. The
 * pads, core and the serial port's tail are not compared. */
int psx_selfcheck_diff_parts(const SelfCheckFrame *a, const SelfCheckFrame *b, char *out, size_t size);
/* The general registers of cpu that differ from expected, at most twelve,
 * as one "tolvane: selfcheck LABEL gpr_diff n=N ..." line on standard
 * error; returns N. */
int psx_selfcheck_dump_gpr_diff(const uint32_t expected[32], const CPUState *cpu, const char *label);

/* ---- for tests ---------------------------------------------------------------------- */

/* Everything forgotten: off, the snapshot freed, the settings unread (a
 * window's freeze of the overlay loader is lifted). */
void psx_selfcheck_reset_for_tests(void);
typedef struct SelfCheckTestView {
    int phase;
    uint32_t interval, span, prime, mash_rate, mash_seed;
    int fault, mash;
    uint32_t boundary, next_window, window_no;
    uint32_t pass;       /* counted replay 1..3, 0 before the first */
    int warming;
    uint32_t prime_left;
    uint32_t replay_idx;
    int load_after_present;
    uint8_t *blob;       /* the window's raw snapshot (the module's) */
    size_t blob_len;
    uint32_t windows_pass, windows_fail;
    uint32_t mash_edges;
} SelfCheckTestView;
SelfCheckTestView psx_selfcheck_view_for_tests(void);

#ifdef __cplusplus
}
#endif

#endif
