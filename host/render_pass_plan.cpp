// Render-pass planning, generation pairs, the cost model, the pass budget
// and the VRAM journal: pure functions over caller-owned records.
#include "host/render_pass_plan.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Instants seen by one plan, and the smallest phase worth a pass: an image
// that close to the span's start adds nothing to the real frame before it.
constexpr uint32_t kMaxRecorded = 64;
constexpr double kMinPhase = 1.0 / 64.0;
// Quotients this large are integers already as doubles.
constexpr double kExactIntegers = 0x1p52;

// A blend factor this close to an image shows that image alone.
constexpr double kSnap = 1.0 / 256.0;
// A phase beyond this many spans means the generation expired.
constexpr double kMaxGenPhase = 4.0;

constexpr uint32_t kWarmSamples = 3;
constexpr uint32_t kMaxSkippedSamples = 8;
constexpr uint32_t kDefaultRewarmPlans = 30;
constexpr uint32_t kFirstRewarmPeriod = 60;
constexpr uint32_t kLongRewarmPeriod = 480;
constexpr uint32_t kMaxRewarmPeriod = 960;

bool positive_finite(double v) { return v > 0.0 && std::isfinite(v); }

uint32_t to_fixed(double phase) {
    const long v = std::lround(phase * 65536.0);
    return uint32_t(std::clamp(v, 1L, 65535L));
}

double median3(const double v[3]) { return std::max(std::min(v[0], v[1]), std::min(std::max(v[0], v[1]), v[2])); }

int select_pair(const uint32_t *keys, uint32_t count, uint32_t *lower, uint32_t *upper, float *t, double phase) {
    if (!keys || count == 0 || std::isnan(phase))
        return 0;
    uint32_t lo = 0, hi = 0;
    double f = 0.0;
    const double p = phase * 65536.0;
    if (p > double(keys[0])) {
        uint32_t n = 0;
        while (n + 1 < count && p >= double(keys[n + 1]))
            ++n;
        lo = hi = n;
        if (n + 1 < count) {
            const double a = keys[n], b = keys[n + 1];
            if (a < b) {
                const double g = (p - a) / (b - a);
                if (g >= 1.0 - kSnap) {
                    lo = hi = n + 1;
                } else if (g > kSnap) {
                    hi = n + 1;
                    f = g;
                }
            }
        }
    }
    if (lower)
        *lower = lo;
    if (upper)
        *upper = hi;
    if (t)
        *t = float(f);
    return 1;
}

bool inside(int x, int y, int w, int h, int rx, int ry, int rw, int rh) {
    return x >= rx && y >= ry && int64_t(x) + w <= int64_t(rx) + rw && int64_t(y) + h <= int64_t(ry) + rh;
}

} // namespace

extern "C" {

uint32_t render_pass_plan_phases(const RenderPassPlanInput *in, uint32_t *phases, uint32_t *candidates) {
    if (candidates)
        *candidates = 0;
    if (!in || !phases || in->maximum == 0)
        return 0;
    const double slot = in->present_slot, period = in->present_period, base = in->base, span = in->span;
    if (!positive_finite(period) || !positive_finite(span) || !std::isfinite(slot) || !std::isfinite(base))
        return 0;

    // The grid instants are slot + k * period; the walk starts at the slot,
    // or at the first instant strictly after the base.
    double k = 0.0;
    if (base >= slot) {
        double q = (base - slot) / period;
        if (std::fabs(q) < kExactIntegers)
            q = std::floor(q);
        k = q + 1.0;
        if (slot + k * period <= base) // the quotient rounded down
            k += 1.0;
    }
    const double end = base + span;
    if (end <= slot + k * period)
        return 0;

    double recorded[kMaxRecorded];
    uint32_t n = 0;
    double previous = -INFINITY;
    while (n < kMaxRecorded) {
        const double t = slot + k * period;
        if (!(t < end) || !(t > previous)) // past the span, or the grid is finer than the clock
            break;
        previous = t;
        const double phase = (t - base) / span;
        if (phase >= 1.0)
            break;
        if (phase < kMinPhase) {
            // Straight to the first instant at 1/64 of the span.
            k = std::max(k + 1.0, std::ceil((base + span * kMinPhase - slot) / period));
            continue;
        }
        recorded[n++] = phase;
        k += 1.0;
    }
    if (n == 0)
        return 0;

    if (candidates)
        *candidates = n;
    uint32_t count = std::min({n, RENDER_PASS_MAX_PHASES, in->maximum});
    if (!(in->budget < 0.0)) {
        uint32_t allowed = 0;
        if (in->cost > 0.0) {
            const double fit = std::floor(in->budget / in->cost);
            allowed = fit >= double(count) ? count : fit > 0.0 ? uint32_t(fit) : 0; // NaN: none
        } else {
            allowed = in->budget > 0.0 ? 1 : 0; // unmeasured: one pass measures it
        }
        count = std::min(count, allowed);
    }
    if (count == 0)
        return 0;

    if (count == n) {
        for (uint32_t i = 0; i < n; ++i)
            phases[i] = to_fixed(recorded[i]);
        return n;
    }
    // Evenly thinned: the middle instant of each of count equal runs.
    uint32_t written = 0;
    int64_t last = -1;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = std::min(uint32_t(std::floor((i + 0.5) * n / count)), n - 1);
        if (int64_t(index) == last)
            continue;
        phases[written++] = to_fixed(recorded[index]);
        last = index;
    }
    return written;
}

int render_pass_gen_select(const uint32_t *keys, uint32_t count, uint32_t *lower, uint32_t *upper, float *t,
                           double phase) {
    if (phase > kMaxGenPhase)
        return 0;
    return select_pair(keys, count, lower, upper, t, phase);
}

int render_pass_select(const uint32_t *keys, uint32_t count, uint32_t *lower, uint32_t *upper, float *t,
                       double phase) {
    return select_pair(keys, count, lower, upper, t, phase);
}

double render_pass_ema(double previous, double sample) {
    if (!(sample >= 0.0) || !std::isfinite(sample))
        return previous;
    return previous > 0.0 ? previous * 0.75 + sample * 0.25 : sample;
}

void render_pass_cost_add(RenderPassCost *c, int allocated, double ticks) {
    if (!c || !(ticks >= 0.0) || !std::isfinite(ticks))
        return;
    // A pass that created renderer objects measured their creation too.
    if (allocated && c->skipped < kMaxSkippedSamples) {
        ++c->skipped;
        return;
    }
    c->skipped = 0;
    c->plans_since_sample = 0;
    if (c->samples >= kWarmSamples) {
        c->estimate = c->estimate > 0.0 ? 0.75 * c->estimate + 0.25 * ticks : ticks;
        return;
    }
    c->warm[c->samples++] = ticks;
    if (c->samples < kWarmSamples)
        return;
    c->estimate = median3(c->warm);
    if (c->reference > 0.0) {
        // After a re-warm: a cost that fell by a quarter or more re-warms
        // soon again; a steady one less and less often.
        const double r = 0.75 * c->reference;
        if (c->rewarm_period == 0)
            c->rewarm_period = c->estimate > r ? kFirstRewarmPeriod : 0;
        else if (c->estimate <= r)
            c->rewarm_period = 0;
        else
            c->rewarm_period = c->rewarm_period >= kLongRewarmPeriod ? kMaxRewarmPeriod : c->rewarm_period * 2;
        c->reference = 0.0;
    }
}

double render_pass_cost_estimate(const RenderPassCost *c) {
    return c && c->samples >= kWarmSamples ? c->estimate : 0.0;
}

int render_pass_cost_note_plan(RenderPassCost *c) {
    if (!c || c->samples < kWarmSamples)
        return 0;
    ++c->plans_since_sample;
    const uint32_t period = c->rewarm_period ? c->rewarm_period : kDefaultRewarmPlans;
    if (c->plans_since_sample < period)
        return 0;
    c->reference = c->estimate;
    c->samples = 0;
    c->skipped = 0;
    c->plans_since_sample = 0;
    return 1;
}

double render_pass_budget(double idle, double pass, double span, double fraction) {
    if (!(span > 0.0) || !(fraction > 0.0))
        return 0.0;
    fraction = std::min(fraction, 1.0);
    if (idle > 0.0)
        return std::min(span, (idle + std::max(pass, 0.0)) * fraction);
    if (pass > 0.0)
        return std::min(span, pass * fraction);
    return fraction * span;
}

int render_pass_vram_policy(const RenderPassJournal *j, int pass_x, int pass_y, int pass_w, int pass_h, int vram_w,
                            int vram_h, int journal_on, int *x, int *y, int *w, int *h) {
    if (!x || !y || !w || !h || *w <= 0 || *h <= 0)
        return RENDER_PASS_WRITE_FREE;
    int64_t x0 = *x, y0 = *y, x1 = int64_t(*x) + *w, y1 = int64_t(*y) + *h;
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, vram_w);
    y1 = std::min<int64_t>(y1, vram_h);
    if (x1 <= x0 || y1 <= y0) {
        *w = 0;
        *h = 0;
        return RENDER_PASS_WRITE_FREE;
    }
    *x = int(x0);
    *y = int(y0);
    *w = int(x1 - x0);
    *h = int(y1 - y0);
    if (inside(*x, *y, *w, *h, pass_x, pass_y, pass_w, pass_h))
        return RENDER_PASS_WRITE_FREE; // the pass owns that area
    if (!journal_on || !j)
        return RENDER_PASS_WRITE_LEAK;
    for (int32_t i = 0; i < j->count && i < RENDER_PASS_JOURNAL_ENTRIES; ++i)
        if (inside(*x, *y, *w, *h, j->x[i], j->y[i], j->w[i], j->h[i]))
            return RENDER_PASS_WRITE_FREE; // saved already
    return j->count >= RENDER_PASS_JOURNAL_ENTRIES ? RENDER_PASS_WRITE_LEAK : RENDER_PASS_WRITE_JOURNAL;
}

int render_pass_journal_add(RenderPassJournal *j, const uint16_t *vram, int stride, int x, int y, int w, int h) {
    if (!j || !vram || w <= 0 || h <= 0 || j->count < 0 || j->count >= RENDER_PASS_JOURNAL_ENTRIES)
        return -1;
    const int i = j->count;
    const uint64_t pixels = uint64_t(w) * uint64_t(h);
    if (j->capacity[i] < pixels) {
        void *grown = std::realloc(j->pixels[i], size_t(pixels) * sizeof(uint16_t));
        if (!grown)
            return -1;
        j->pixels[i] = static_cast<uint16_t *>(grown);
        j->capacity[i] = pixels;
    }
    for (int row = 0; row < h; ++row)
        std::memcpy(j->pixels[i] + size_t(row) * w, vram + (std::ptrdiff_t(y) + row) * stride + x, size_t(w) * 2);
    j->x[i] = x;
    j->y[i] = y;
    j->w[i] = w;
    j->h[i] = h;
    j->count = i + 1;
    return i;
}

void render_pass_journal_rollback(RenderPassJournal *j, uint16_t *vram, int stride) {
    if (!j)
        return;
    // Newest first: where entries overlap, the oldest one, saved before
    // the pass first touched the pixels, is written last.
    for (int32_t i = std::min(j->count, int32_t(RENDER_PASS_JOURNAL_ENTRIES)) - 1; vram && i >= 0; --i)
        for (int row = 0; row < j->h[i]; ++row)
            std::memcpy(vram + (std::ptrdiff_t(j->y[i]) + row) * stride + j->x[i], j->pixels[i] + size_t(row) * j->w[i],
                        size_t(j->w[i]) * 2);
    j->count = 0;
}

void render_pass_journal_free(RenderPassJournal *j) {
    if (!j)
        return;
    for (int i = 0; i < RENDER_PASS_JOURNAL_ENTRIES; ++i) {
        std::free(j->pixels[i]);
        j->pixels[i] = nullptr;
        j->capacity[i] = 0;
    }
    j->count = 0;
}

} // extern "C"
