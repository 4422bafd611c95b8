// The program's icon, "tolvane.png" in the "assets" folder the build puts
// beside the executable (or beside the AppImage that holds it): found once
// per process, its path handed to the launcher and the image set on the
// game window. Every failure is silent and leaves SDL's default icon.
//
// The search base is the folder of $APPIMAGE when that is set and not
// empty, else of argv0, else SDL's base path, else "."; paths are made
// absolute without following links (a failure skips that base). The first
// regular file of base/assets/tolvane.png, base/tolvane.png and
// base/../assets/tolvane.png wins (the last one: a build folder beside the
// source tree). Main thread only.
#ifndef PSX_HOST_PSX_WINDOW_ICON_H
#define PSX_HOST_PSX_WINDOW_ICON_H

#include <filesystem>

typedef struct SDL_Window SDL_Window;

// The search above; an empty path when no candidate is a regular file.
std::filesystem::path find_icon_png(const char *argv0);

// The icon path of this process (possibly empty): found by the first call,
// the same text for every later call, whatever its argument.
const char *psx_window_icon_path(const char *argv0);

// Decodes the icon (stb_image, 8-bit RGBA) and sets it on the window;
// nothing for a null window, no icon, or a file that cannot be read or
// decoded.
void psx_apply_window_icon(SDL_Window *window, const char *argv0);

#endif
