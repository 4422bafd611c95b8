/* The save-state menu's overlay: a 640 x 480 ARGB8888 image of the twelve
 * slots, three cards at a time, each with its thumbnail and the time of
 * its file, the selected one framed in gold, and the legend of the menu's
 * buttons and keys. The host's modal loop (host/savestate_menu.cpp) owns
 * the menu and passes on its state; a good save tells the image its slots
 * changed. The image is redrawn, re-reading the slots, only when asked for
 * after a change. Main thread only. All C linkage. */
#ifndef PSX_STATE_SAVESTATE_MENU_OVERLAY_H
#define PSX_STATE_SAVESTATE_MENU_OVERLAY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SAVESTATE_MENU_W 640
#define SAVESTATE_MENU_H 480

/* The menu opened (non-zero) or closed and its selected slot, clamped to
 * 0..11; the image is redrawn when either changed. Returns the open flag
 * as 0 or 1. */
int psx_savestate_menu_set_state(int open, int slot);
/* A slot's files changed: the next image re-reads them. */
void psx_savestate_menu_note_slots_changed(void);
/* 1 while the menu is open. */
int psx_savestate_menu_needs_present(void);
/* The menu image (SAVESTATE_MENU_W x SAVESTATE_MENU_H, the overlay image
 * contract of state/overlay_font.h); 0 while the menu is closed. */
int psx_savestate_menu_overlay_image(const uint32_t **pixels, int *width, int *height);

/* For tests: whether the next image is redrawn; and the module as at
 * start-up (closed, slot 0, to be redrawn). */
int psx_savestate_menu_dirty_for_tests(void);
void psx_savestate_menu_reset_for_tests(void);

#ifdef __cplusplus
}
#endif

#endif
