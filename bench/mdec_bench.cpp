// MDEC decode rate on one core: the end-to-end test's encoded 320 x 240
// frame (300 macroblocks, 20 column commands of 15; the build's
// mdec_video_frame.bin) decoded again and again through the DMA port with
// its output drained, in 15-bit and in 24-bit pixels. Printed as frames and
// macroblocks a second, and against the console's full-motion video at 30
// such frames a second (9,000 macroblocks a second, a yardstick rather
// than a hardware limit). Target: 20 times that rate.
//
// Usage: mdec_bench [seconds per form, default 2]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_machine.h"
#include "devices/mdec.h"
#include "tests/mdec/mdec_frame_file.h"

namespace {

constexpr double kVideoMacroblocksPerSecond = 9000.0;
constexpr double kTarget = 20.0;

void feed(uint32_t command, const uint32_t *words, uint32_t count) {
    mdec_dma_write_words(&command, 1);
    for (uint32_t done = 0; done < count;) done += mdec_dma_write_words(words + done, count - done);
}

// One frame: each column's command and stream, then its output read out.
uint32_t decode_frame(const MdecFrameFile &f, uint32_t depth, std::vector<uint32_t> &out) {
    uint32_t sink = 0;
    const uint32_t *w = f.words.data();
    for (uint32_t c = 0; c < f.columns; ++c) {
        const uint32_t n = f.column_words[c];
        feed(1u << 29 | depth << 27 | n, w, n);
        const uint32_t got = mdec_dma_read_words(out.data(), uint32_t(out.size()));
        sink += out[got / 2];
        w += n;
    }
    return sink;
}

double run(const MdecFrameFile &f, uint32_t depth, double seconds, uint32_t *sink) {
    std::vector<uint32_t> out(f.rows * 16 * 16 * 3 / 4 + 1);
    using clock = std::chrono::steady_clock;
    uint64_t frames = 0;
    const auto start = clock::now();
    double elapsed = 0;
    do {
        for (int i = 0; i < 16; ++i) *sink += decode_frame(f, depth, out);
        frames += 16;
        elapsed = std::chrono::duration<double>(clock::now() - start).count();
    } while (elapsed < seconds);
    return double(frames) / elapsed;
}

}  // namespace

int main(int argc, char **argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    MdecFrameFile f;
    if (!f.load(PSX_MDEC_FRAME)) {
        std::fprintf(stderr, "mdec_bench: %s is not an encoded frame (build guest_mdec_video)\n", PSX_MDEC_FRAME);
        return 1;
    }
    mdec_init();
    uint32_t quant[32], matrix[32];
    std::memcpy(quant, f.quant.data(), sizeof quant);
    std::memcpy(matrix, f.matrix.data(), sizeof matrix);
    feed(0x40000001u, quant, 32);
    feed(0x60000000u, matrix, 32);

    const double macroblocks = double(f.columns * f.rows);
    std::printf("MDEC decode of a %ux%u frame (%.0f macroblocks, %zu words of stream)\n", f.columns * 16,
                f.rows * 16, macroblocks, f.words.size());
    std::printf("  host CPU: %s\n", bench_cpu_model().c_str());
    uint32_t sink = 0;
    double slowest = 0;
    for (const uint32_t depth : {3u, 2u}) {
        const double fps = run(f, depth, seconds, &sink);
        const double ratio = fps * macroblocks / kVideoMacroblocksPerSecond;
        slowest = slowest == 0 || ratio < slowest ? ratio : slowest;
        std::printf("  %s: %8.0f frames/s  %10.0f macroblocks/s  %6.1fx the console's video rate\n",
                    depth == 3 ? "15-bit" : "24-bit", fps, fps * macroblocks, ratio);
    }
    std::printf("slowest: %.1fx the video rate of 30 frames (9,000 macroblocks) a second (target %.0fx)  [%08X]\n",
                slowest, kTarget, sink);
    return 0;
}
