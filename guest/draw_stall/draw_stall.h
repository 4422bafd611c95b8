/* The frames of draw_stall (guest/draw_stall/draw_stall.c), for the tests
 * that watch it. */
#ifndef GUEST_DRAW_STALL_H
#define GUEST_DRAW_STALL_H

/* Frames DRAW_STALL_FROM up to DRAW_STALL_TO - 1 issue no GP0 command. */
#define DRAW_STALL_FROM 400u
#define DRAW_STALL_TO 420u
/* The frames in all. */
#define DRAW_STALL_FRAMES 720u
/* Distinct waits of the stall, one a frame, then the first again. */
#define DRAW_STALL_WAITS 10u

#endif
