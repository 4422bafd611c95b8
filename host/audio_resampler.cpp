// The resampling audio buffer: the float ring, the windowed-sinc polyphase
// filter and the fill-level control loop.
#include "host/audio_resampler.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace {

// Converts pushed 16-bit frames to floats in a ring and reads them back at a fractional position
// through a precomputed filter table. write_pos and read_pos are running frame counts rather than
// slots, and their difference is the fill that each pull measures to adjust its step. rab_init
// must succeed before either side runs. A push into a full ring also moves read_pos, so push and
// pull must never overlap.
constexpr double kPi = std::numbers::pi;
constexpr float kSampleScale = 1.0f / 32768.0f;
constexpr double kFadeSeconds = 0.003;  // a full fade in or out
// Bounds on the block length the control loop assumes: a one-frame pull at 48,000 Hz lasts about
// 0.02 ms but counts as 0.1 ms.
constexpr double kMinPeriodMs = 0.1, kMaxPeriodMs = 100.0;

int s_fail_alloc = 0;  // the test seam's armed allocation, 0 for none

// The statistics have one writer (the side that holds the caller's lock);
// readers elsewhere load each field whole.
template <class T> void stat_put(T &field, T v) {
    static_assert(std::atomic_ref<T>::is_always_lock_free);
    std::atomic_ref<T>(field).store(v, std::memory_order_relaxed);
}
// The const_cast is needed because atomic_ref takes a mutable object; the field is only loaded.
// Relaxed order keeps each field whole but does not tie fields together.
template <class T> T stat_get(const T &field) {
    return std::atomic_ref<T>(const_cast<T &>(field)).load(std::memory_order_relaxed);
}

bool alloc_fails(int which) {
    if (s_fail_alloc != which) return false;
    s_fail_alloc = 0;
    return true;
}

// Blackman window over u in (-1, 1), 0 outside.
double blackman(double u) {
    // Written as a negated range test so that NaN also yields 0. At u = 0 the sum is 0.42 + 0.5 +
    // 0.08 = 1.
    if (!(u > -1.0 && u < 1.0)) return 0.0;
    return 0.42 - 0.5 * std::cos(kPi * (u + 1.0)) + 0.08 * std::cos(2.0 * kPi * (u + 1.0));
}

// One row per phase: tap j reads the input frame x = (j + 1 - half) - p / phases
// frames from the output instant. Each row is scaled to unity gain.
void build_table(RabState *s, double cutoff) {
    const int taps = s->cfg.taps, phases = s->cfg.phases, half = s->half_taps;
    for (int p = 0; p < phases; ++p) {
        float *row = s->table + size_t(p) * size_t(taps);
        double sum = 0.0;
        for (int j = 0; j < taps; ++j) {
            // With 32 taps and phase 0, tap 15 has x = 0, the centre of the window, and tap 31 has
            // x = 16, where the window is 0.
            const double x = double(j + 1 - half) - double(p) / double(phases);
            const double xc = x * cutoff;
            // sin(x)/x tends to 1 at the centre, so the kernel is the cutoff itself there;
            // dividing would give 0/0.
            const double kernel = std::fabs(xc) < 1e-9 ? cutoff : std::sin(kPi * xc) / (kPi * xc) * cutoff;
            const double c = kernel * blackman(x / double(half));
            row[j] = float(c);
            sum += c;
        }
        // Without this scaling the rows would sum to slightly different values, and a constant
        // input would ripple in level as the phase moves.
        if (sum > 1e-12) {
            const float norm = float(1.0 / sum);
            for (int j = 0; j < taps; ++j) row[j] *= norm;
        }
    }
}

// Frames the fill may reach before a push drops the oldest: the configured
// span. The ring's further taps + 2 frames keep the filter's history (the
// half window behind the read position) from being overwritten by new
// input while the ring is full.
int64_t fill_limit(const RabState *s) { return s->ring_frames - s->cfg.taps - 2; }

// One channel of the filter whose oldest tap reads ring slot `slot`.
inline float filter_channel(const float *row, const float *ring, int64_t ring_frames, uint64_t slot, int taps,
                            int channels, int ch) {
    float acc = 0.0f;
    // The window lies in one piece unless it crosses the ring's end, so the modulo per tap is paid
    // only there. In a ring of 12,382 frames with 32 taps, slot 12,350 is the last one read
    // straight.
    if (slot + uint64_t(taps) <= uint64_t(ring_frames)) {
        const float *src = ring + slot * uint64_t(channels) + ch;
        for (int j = 0; j < taps; ++j) acc += row[j] * src[size_t(j) * size_t(channels)];
    } else {
        for (int j = 0; j < taps; ++j) {
            const uint64_t k = (slot + uint64_t(j)) % uint64_t(ring_frames);
            acc += row[j] * ring[k * uint64_t(channels) + uint64_t(ch)];
        }
    }
    return acc;
}

inline int16_t to_sample(float value, double gain) {
    double v = double(value) * gain * 32768.0;
    // Clamped before the conversion, since filter overshoot or a value of exactly 1.0 (32,768)
    // does not fit 16 bits and would wrap to the opposite sign.
    v = std::clamp(v, -32768.0, 32767.0);
    return int16_t(std::lrint(v));
}

}  // namespace

extern "C" {

void rab_config_defaults(RabConfig *cfg) {
    if (!cfg) return;
    cfg->channels = 2;
    cfg->input_rate = 48000.0;
    cfg->output_rate = 48000.0;
    cfg->taps = 32;
    cfg->phases = 512;
    cfg->target_fill_ms = 180.0;
    cfg->capacity_ms = 280.0;
    cfg->proportional_gain = 0.02;
    cfg->integral_gain = 0.0;
    cfg->max_correction = 0.005;
    cfg->error_time_constant_ms = 75.0;
    cfg->slew_limit = 0.75;
    cfg->dead_band_ms = 1.0;
}

// Stays armed until an rab_init reaches that allocation; one that returns earlier on a bad
// argument does not use it up.
void rab_inject_alloc_failure(int which) { s_fail_alloc = which; }

int rab_init(RabState *s, const RabConfig *cfg) {
    if (!s || !cfg) return 1;
    if (cfg->channels != 1 && cfg->channels != 2) return 2;
    if (cfg->taps < 4 || cfg->taps % 2 != 0) return 3;
    if (cfg->phases < 16) return 4;
    if (!(cfg->input_rate > 0.0) || !(cfg->output_rate > 0.0)) return 5;

    // Comes after the argument checks, so codes 1 to 5 leave the record untouched. It also
    // overwrites the pointers: a live state has to go through rab_free first or its buffers leak.
    std::memset(s, 0, sizeof *s);
    s->cfg = *cfg;
    s->half_taps = cfg->taps / 2;

    // The cutoff is relative to half the input rate. When the output is slower it shrinks with the
    // ratio to prevent aliasing: 48,000 to 24,000 Hz gives 0.46.
    const double cutoff =
        cfg->input_rate <= cfg->output_rate ? 0.92 : 0.92 * cfg->output_rate / cfg->input_rate;
    const size_t coefficients = size_t(cfg->phases) * size_t(cfg->taps);
    s->table = alloc_fails(1) ? nullptr : static_cast<float *>(std::malloc(coefficients * sizeof(float)));
    if (!s->table) return 6;
    build_table(s, cutoff);

    // trunc(max(target + 40, capacity) ms of input) + taps + 2 frames; a
    // span that is not a finite size fails like an allocation.
    const double span = std::trunc(std::max(cfg->target_fill_ms + 40.0, cfg->capacity_ms) * cfg->input_rate / 1000.0);
    const bool sized = span >= 0.0 && span < double(INT32_MAX);
    // At 44,100 Hz with 280 ms capacity and 32 taps: 12,348 + 32 + 2 = 12,382 frames.
    s->ring_frames = sized ? int64_t(span) + cfg->taps + 2 : 0;
    s->ring = !sized || alloc_fails(2)
                  ? nullptr
                  : static_cast<float *>(std::calloc(size_t(s->ring_frames) * size_t(cfg->channels), sizeof(float)));
    if (!s->ring) {
        std::free(s->table);
        s->table = nullptr;
        return 7;
    }

    // Places the oldest tap on frame 0, so the unsigned slot arithmetic in rab_pull cannot go
    // below zero.
    s->read_pos = double(s->half_taps - 1);
    s->step = cfg->input_rate / cfg->output_rate;
    return 0;
}

void rab_free(RabState *s) {
    if (!s) return;
    std::free(s->table);
    std::free(s->ring);
    s->table = nullptr;
    s->ring = nullptr;
}

void rab_push(RabState *s, const int16_t *frames, int count) {
    if (!s || !s->ring || !frames || count <= 0) return;
    const int channels = s->cfg.channels;
    const double limit = double(fill_limit(s));
    uint64_t w = s->write_pos;
    double r = s->read_pos;
    uint64_t dropped = 0;
    for (int n = 0; n < count; ++n) {
        // Skipping a whole frame keeps the fraction of read_pos, and so the filter phase. A push
        // larger than the ring leaves just its newest frames.
        if (double(w) - r >= limit) {  // full: the oldest frame makes room
            r += 1.0;
            ++dropped;
        }
        float *slot = s->ring + (w % uint64_t(s->ring_frames)) * uint64_t(channels);
        for (int ch = 0; ch < channels; ++ch) slot[ch] = float(frames[n * channels + ch]) * kSampleScale;
        ++w;
    }
    s->write_pos = w;
    s->read_pos = r;
    if (dropped) stat_put(s->stats.overruns, s->stats.overruns + dropped);
    stat_put(s->stats.frames_pushed, s->stats.frames_pushed + uint64_t(count));
}

void rab_pull(RabState *s, int16_t *out, int count) {
    if (!s || !s->ring || !out || count <= 0) return;
    const RabConfig &c = s->cfg;

    // Rate control, once per call.
    const uint64_t w = s->write_pos;
    const double fill = std::max(0.0, double(w) - s->read_pos) * 1000.0 / c.input_rate;
    stat_put(s->stats.fill_ms, fill);
    // Never cleared again: after an underrun, sound resumes as soon as the filter window is
    // filled, without waiting for the target.
    if (!s->primed && fill >= c.target_fill_ms) s->primed = 1;

    const double period = std::clamp(double(count) * 1000.0 / c.output_rate, kMinPeriodMs, kMaxPeriodMs);
    const double dt = period / 1000.0;
    const bool in_band = fill > c.target_fill_ms - c.dead_band_ms && fill < c.target_fill_ms + c.dead_band_ms;
    const double error = in_band ? 0.0 : (fill - c.target_fill_ms) / c.target_fill_ms;
    // One-pole low-pass weighted by block length: 1,024 frames at 48,000 Hz last 21.3 ms, so about
    // 22 % of the gap is closed.
    s->filtered_error += period / (c.error_time_constant_ms + period) * (error - s->filtered_error);

    const double max = c.max_correction;
    double proposed = c.proportional_gain * s->filtered_error + s->integral;
    // The integral is frozen while the output is saturated, unless the error is already pulling it
    // back; otherwise it would keep growing and overshoot later.
    const bool windup_ok = (proposed >= -max && proposed <= max) || (proposed > max && s->filtered_error < 0.0) ||
                           (proposed < -max && s->filtered_error > 0.0);
    if (windup_ok) s->integral = std::clamp(s->integral + c.integral_gain * dt * s->filtered_error, -max, max);
    proposed = std::clamp(proposed, -max, max);

    // Limits how fast the pitch can move: at 0.75 % per second, reaching the full 0.5 % takes at
    // least two thirds of a second.
    const double slew = c.slew_limit / 100.0 * dt;
    const double move = proposed - s->correction;
    if (move > slew) s->correction += slew;
    else if (move < -slew) s->correction -= slew;
    else s->correction = proposed;
    stat_put(s->stats.correction, s->correction);
    // A positive correction consumes input faster and drains an overfull ring. A filtered error of
    // 0.1 with gain 0.02 settles at 0.002, so 44,100 to 48,000 Hz steps 0.92059 instead of
    // 0.91875.
    s->step = c.input_rate / c.output_rate * (1.0 + s->correction);
    const double ramp = 1.0 / (c.output_rate * kFadeSeconds);

    // The frames.
    const int channels = c.channels, taps = c.taps, half = s->half_taps, phases = c.phases;
    const bool primed = s->primed != 0;
    double r = s->read_pos;
    double gain = s->gain;
    float last[2] = {s->last[0], s->last[1]};
    uint64_t underruns = 0;
    for (int n = 0; n < count; ++n) {
        double target = 0.0;
        if (primed) {
            const double fi = std::floor(r);
            const uint64_t i = uint64_t(fi);
            // The newest tap reads frame i + half, which must be below w: with i = 15 and half 16,
            // 32 frames must have been pushed. read_pos stays put on a miss, so no input is
            // skipped.
            if (w <= i + uint64_t(half)) {
                ++underruns;  // the newest tap is not written yet: hold, fade out
            } else {
                // The minimum keeps a product rounded up to `phases` from selecting a row past the
                // table.
                const int phase = std::min(int((r - fi) * phases), phases - 1);
                const float *row = s->table + size_t(phase) * size_t(taps);
                const uint64_t slot = (i + 1 - uint64_t(half)) % uint64_t(s->ring_frames);
                for (int ch = 0; ch < channels; ++ch)
                    last[ch] = filter_channel(row, s->ring, s->ring_frames, slot, taps, channels, ch);
                r += s->step;
                target = 1.0;
            }
        }
        // The min and max stop the ramp exactly on its target. Starting from gain 0, the first
        // sound after priming fades in too.
        gain = gain < target ? std::min(target, gain + ramp) : std::max(target, gain - ramp);
        for (int ch = 0; ch < channels; ++ch) out[n * channels + ch] = to_sample(last[ch], gain);
    }
    s->read_pos = r;
    s->gain = gain;
    s->last[0] = last[0];
    s->last[1] = last[1];
    if (underruns) stat_put(s->stats.underruns, s->stats.underruns + underruns);
    stat_put(s->stats.frames_pulled, s->stats.frames_pulled + uint64_t(count));
}

// Reads the live positions without atomics, so unlike rab_get_stats it needs the lock that
// serialises push and pull.
double rab_fill_ms(const RabState *s) {
    if (!s || !(s->cfg.input_rate > 0.0)) return 0.0;
    return std::max(0.0, double(s->write_pos) - s->read_pos) * 1000.0 / s->cfg.input_rate;
}

// Fields are loaded one by one, so a concurrent pull can leave the copy mixing values from before
// and after it.
void rab_get_stats(const RabState *s, RabStats *out) {
    if (!s || !out) return;
    out->frames_pushed = stat_get(s->stats.frames_pushed);
    out->frames_pulled = stat_get(s->stats.frames_pulled);
    out->underruns = stat_get(s->stats.underruns);
    out->overruns = stat_get(s->stats.overruns);
    out->fill_ms = stat_get(s->stats.fill_ms);
    out->correction = stat_get(s->stats.correction);
}

}  // extern "C"
