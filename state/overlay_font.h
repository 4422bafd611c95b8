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
/* The same with every font pixel a scale x scale block; the advance is
 * 8 x scale. Nothing for a scale below 1. */
void overlay_font_draw_scaled(uint32_t *pixels, int width, int height, int x, int y, const char *text,
                              uint32_t argb, int short_set, int scale);
/* The controller glyphs of the legends, each in a box whose top-left corner
 * is (x, y), clipped to the image: the direction pad, a plus of a bar 5
 * pixels wide (x + 7 to x + 11, y + 1 to y + 15) and one 5 pixels tall
 * (y + 6 to y + 10, x + 2 to x + 16); the Cross, two strokes 3 pixels thick
 * from (x + 4, y + 3) to (x + 14, y + 13) and from (x + 14, y + 3) to
 * (x + 4, y + 13); the Square, the 2-pixel outline of x + 3 to x + 15 by
 * y + 2 to y + 14; the Circle, the ring of pixels within 8 of (x + 9, y + 8)
 * and not within 5 (those inside are left as they are). */
void overlay_glyph_pad(uint32_t *pixels, int width, int height, int x, int y, uint32_t argb);
void overlay_glyph_cross(uint32_t *pixels, int width, int height, int x, int y, uint32_t argb);
void overlay_glyph_square(uint32_t *pixels, int width, int height, int x, int y, uint32_t argb);
void overlay_glyph_circle(uint32_t *pixels, int width, int height, int x, int y, uint32_t argb);
/* The width text takes: 8 per character. */
int overlay_font_text_width(const char *text);

/* The empty answer of an image function: 0, null and sizes 0 through the
 * pointers given. */
int overlay_image_none(const uint32_t **pixels, int *width, int *height);

#ifdef __cplusplus
}
#endif

#endif
