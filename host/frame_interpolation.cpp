// The present grid of frame interpolation and the guest flip tracker: pure
// functions over caller-owned records, times in performance-counter ticks.
#include "host/frame_interpolation.h"

#include <algorithm>
#include <cmath>

namespace {

// Display and guest rates the schedule accepts, in Hz.
constexpr double kMinRateHz = 1.0;
constexpr double kMaxRateHz = 1000.0;
// A caller this many guest frames behind the grid starts a fresh one.
constexpr double kMaxLateIntervals = 4.0;
// The cadence the tracker learns: one to four vblanks per guest frame.
constexpr uint32_t kMaxVblanksPerFlip = 4;
constexpr uint32_t kMaxVblanksSinceFlip = 0xFFFFu;
constexpr uint32_t kMaxFlips = 0xFFFFFFFFu;

bool rates_valid(double source_hz, double target_hz) {
    return std::isfinite(source_hz) && std::isfinite(target_hz) && source_hz >= kMinRateHz &&
           source_hz <= target_hz && target_hz <= kMaxRateHz;
}

// Times are non-negative; halves round up.
uint64_t round_tick(double t) { return t > 0.0 ? uint64_t(std::floor(t + 0.5)) : 0; }

double clamp_unit(double v) { return v > 0.0 ? std::min(v, 1.0) : 0.0; } // NaN -> 0

// The last grid instant slot + k * period (k >= 0) not after limit; slot
// itself when the next instant is already after it.
double grid_last_not_after(double slot, double period, double limit) {
    if (!(slot + period <= limit))
        return slot;
    double k = std::floor((limit - slot) / period);
    // The quotient and the product round; settle on the exact instant.
    while (k > 0.0 && slot + k * period > limit)
        k -= 1.0;
    while (slot + (k + 1.0) * period <= limit)
        k += 1.0;
    return slot + k * period;
}

} // namespace

extern "C" {

void frame_interpolation_schedule_reset(FrameInterpolationSchedule *s) {
    if (s)
        *s = FrameInterpolationSchedule{};
}

int frame_interpolation_schedule_begin(FrameInterpolationSchedule *s, uint64_t now, uint64_t frequency,
                                       double source_hz, double target_hz) {
    return frame_interpolation_schedule_begin_phase(s, now, frequency, source_hz, target_hz, 0.0, 1.0);
}

int frame_interpolation_schedule_begin_phase(FrameInterpolationSchedule *s, uint64_t now, uint64_t frequency,
                                             double source_hz, double target_hz, double phase_start,
                                             double phase_end) {
    if (!s)
        return 0;
    if (frequency == 0 || !rates_valid(source_hz, target_hz)) {
        frame_interpolation_schedule_reset(s);
        return 0;
    }
    const double source_period = double(frequency) / source_hz;
    const double present_period = double(frequency) / target_hz;
    if (source_period < 1.0 || present_period < 1.0) {
        frame_interpolation_schedule_reset(s);
        return 0;
    }

    // Back to back from the previous interval while the caller keeps pace;
    // a fresh grid when idle, more than one interval ahead of the clock, or
    // more than four guest frames late.
    const double t = double(now);
    const bool fresh = !(s->source_end > 0.0) || s->source_end > t + source_period ||
                       t > s->source_end + kMaxLateIntervals * source_period;
    if (fresh) {
        s->interval_start = t;
        s->present_slot = t + present_period;
    } else {
        s->interval_start = s->source_end;
    }
    s->interval_end = s->source_end = s->interval_start + source_period;
    s->present_period = present_period;

    s->weight_start = clamp_unit(phase_start);
    s->weight_end = phase_end > 0.0 ? std::max(std::min(phase_end, 1.0), s->weight_start) : s->weight_start;

    // Slots already a period or more in the past: only the latest of them
    // is still presented.
    if (t >= s->present_slot + present_period)
        s->present_slot = grid_last_not_after(s->present_slot, present_period, t);
    return 1;
}

int frame_interpolation_schedule_next(FrameInterpolationSchedule *s, uint64_t now, uint64_t *at, float *weight) {
    if (!s || !(s->present_period > 0.0))
        return 0;
    const double start = s->interval_start;
    const double end = s->interval_end;
    const double period = s->present_period;
    if (s->present_slot > end + 0.5)
        return 0; // used up

    const double t = std::min(end, std::max(double(now), s->present_slot));
    s->present_slot += period;
    const uint64_t tick = round_tick(t);
    // A present on the end's own tick is the interval's last: the slots a
    // late caller left before the end would all land on that tick again.
    if (tick == round_tick(end) && s->present_slot <= end + 0.5)
        s->present_slot = grid_last_not_after(s->present_slot, period, end + 0.5) + period;

    const double span = end - start;
    const double f = span > 0.0 ? clamp_unit((t - start) / span) : 1.0;
    double w = s->weight_start + (s->weight_end - s->weight_start) * f;
    w = std::min(std::max(w, s->weight_start), s->weight_end); // rounding only
    if (at)
        *at = tick;
    if (weight)
        *weight = float(w);
    return 1;
}

int frame_interpolation_schedule_due(FrameInterpolationSchedule *s, uint64_t now, uint64_t *at, double limit) {
    if (!s || !(s->present_period > 0.0) || !(s->present_slot > 0.0) || std::isnan(limit))
        return 0;
    // Pass over the slots whose successor is also due by both bounds.
    const double bound = std::min(double(now), limit);
    s->present_slot = grid_last_not_after(s->present_slot, s->present_period, bound);
    if (s->present_slot > bound)
        return 0;
    if (at)
        *at = round_tick(s->present_slot);
    return 1;
}

void frame_interpolation_schedule_consume(FrameInterpolationSchedule *s) {
    if (s && s->present_period > 0.0)
        s->present_slot += s->present_period;
}

uint64_t frame_interpolation_schedule_end(const FrameInterpolationSchedule *s) {
    if (!s || !(s->source_end > 0.0))
        return 0;
    return round_tick(s->interval_end);
}

void frame_flip_tracker_reset(FrameFlipTracker *t) {
    if (t)
        *t = FrameFlipTracker{0, 1, 0};
}

int frame_flip_is_new_frame(int force_a, int force_b, int force_c, int x, int y, int previous_x, int previous_y) {
    return (force_a || force_b || force_c || x != previous_x || y != previous_y) ? 1 : 0;
}

uint32_t frame_flip_tracker_vblank(FrameFlipTracker *t, int flipped, double *phase_start, double *phase_end) {
    double lo = 0.0, hi = 1.0;
    uint32_t r = 0;
    if (t) {
        if (t->vblanks_per_flip == 0)
            t->vblanks_per_flip = 1;
        if (flipped) {
            // The first flip only starts the count; every later one measures
            // the frame that just ended.
            if (t->flips > 0)
                t->vblanks_per_flip = std::clamp(t->vblanks_since_flip, 1u, kMaxVblanksPerFlip);
            if (t->flips < kMaxFlips)
                ++t->flips;
        } else {
            r = t->vblanks_since_flip;
        }
        const double per = double(t->vblanks_per_flip);
        lo = clamp_unit(double(r) / per);
        hi = clamp_unit((double(r) + 1.0) / per);
        if (r < kMaxVblanksSinceFlip)
            t->vblanks_since_flip = r + 1;
    }
    if (phase_start)
        *phase_start = lo;
    if (phase_end)
        *phase_end = hi;
    return r;
}

} // extern "C"
