// The flash guard (see vorlin_flash_guard.h).
#include "launcher/vorlin_flash_guard.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

struct VorlinFlashGuard {
    uint32_t *previous; // the previous output, tightly packed
    size_t capacity;    // pixels previous can hold
    int width, height;
    int has_previous;
    int limit;          // largest change of a channel mean per frame
    int out_mean[3];    // blue, green, red means of the previous output
    int in_mean[3];     // and of the previous input
    int limited_run;    // frames limited in a row
    int direction;      // +1 brighter, -1 darker, 0 none yet
    int hold;           // frames in which limiting may go on past the cap
    uint64_t frames, limited_frames, flashes;
    uint32_t largest_change;
};

namespace {

constexpr int kInitialLimit = 12;
constexpr int kHoldFrames = 44; // limiting goes on this long after a reversal
constexpr int kRunCap = 2;      // frames limited in a row without a hold

int clamp_limit(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

uint32_t *row_of(uint32_t *pixels, int y, int stride) {
    return reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(pixels) + size_t(y) * size_t(stride));
}

// The blue, green and red sums of one row's samples (every fourth pixel).
void sample_row(const uint32_t *row, int width, uint64_t sum[3], uint64_t *samples) {
    for (int x = 0; x < width; x += 4) {
        const uint32_t p = row[x];
        sum[0] += p & 0xFF;
        sum[1] += p >> 8 & 0xFF;
        sum[2] += p >> 16 & 0xFF;
        ++*samples;
    }
}

void means_of(const uint64_t sum[3], uint64_t samples, int mean[3]) {
    if (samples == 0) samples = 1;
    for (int c = 0; c < 3; ++c) mean[c] = int(sum[c] / samples);
}

// Blue, green and red means over every second row and every fourth pixel.
void measure(uint32_t *pixels, int width, int height, int stride, int mean[3]) {
    uint64_t sum[3] = {0, 0, 0};
    uint64_t samples = 0;
    for (int y = 0; y < height; y += 2) sample_row(row_of(pixels, y, stride), width, sum, &samples);
    means_of(sum, samples, mean);
}

void store(VorlinFlashGuard *g, uint32_t *pixels, int stride) {
    for (int y = 0; y < g->height; ++y)
        std::memcpy(g->previous + size_t(y) * size_t(g->width), row_of(pixels, y, stride),
                    size_t(g->width) * sizeof(uint32_t));
}

// Each colour channel moved from the stored output toward the input by
// weight / 256, into the frame and the store; alpha is the input's.
// stored + ((current - stored) x w >> 8) is (stored x (256 - w) + current
// x w) >> 8 (both round down), at most 255 x 256: red and blue go in the
// two 16-bit halves of one word. The output's means are measured as the
// sampled rows are written.
void limit_frame(VorlinFlashGuard *g, uint32_t *pixels, int stride, int weight, int mean[3]) {
    uint64_t sum[3] = {0, 0, 0};
    uint64_t samples = 0;
    const uint32_t w = uint32_t(weight), keep = 256 - w;
    const int width = g->width, height = g->height; // the rows' stores may not alias them
    uint32_t *const previous = g->previous;
    for (int y = 0; y < height; ++y) {
        uint32_t *__restrict row = row_of(pixels, y, stride);
        uint32_t *__restrict stored = previous + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            const uint32_t cur = row[x], old = stored[x];
            const uint32_t rb = ((old & 0xFF00FFu) * keep + (cur & 0xFF00FFu) * w) >> 8 & 0xFF00FFu;
            const uint32_t gr = ((old >> 8 & 0xFFu) * keep + (cur >> 8 & 0xFFu) * w) & 0xFF00u;
            const uint32_t out = (cur & 0xFF000000u) | rb | gr;
            row[x] = out;
            stored[x] = out;
        }
        if (y % 2 == 0) sample_row(row, width, sum, &samples);
    }
    means_of(sum, samples, mean);
}

}  // namespace

extern "C" {

VorlinFlashGuard *vorlin_flash_guard_create(void) {
    auto *g = static_cast<VorlinFlashGuard *>(std::calloc(1, sizeof(VorlinFlashGuard)));
    if (g) g->limit = kInitialLimit;
    return g;
}

void vorlin_flash_guard_destroy(VorlinFlashGuard *guard) {
    if (!guard) return;
    std::free(guard->previous);
    std::free(guard);
}

void vorlin_flash_guard_set_limit(VorlinFlashGuard *guard, int limit) {
    if (guard) guard->limit = clamp_limit(limit);
}

int vorlin_flash_guard_get_limit(const VorlinFlashGuard *guard) { return guard ? guard->limit : 0; }

void vorlin_flash_guard_reset(VorlinFlashGuard *guard) {
    if (!guard) return;
    guard->has_previous = 0;
    guard->limited_run = 0;
    guard->direction = 0;
    guard->hold = 0;
}

int vorlin_flash_guard_apply(VorlinFlashGuard *g, uint32_t *pixels, int width, int height, int stride) {
    if (!g || !pixels || width <= 0 || height <= 0 || int64_t(stride) < 4 * int64_t(width) || g->limit <= 0)
        return 0;
    if (!g->previous || g->width != width || g->height != height) {
        const size_t need = size_t(width) * size_t(height);
        if (!g->previous || g->capacity < need) {
            auto *grown = static_cast<uint32_t *>(std::realloc(g->previous, need * sizeof(uint32_t)));
            if (!grown) return 0;
            g->previous = grown;
            g->capacity = need;
        }
        g->width = width;
        g->height = height;
        g->has_previous = 0;
        g->limited_run = 0;
        g->direction = 0;
        g->hold = 0;
    }
    ++g->frames;
    int mean[3];
    measure(pixels, width, height, stride, mean);

    if (!g->has_previous) {
        if (g->hold > 0) --g->hold;
        std::memcpy(g->in_mean, mean, sizeof mean);
        std::memcpy(g->out_mean, mean, sizeof mean);
        store(g, pixels, stride);
        g->has_previous = 1;
        g->limited_run = 0;
        return 0;
    }

    // The input's change and its direction.
    int change = 0, sum = 0;
    for (int c = 0; c < 3; ++c) {
        const int d = mean[c] - g->in_mean[c];
        sum += d;
        if ((d < 0 ? -d : d) > change) change = d < 0 ? -d : d;
    }
    if (uint32_t(change) > g->largest_change) g->largest_change = uint32_t(change);
    const int direction = sum > 0 ? 1 : sum < 0 ? -1 : 0;
    const int hold_before = g->hold;
    if (direction != 0 && change >= g->limit) {
        if (g->direction != 0 && direction == -g->direction) {
            if (hold_before == 0) ++g->flashes;
            g->direction = direction;
            g->hold = kHoldFrames;
        } else {
            g->direction = direction;
            if (hold_before > 0) --g->hold;
        }
    } else if (g->hold > 0) {
        --g->hold;
    }
    std::memcpy(g->in_mean, mean, sizeof mean);

    int deviation = 0;
    for (int c = 0; c < 3; ++c) {
        const int d = mean[c] - g->out_mean[c];
        if ((d < 0 ? -d : d) > deviation) deviation = d < 0 ? -d : d;
    }
    if (deviation > g->limit && (g->limited_run < kRunCap || g->hold > 0)) {
        int weight = g->limit * 256 / deviation;
        weight = weight < 1 ? 1 : weight > 255 ? 255 : weight;
        limit_frame(g, pixels, stride, weight, g->out_mean);
        ++g->limited_run;
        ++g->limited_frames;
        return 1;
    }
    g->limited_run = 0;
    store(g, pixels, stride);
    std::memcpy(g->out_mean, mean, sizeof mean);
    return 0;
}

void vorlin_flash_guard_get_stats(const VorlinFlashGuard *guard, VorlinFlashGuardStats *out) {
    if (!out) return;
    std::memset(out, 0, sizeof *out);
    if (!guard) return;
    out->frames = guard->frames;
    out->limited_frames = guard->limited_frames;
    out->flashes = guard->flashes;
    out->largest_change = guard->largest_change;
    out->holding = guard->hold > 0 ? 1 : 0;
}

}  // extern "C"
