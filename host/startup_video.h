// The renderer and internal-resolution choice: the session's renderer
// backend, one integer scale factor from the player's internal resolution
// or supersampling, the video options handed to the GPU, the GTE and both
// hardware renderers, and a short summary on stdout. Also the launcher's
// list of internal resolutions and, once the game window exists, the
// "Match display" measurement. Netplay narrows every choice: the software
// rasteriser stays the one authority at 1x.
//
// Internal resolution to factor (ref = g_video_ref_lines, 240 when 0 or
// less; lines -1 is the display's pixel height): 1 for fewer than 2 lines
// or ref >= lines, else min(cap, ceil(lines / ref)); the cap is 32 for
// OpenGL and 4 for the other renderers.
//
// Main thread only.
#ifndef PSX_HOST_STARTUP_VIDEO_H
#define PSX_HOST_STARTUP_VIDEO_H

#include "host/startup_globals.h"

// The launcher's internal-resolution choices: the eight presets, and a
// ninth "%dx (%d lines)" for a current resolution above 1 line that is
// none of 720..4320 lines. Filled by startup_ir_launcher_list.
extern const char *g_ir_labels[9];
extern int g_ir_values[9];
extern int g_ir_count;
extern char g_ir_custom_label[48];
extern const char kIrNote[];

// The lines that the supersampling factor gives at the reference height
// ref_lines (240 when 0 or less): 1 (native) below 2; the first of 720,
// 1080, 1440, 2160, 2880, 4320 lines above ref that needs that factor;
// else factor x ref, at most 8640.
int psx_ir_from_supersampling(int factor, int ref_lines);

// psx_ir_from_supersampling(g_video_scale (1 when 0 or less),
// g_video_ref_lines), for a player who chose no internal resolution.
int internal_resolution_for_launcher(void);

// Fills the launcher's list from the current internal resolution
// (g_video_internal_res, else internal_resolution_for_launcher()).
void startup_ir_launcher_list(void);

// The factor for lines (-1: the pixel height of window's display, the
// primary display for none) under the renderer's cap (32 for OpenGL).
int startup_scale_for_lines(int lines, int renderer, struct SDL_Window *window);

// The bring-up's video steps, once, before the console's devices: the
// backend (narrowed under netplay), gpu_init, PSX_INTERNAL_RESOLUTION,
// the factor and its clamps, the texture filter, precise geometry
// (PSX_GEOMETRY_CORRECTION, PSX_PERSPECTIVE_TEXTURING, PSX_PGXP_CPU_MODE),
// scanlines (PSX_SCANLINES, PSX_SCANLINE_STRENGTH), the display aspect,
// the screen-colour model and the summary lines.
void startup_video_bringup(bool netplay);

// "Match display", once the OpenGL window exists: with the internal
// resolution -1 and a factor that reaches the picture, the factor for the
// window's display height becomes the backend's scale and the requested
// one.
void startup_video_match_display(struct SDL_Window *window);

#endif
