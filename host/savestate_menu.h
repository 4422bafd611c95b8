// The save-state menu: twelve slots (shown as 1..12) chosen with the keys
// 1..9, 0, -, =, the arrows or the gamepad's d-pad and left stick, saved
// and loaded with Enter/Space (Shift saves), s and l, or the gamepad's
// west and south buttons. While it is open the host frame holds the guest
// in the menu's loop (host/host_frame.h), which shows the last image again
// every 8 ms. Emulation thread only.
#ifndef PSX_HOST_SAVESTATE_MENU_H
#define PSX_HOST_SAVESTATE_MENU_H

// Saves (save != 0) or loads the selected slot. A save that is staged
// closes the menu; a load of an empty slot shows "Slot N is empty", any
// other load sets the input guard, and one that is staged closes the menu.
// In a netplay session only the host may save or load.
void savestate_menu_submit(int save);
// Moves the selection by delta, wrapping within the twelve slots.
void savestate_menu_move(int delta);

#endif
