/* Command handlers of the debug server's picture and widescreen families,
 * for the command table (debug/debug_commands.cpp): screenshots of the
 * display and of the renderers' internal and native-wide surfaces, the
 * present capture, the display ring's reading side and the VRAM dumps
 * (debug/picture_commands.cpp), and the widescreen retuning commands
 * (debug/ws_commands.cpp). Each takes the request's id and line. C linkage. */
#ifndef PSX_DEBUG_PICTURE_COMMANDS_H
#define PSX_DEBUG_PICTURE_COMMANDS_H

#ifdef __cplusplus
extern "C" {
#endif

void cmd_screenshot(int id, const char *request);
void cmd_screenshot_file(int id, const char *request);
void cmd_screenshot_hires(int id, const char *request);
void cmd_screenshot_wide_hires(int id, const char *request);
void cmd_wide_shot(int id, const char *request);
void cmd_wide_full(int id, const char *request);
void cmd_dump_buffer(int id, const char *request);
void cmd_present_shot(int id, const char *request);
void cmd_present_shot_seq(int id, const char *request);
void cmd_display_ring_stats(int id, const char *request);
void cmd_display_ring_get(int id, const char *request);
void cmd_display_ring_aux(int id, const char *request);

/* Test seam: the next picture buffer a command takes is refused, once. */
void picture_commands_fail_next_alloc(void);

void cmd_ws_aspect(int id, const char *request);
void cmd_display_aspect(int id, const char *request);
void cmd_ws_nw(int id, const char *request);
void cmd_ws_margin(int id, const char *request);
void cmd_ws_hud_mode(int id, const char *request);
void cmd_ws_aspect_cone_site(int id, const char *request);
void cmd_ws_census(int id, const char *request);
void cmd_ws_ui_groups(int id, const char *request);
void cmd_ws_backdrop_ring(int id, const char *request);
void cmd_ws_backdrop_margin(int id, const char *request);
void cmd_ws_backdrop_stretch(int id, const char *request);
void cmd_ws_dbg_stretch(int id, const char *request);
void cmd_ws_far_threshold(int id, const char *request);
void cmd_ws_dome(int id, const char *request);
void cmd_ws_dome_probe(int id, const char *request);
void cmd_scanline(int id, const char *request);
void cmd_vesk_freshfix(int id, const char *request);

#ifdef __cplusplus
}
#endif

#endif
