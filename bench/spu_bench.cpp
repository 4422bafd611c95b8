// SPU mixing cost: one second of audio (44,100 frames in calls of 2,048, as
// the host's pump makes them) with all 24 voices playing looping ADPCM
// blocks at varied pitches, their envelopes in sustain, every voice feeding
// the reverb, which writes a 64 KiB work area. Prints the host seconds per
// second of audio, the multiple of real time and the nanoseconds per voice
// sample. Target: at most 0.04 s per second of audio on one core.
//
// Then the same with the float shadow on: the share of the shadow's
// recording, its mix and its verifier, the difference of the two.
// Target: at most 0.025 s per second of audio on one core.
//
// Usage: spu_bench [seconds of audio, default 10]
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_machine.h"
#include "devices/spu.h"
#include "devices/spu_shadow.h"

namespace {

constexpr uint32_t kBase = 0x1F801C00u;
constexpr int kFramesPerSecond = 44100;
constexpr int kChunk = 2048;
constexpr double kTarget = 0.04;
constexpr double kShadowTarget = 0.025;

void reg(uint32_t offset, uint32_t value) { spu_write(kBase + offset, value); }

// Eight looping sounds of two noisy ADPCM blocks each, from 0x1000.
void load_sounds() {
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    uint8_t *ram = spu_get_ram_ptr();
    for (uint32_t k = 0; k < 16; ++k) {
        uint8_t *b = ram + 0x1000 + 16 * k;
        b[0] = uint8_t((next() >> 8) % 5 << 4 | (next() >> 8) % 10);
        b[1] = (k % 2) ? 0x03 : 0x04;  // loop start, then end with repeat
        for (int i = 2; i < 16; ++i) b[i] = uint8_t(next() >> 16);
    }
}

void setup() {
    spu_init();
    load_sounds();
    for (int v = 0; v < 24; ++v) {
        const uint32_t o = 16u * v;
        reg(o + 0x0, 0x1800 + 0x80 * v);
        reg(o + 0x2, 0x2800 - 0x80 * v);
        reg(o + 0x4, 0x0400 + 0x01A3 * v);     // 0.25x to 1.2x
        reg(o + 0x6, (0x1000 + 32 * (v % 8)) / 8);
        reg(o + 0x8, 0x00F8 | (v % 8));        // quick attack, decay into sustain
        reg(o + 0xA, 0x5FC0 | (v % 4));        // sustain held
    }
    reg(0x180, 0x3FFF);
    reg(0x182, 0x3FFF);
    // A 64 KiB reverb work area from 0x70000 with a room-like set of cells.
    const uint16_t rev[32] = {0x00E3, 0x00A9, 0x6F60, 0x4FA8, 0xBCE0, 0x4510, 0xBEF0, 0xB4C0, 0x5280, 0x4EC0,
                              0x0904, 0x076B, 0x0824, 0x065F, 0x07A2, 0x0616, 0x076C, 0x05ED, 0x05EC, 0x042E,
                              0x050F, 0x0305, 0x0462, 0x02B7, 0x042F, 0x0265, 0x0264, 0x01B2, 0x0100, 0x0080,
                              0x8000, 0x8000};
    for (int i = 0; i < 32; ++i) reg(0x1C0 + 2 * i, rev[i]);
    reg(0x184, 0x3000);
    reg(0x186, 0x3000);
    reg(0x1A2, 0xE000);
    reg(0x198, 0xFFFF);
    reg(0x19A, 0x00FF);
    reg(0x1AA, 0xC080);  // enabled, reverb writes on
    reg(0x188, 0xFFFF);
    reg(0x18A, 0x00FF);
    std::vector<int16_t> warm(2 * kChunk);
    spu_render(warm.data(), kChunk);  // into sustain
}

// The best of `seconds` runs of one second of audio.
double best_second(int seconds) {
    std::vector<int16_t> out(2 * kChunk);
    double best = 1e9;
    for (int s = 0; s < seconds; ++s) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int done = 0; done < kFramesPerSecond; done += kChunk)
            spu_render(out.data(), std::min(kChunk, kFramesPerSecond - done));
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

}  // namespace

int main(int argc, char **argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    unsetenv("PSX_AUDIO_SHADOW");
    spu_shadow_set_enabled(0);
    setup();
    const double best = best_second(seconds);
    SpuDebugInfo info;
    spu_debug_info(&info);
    std::printf("CPU: %s\n", bench_cpu_model().c_str());
    std::printf("voices playing: %d of 24, reverb writing a 64 KiB work area\n", __builtin_popcount(info.active_mask));
    std::printf("host seconds per second of audio: %.4f s (best of %d)\n", best, seconds);
    std::printf("multiple of real time:            %.1fx\n", 1.0 / best);
    std::printf("per voice sample:                 %.2f ns\n", best * 1e9 / (24.0 * kFramesPerSecond));
    std::printf("target %.2f s per second of audio: %s\n", kTarget, best <= kTarget ? "met" : "MISSED");

    spu_shadow_set_enabled(1);
    setup();
    const double with_shadow = best_second(seconds);
    const double share = std::max(0.0, with_shadow - best);
    std::printf("with the float shadow:            %.4f s per second of audio\n", with_shadow);
    std::printf("the shadow's share:               %.4f s per second of audio\n", share);
    std::printf("target %.3f s per second of audio: %s\n", kShadowTarget, share <= kShadowTarget ? "met" : "MISSED");
    return 0;
}
