/* The host hotkeys: nine keyboard actions of the game window (the
 * HOST_ACTION_* values of host/host_frame_neighbours.h), each bound to up
 * to four key chords read from the "KeyMap" section of the hotkey file;
 * actions the file does not mention get built-in defaults. The host frame
 * asks whether a key event triggers an action or an action's chord is held;
 * the rewind strip and the save-state menu show the label of their action's
 * first chord. Key codes, scan codes and modifiers are SDL's. C linkage;
 * main thread only. */
#ifndef PSX_STATE_HOST_KEYMAP_H
#define PSX_STATE_HOST_KEYMAP_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The number of host actions (0..8) and of chords an action holds. */
#define HOST_KEYMAP_ACTIONS 9
#define HOST_KEYMAP_MAX_CHORDS 4

/* Clears the table, reads the file when the path is non-null, non-empty and
 * opens, then gives every action the file did not name its defaults. */
void host_keymap_load(const char *path);
/* 1 when the key event (SDL key code, scancode, modifiers) matches one of
 * the action's chords; 0 for an action out of range or without chords. */
int host_keymap_match_event(int action, uint32_t key, int scancode, uint32_t modifiers);
/* 1 when one of the action's chords is held in the keyboard state (indexed
 * by scancode, SDL_SCANCODE_COUNT entries) with the modifiers given. */
int host_keymap_down(int action, const bool *keyboard_state, uint32_t modifiers);
/* As host_keymap_match_event comparing key codes only. */
int host_keymap_match(int action, uint32_t key, uint32_t modifiers);
/* The label of the action's first chord ("Ctrl+Shift+SLASH") in buf, cut to
 * size - 1 characters; returns buf, or an empty constant for a null buffer
 * or size 0. */
const char *host_keymap_label(int action, char *buf, size_t size);

#ifdef __cplusplus
}
#endif

#endif
