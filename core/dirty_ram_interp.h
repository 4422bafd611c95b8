/* Dirty-RAM code tracking, the interpreter and the mixed dispatch of game
 * code.
 *
 * Code tracking (dirty_ram_interp.cpp) keeps the evidence that decides
 * whether translated code may run: which 4 KiB RAM pages hold code written
 * since load (the dirty bitmap), how the game's executable text compares
 * with the reference image it was translated from (modified and diverged
 * pages), whether each translated RAM-kernel body still matches the ROM it
 * was copied from (kernel bless), and per-page generations of pages that
 * native overlays were loaded over (overlay watch). The bus feeds it every
 * RAM store; the dispatchers ask it before running translated code.
 *
 * The interpreter and the mixed dispatch (declared at the end) run game
 * code that is modified or untranslated. */
#ifndef PSX_CORE_DIRTY_RAM_INTERP_H
#define PSX_CORE_DIRTY_RAM_INTERP_H

#include <stdint.h>

#include "core/psx_tables.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------ code tracking */

/* Page bitmaps: 64 words, page p (4 KiB) at word p / 32, bit p % 32. */
#define DIRTY_RAM_PAGE_SHIFT 12
#define DIRTY_RAM_PAGES 2048u
#define DIRTY_RAM_BITMAP_WORDS 64u
/* Kernel bodies beyond this count switch kernel bless off. */
#define PSX_KERNEL_BLESS_MAX_BODIES 4096u

extern uint32_t dirty_ram_bitmap[DIRTY_RAM_BITMAP_WORDS];
extern uint32_t overlay_watch_bitmap[DIRTY_RAM_BITMAP_WORDS];
/* Bumped when a page first becomes dirty, on every marked range and on
 * every reset or restore of the bitmap. */
extern uint32_t g_dirty_ram_code_gen;
/* The registered reference text, physical [lo, hi); hi = 0 when none. */
extern uint32_t text_ref_lo;
extern uint32_t text_ref_hi;
/* -1 undecided, 0 off, 1 on. */
extern int32_t kbless_enabled;

/* The window rules from the game configuration: start of the game's
 * compiled text (default 0x10000) and the overlay region floor (default
 * 0x98000), physical. */
extern uint32_t g_text_image_lo;
extern uint32_t g_overlay_region_floor;

/* PSX_FORCE_INTERP and PSX_SHELLWIN_INTERP, read once (-1 until read). */
extern int g_dirty_force_interp;
extern int g_dirty_shellwin_interp;

/* Questions. */
int dirty_ram_is_dirty(uint32_t address);
int dirty_ram_text_native_ok(uint32_t physical);
int dirty_ram_text_native_ok_ranges(const PsxGameCodeRange *ranges, uint32_t count);
int dirty_ram_text_native_ok_ranges_from(const PsxGameCodeRange *ranges, uint32_t count, uint32_t ignored);
int dirty_ram_text_image_registered(void);
int psx_kernel_bless_dispatchable(uint32_t address);
uint32_t overlay_watch_pagegen_sum(uint32_t address, uint32_t length);

/* The bus's RAM store path (physical address below the RAM size, width 1,
 * 2 or 4, the value being stored): dirty bit and kernel-bless invalidation
 * in the kernel area, the text comparison, the interpreter's executed-code
 * caches and the overlay page generations. The inline test keeps the
 * common store (outside every tracked range) free of calls. */
void dirty_ram_note_store_slow(uint32_t physical, uint32_t width, uint32_t value);
extern uint32_t g_dirty_ram_exec_page_bitmap[DIRTY_RAM_BITMAP_WORDS];
static inline void dirty_ram_note_store(uint32_t physical, uint32_t width, uint32_t value) {
    uint32_t page = physical >> DIRTY_RAM_PAGE_SHIFT;
    uint32_t bit = 1u << (page & 31);
    if (physical <= 0xFFFFu || physical - text_ref_lo < text_ref_hi - text_ref_lo ||
        ((g_dirty_ram_exec_page_bitmap[page >> 5] | overlay_watch_bitmap[page >> 5]) & bit))
        dirty_ram_note_store_slow(physical, width, value);
}

/* Updates. */
void dirty_ram_register_text_image(uint32_t lo, uint8_t *image, uint32_t length);
void dirty_ram_text_bless(uint32_t address, const uint8_t *bytes, uint32_t length);
void dirty_ram_clear_image_baseline(void);
void dirty_ram_mark_executable_range(uint32_t address, uint32_t length);
void overlay_watch_set_range(uint32_t address, uint32_t length);
void overlay_watch_clear_range(uint32_t address, uint32_t length);
void psx_kernel_bless_note_range(uint32_t address, uint32_t length);

/* Resets and restores. */
void dirty_ram_reset_for_boot(void);
/* Zeroes the bitmap, copies at most the current word count, bumps the
 * generation. */
void dirty_ram_set_bitmap_words(const uint32_t *words, uint32_t count);
void dirty_ram_text_guard_resync_after_restore(void);
void overlay_watch_invalidate_after_ram_restore(void);
void psx_kernel_bless_resync_after_restore(void);
/* Kernel bless undecided again, states and window cleared (memory_init). */
void psx_kernel_bless_reset_for_boot(void);

/* Diagnostics. */
uint32_t dirty_ram_get_bitmap(void);                   /* word 0 */
uint32_t dirty_ram_get_bitmap_word(uint32_t index);    /* 0 for index > 63 */
uint32_t dirty_ram_get_text_modified_word(uint32_t index);
uint32_t dirty_ram_get_text_diverged_word(uint32_t index);
uint32_t dirty_ram_get_bitmap_word_count(void);        /* 16 for 2 MiB, 64 for 8 MiB */
uint64_t dirty_ram_text_native_blocked(void);
uint64_t dirty_ram_text_diverged_pages(void);
typedef struct DirtyRamTextMismatch {
    uint32_t range_start;
    uint32_t range_length;
    uint32_t address; /* physical address of the first differing byte */
    uint8_t live;
    uint8_t reference;
} DirtyRamTextMismatch;
void dirty_ram_text_exact_mismatch_stats(uint64_t *count, DirtyRamTextMismatch *last);
/* Body count, blessed bodies, mismatched bodies, native hits, verifies,
 * invalidations, patch range count, patch skips. */
void psx_kernel_bless_stats(uint64_t out[8]);

/* ------------------------------------- the interpreter and the mixed dispatch */

/* Runs game code that is modified or untranslated: 1 = handled (the next PC
 * in cpu->pc, 0 possible), 0 = not handled (the dispatcher goes on). */
int dirty_ram_dispatch(CPUState *cpu, uint32_t target, uint32_t return_pc);

/* The interpreter's executed-code caches: one bit per page, and one bit per
 * instruction word of 8 MiB (the segment bitmap in three planes). A store
 * into a page whose bit is set clears the page's slices. */
#define DIRTY_RAM_PC_BITMAP_WORDS 65536u
extern uint32_t g_dirty_ram_exec_pc_bitmap[DIRTY_RAM_PC_BITMAP_WORDS];
extern uint32_t g_dirty_ram_dispatch_pc_bitmap[DIRTY_RAM_PC_BITMAP_WORDS];
extern uint32_t g_dirty_ram_dispatch_seg_bitmap[3][DIRTY_RAM_PC_BITMAP_WORDS];

/* What runs now and where an interrupt taken inside the interpreter
 * resumes: g_exec_phase (0 translated code, 1 interpreter, 2 native overlay
 * code, 3 translated code entered from the interpreter, an overlay or the
 * high-level BIOS layer, 4 GPU command processing); g_dirty_interp_active
 * while the interpreter runs guest code; g_dirty_safe_resume_pc the pc an
 * interrupt taken inside one of its pumps resumes at (0 outside a pump),
 * and g_cosim_dirty_pump_site which pump runs (0 none). */
extern int g_exec_phase;
extern int g_dirty_interp_active;
extern uint32_t g_dirty_safe_resume_pc;
extern uint32_t g_cosim_dirty_pump_site;

/* Drops the interpreter's pending delayed load (after a state restore). */
void dirty_ram_ld_delay_discard(void);
/* Re-bases the interpreter's interrupt-poll bookkeeping after a restore. */
void dirty_ram_irq_ambient_resync_after_restore(void);

/* The interpreter's record of the last unsupported instruction. */
extern uint32_t g_dirty_ram_last_unsupported_pc;
extern uint32_t g_dirty_ram_last_unsupported_insn;
extern const char *g_dirty_ram_last_unsupported_reason; /* null when unset */
extern uint32_t g_dirty_ram_last_unsupported_entry;
extern uint32_t g_dirty_ram_last_unsupported_entry_ra;
extern uint32_t g_dirty_ram_last_unsupported_entry_sp;
extern uint32_t g_dirty_ram_last_unsupported_insns;
extern uint64_t g_dirty_ram_unsupported_midblock;

/* The re-entry section (with its own key and trailing ",\n") and the
 * cross-probe (a bare JSON value); each returns its length, 0 or less when
 * there is nothing to report. */
int dirty_ram_re954_json(char *buffer, int size);
int dirty_ram_xprobe_json(char *buffer, int size);

/* The one-record block log and its count. */
typedef struct DirtyRamBlockLogRecord {
    uint64_t seq;
    uint32_t target, ra, a0, a1, a2, a3, t0, t1, t2, sp, frame;
} DirtyRamBlockLogRecord;
extern uint64_t g_dirty_ram_block_log_seq;
extern DirtyRamBlockLogRecord g_dirty_ram_block_log;

#ifdef __cplusplus
}
#endif

#endif
