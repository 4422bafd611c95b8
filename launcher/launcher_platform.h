/* The launcher's platform layer over SDL 3 and OpenGL: its own window with
 * an OpenGL 3.3 core context and the UI scale worked out from the display,
 * pictures decoded into RGBA pixels and uploaded as textures (optionally
 * with a colour key), and the gamepads the launcher keeps open, polled
 * once a frame with their gyro.
 *
 * The two window fits are pure functions so that their tables need no
 * display. Main (UI) thread only: the thread that opened the window. */
#ifndef PSX_LAUNCHER_LAUNCHER_PLATFORM_H
#define PSX_LAUNCHER_LAUNCHER_PLATFORM_H

#include <stdint.h>

#include "launcher/launcher_records.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SDL_Window SDL_Window;
typedef struct SDL_GLContextState *SDL_GLContext;

/* The launcher window; zeroed by launcher_platform_open. */
typedef struct LauncherPlatform {
    SDL_Window *window;     /* null until opened */
    SDL_GLContext gl_context; /* null until created */
    int width, height;      /* logical size of the UI layout */
    int pixel_width, pixel_height; /* drawable size in pixels */
    float ui_scale;         /* the display's content scale (1.0 when it reports none) */
    float input_scale;      /* window coordinates per logical unit */
} LauncherPlatform;

/* A GL texture with its size; name 0 when empty. */
typedef struct LauncherTexture {
    unsigned int name;
    int width, height;
} LauncherTexture;

/* ---- window ---------------------------------------------------------------------------- */

/* Opens the window titled title (null: "Launcher") at width x height,
 * fitted to the screen; non-zero on success. */
int launcher_platform_open(LauncherPlatform *platform, const char *title, int width, int height);
/* Sizes and scales again from the window and the display. */
void launcher_platform_refresh_metrics(LauncherPlatform *platform);
void launcher_platform_present(LauncherPlatform *platform);
/* Context and window destroyed, handles cleared; SDL shut down when the
 * quit switch is set. */
void launcher_platform_close(LauncherPlatform *platform);
/* The picture at path as the window's icon; nothing on any failure. */
void launcher_platform_set_icon(LauncherPlatform *platform, const char *path);
/* Whether closing the window (or failing to open it) shuts SDL down;
 * initially 1. */
void launcher_platform_set_quit_sdl(int quit);

/* The first fit of a requested size into a usable screen area (area_w or
 * area_h 0 or less: no area known); the size to create the window at. */
void launcher_window_first_fit(int width, int height, int area_w, int area_h, int *out_w, int *out_h);

/* The second fit, once the window exists and its scale is known. */
typedef struct LauncherWindowFit {
    int apply;              /* set the size (and place the window) */
    int width, height;      /* the size to set */
    int centred;            /* no bounds: centre on the display */
    int x, y;               /* with bounds: the window's position */
    int maximise;           /* maximise after placing */
} LauncherWindowFit;

/* width x height is the first fit's size, scale the window's input scale
 * (1.0 when not positive); has_bounds with the bounds of the window's
 * display (x, y, w, h) and the window's border sizes (top, left, bottom,
 * right). */
LauncherWindowFit launcher_window_second_fit(int width, int height, float scale, int has_bounds, int bx, int by,
                                             int bw, int bh, int top, int left, int bottom, int right);

/* ---- pictures and textures ------------------------------------------------------------- */

/* Any picture stb_image decodes, as 8-bit RGBA rows top to bottom (4 bytes
 * a pixel); null for a null or empty path, an unreadable file, a decoding
 * failure or a size that is not positive. Freed with launcher_image_free. */
unsigned char *launcher_image_load_rgba(const char *path, int *width, int *height);
void launcher_image_free(unsigned char *pixels);

/* Decoded and uploaded (a current GL context is needed); name 0 and size
 * 0 x 0 on any failure. */
LauncherTexture launcher_texture_load(const char *path);
/* As above with the first pixel's colour made transparent wherever every
 * channel lies within tolerance of it (negative tolerances count as 0). */
LauncherTexture launcher_texture_load_colorkey(const char *path, int tolerance);
void launcher_texture_free(LauncherTexture *texture);
/* The colour key over decoded pixels (what load_colorkey applies). */
void launcher_image_color_key(unsigned char *pixels, int width, int height, int tolerance);

/* ---- gamepads -------------------------------------------------------------------------- */

/* The attached gamepads into records (capacity limited to 8), opening
 * new ones and closing unplugged ones, with a gyro sample each when
 * sample_gyro is set; the number of records filled. */
int launcher_input_poll(LauncherPadInfo *records, int capacity, int sample_gyro);
/* 1 when no pad of that instance is open, or all its buttons are up and
 * its six axes lie within -7999..7999. */
int launcher_input_gamepad_at_rest(uint32_t instance);
/* Bit i while SDL gamepad button i (0..25) is down; 0 when not open. */
uint32_t launcher_input_gamepad_button_mask(uint32_t instance);
/* Every open pad closed (its gyro switched off first). */
void launcher_input_shutdown(void);

#ifdef __cplusplus
}
#endif

#endif
