/* The debug server's input override: a forced pad word (held or for a few
 * frames), forced analog sticks and a scripted route of up to 4,096 steps,
 * with the getters the frame's input step consults while the server runs;
 * and the turbo switch the frame pacer consults. The emulation thread owns
 * all of it. C linkage. */
#ifndef PSX_DEBUG_INPUT_OVERRIDE_H
#define PSX_DEBUG_INPUT_OVERRIDE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DEBUG_INPUT_ROUTE_STEPS 4096u

/* The pad word for this frame, or -1 for none; advances the route or the
 * override's frame count by one frame. */
int32_t debug_server_get_input_override(void);
/* 1 with the four forced stick values (lx, ly, rx, ry) in out, 0 when the
 * sticks are not forced. */
int debug_server_get_axis_override(uint8_t out[4]);
int debug_server_turbo_enabled(void);
/* The override as it stands, without consuming a frame: the word (-1 for
 * none), its frames left (0 or less: held), the four axis bytes and
 * whether they are forced. Each pointer may be null. */
void input_override_peek(int32_t *word, int32_t *frames, uint8_t axes[4], int *axes_forced);

/* The commands' steps (each mirrors one command). */
void input_override_set(int32_t buttons, int32_t frames, const int axes[4]);
void input_override_clear(void);
void input_route_clear(void);
/* 0 appended; else the error text. */
const char *input_route_append(int frames, int buttons);
/* 0 started; else the error text. */
const char *input_route_start(void);
void input_route_stop(void);
void input_route_status(int *active, uint32_t *steps, uint32_t *index, uint32_t *remaining);
void debug_turbo_set(int on);

/* Whether the server is started (server start and shutdown set it): only
 * then do the frame's input step and the pacer consult the getters. */
void debug_input_set_live(int on);
int debug_input_live(void);
/* The frame's override while the server is started: 1 with the word in
 * *word and *sticks_forced telling whether sticks holds forced sticks; 0
 * (nothing consulted) when the server is not started or no word is
 * forced. Consults the getter once. */
int debug_input_take_frame(uint16_t *word, uint8_t sticks[4], int *sticks_forced);
/* Turbo while the server is started. */
int debug_turbo_live(void);

#ifdef __cplusplus
}
#endif

#endif
