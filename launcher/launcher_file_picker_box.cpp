// The picker's warning box: SDL's message box with one "ok" button.
#include <SDL3/SDL.h>

#include "launcher/launcher_file_picker.h"

namespace {

void show_warning(const char *title, const char *text) {
    SDL_MessageBoxButtonData button = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "ok"};
    SDL_MessageBoxData box = {};
    box.flags = SDL_MESSAGEBOX_WARNING;
    box.title = title;
    box.message = text;
    box.numbuttons = 1;
    box.buttons = &button;
    int pressed = 0;
    SDL_ShowMessageBox(&box, &pressed);
}

}  // namespace

void (*g_launcher_picker_warning)(const char *title, const char *text) = show_warning;
