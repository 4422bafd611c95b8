// The parts of the host frame kept in files of their own (events and
// shortcuts, the modal loops, rumble) and what they share. Emulation
// thread only.
#ifndef PSX_HOST_HOST_FRAME_PARTS_H
#define PSX_HOST_HOST_FRAME_PARTS_H

#include <SDL3/SDL.h>

#include <cstdint>

// ---- host_frame.cpp --------------------------------------------------------------

// SDL's millisecond tick, through the seam.
uint64_t host_frame_now_ms();
// The save-state input guard from now: input withheld for 90 ms, and at
// most 700 ms while something stays held.
void host_frame_set_input_guard(uint64_t now);
// The window was closed outside netplay: the exit origin, the orderly
// shutdown, exit status 0.
[[noreturn]] void host_frame_quit();
// One pass of a modal loop's tail: the held image shown again, the
// watchdog's heartbeat, the 8 ms pause.
void host_frame_modal_pause();
// A modal loop's window and device events: a quit ends the process, a
// gamepad added is looked for, one removed (whichever it was) closes the
// player's (its rumble stopped) and looks again. False for other events.
bool host_frame_modal_device_event(const SDL_Event &event);

// ---- host_frame_events.cpp --------------------------------------------------------

// Every pending SDL event, then the gamepad chords and the rewind
// bookkeeping; 1 when a netplay exit ends the body at once.
int host_frame_events();

// ---- savestate_menu.cpp -------------------------------------------------------------

// Opens the save-state menu (key: the key code that opened it, 0 for the
// gamepad chord) or closes it with its message.
void savestate_menu_toggle(uint32_t key);
// The menu's modal loop, while it is open.
void savestate_menu_run();

// ---- rewind_view.cpp ----------------------------------------------------------------

// The rewind view's modal loop, while it is open.
void rewind_view_run();

// ---- host_rumble.cpp ---------------------------------------------------------------

// The pad's motors sent to the player's gamepad.
void host_rumble_frame();

#endif
