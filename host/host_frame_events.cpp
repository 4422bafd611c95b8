// The host frame's events: the window, gamepads coming and going, the key
// shortcuts (a table tried in order, the first match wins), then the three
// gamepad chords on their press edges and the rewind bookkeeping.
#include <cstdio>

#include <SDL3/SDL.h>

#include "cdrom/cdrom.h"
#include "host/host_frame_neighbours.h"
#include "host/host_frame_parts.h"
#include "host/host_speedups.h"
#include "host/startup_globals.h"
#include "input/host_pad.h"

namespace {

// Either Ctrl key.
constexpr uint32_t kCtrlMask = 0x00C0;
// In points of the 0..100 volume scale; host_volume_adjust clamps, so from 98 one step up ends at
// 100.
constexpr int kVolumeStep = 5;

// Last frame's held state of each gamepad chord, for press edges.
bool s_menu_chord_held = false;
bool s_rewind_chord_held = false;
bool s_fast_forward_chord_held = false;

bool action(int which, const SDL_KeyboardEvent &key) {
    return host_keymap_match_event(which, uint32_t(key.key), int(key.scancode), uint32_t(key.mod)) != 0;
}

// ---- the key table -------------------------------------------------------------------

enum KeyResult { KEY_HANDLED, KEY_END_BODY };

struct KeyRow {
    // Asked on each key press that gets as far as this row, so it must only test the key and
    // change nothing.
    bool (*matches)(const SDL_KeyboardEvent &key);
    KeyResult (*act)(const SDL_KeyboardEvent &key);
    bool on_repeat;  // a held key's repeats act too
};

// Matches only during a netplay session; offline, Escape falls through to the later rows, where
// the keymap may have bound it.
bool netplay_escape(const SDL_KeyboardEvent &key) { return key.key == SDLK_ESCAPE && psx_netplay_active(); }
// netplay_soft_exit comes back only when returning to the lobby; KEY_END_BODY then makes
// host_frame_events return 1 at once, with later events still queued and the chords and rewind
// bookkeeping skipped for this frame.
KeyResult leave_netplay(const SDL_KeyboardEvent &) {
    netplay_soft_exit("netplay_escape");
    return KEY_END_BODY;
}

bool rewind_key(const SDL_KeyboardEvent &key) { return action(HOST_ACTION_REWIND, key); }
KeyResult toggle_rewind(const SDL_KeyboardEvent &) {
    psx_rewind_toggle();
    return KEY_HANDLED;
}

bool menu_key(const SDL_KeyboardEvent &key) { return action(HOST_ACTION_SAVE_STATE_MENU, key); }
// Ignored while the rewind view is open, so the menu cannot open over it. The key code goes along
// to tell the menu which key opened it.
KeyResult toggle_menu(const SDL_KeyboardEvent &key) {
    if (!psx_rewind_is_open()) savestate_menu_toggle(uint32_t(key.key));
    return KEY_HANDLED;
}

// Fixed rather than taken from the keymap. Its row comes after rewind and the menu, so a binding
// of either that matches Ctrl+C wins.
bool reinsert_key(const SDL_KeyboardEvent &key) { return key.key == SDLK_C && (key.mod & kCtrlMask); }
KeyResult reinsert_disc(const SDL_KeyboardEvent &) {
    std::printf("[DEBUG] Forzando reinserción de CD...\n");
    debug_force_cd_reinsert();
    host_osd_push("CD reinsert", 1500);
    return KEY_HANDLED;
}

bool turbo_toggle_key(const SDL_KeyboardEvent &key) { return action(HOST_ACTION_TURBO_TOGGLE, key); }
KeyResult flip_fast_forward(const SDL_KeyboardEvent &) {
    fast_forward_toggle_flip();
    return KEY_HANDLED;
}

bool perf_key(const SDL_KeyboardEvent &key) { return action(HOST_ACTION_DISPLAY_PERF, key); }
KeyResult toggle_fps(const SDL_KeyboardEvent &) {
    fps_readout_toggle();
    return KEY_HANDLED;
}

bool scanlines_key(const SDL_KeyboardEvent &key) { return action(HOST_ACTION_SCANLINES, key); }
KeyResult flip_scanlines(const SDL_KeyboardEvent &) {
    // Changed first, because the renderer call and the message below both read the new value.
    g_video_scanlines = g_video_scanlines ? 0 : 1;
    gl_renderer_set_scanlines(g_video_scanlines, g_video_scanline_strength);
    host_osd_push(g_video_scanlines ? "Scanlines on" : "Scanlines off", 1200);
    return KEY_HANDLED;
}

bool volume_up_key(const SDL_KeyboardEvent &key) { return action(HOST_ACTION_VOLUME_UP, key); }
KeyResult volume_up(const SDL_KeyboardEvent &) {
    host_volume_adjust(kVolumeStep);
    return KEY_HANDLED;
}
bool volume_down_key(const SDL_KeyboardEvent &key) { return action(HOST_ACTION_VOLUME_DOWN, key); }
KeyResult volume_down(const SDL_KeyboardEvent &) {
    host_volume_adjust(-kVolumeStep);
    return KEY_HANDLED;
}

bool fullscreen_key(const SDL_KeyboardEvent &key) { return action(HOST_ACTION_FULLSCREEN, key); }
KeyResult toggle_fullscreen(const SDL_KeyboardEvent &) {
    if (!sdl_window) return KEY_HANDLED;
    // Asks the window itself instead of keeping a flag, so the toggle stays right when fullscreen
    // was changed elsewhere. The message names the state being entered.
    const bool fullscreen = (SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(sdl_window, !fullscreen);
    host_osd_push(fullscreen ? "Windowed" : "Fullscreen", 1500);
    return KEY_HANDLED;
}

// Order matters where two rows can match one key: the netplay exit stands first so no keymap
// binding can take Escape from it. The volume rows act on repeats so that holding the key keeps
// moving the level, while a toggle that did so would flip back and forth.
const KeyRow kKeyRows[] = {
    {netplay_escape, leave_netplay, true},
    {rewind_key, toggle_rewind, false},
    {menu_key, toggle_menu, false},
    {reinsert_key, reinsert_disc, true},
    {turbo_toggle_key, flip_fast_forward, false},
    {perf_key, toggle_fps, false},
    {scanlines_key, flip_scanlines, false},
    {volume_up_key, volume_up, true},
    {volume_down_key, volume_down, true},
    {fullscreen_key, toggle_fullscreen, false},
};

KeyResult key_down(const SDL_KeyboardEvent &key) {
    for (const KeyRow &row : kKeyRows) {
        // A repeat skips only this row and goes on down the table. If one key matched both rewind
        // and volume up, the press would toggle rewind and its repeats would raise the volume.
        if (key.repeat && !row.on_repeat) continue;
        if (row.matches(key)) return row.act(key);
    }
    return KEY_HANDLED;
}

// ---- the gamepad chords ----------------------------------------------------------------

// True on the frame the chord becomes held.
bool press_edge(int binding, bool &held_last) {
    const bool held = hotkey_pad_binding_down(binding);
    const bool edge = held && !held_last;
    // Stored on every call, edge or not: a chord held for frames 1 to 3 gives true on frame 1
    // only, and must be released before it counts again.
    held_last = held;
    return edge;
}

// press_edge stands first in each condition so that it runs even while the rewind view is open.
// With the tests swapped, the held state would go stale and a chord still held when the view
// closes would pass for a new press.
void gamepad_chords() {
    if (press_edge(g_hotkey_pad_save_state_menu, s_menu_chord_held) && !psx_rewind_is_open())
        savestate_menu_toggle(0);
    if (press_edge(g_hotkey_pad_rewind, s_rewind_chord_held) && !psx_rewind_is_open()) psx_rewind_toggle();
    if (press_edge(g_hotkey_pad_fast_forward_toggle, s_fast_forward_chord_held)) fast_forward_toggle_flip();
}

}  // namespace

int host_frame_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_EVENT_QUIT:
            // host_frame_quit does not return, so the lines below run only in a netplay session.
            if (!psx_netplay_active()) host_frame_quit();
            netplay_soft_exit("sdl_window_close");
            return 1;
        case SDL_EVENT_GAMEPAD_ADDED:
            refresh_player_devices();
            break;
        case SDL_EVENT_GAMEPAD_REMOVED:
            // Device events carry SDL's instance id; the removal of a gamepad other than the
            // player's changes nothing here.
            if (int32_t(event.gdevice.which) == g_players.joystick_id) {
                close_player(g_players);
                refresh_player_devices();
            }
            break;
        case SDL_EVENT_KEY_DOWN:
            if (key_down(event.key) == KEY_END_BODY) return 1;
            break;
        default:
            break;
        }
    }
    // Once per frame after the queue is drained, not per event, since press_edge compares one
    // frame with the last.
    gamepad_chords();
    psx_rewind_note_frame();
    psx_rewind_present_tick(host_frame_now_ms());
    return 0;
}
