/* Game dispatch tables: the lookup from a game guest address to its
 * translated entry (core/psx_tables.h holds the generated rows, the 16-bit
 * index and the code ranges), and the checks that decide whether the
 * translated form may run.
 *
 * An entry counts only for its exact KSEG0 address: a word of the indexed
 * text whose index slot names a row with that guest address. The text
 * window (any segment) is what counts as game code. Both come from the
 * game's unit; a runner that side-loads an executable without game units
 * places the window on it with psx_game_dispatch_set_window.
 *
 * Every dispatched game address and every direct fall-through between game
 * functions performs the lookup: one bounds check, one index load, one
 * compare. */
#ifndef PSX_CORE_PSX_GAME_DISPATCH_H
#define PSX_CORE_PSX_GAME_DISPATCH_H

#include <stdint.h>

#include "core/psx_tables.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the physical address lies in the game's text window. */
int psx_game_address_in_text(uint32_t addr);
/* 1 when the address is a translated function entry or resume point. */
int psx_game_is_function_entry(uint32_t addr);
/* 1 when the entry's code ranges still match the loaded image
 * (psx_game_text_native_ok itself is declared in core/psx_runtime.h). */
int psx_game_text_native_ok_full(uint32_t addr);
/* Runs the translated entry at addr (1), or declines (0). */
int psx_dispatch_game_compiled(CPUState *cpu, uint32_t addr);
/* The row of the entry at addr, or null. */
const PsxGameDispatchEntry *psx_game_lookup(uint32_t addr);

/* Questions about a physical range, for the interpreter's page answers:
 * whether it lies wholly in the text window, and whether any word of it is
 * an entry (through any segment). Both hold while psx_game_window_gen
 * stays the same (placing or resetting the window moves it). */
int psx_game_range_in_text(uint32_t phys, uint32_t length);
int psx_game_range_has_entries(uint32_t phys, uint32_t length);
extern uint32_t psx_game_window_gen;

/* Places the text window (physical, inclusive) and the guest word address
 * of index slot 0; the unit's index keeps its slot count. 0 (nothing
 * changed) when hi is below lo. */
int psx_game_dispatch_set_window(uint32_t text_lo, uint32_t text_hi, uint32_t index_base);
/* Back to the unit's own window. */
void psx_game_dispatch_reset_window(void);

#ifdef __cplusplus
}
#endif

#endif
