// The frame blend (see vorlin_frame_blend.h).
#include "launcher/vorlin_frame_blend.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

struct VorlinFrameBlend {
    uint32_t *previous; // the previous input, tightly packed
    size_t capacity;    // pixels previous can hold
    int width, height;
    int has_previous;
};

namespace {

// The average of each of the four bytes, rounded down.
inline uint32_t average(uint32_t a, uint32_t b) { return (a & b) + ((a ^ b) >> 1 & 0x7F7F7F7Fu); }

bool refused(const VorlinFrameBlend *b, const uint32_t *pixels, int width, int height, int stride) {
    return !b || !pixels || width <= 0 || height <= 0 || int64_t(stride) < 4 * int64_t(width);
}

// Ready for a frame of this size: a new size (or no array yet) grows the
// array and clears the stored frame. False when the growth failed.
bool prepare(VorlinFrameBlend *b, int width, int height) {
    if (b->previous && b->width == width && b->height == height) return true;
    const size_t need = size_t(width) * size_t(height);
    if (!b->previous || b->capacity < need) {
        auto *grown = static_cast<uint32_t *>(std::realloc(b->previous, need * sizeof(uint32_t)));
        if (!grown) return false;
        b->previous = grown;
        b->capacity = need;
    }
    b->width = width;
    b->height = height;
    b->has_previous = 0;
    return true;
}

uint32_t *row_of(uint32_t *pixels, int y, int stride) {
    return reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(pixels) + size_t(y) * size_t(stride));
}

// Each pixel of a row the average of it and the stored one (a loop the
// compiler runs several pixels at a time); store_input keeps the input in
// the store.
void blend_row(uint32_t *__restrict row, uint32_t *__restrict stored, int width, bool store_input) {
    if (store_input) {
        for (int x = 0; x < width; ++x) {
            const uint32_t a = row[x];
            row[x] = average(a, stored[x]);
            stored[x] = a;
        }
    } else {
        for (int x = 0; x < width; ++x) row[x] = average(row[x], stored[x]);
    }
}

}  // namespace

extern "C" {

VorlinFrameBlend *vorlin_frame_blend_create(void) {
    return static_cast<VorlinFrameBlend *>(std::calloc(1, sizeof(VorlinFrameBlend)));
}

void vorlin_frame_blend_destroy(VorlinFrameBlend *blend) {
    if (!blend) return;
    std::free(blend->previous);
    std::free(blend);
}

void vorlin_frame_blend_reset(VorlinFrameBlend *blend) {
    if (blend) blend->has_previous = 0;
}

int vorlin_frame_blend_apply(VorlinFrameBlend *blend, uint32_t *pixels, int width, int height, int stride) {
    if (refused(blend, pixels, width, height, stride) || !prepare(blend, width, height)) return 0;
    const int had = blend->has_previous;
    for (int y = 0; y < height; ++y) {
        uint32_t *row = row_of(pixels, y, stride);
        uint32_t *stored = blend->previous + size_t(y) * size_t(width);
        if (had)
            blend_row(row, stored, width, true);
        else
            std::memcpy(stored, row, size_t(width) * sizeof(uint32_t));
    }
    blend->has_previous = 1;
    return had;
}

int vorlin_frame_blend_apply_holding(VorlinFrameBlend *blend, uint32_t *pixels, int width, int height, int stride) {
    if (refused(blend, pixels, width, height, stride) || !prepare(blend, width, height)) return 0;
    if (!blend->has_previous) return 0;
    for (int y = 0; y < height; ++y)
        blend_row(row_of(pixels, y, stride), blend->previous + size_t(y) * size_t(width), width, false);
    return 1;
}

}  // extern "C"
