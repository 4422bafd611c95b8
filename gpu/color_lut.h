/* Screen colour tables: each of the 32,768 15-bit PS1 colours mapped to the
 * 8-bit RGB that a kind of television (consumer CRT, composite set,
 * Trinitron tube) shows on an sRGB or Display P3 monitor. Kind 0 ("raw") is
 * the plain 5-to-8-bit expansion, the pass-through table. */
#ifndef GPU_COLOR_LUT_H
#define GPU_COLOR_LUT_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { SCREEN_RAW = 0, SCREEN_CRT = 1, SCREEN_COMPOSITE = 2, SCREEN_TRINITRON = 3 };

typedef struct ColorLutParams {
    int kind;     /* SCREEN_* */
    double gamma; /* negative: the kind's default */
    int target;   /* 1 Display P3 primaries, anything else sRGB */
} ColorLutParams;

/* 32,768 RGB triples indexed by the 15-bit colour, then a flag byte that is
 * 1 for the pass-through table (98,305 bytes). */
typedef struct ColorLut {
    uint8_t rgb[32768 * 3];
    uint8_t passthrough;
} ColorLut;

/* "raw", "crt", "composite", "trinitron" (exact, case-sensitive); false for
 * null or any other name, leaving *kind unchanged. */
bool screen_kind_from_name(const char *name, int *kind);

/* A new table (null when allocation fails); no parameters or kind 0 give the
 * pass-through table. */
ColorLut *color_lut_create(const ColorLutParams *params);
void color_lut_destroy(ColorLut *lut);
bool color_lut_is_passthrough(const ColorLut *lut);
/* The entry of (colour & 0x7FFF). */
void color_lut_map555(const ColorLut *lut, uint16_t colour, uint8_t *r, uint8_t *g, uint8_t *b);

/* Matrices, row-major 3x3. Primaries as chromaticities (x, y) of red,
 * green, blue and white. */
typedef struct ColorPrimaries {
    double xy[4][2];
} ColorPrimaries;
void rgb_to_xyz(const ColorPrimaries *p, double m[9]);
void mat_inverse(const double m[9], double out[9]);

#ifdef __cplusplus
}
#endif

#endif
