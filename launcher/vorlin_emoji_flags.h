/* The country-flag sheet ("assets/img/flags.png"): one PNG of 26 x 26
 * equal cells, row the first letter and column the second (A = 0); a cell
 * holds a flag when any of its pixels has a non-zero alpha. Flags are
 * rendered from it scaled down by a box filter, so regional-indicator
 * pairs draw without a system emoji font. UI thread only. */
#ifndef PSX_LAUNCHER_VORLIN_EMOJI_FLAGS_H
#define PSX_LAUNCHER_VORLIN_EMOJI_FLAGS_H

#include <stddef.h>

#include "launcher/vorlin_emoji.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Largest side of a sheet accepted, in pixels (cells up to 160 pixels). */
#define VORLIN_EMOJI_FLAGS_SIDE_MAX 4160

/* Decodes the PNG as 8-bit RGBA and keeps it when both sides are at least
 * 26, multiples of 26 and at most VORLIN_EMOJI_FLAGS_SIDE_MAX: 1; else 0,
 * and a sheet loaded before stays (null or empty path: 0). */
int vorlin_emoji_flags_load(const char *path);

int vorlin_emoji_flags_available(void); /* 1 while a sheet is loaded */

/* 1 when a sheet is loaded and the cell of the two letters (A-Z or a-z)
 * holds a flag. */
int vorlin_emoji_flags_has(char first, char second);

/* 1 when the bytes are exactly two regional indicators, with their letters
 * as 'A'-'Z'. */
int vorlin_emoji_flags_code(const char *sequence, size_t length, char *first, char *second);

/* The flag px pixels high, as wide as the cell's aspect gives: 1 with out
 * filled; 0 (out zeroed) for another letter, no sheet, an empty cell, px
 * of 0 or less, a side past 4,096 pixels or a failed allocation. */
int vorlin_emoji_flags_render(char first, char second, int px, EmojiBitmap *out);

#ifdef __cplusplus
}
#endif

#endif
