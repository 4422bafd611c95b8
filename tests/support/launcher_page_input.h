// Real input for the launcher window tests, sent from inside a frame (the
// page double's draw body) to the loop's own window: the pointer moved on
// the X server by SDL's warp (as the debug script's "click:" moves it; the
// UI library's SDL3 back end reads the global pointer while its window has
// focus, so a test that moves it runs on an X server of its own), and
// button, key, text and wheel events through SDL's queue, which the loop's
// next frames hand to the UI. Items are found by label through the UI
// probe's last record (armed by the test). Positions are the UI's logical
// units; the window's are worked out from its size over the UI's display.
#pragma once

#include <SDL3/SDL.h>
#include <imgui.h>

#include <cstring>
#include <string>

#include "launcher/launcher_ui_probe.h"

namespace page_input {

// The loop's window (the process opens one).
inline SDL_Window *window() {
    int count = 0;
    SDL_Window **all = SDL_GetWindows(&count);
    SDL_Window *w = all && count > 0 ? all[0] : nullptr;
    SDL_free(all);
    return w;
}

// Window units per logical unit of the UI.
inline float window_scale(SDL_Window *w) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    const float dx = ImGui::GetIO().DisplaySize.x;
    return dx > 0 && ww > 0 ? float(ww) / dx : 1.0f;
}

// The centre of the last record's item labelled label, in logical units
// of the UI; false when the record holds no such item.
inline bool item_centre(const char *label, float *x, float *y) {
    const UiProbeItem *item = ui_probe_find(label);
    if (!item) return false;
    float ox = 0, oy = 0;
    for (const UiProbeWindow &w : ui_probe_last().windows)
        if (w.name == item->window) {
            ox = w.x;
            oy = w.y;
            break;
        }
    *x = ox + item->x + item->w / 2;
    *y = oy + item->y + item->h / 2;
    return true;
}

inline void push(SDL_Event &e) {
    e.common.timestamp = SDL_GetTicksNS();
    SDL_PushEvent(&e);
}

// The pointer moved to (x, y) of the UI on the X server, and the motion
// queued ahead of what follows (the server's own motion event comes after
// the events queued in this frame).
inline bool move(float x, float y) {
    SDL_Window *w = window();
    if (!w) return false;
    const float s = window_scale(w);
    SDL_WarpMouseInWindow(w, x * s, y * s);
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_EVENT_MOUSE_MOTION;
    e.motion.windowID = SDL_GetWindowID(w);
    e.motion.x = x * s;
    e.motion.y = y * s;
    push(e);
    return true;
}

// A button pressed and released at (x, y) of the UI: the UI takes the two
// events in two frames.
inline bool button(float x, float y, Uint8 which = SDL_BUTTON_LEFT) {
    SDL_Window *w = window();
    if (!w || !move(x, y)) return false;
    const float s = window_scale(w);
    for (bool down : {true, false}) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
        e.button.windowID = SDL_GetWindowID(w);
        e.button.button = which;
        e.button.down = down;
        e.button.clicks = 1;
        e.button.x = x * s;
        e.button.y = y * s;
        push(e);
    }
    return true;
}

// The item labelled label clicked at its centre; false when the last
// record holds no such item.
inline bool click_label(const char *label) {
    float x = 0, y = 0;
    return item_centre(label, &x, &y) && button(x, y);
}

// A key pressed and released (no modifier).
inline bool key(SDL_Keycode code, SDL_Scancode scancode) {
    SDL_Window *w = window();
    if (!w) return false;
    for (bool down : {true, false}) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
        e.key.windowID = SDL_GetWindowID(w);
        e.key.key = code;
        e.key.scancode = scancode;
        e.key.down = down;
        push(e);
    }
    return true;
}

// Typed text (UTF-8); the text must outlive the frames that take it.
inline bool text(const char *utf8) {
    SDL_Window *w = window();
    if (!w) return false;
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_EVENT_TEXT_INPUT;
    e.text.windowID = SDL_GetWindowID(w);
    e.text.text = utf8;
    push(e);
    return true;
}

// The wheel turned by dy notches (positive: away from the player) with
// the pointer at (x, y) of the UI.
inline bool wheel(float x, float y, float dy) {
    SDL_Window *w = window();
    if (!w || !move(x, y)) return false;
    const float s = window_scale(w);
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_EVENT_MOUSE_WHEEL;
    e.wheel.windowID = SDL_GetWindowID(w);
    e.wheel.y = dy;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouse_x = x * s;
    e.wheel.mouse_y = y * s;
    push(e);
    return true;
}

}  // namespace page_input
