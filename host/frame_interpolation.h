/* Frame interpolation schedule and guest flip tracker.
 *
 * When the display refreshes faster than the guest produces frames, the
 * renderer presents several blended frames per guest frame. The schedule
 * lays a grid of present instants at the display rate over one guest-frame
 * interval and yields, for each instant, its time and its blend weight
 * (0 = previous guest frame, 1 = current one). Intervals follow each other
 * back to back while the caller keeps up; a caller that runs more than one
 * interval ahead of the clock or falls more than four guest frames behind
 * starts a fresh grid.
 *
 * The flip tracker watches guest vblanks and learns how many vblanks one
 * guest frame lasts (a game at 30 Hz on a 60 Hz video signal flips every
 * second vblank), so one guest frame's fade spreads over that many
 * intervals.
 *
 * Both are plain records owned by the caller; every function accepts a null
 * record. Times are ticks of the host performance counter, held as doubles
 * (exact up to 2^53 ticks). Pure functions: no clock is read here. */
#ifndef PSX_HOST_FRAME_INTERPOLATION_H
#define PSX_HOST_FRAME_INTERPOLATION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FrameInterpolationSchedule {
    double source_end;     /* end of the current guest-frame interval; 0 when idle */
    double present_slot;   /* next present instant on the display-rate grid */
    double interval_start;
    double interval_end;
    double present_period; /* ticks per display refresh; 0 or less: inactive */
    double weight_start;   /* blend weight at the interval's start */
    double weight_end;     /* blend weight at the interval's end */
} FrameInterpolationSchedule;

typedef struct FrameFlipTracker {
    uint32_t vblanks_since_flip; /* saturates at 0xFFFF */
    uint32_t vblanks_per_flip;   /* learned cadence, 1 to 4 */
    uint32_t flips;              /* saturates at 0xFFFFFFFF */
} FrameFlipTracker;

/* All seven fields to 0 (idle). */
void frame_interpolation_schedule_reset(FrameInterpolationSchedule *s);

/* Begins one guest-frame interval at now with weights 0 to 1. The rates
 * must be finite with 1 <= source_hz <= target_hz <= 1000 and give periods
 * of at least one tick; otherwise (and for a frequency of 0) the record is
 * reset and 0 returned. 1 on success. */
int frame_interpolation_schedule_begin(FrameInterpolationSchedule *s, uint64_t now, uint64_t frequency,
                                       double source_hz, double target_hz);

/* The same with the weight range [phase_start, phase_end], clamped into
 * [0, 1] and made non-decreasing. */
int frame_interpolation_schedule_begin_phase(FrameInterpolationSchedule *s, uint64_t now, uint64_t frequency,
                                             double source_hz, double target_hz, double phase_start,
                                             double phase_end);

/* 1 with the next present's time (rounded to a tick) and blend weight;
 * either pointer may be null. 0 when idle or the interval has no more
 * presents. A present polled late is made at now, clamped to the
 * interval's end, with the weight at that time. */
int frame_interpolation_schedule_next(FrameInterpolationSchedule *s, uint64_t now, uint64_t *at, float *weight);

/* 1 with the present slot's time when a slot at or before both now and
 * limit is pending (stale slots are passed over up to both); 0 otherwise.
 * The caller presents and then calls consume. */
int frame_interpolation_schedule_due(FrameInterpolationSchedule *s, uint64_t now, uint64_t *at, double limit);

/* Moves the present slot on by one period, after a due present was made. */
void frame_interpolation_schedule_consume(FrameInterpolationSchedule *s);

/* The interval's end rounded to a tick; 0 when idle. */
uint64_t frame_interpolation_schedule_end(const FrameInterpolationSchedule *s);

/* Vblanks since flip 0, cadence 1, no flips. */
void frame_flip_tracker_reset(FrameFlipTracker *t);

/* 1 when any of the three flags is set or the display origin (x, y) moved
 * from the previous origin, else 0. The renderer passes its flags for a
 * changed capture geometry, for nothing captured yet and for a present
 * marked dirty. */
int frame_flip_is_new_frame(int force_a, int force_b, int force_c, int x, int y, int previous_x, int previous_y);

/* Advances the tracker by one guest vblank (flipped: the guest showed a new
 * frame) and yields the weight range of the interval that starts now.
 * Returns the vblanks since the flip before this vblank (0 on a flip). A
 * null tracker yields 0 and 1 and returns 0. */
uint32_t frame_flip_tracker_vblank(FrameFlipTracker *t, int flipped, double *phase_start, double *phase_end);

#ifdef __cplusplus
}
#endif

#endif
