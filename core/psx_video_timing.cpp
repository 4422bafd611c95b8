// Video timing of the NTSC and PAL standards.
#include "core/psx_video_timing.h"

namespace {

struct VideoTiming {
    uint32_t frame_cycles;
    uint32_t line_cycles;
    uint32_t lines;
};

// 33.8688 MHz CPU clock: NTSC 59.94 Hz x 263 lines, PAL 50 Hz x 314 lines.
constexpr VideoTiming kNtsc = {564480, 2146, 263};
constexpr VideoTiming kPal = {677376, 2157, 314};

int s_pal = 0;
int s_generation = 0;

}  // namespace

extern "C" {

uint32_t g_psx_vblank_cycles = kNtsc.frame_cycles;
uint32_t g_psx_hblank_cycles = kNtsc.line_cycles;
uint32_t g_psx_lines_per_frame = kNtsc.lines;

int psx_video_timing_set_pal(int pal) {
    pal = pal ? 1 : 0;
    if (pal == s_pal) return 0;
    const VideoTiming &t = pal ? kPal : kNtsc;
    g_psx_vblank_cycles = t.frame_cycles;
    g_psx_hblank_cycles = t.line_cycles;
    g_psx_lines_per_frame = t.lines;
    s_pal = pal;
    ++s_generation;
    return 1;
}

int psx_video_timing_is_pal(void) { return s_pal; }
int psx_video_timing_generation(void) { return s_generation; }

}  // extern "C"
