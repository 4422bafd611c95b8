// The headless runner's present (--present, --window WxH, --screenshot
// FILE): the runner's window shown and the chosen renderer's present path
// set up as the program's bring-up does it, then the host frame's present
// after each frame's own work, and a screenshot through the present
// mailbox at the last frame's present. The runner never paces.
#pragma once

#include <cstdint>

typedef struct SDL_Window SDL_Window;
struct HeadlessOptions;

// After the renderer has started: with --present, the window (the OpenGL
// or Vulkan renderer's, or one made here for software) shown at --window's
// size, titled with the process id, and the video globals the present path
// reads set (nearest sampling, the scale, a 4:3 display aspect). Vulkan
// needs an X server; its presents take no screenshots, so its --screenshot
// is the window read back from the X server (xwd's dump file). Without
// --present the start-up's headless flag is set (no present captures).
void headless_present_setup(const HeadlessOptions &o, SDL_Window *renderer_window);

// When the runner engages widescreen (mode as gpu_ws_configure took it):
// the host's engagement globals and the projection it applied, and the
// aspect handed to the display-aspect setters, so the host frame's present
// shows the frame as the program's host frame would (native-wide from the
// wide surface, squash stretched to the aspect).
void headless_present_engage_widescreen(int num, int den, bool native_wide, int mode);

// At the end of a frame's own work; last when it is the run's last frame
// (a pending --screenshot is posted before its present and checked after).
void headless_present_frame(bool last);

// When the run ends by another stop than its frame limit: one more present
// of the display as it is, with the --screenshot not yet taken.
void headless_present_end();

// 0, or 1 after a screenshot that was not written (its line printed).
int headless_present_failed();
