// Stand-ins for the shell's binding captures until they exist: no "Map
// All" sequence runs; a quit or window close request sets the close flag;
// with no capture running a gamepad or joystick button press arms gamepad
// navigation and every event reaches the UI, while a running capture
// takes every event and arms nothing; the d-pad poll does nothing.
#include <SDL3/SDL_events.h>
#include <imgui_impl_sdl3.h>

#include "launcher/launcher_shell.h"

int s_automap_i = -1;

void launcher_shell_route_event(LauncherPlatform *, LauncherModel *model, const SDL_Event *event) {
    if (event->type == SDL_EVENT_QUIT || event->type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) g_close_requested = true;
    if (model->capture_active || model->hotkey_capture || model->camera_capture) return;
    if (event->type == SDL_EVENT_GAMEPAD_BUTTON_DOWN || event->type == SDL_EVENT_JOYSTICK_BUTTON_DOWN)
        s_pad_nav_armed = true;
    ImGui_ImplSDL3_ProcessEvent(event);
}

void launcher_shell_dpad_poll(LauncherModel *) {}
