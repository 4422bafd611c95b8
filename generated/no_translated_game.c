/* Linked while no translated game units exist: an empty game dispatch
 * table, index and code-range list, so every game address goes to the
 * interpreter. The game's text window and index base are this game's, as
 * the game's own unit carries them (with no index slots no address has a
 * translated entry). */
#include "core/psx_tables.h"

#include <stddef.h>

/* C forbids zero-length arrays; one null row with a count of 0 stands in. */
const PsxGameDispatchEntry k_psx_game_dispatch[1] = {{0, 0, 0, 0, NULL}};
const uint32_t k_psx_game_dispatch_count = 0;
const uint16_t k_psx_game_dispatch_index[1] = {0};
const uint32_t k_psx_game_dispatch_index_count = 0;
const PsxGameCodeRange k_psx_game_code_ranges[1] = {{0, 0}};
const uint32_t k_psx_game_code_range_count = 0;

const uint32_t k_psx_game_text_lo = 0x180000u;
const uint32_t k_psx_game_text_hi = 0x18AFFFu;
const uint32_t k_psx_game_index_base = 0x80180834u;
