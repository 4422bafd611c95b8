/* The launcher's theme: seventeen colours and the spacing and size
 * metrics that every drawing function of the shell reads, built once per
 * launcher run from the configuration's theme key. */
#ifndef PSX_LAUNCHER_LAUNCHER_THEME_H
#define PSX_LAUNCHER_LAUNCHER_THEME_H

#ifdef __cplusplus
extern "C" {
#endif

/* An RGBA colour, each channel 0..1. */
typedef struct LauncherColor {
    float r, g, b, a;
} LauncherColor;

typedef struct LauncherTheme {
    LauncherColor bg;              /* window background */
    LauncherColor bg_panel;
    LauncherColor bg_frame;
    LauncherColor bg_frame_hover;
    LauncherColor bg_raised;
    LauncherColor bg_raised_hover;
    LauncherColor border;
    LauncherColor accent;
    LauncherColor accent_pressed;
    LauncherColor on_accent;       /* text on the accent */
    LauncherColor accent_text;
    LauncherColor text;
    LauncherColor text_dim;        /* row labels */
    LauncherColor ok;              /* check marks, good states */
    LauncherColor warn;            /* cross marks, problems */
    LauncherColor info;
    LauncherColor shadow;
    float space[4];  /* extra small, small, medium, large spacing */
    float sizes[4];  /* frame rounding, window rounding, control-bar extent, font size */
    float sizes2[2]; /* control height, small font size */
    float stroke;    /* outline width */
    int style_flag;  /* 1: flat frames without borders */
} LauncherTheme;

/* The palette a theme key chooses by its first two or three letters
 * without regard to case ("PS" the PlayStation one; GBA, GBC, GB, GE,
 * N64, NDS and NES the other consoles'); anything else, or null, the
 * default palette. */
LauncherTheme launcher_theme_from_key(const char *key);

#ifdef __cplusplus
}
#endif

#endif
