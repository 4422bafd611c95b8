// The host side of the bring-up that the host frame needs at every vblank.
//
// Headless: the audio trace and the cycle core's audio pump (called once),
// "tolvane: headless frontend enabled". Windowed: SDL's hints, SDL_Init
// when the launcher left SDL down, the controller configuration and dead
// zones, the audio output, the game window with its icon and its display's
// cadence, the OpenGL or Vulkan present path (falling back to the software
// one), else SDL's 2D renderer with its logical presentation and streaming
// texture, the CPU staging buffer, and one line saying who paces frames.
// Both end by registering the host frame as the GPU's vblank callback.
//
// Main thread only.
#ifndef PSX_HOST_FRONTEND_H
#define PSX_HOST_FRONTEND_H

#include <string>

#include "host/startup_globals.h"

typedef struct SDL_Rect SDL_Rect;

// The window-size rule for a configured width (0 or less: none) at the
// display aspect num:den (den x width / num the height, integer
// arithmetic). With the display's usable bounds: the configured width, at
// least 640, else 480 lines' worth (240 x m, m 2 below 720 usable lines,
// else usable height / 360) at that aspect, at least 640; then no wider
// than the bounds, and narrowed until the height fits. Without bounds
// (null): the configured width or 480 lines' worth, at least 640,
// unclamped.
struct FrontendWindowSize {
    int width = 0, height = 0;
};
FrontendWindowSize frontend_window_size(int configured_width, int num, int den, const SDL_Rect *usable);

// The dead zones in stick units: the global one 3277 when not configured
// (negative), else clamped to 0..32767; the player's the global one when
// not configured, else clamped.
struct FrontendDeadZones {
    int global = 0, player = 0;
};
FrontendDeadZones frontend_dead_zones(int global, int player);

// What decides the present-cadence line, and the line (with its line
// end), checked in this order: driver vsync owns the cadence; no frame
// period (uncapped); vsync off in the settings, frame interpolation on or
// vsync forced off by netplay; a driver whose vsync is not trusted (WSL);
// a known panel rate; an unknown one.
struct PresentCadenceInputs {
    bool vsync_owns = false;
    double frame_period_ms = 0.0;
    double host_refresh_hz = 0.0;
    bool wall_clock_forced = false;
    bool driver_unreliable = false;
};
PresentCadenceInputs frontend_present_cadence_inputs();
std::string frontend_present_cadence_line(const PresentCadenceInputs &in);

// The bezel artwork a mod named: a relative path is taken from the
// executable's folder. Read only when it names a regular file of at most
// 32 MiB (a mod could name a device or an endless file), decoded to RGBA
// and handed to the OpenGL renderer: "tolvane: bezel artwork WxH from
// PATH", else "tolvane: bezel artwork not loaded: PATH". True when set.
bool frontend_load_bezel(const std::string &path, const char *argv0);

// The whole set-up; false after a failure's line on stderr (the process
// then ends with exit code 1). A failed OpenGL or Vulkan start falls back
// to the software present path; a missing audio device leaves the run
// silent.
bool frontend_setup(StartupValues &values);

#endif
