// TEMPORARY until the host frame lands: what the speed-ups use of modules
// with no header of their own.
#ifndef PSX_HOST_HOST_SPEEDUPS_NEIGHBOURS_H
#define PSX_HOST_HOST_SPEEDUPS_NEIGHBOURS_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { HOST_ACTION_TURBO = 1 };
int host_keymap_down(int action, const bool *keyboard_state, uint32_t modifiers);
void host_osd_push(const char *text, int ms);
void load_transition_note(int reading, int loading, int turbo, int load_run);
long latency_ring_mark(unsigned point);
int psx_netplay_active(void);
int psx_selfcheck_resim_active(void);
int psx_netplay_is_resimulating(void);

#ifdef __cplusplus
}
void host_frame_pace(double period_ms);
#endif

#endif
