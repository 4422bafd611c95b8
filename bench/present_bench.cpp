// CPU frame builds of the present path: milliseconds per frame for 320x240
// and 640x480 15-bit displays at 1x and 2x, with and without the 60 FPS
// smoothing, and for 24-bit staging. The smoothed runs show a game at half
// the display rate (every picture twice, each change blended), the plain
// ones a new picture every frame. Target: a 640x480 15-bit frame at 1x with
// smoothing in at most 1 ms.
//
// Usage: present_bench [seconds per case, default 1]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_machine.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "host/cpu_frame.h"
#include "host/present.h"
#include "host/startup_globals.h"

namespace {

constexpr double kTargetMs = 1.0;

void gp1(uint32_t w) { gpu_write_gp1(w); }

// A display of 320 or 640 pixels by 240 or 480 lines, 15- or 24-bit.
void show(int width, int lines, bool depth24) {
    const uint32_t hres = width == 640 ? 3u : 1u, interlaced = lines == 480 ? 0x24u : 0u;
    gp1(0x08000000u | hres | interlaced | (depth24 ? 0x10u : 0u));
    gp1(0x05000000u);
    gp1(0x06000000u | 0x260u | 0xC60u << 12);
    gp1(0x07000000u | 16u | 256u << 10);
    gp1(0x03000000u);
}

// A picture that changes a little from one version to the next, written
// into VRAM (and the scaled copy) as the guest would draw it.
void draw(int version, int width, int lines) {
    std::vector<uint16_t> row(static_cast<size_t>(width));
    for (int y = 0; y < lines; ++y) {
        for (int x = 0; x < width; ++x) row[size_t(x)] = uint16_t((x + y * 3 + version) & 0x7FFF);
        gr_vram_transfer_in(0, y, width, 1, row.data());
    }
}

struct Case {
    int width, lines, scale;
    bool depth24, smoothing;
};

double run(const Case &c, double seconds) {
    gr_set_backend(0);
    gr_set_scale(c.scale);
    gpu_set_power_on_video_mode(0);
    gpu_init();
    g_video_scale = c.scale;
    g_smooth_60fps = c.smoothing ? 1 : 0;
    smooth_60_reset();
    show(c.width, c.lines, c.depth24);
    // The present path's own sizing: the frame at the scale.
    ensure_sdl_pixel_buf_capacity(uint64_t(c.scale) * c.scale * 640 * 576);

    CpuFrameRequest rq;
    gpu_get_display_info(&rq.info);
    rq.out_w = int(rq.info.width);
    rq.out_h = int(c.depth24 ? rq.info.frame_height : rq.info.height);
    rq.fit43 = c.depth24;  // smoothing applies to pictures not fitted to 4:3
    using clock = std::chrono::steady_clock;
    double busy = 0;
    int frames = 0, version = 0;
    const auto start = clock::now();
    while (std::chrono::duration<double>(clock::now() - start).count() < seconds) {
        // Half the display rate with smoothing: each picture twice.
        if (!c.smoothing || frames % 2 == 0) draw(++version, c.depth24 ? c.width * 3 / 2 : c.width, c.lines);
        const auto t0 = clock::now();
        CpuFrame f;
        cpu_frame_build(rq, &f);
        busy += std::chrono::duration<double>(clock::now() - t0).count();
        ++frames;
    }
    return busy * 1000.0 / frames;
}

}  // namespace

int main(int argc, char **argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    std::printf("CPU frame builds of the present path (software renderer)\n");
    std::printf("  host CPU: %s\n", bench_cpu_model().c_str());
    const Case cases[] = {
        {320, 240, 1, false, false}, {320, 240, 1, false, true}, {320, 240, 2, false, false},
        {320, 240, 2, false, true},  {640, 480, 1, false, false}, {640, 480, 1, false, true},
        {640, 480, 2, false, false}, {640, 480, 2, false, true},  {320, 240, 1, true, false},
        {640, 480, 1, true, false},
    };
    double target_case = 0;
    for (const Case &c : cases) {
        const double ms = run(c, seconds);
        std::printf("  %dx%d %s at %dx%s: %7.3f ms per frame\n", c.width, c.lines, c.depth24 ? "24-bit" : "15-bit",
                    c.scale, c.depth24 ? " (staged)" : c.smoothing ? " with smoothing" : "", ms);
        if (c.width == 640 && c.scale == 1 && !c.depth24 && c.smoothing) target_case = ms;
    }
    std::printf("640x480 15-bit at 1x with smoothing: %.3f ms per frame (target at most %.1f ms)\n", target_case,
                kTargetMs);
    return 0;
}
