// The save-state menu (host/savestate_menu.h) and its modal loop.
#include "host/savestate_menu.h"

#include <cstdio>

#include <SDL3/SDL.h>

#include "host/crash_report.h"
#include "host/freeze_heartbeat.h"
#include "host/bringup_neighbours.h"
#include "host/host_frame_neighbours.h"
#include "host/host_frame_parts.h"
#include "host/startup_globals.h"
#include "input/host_pad.h"

namespace {

// Runs a modal slot picker for saving and loading states. savestate_menu_toggle opens it, and
// savestate_menu_run then polls the keyboard and the gamepad until something clears
// savestate_menu_open. Both inputs end in the same move, submit and close steps, and changes to
// the open flag or the slot are passed on through publish(). A save or load is only requested
// here, and the menu closes when the request is accepted.
constexpr int kSlots = 12;
// A held direction steps again after this long.
constexpr uint64_t kRepeatMs = 160;
// A stick pushed past this counts as a direction.
constexpr int kStickPush = 16000;

int savestate_menu_open = 0;
int savestate_menu_slot = 0;
uint32_t savestate_menu_open_key = 0;  // 0: opened by the gamepad, or that key released
// Set on opening; while it is set the gamepad chord cannot close the menu, until a pass finds the
// chord released.
int savestate_menu_ignore_toggle_release = 0;

// The gamepad's inputs last pass, the direction held and when it last stepped.
struct MenuPadMemory {
    // Kept so that a button acts when it goes down and not on every pass while it is held.
    bool load = false, save = false, cancel = false, chord = false;
    int direction = 0;
    uint64_t last_step_ms = 0;
};
MenuPadMemory s_pad;

void publish() { psx_savestate_menu_set_state(savestate_menu_open, savestate_menu_slot); }

void select_slot(int slot) {
    savestate_menu_slot = slot;
    publish();
}

void close_menu() {
    savestate_menu_open = 0;
    publish();
}

void close_with_message() {
    close_menu();
    host_osd_push("Save states closed", 800);
}

// Netplay lets only the host save or load.
bool refused_in_netplay() {
    // Outside netplay, and for the netplay host, nothing is refused.
    if (!psx_netplay_active() || psx_netplay_is_host()) return false;
    host_osd_push("Save states are host-only in netplay", 1500);
    return true;
}

void save_selected() {
    if (refused_in_netplay()) return;
    const int staged = psx_netplay_active() ? psx_netplay_request_save(savestate_menu_slot)
                                            : savestate_request_save(savestate_menu_slot);
    // A request that was not accepted leaves the menu open, so the player can try again or pick
    // another slot.
    if (staged) close_menu();
}

// ---- one pass --------------------------------------------------------------------------

// The slot a digit key selects, else -1.
int slot_for_key(SDL_Keycode key) {
    // The key codes of 1 to 9 are consecutive, so the "3" key gives slot 2. The keys 0, minus and
    // equals continue the row up to slot 11.
    if (key >= SDLK_1 && key <= SDLK_9) return int(key - SDLK_1);
    switch (key) {
    case SDLK_0: return 9;
    case SDLK_MINUS: return 10;
    case SDLK_EQUALS: return 11;
    default: return -1;
    }
}

void key_down(const SDL_KeyboardEvent &key) {
    // Keyboard auto-repeat is ignored: a held arrow key moves one slot, unlike a held gamepad
    // direction.
    if (key.repeat) return;
    // The key that opened the menu may also be the one that closes it, so it is ignored until
    // menu_events has seen it released.
    if (savestate_menu_open_key != 0 && uint32_t(key.key) == savestate_menu_open_key) return;
    const int slot = slot_for_key(key.key);
    const bool shift = (key.mod & SDL_KMOD_SHIFT) != 0;
    // Slot keys are tested first, so a menu hotkey bound to one of them selects a slot here
    // instead of closing the menu.
    if (slot >= 0) {
        select_slot(slot);
    } else if (host_keymap_match_event(HOST_ACTION_SAVE_STATE_MENU, uint32_t(key.key), int(key.scancode),
                                       uint32_t(key.mod)) ||
               key.key == SDLK_ESCAPE || key.key == SDLK_BACKSPACE) {
        close_with_message();
    } else if (key.key == SDLK_LEFT || key.key == SDLK_UP) {
        savestate_menu_move(-1);
    } else if (key.key == SDLK_RIGHT || key.key == SDLK_DOWN) {
        savestate_menu_move(+1);
    } else if (key.key == SDLK_RETURN || key.key == SDLK_KP_ENTER || key.key == SDLK_SPACE) {
        savestate_menu_submit(shift ? 1 : 0);
    } else if (key.key == SDLK_S) {
        savestate_menu_submit(1);
    } else if (key.key == SDLK_L) {
        savestate_menu_submit(0);
    }
}

void menu_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (host_frame_modal_device_event(event)) continue;
        switch (event.type) {
        case SDL_EVENT_KEY_UP:
            if (uint32_t(event.key.key) == savestate_menu_open_key) savestate_menu_open_key = 0;
            break;
        case SDL_EVENT_KEY_DOWN:
            // An earlier event of the same pass may have closed the menu. The rest of the queue is
            // still drained, but its key presses do nothing.
            if (savestate_menu_open) key_down(event.key);
            break;
        default:
            break;
        }
    }
}

// The direction the gamepad holds: -1 previous, +1 next (next wins), 0 none.
int pad_direction(SDL_Gamepad *pad) {
    const int x = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTX);
    const bool next = SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_DPAD_RIGHT) ||
                      SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_DPAD_DOWN) || x > kStickPush;
    const bool previous = SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_DPAD_LEFT) ||
                          SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_DPAD_UP) || x < -kStickPush;
    return next ? 1 : previous ? -1 : 0;
}

void menu_gamepad() {
    SDL_Gamepad *pad = g_players.gamepad;
    if (!pad) return;
    const bool load = SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_SOUTH);
    const bool save = SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_WEST);
    const bool east = SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_EAST);
    bool cancel = east && !s_pad.cancel;
    const bool chord = hotkey_pad_binding_down(g_hotkey_pad_save_state_menu);
    const int direction = pad_direction(pad);
    const uint64_t now = host_frame_now_ms();

    // The chord that opened the menu must be let go before it closes it.
    if (savestate_menu_ignore_toggle_release) {
        if (!chord) savestate_menu_ignore_toggle_release = 0;
    } else if (chord && !s_pad.chord) {
        cancel = true;
    }
    // The open flag is tested again before each action, because the one before it may have closed
    // the menu; load and cancel pressed together must not both act.
    if (savestate_menu_open && load && !s_pad.load) savestate_menu_submit(0);
    if (savestate_menu_open && save && !s_pad.save) save_selected();
    if (savestate_menu_open && cancel) close_with_message();
    if (direction == 0) {
        // Forgetting the direction lets the next push step at once, without waiting for the repeat
        // time.
        s_pad.direction = 0;
    } else if (savestate_menu_open && (direction != s_pad.direction || now - s_pad.last_step_ms >= kRepeatMs)) {
        savestate_menu_move(direction);
        s_pad.direction = direction;
        s_pad.last_step_ms = now;
    }

    // Recorded even if this pass closed the menu, and only after the comparisons above have used
    // the old values.
    s_pad.load = load;
    s_pad.save = save;
    s_pad.cancel = east;
    s_pad.chord = chord;
}

}  // namespace

void savestate_menu_toggle(uint32_t key) {
    if (savestate_menu_open) {
        close_with_message();
        return;
    }
    savestate_menu_open_key = key;
    savestate_menu_ignore_toggle_release = 1;
    savestate_menu_open = 1;
    publish();
}

void savestate_menu_move(int delta) {
    // Wraps at both ends. The remainder of a negative number is negative in C++, hence the added
    // kSlots: from slot 0, -1 gives -1, then 11; from slot 11, +1 gives 0.
    select_slot(((savestate_menu_slot + delta) % kSlots + kSlots) % kSlots);
}

void savestate_menu_submit(int save) {
    if (save) {
        save_selected();
        return;
    }
    const int slot = savestate_menu_slot;
    // Only loading needs a filled slot; saving has branched off above. The message counts slots
    // from 1.
    if (!savestate_slot_exists(slot)) {
        char text[32];
        std::snprintf(text, sizeof text, "Slot %d is empty", slot + 1);
        host_osd_push(text, 1200);
        return;
    }
    host_frame_set_input_guard(host_frame_now_ms());
    if (refused_in_netplay()) return;
    const int staged = psx_netplay_active() ? psx_netplay_request_load(slot) : savestate_request_load(slot);
    if (staged && savestate_menu_open) close_menu();
}

void savestate_menu_run() {
    if (!savestate_menu_open) return;
    // Must be paired with the resume after the loop, so a return added inside the loop would leave
    // the heartbeat paused.
    freeze_heartbeat_set_paused(1);
    while (savestate_menu_open) {
        psx_soft_exit_poll();
        menu_events();
        // Skipped when a key has just closed the menu, so the gamepad does not act in the same
        // pass.
        if (savestate_menu_open) menu_gamepad();
        host_frame_modal_pause();
    }
    freeze_heartbeat_set_paused(0);
    host_frame_set_input_guard(host_frame_now_ms());
}
