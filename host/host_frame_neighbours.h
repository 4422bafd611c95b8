/* What the host frame uses of other modules that have no header of their
 * own for it (each module implements its part, a stand-in until the module
 * exists): the host keymap, on-screen messages, volume, savestates, rewind
 * and the self-check of the machine-state subsystem and its netplay
 * interface; overlay auto-capture and the code provider; the latency ring;
 * the later parts of the host frame itself (display aspect, the netplay
 * barrier); the OpenGL renderer's interpolation. All C linkage; emulation
 * thread only. With them the speed-ups, the runtime diagnostics, the
 * post-load probe and the shutdown, which have headers of their own. */
#ifndef PSX_HOST_HOST_FRAME_NEIGHBOURS_H
#define PSX_HOST_HOST_FRAME_NEIGHBOURS_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- host keymap ------------------------------------------------------------------ */

/* The host actions. */
enum {
    HOST_ACTION_FULLSCREEN = 0,
    HOST_ACTION_TURBO = 1,
    HOST_ACTION_VOLUME_UP = 2,
    HOST_ACTION_VOLUME_DOWN = 3,
    HOST_ACTION_DISPLAY_PERF = 4,
    HOST_ACTION_REWIND = 5,
    HOST_ACTION_SAVE_STATE_MENU = 6,
    HOST_ACTION_SCANLINES = 7,
    HOST_ACTION_TURBO_TOGGLE = 8
};
/* Whether a key event (SDL key code, scancode, modifiers) or the keyboard
 * state (SDL_SCANCODE_COUNT entries) matches a host action. */
int host_keymap_match_event(int action, uint32_t key, int scancode, uint32_t modifiers);
int host_keymap_down(int action, const bool *keyboard_state, uint32_t modifiers);

/* ---- on-screen messages, volume ------------------------------------------------------ */

/* A message for ms milliseconds (0 or less: 2000); at most 63 characters. */
void host_osd_push(const char *text, int ms);
/* The volume moved by delta, clamped to 0..100 (the bar is shown). */
int host_volume_adjust(int delta);

/* ---- savestates and the save-state menu's overlay ---------------------------------- */

/* Non-zero when a save of the slot (0..11) was staged (the load:
 * host/bringup_neighbours.h). */
int savestate_request_save(int slot);
/* Non-zero when the slot's file exists. */
int savestate_slot_exists(int slot);
/* Shows or hides the menu's overlay with the selected slot; the open flag
 * as 0 or 1. */
int psx_savestate_menu_set_state(int open, int slot);

/* ---- rewind ------------------------------------------------------------------------------ */

int psx_rewind_toggle(void);
int psx_rewind_is_open(void);
void psx_rewind_note_frame(void);
void psx_rewind_present_tick(uint64_t now_ms);
/* The rewind view's navigation inputs held this pass. */
void psx_rewind_nav_held(int left, int right, int confirm, int cancel, uint64_t now_ms);

/* ---- the determinism self-check ---------------------------------------------------- */

/* Non-zero while the self-check replays recorded input (nothing is sampled). */
int psx_selfcheck_replay_input(void);
int psx_selfcheck_mash_override(uint16_t *word);
/* The frame's input is done; multitap_missing: more than two offline pads
 * are configured and the multitap is still off. */
void psx_selfcheck_finish_frame(int multitap_missing);
/* Non-zero while the self-check has locked input (no late re-sample). */
int psx_selfcheck_input_locked(void);
/* Carries out a load the self-check staged during the frame. */
void psx_selfcheck_flush_load(void);
int psx_selfcheck_resim_active(void);

/* ---- netplay interface (offline in this build) ---------------------------------------- */

int psx_netplay_active(void);
int psx_netplay_is_host(void);
int psx_netplay_is_resimulating(void);
int psx_netplay_request_save(int slot);
int psx_netplay_request_load(int slot);
/* Ends the frame's input for the session (netplay samples in the barrier). */
void psx_netplay_finish_frame(void);
void psx_netplay_rb_flush_resume(void);
int psx_netplay_rb_tip_holding(void);
/* Frames the session may still run without pacing to catch up. */
int psx_netplay_catchup_budget(void);
void psx_netplay_catchup_consume_frame(void);

/* ---- runtime-compiled overlays -------------------------------------------------------- */

void overlay_autocapture_tick(void);
/* A background code producer: its name and operations (poll may be null). */
typedef struct CodeProvider {
    const char *name;
    int (*configured)(void);
    int (*request)(void);
    int (*busy)(void);
    void (*poll)(void);
} CodeProvider;
/* The active provider; never null. */
const CodeProvider *code_provider_active(void);

/* ---- latency ring ------------------------------------------------------------------- */

/* Opens the frame's record (its input time); stamps the input time again. */
void latency_ring_frame_begin(void);
void latency_ring_restamp_input(void);
/* Point 1 is the paced moment. */
long latency_ring_mark(unsigned point);


/* ---- display aspect and widescreen projection ------------------------------------------ */

/* The last projection mode applied; -1 makes the next refresh apply. */
extern int g_ws_projection_mode;
void refresh_widescreen_projection(void);
/* The display aspect following the window's shape (adaptive aspect). */
void refresh_adaptive_display_aspect(void);

/* ---- netplay barrier and presentation -------------------------------------------------- */

/* 0 at once without a session. */
int netplay_barrier_admit(int admit_slot);
/* Leaves the session; returns only when returning to the lobby. */
void netplay_soft_exit(const char *reason);
/* The netplay 24-bit present divider: 1 when this frame is not presented. */
int netplay_depth24_present_skip(void);
/* Rollback resimulation: 1 when the last image is held instead. */
int netplay_resim_present_hold(void);

/* ---- OpenGL renderer ------------------------------------------------------------------ */

/* 1 when frame interpolation paces presents itself. */
int gl_renderer_interpolation_owns_cadence(void);
void gl_renderer_set_scanlines(int on, float strength);

#ifdef __cplusplus
}

#include "host/runtime_shutdown.h"
#endif

#include "host/post_load_probe.h"
#include "host/runtime_diagnostics.h"

#endif
