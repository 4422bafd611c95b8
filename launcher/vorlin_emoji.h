/* Emoji sequences in remote players' texts (names, lobby names, chat) and
 * their sprites: UTF-8 decoding, one emoji element (regional-indicator
 * pairs, keycaps, emoji with optional variation selector, skin-tone
 * modifier and tag run), the scan for whole sequences joined by U+200D,
 * and the sprite render. Flags (two regional indicators) are drawn from
 * the bundled flag sheet (vorlin_emoji_flags.h); this build has no system
 * colour-emoji renderer, so every other sequence stays text. UI thread. */
#ifndef PSX_LAUNCHER_VORLIN_EMOJI_H
#define PSX_LAUNCHER_VORLIN_EMOJI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A rendered sprite, owned by the caller until vorlin_emoji_free: width x
 * height RGBA pixels (straight alpha), rows top to bottom. */
typedef struct EmojiBitmap {
    int width;
    int height;
    unsigned char *pixels;
} EmojiBitmap;

/* One character of s (avail at least 1): its code point and the bytes it
 * takes (1-4). No check for overlong forms, surrogates or values past
 * U+10FFFF; a stray continuation byte, a missing or wrong continuation
 * byte or a cut sequence gives U+FFFD and one byte. */
int vorlin_emoji_utf8_decode(const unsigned char *s, size_t avail, uint32_t *code_point);

/* The byte length of the emoji element at the start of s, 0 for none. */
size_t vorlin_emoji_scan_element(const unsigned char *s, size_t avail);

/* The first emoji sequence at or after offset start of text (length
 * bytes): 1 with its start and byte length; 0 when there is none or text
 * or an out pointer is null. */
int vorlin_emoji_scan(const char *text, size_t length, size_t start, size_t *seq_start, size_t *seq_length);

/* The system renderer: "none" and 0 in this build. */
const char *vorlin_emoji_backend_name(void);
int vorlin_emoji_backend_available(void);

/* The sequence rendered px pixels high: 1 with out filled; 0 (out zeroed)
 * for a null or empty sequence, px of 0 or less, a null out, or a sequence
 * nothing here can draw (all but the sheet's flags in this build). */
int vorlin_emoji_render(const char *sequence, size_t length, int px, EmojiBitmap *out);

/* Frees the pixels and clears the record; null ignored. */
void vorlin_emoji_free(EmojiBitmap *bitmap);

/* The platform renderers, absent from this build: 0 always (out zeroed
 * when given), and "none". */
int vorlin_emoji_render_win32(const char *sequence, size_t length, int px, EmojiBitmap *out);
int vorlin_emoji_render_freetype(const char *sequence, size_t length, int px, EmojiBitmap *out);
const char *vorlin_emoji_freetype_name(void);

#ifdef __cplusplus
}
#endif

#endif
