/* What the display aspect and the host services use of other modules that
 * have no header of their own for it (each module implements its part, a
 * stand-in until the module exists): the mod runtime's state restore, the
 * save-state menu, the netplay core's snapshot hook, the on-screen
 * messages, the hardware renderers' state-load, interpolation and
 * native-wide calls, the runtime diagnostics' restart and probe, and the
 * host frame's input guard and pacer. C linkage but for the host frame's
 * section at the end; emulation thread only. */
#ifndef PSX_HOST_HOST_SERVICES_NEIGHBOURS_H
#define PSX_HOST_HOST_SERVICES_NEIGHBOURS_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- mod runtime ----------------------------------------------------------------- */

/* Re-checks and re-applies the mod plan's RAM writes after a state load. */
void mod_runtime_on_savestate_loaded(void);

/* ---- machine state and netplay ---------------------------------------------------- */

/* The save-state menu re-reads its slots (a new save's thumbnail). */
void psx_savestate_menu_note_slots_changed(void);
/* The netplay core's part of a rollback snapshot load. */
void psx_netplay_on_rb_snap_loaded(void);
/* A message for ms milliseconds (0 or less: 2000); at most 63 characters. */
void host_osd_push(const char *text, int ms);

/* ---- hardware renderers --------------------------------------------------------- */

/* The GPU copy of VRAM made equal to the CPU copy again, after the CPU
 * copy was replaced wholesale (a state load). */
void gl_renderer_restage_vram_after_savestate(void);
void vk_renderer_restage_vram_after_savestate(void);
/* Every present cache forgotten: the next presents redraw. */
void gl_renderer_invalidate_present(void);
/* Frame interpolation's blend: 0 linear, 1 motion-adaptive, 2 hold. */
void gl_renderer_set_interpolation_blend(int kind);
/* Narrows *num : *den to what the native-wide surface can fill for a
 * display wide_w columns wide; 1 when it changed the aspect. */
int gl_renderer_fit_wide_aspect(int wide_w, int *num, int *den);

#ifdef __cplusplus
}

#include <cstdint>

/* ---- host frame (host/host_frame_parts.h) -------------------------------------- */

/* SDL's millisecond tick, as the host frame reads it. */
uint64_t host_frame_now_ms();
/* The save-state input guard from now: input withheld for 90 ms, and at
 * most 700 ms while something stays held. */
void host_frame_set_input_guard(uint64_t now);
/* The frame pacer's deadline forgotten: its next wait re-anchors to now. */
void host_frame_pacer_restart();
#endif

#endif
