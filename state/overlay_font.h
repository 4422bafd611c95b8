/* The on-screen overlays' images and their one font. Every overlay image
 * function answers 1 with module-owned ARGB8888 pixels (alpha in bits
 * 24-31, rows top to bottom, each directly after the previous one) valid
 * until its next call, with the width and height; or 0 with a null pointer
 * and sizes 0 when nothing is to be shown. Every out-pointer may be null.
 *
 * The font: 8 x 8 glyphs for the characters 32 to 126, one byte per row
 * from the top, bit 0 the leftmost pixel; other characters are drawn as
 * '?'. The rewind strip and the save-state menu carry only ' ' to 'Z'
 * (lower-case letters drawn as upper case). All C linkage. */
#ifndef PSX_STATE_OVERLAY_FONT_H
#define PSX_STATE_OVERLAY_FONT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OVERLAY_FONT_FIRST 32
#define OVERLAY_FONT_LAST 126
#define OVERLAY_GLYPH_SIZE 8

/* The eight rows of character c ('?' for one outside 32..126). */
const uint8_t *overlay_font_glyph(int c);
/* The character the strip and the menu draw for c: 'a'..'z' as upper case,
 * anything else beyond 'Z' (or below ' ') as '?'. */
int overlay_font_short_char(int c);
/* Draws text with its top-left corner at (x, y) into an image of width x
 * height pixels, each set pixel of a glyph in argb, clipped to the image;
 * short_set: the strip's and the menu's characters. The advance is 8. */
void overlay_font_draw(uint32_t *pixels, int width, int height, int x, int y, const char *text, uint32_t argb,
                       int short_set);
/* The width text takes: 8 per character. */
int overlay_font_text_width(const char *text);

/* The empty answer of an image function: 0, null and sizes 0 through the
 * pointers given. */
int overlay_image_none(const uint32_t **pixels, int *width, int *height);

#ifdef __cplusplus
}
#endif

#endif
