/* The overlay's built-in 5x7 upper-case font: one 35-bit mask per glyph,
 * row r (0 = top) in bits 5r to 5r+4, bit 4 of a row its leftmost column. */
#ifndef PSX_LAUNCHER_VORLIN_RUNTIME_UI_FONT_H
#define PSX_LAUNCHER_VORLIN_RUNTIME_UI_FONT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The glyph of a character below 128: lower case as the capitals, every
 * character without a glyph of its own as the fallback. */
uint64_t vorlin_runtime_ui_glyph(unsigned char c);

#ifdef __cplusplus
}
#endif

#endif
