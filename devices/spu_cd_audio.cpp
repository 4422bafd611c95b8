// The CD-audio ring: 44,100 Hz stereo frames that the CD-ROM pushes (CD-DA
// sectors and decoded XA audio) and the SPU takes one a rendered frame.
// Eight seconds deep; it never blocks the drive: too many frames push out
// the oldest (overflow), too few leave silence (underflow, counted by the
// frame loop).
#include <cstring>

#include "core/psx_runtime.h"
#include "devices/spu_neighbours.h"
#include "devices/spu_state.h"

SpuCdCounters g_spu_cd;

namespace {

constexpr uint32_t kFrames = SPU_CD_RING_FRAMES;

int16_t s_ring[2 * kFrames];
uint32_t s_read = 0, s_write = 0;

}  // namespace

bool spu_cd_audio_take(int16_t &left, int16_t &right) {
    if (!g_spu_cd.frames) return false;
    left = s_ring[2 * s_read];
    right = s_ring[2 * s_read + 1];
    s_read = s_read + 1 == kFrames ? 0 : s_read + 1;
    --g_spu_cd.frames;
    return true;
}

extern "C" {

void spu_cd_audio_push(const int16_t *frames, int count) {
    if (!frames || count <= 0) return;
    uint32_t n = uint32_t(count);
    if (n > kFrames) {  // only the newest fit
        g_spu_cd.overflow += n - kFrames;
        frames += 2 * size_t(n - kFrames);
        n = kFrames;
    }
    if (g_spu_cd.frames + n > kFrames) {  // the oldest make room
        const uint32_t drop = g_spu_cd.frames + n - kFrames;
        s_read = (s_read + drop) % kFrames;
        g_spu_cd.frames -= drop;
        g_spu_cd.overflow += drop;
    }
    const uint32_t first = n < kFrames - s_write ? n : kFrames - s_write;
    std::memcpy(s_ring + 2 * size_t(s_write), frames, 4 * size_t(first));
    std::memcpy(s_ring, frames + 2 * size_t(first), 4 * size_t(n - first));
    s_write = (s_write + n) % kFrames;
    g_spu_cd.frames += n;
    g_spu_cd.pushed += n;
    audio_trace_pcm(1, frames, int(n));
    audio_trace_event(7, int32_t(uint32_t(psx_get_cycle_count())), g_spu_cd.frames);
}

void spu_cd_audio_reset(void) {
    std::memset(s_ring, 0, sizeof s_ring);
    s_read = s_write = 0;
    g_spu_cd = SpuCdCounters{};
}

}  // extern "C"
